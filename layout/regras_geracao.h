#pragma once

#include "rules/exp_fzs.h"

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavir {

class TCampoZET;
class TContextoEnumerator;
class TContextoZET;
class TRegistroZET;
class TcaInteracao;
class TcaRegistro;
class TcaRegrasGeracao;
class TcaRelacaoAgrupadorCampoChave;

//! Where a generated field's value comes from.
// Scoped apart from the virtual tables' value kind of the same name.
namespace regra_geracao {
enum TTipoValor { tvConstante, tvChave, tvAgrupador, tvFuncao };
} // namespace regra_geracao

//! The rule that fills one field of a generated line.
class TcaCampo
{
public:
    explicit TcaCampo(TcaInteracao *pcaInteracao);
    TcaCampo(const TcaCampo &) = delete;
    TcaCampo &operator=(const TcaCampo &) = delete;

    //! The kind of a text: long or short form, any letter case; anything else is regra_geracao::tvConstante.
    static regra_geracao::TTipoValor getTipoValor(const QString &Value);
    //! "constante", "chave", "agrupador" or "funcao".
    static QString getTipoValor(regra_geracao::TTipoValor Value);
    //! "C", "H", "A" or "F".
    static QString getTipoValorChr(regra_geracao::TTipoValor Value);

    //! The interaction it belongs to.
    TcaInteracao *Interacao() const { return m_owner; }
    //! The layout context, through the interaction.
    TContextoZET *ContextoZET() const;
    //! The compiled value expressions.
    TExpFzs &ExpressionFzs() { return m_expressionFzs; }
    const TExpFzs &ExpressionFzs() const { return m_expressionFzs; }
    //! The name of the field it fills: Campo's, or the name it was added with when the record type
    //! has no such field.
    QString NomeCampo() const;

    //! Where the value comes from.
    regra_geracao::TTipoValor TipoValor = regra_geracao::tvConstante;
    //! The constant, the grouper name (upper case) or the value expression as written.
    QString Valor;
    //! Code form of the value expression.
    QString ValorCrv;
    //! The value expression for the last occurrence under a parent.
    QString ValorUltimoRegistro;
    //! Its code form.
    QString ValorUltimoRegistroCrv;
    //! Root of the compiled value expression; -1 when none.
    int ValorFz = -1;
    //! Root of the compiled last-occurrence expression; -1 when none.
    int ValorUltimoRegistroFz = -1;
    //! The field definition it fills (not owned), or nullptr.
    TCampoZET *Campo = nullptr;

private:
    friend class TcaInteracao;
    TcaInteracao *m_owner;
    QString m_nomeCampo;
    TExpFzs m_expressionFzs;
};

//! One part of a grouping key that fills a key field.
class TcaAgrupadorCampoChave
{
public:
    explicit TcaAgrupadorCampoChave(TcaRelacaoAgrupadorCampoChave *pOwner) : m_owner(pOwner) {}

    //! The relation it belongs to.
    TcaRelacaoAgrupadorCampoChave *Owner() const { return m_owner; }

    //! Name of the key field.
    QString NomeCampoChave;
    //! 1-based position of the key part that fills it.
    int OrdemAgrupador = 0;
    //! A fixed value stands in for a blank key part.
    bool TemValorFixo = false;
    //! That value.
    QString ValorFixo;

private:
    TcaRelacaoAgrupadorCampoChave *m_owner;
};

//! The key fields of an interaction and the grouping-key parts that fill them.
class TcaRelacaoAgrupadorCampoChave
{
public:
    explicit TcaRelacaoAgrupadorCampoChave(TcaInteracao *pInteracao) : m_owner(pInteracao) {}
    TcaRelacaoAgrupadorCampoChave(const TcaRelacaoAgrupadorCampoChave &) = delete;
    TcaRelacaoAgrupadorCampoChave &operator=(const TcaRelacaoAgrupadorCampoChave &) = delete;

    //! The number of entries.
    int Count() const { return static_cast<int>(m_itens.size()); }
    //! Frees every entry.
    void Clear() { m_itens.clear(); }
    //! Clear, then a copy of each entry of Source.
    void Assign(const TcaRelacaoAgrupadorCampoChave &Source);
    //! Appends an entry; returns its index.
    int add(const QString &pNomeCampoChave, bool pTemValorFixo, const QString &pValorFixo, int pOrdemAgrupador);
    //! The first entry named pName exactly, or nullptr.
    TcaAgrupadorCampoChave *getAgrupadorCampoChaveByName(const QString &pName) const;
    //! The entry at Index, or nullptr.
    TcaAgrupadorCampoChave *getAgrupadorCampoChave(int Index) const;
    //! Puts Value at Index and hands back the entry that stood there; raises ERangeError outside the list.
    std::unique_ptr<TcaAgrupadorCampoChave> setAgrupadorCampoChave(int Index,
                                                                   std::unique_ptr<TcaAgrupadorCampoChave> Value);

private:
    TcaInteracao *m_owner;
    std::vector<std::unique_ptr<TcaAgrupadorCampoChave>> m_itens;
};

//! One way of producing lines of a record type: a condition, an optional grouper whose keys drive
//! it, and the rules of its fields.
class TcaInteracao
{
public:
    explicit TcaInteracao(TcaRegistro *pcaRegistro);
    ~TcaInteracao();
    TcaInteracao(const TcaInteracao &) = delete;
    TcaInteracao &operator=(const TcaInteracao &) = delete;

    //! The record rule that owns it.
    TcaRegistro *caRegistro() const { return m_owner; }
    //! The layout context, through the record rule.
    TContextoZET *ContextoZET() const;
    //! The key-part relation.
    TcaRelacaoAgrupadorCampoChave &RelacaoAgrupadorCamposChave() { return *m_relacao; }
    const TcaRelacaoAgrupadorCampoChave &RelacaoAgrupadorCamposChave() const { return *m_relacao; }
    //! The compiled execution condition.
    TExpFzs &ExpressionFzs() { return m_expressionFzs; }
    const TExpFzs &ExpressionFzs() const { return m_expressionFzs; }

    //! Resets the settings and frees the field rules, the nodes and the relation's entries.
    void Clear();
    //! Clear, then a copy of Source with its field rules, nodes and relation.
    void Assign(const TcaInteracao &Source);
    //! Appends a field rule for the record type's field pNome; returns its index.
    int addCampo(const QString &pNome, regra_geracao::TTipoValor pTipoValor, const QString &pValor, const QString &pValorUltimoRegistro);
    //! The number of field rules.
    int Count() const { return static_cast<int>(m_campos.size()); }
    //! The field rule at Index, or nullptr.
    TcaCampo *getCampo(int Index) const;
    //! Puts pCampo at Index and hands back the rule that stood there; raises ERangeError outside the list.
    std::unique_ptr<TcaCampo> setCampo(int Index, std::unique_ptr<TcaCampo> pCampo);

    //! Mark the last occurrence under a parent.
    bool temControleUltimoRegistro = false;
    //! Run the child record rules after each line.
    bool processaRegistrosFilhos = false;
    //! Code of the interaction.
    int codigo = 0;
    //! Code of the parent rule's interaction under which it runs.
    int codigoInteracaoPai = 0;
    //! Grouper whose keys drive it; empty for one line.
    QString agrupadorChave;
    //! Execution condition as written; empty for none.
    QString condicaoExecucao;
    //! Its code form.
    QString condicaoExecucaoCrv;
    //! Root of the compiled condition; -1 for none.
    int condicaoExecucaoFz = -1;

private:
    TcaRegistro *m_owner;
    std::vector<std::unique_ptr<TcaCampo>> m_campos;
    std::unique_ptr<TcaRelacaoAgrupadorCampoChave> m_relacao;
    TExpFzs m_expressionFzs;
};

//! The rule that produces lines of one record type, with the rules of its child record types.
class TcaRegistro
{
public:
    explicit TcaRegistro(TcaRegrasGeracao *pcaRegrasGeracao);
    ~TcaRegistro();
    TcaRegistro(const TcaRegistro &) = delete;
    TcaRegistro &operator=(const TcaRegistro &) = delete;

    //! The rules that own it.
    TcaRegrasGeracao *Owner() const { return m_owner; }
    //! The layout context.
    TContextoZET *ContextoZET() const;
    //! The record type it produces (not owned), or nullptr.
    TRegistroZET *RegistroZET() const { return m_registroZET; }
    void setRegistroZET(TRegistroZET *pRegistro);
    //! The record id it produces: RegistroZET's, or the id it was added with.
    QString IdRegistro() const;
    //! The rule of the parent record type, or nullptr.
    TcaRegistro *caRegistroPai() const;

    //! Unlinks, frees the interactions, forgets the children and the record type.
    void Clear();
    //! Clear, then a copy of Source over this rules' context (children are linked by the owner).
    void Assign(const TcaRegistro &Source);
    //! A copy owned by pcaRegrasGeracao (by this rule's owner when nullptr).
    std::unique_ptr<TcaRegistro> Clone(TcaRegrasGeracao *pcaRegrasGeracao) const;
    //! Appends an empty interaction; returns its index.
    int addInteracao();
    //! The number of interactions.
    int Count() const { return static_cast<int>(m_interacoes.size()); }
    //! The interaction at Index, or nullptr.
    TcaInteracao *getInteracao(int Index) const;
    //! Puts pInteracao at Index and hands back the one that stood there; raises ERangeError outside the list.
    std::unique_ptr<TcaInteracao> setInteracao(int Index, std::unique_ptr<TcaInteracao> pInteracao);
    //! The rule has child rules.
    bool TemcaRegistrosFilhos() const { return !m_filhos.empty(); }
    //! The number of child rules.
    int CountcaRegistrosFilhos() const { return static_cast<int>(m_filhos.size()); }
    //! The child rule at index, or nullptr.
    TcaRegistro *getcaRegistroFilho(int index) const;

    //! Deletion statement template run before the record type is generated.
    QString CondicaoExclusao;

private:
    friend class TcaRegrasGeracao;
    void montaRegistrosFilhos();

    TcaRegrasGeracao *m_owner;
    TRegistroZET *m_registroZET = nullptr;
    QString m_idRegistro;
    bool m_filho = false;
    std::vector<std::unique_ptr<TcaInteracao>> m_interacoes;
    std::vector<TcaRegistro *> m_filhos;
};

//! The generation rules of a layout: one record rule per record type to produce.
class TcaRegrasGeracao
{
public:
    explicit TcaRegrasGeracao(TContextoZET *pContexto);
    ~TcaRegrasGeracao();
    TcaRegrasGeracao(const TcaRegrasGeracao &) = delete;
    TcaRegrasGeracao &operator=(const TcaRegrasGeracao &) = delete;

    //! The layout context.
    TContextoZET *ContextoZET() const { return m_contexto; }
    //! The number of record rules.
    int Count() const { return static_cast<int>(m_registros.size()); }
    //! Frees every record rule.
    void Clear();
    //! Clear, then a clone of each rule of Source, linked to their children again.
    void Assign(const TcaRegrasGeracao &Source);
    //! Appends a record rule for the record type pIdcaRegistro; returns its index.
    int addcaRegistro(const QString &pIdcaRegistro);
    //! The record rule at Index, or nullptr.
    TcaRegistro *getcaRegistro(int Index) const;
    //! Puts Value at Index and hands back the rule that stood there; raises ERangeError outside the list.
    std::unique_ptr<TcaRegistro> setcaRegistro(int Index, std::unique_ptr<TcaRegistro> Value);

    //! Reads the "regrasgeracao" section; false with the reason in pErro.
    bool carregarRegrasGeracaoTxt(TContextoEnumerator &pCtxEnu, QString &pErro);
    //! Writes the "regrasgeracao" section; false with the reason in pErro.
    bool salvarRegrasGeracaoTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const;
    //! Reads regrasgeracao.xml; false with the reason in pErro.
    bool carregarRegrasGeracao(const QDomDocument &pXML, QString &pErro);
    //! Appends the lines of regrasgeracao.xml; false with the reason in pErro.
    bool salvarRegrasGeracao(QStringList &pXML, QString &pErro) const;

private:
    friend class TcaRegistro;
    TcaRegistro *getcaRegistroPorId(const QString &id) const;
    TcaRegistro *getcaRegistroNaoFilho(const QString &id) const;
    void montaRegistrosFilhos();

    TContextoZET *m_contexto;
    std::vector<std::unique_ptr<TcaRegistro>> m_registros;
};

} // namespace tavir

#pragma once

#include "layout/indice_chaves_p.h"
#include "layout/marcadores_perfil.h"
#include "rules/exp_fzs.h"

#include <QChar>
#include <QDomDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavir {

class TCampoZET;
class TCondicao;
class TContextoEnumerator;
class TContextoZET;
class TRegistrosZET;
class TrtRegistro;

//! One record type of the record file: id, parent and level, block, occurrence, obligation, key
//! fields, its fields (not owned), break and obligation conditions and their compiled nodes.
class TRegistroZET : public TMarcadoresPerfil
{
public:
    //! A blank definition, outside any list (Ordem -1).
    explicit TRegistroZET(TRegistrosZET *pOwner);
    //! A definition from attribute values; pIdRegistroObrigatorio is not stored.
    TRegistroZET(TRegistrosZET *pOwner, const QString &pIdRegistroObrigatorio, const QString &pCamposChave,
                 const QString &pIdBloco, bool pObrigatorio, QChar pOcorrencia, int pNivel,
                 int pQtdCamposAdicionais, int pQtdCampos, const QString &pDescricaoResumida,
                 const QString &pDescricao, const QString &pId);
    ~TRegistroZET();
    TRegistroZET(const TRegistroZET &) = delete;
    TRegistroZET &operator=(const TRegistroZET &) = delete;

    //! The list that owns the definition.
    TRegistrosZET *Owner() const { return m_owner; }
    //! The layout context, through the owner; nullptr when there is none.
    TContextoZET *ContextoZET() const;

    //! Record id, such as 0000 or C100.
    const QString &Id() const { return m_id; }
    void setId(const QString &pId);
    //! '1' when the record type occurs once; writing it also sets OcorrenciaATO.
    QChar Ocorrencia() const { return m_ocorrencia; }
    void setOcorrencia(QChar pOcorrencia);
    //! Occurrence as an authoring spreadsheet writes it; writing it also sets Ocorrencia.
    const QString &OcorrenciaATO() const { return m_ocorrenciaATO; }
    void setOcorrenciaATO(const QString &pOcorrenciaATO);
    //! Position in the owner's list; -1 outside a list.
    int Ordem() const { return m_ordem; }

    //! The break condition, or nullptr.
    TCondicao *CondicaoQuebra() const { return m_condicaoQuebra.get(); }
    void setCondicaoQuebra(std::unique_ptr<TCondicao> pCondicao);
    //! The obligation condition, or nullptr.
    TCondicao *CondicaoRegistroObrigatorio() const { return m_condicaoObrigatorio.get(); }
    void setCondicaoRegistroObrigatorio(std::unique_ptr<TCondicao> pCondicao);
    //! Compiled expressions of the record's rules.
    TExpFzs &ExpressionFzs() { return m_expressionFzs; }
    const TExpFzs &ExpressionFzs() const { return m_expressionFzs; }
    //! Names of the grouping functions that break on this record type.
    const QStringList &QuebraArupadoresAssociados() const { return m_quebraAgrupadores; }

    //! Clear (identity, counts, conditions, fields, nodes); IdPai, Obrigatoriedades, Ordem and
    //! the table mapping stay.
    void Clear();
    //! Clear, then copies Source, its fields taken from this definition's own context.
    void Assign(const TRegistroZET &Source);
    //! Frees both conditions.
    void limpaCondicoes();
    //! Appends a field reference.
    void addCampo(TCampoZET *pCampoZET);
    //! The field reference at pIndex; raises EListError outside the list.
    TCampoZET *getCampoZET(int pIndex) const;
    //! Replaces the field reference at pIndex; raises EListError outside the list.
    void setCampoZET(int pIndex, TCampoZET *pCampo);
    //! The field at position pId, or nullptr.
    TCampoZET *getCampoById(int pId) const;
    //! True when pRegId is the parent, grandparent... of this record type; raises ELayoutError
    //! for an undefined parent or a cyclic hierarchy.
    bool registroPertenceAHierarquia(const QString &pRegId) const;
    //! Sets each profile flag (true when any field of a line carries it).
    void atualizaPerfis();

    //! Number of fields in the record's field list.
    int Count() const { return static_cast<int>(m_campos.size()); }
    //! Number of fields that make a line.
    int CamposCount() const;
    //! The current line of this type: "|", then each line field's value in its line form (the
    //! first "." as "," when the field has decimals) followed by "|".
    QString AsString() const;
    //! Some record type has this one as parent.
    bool TemFilhos() const;
    //! Id of the record type that heads this one's group; raises ELayoutError on a cyclic hierarchy.
    QString IdRegRoot() const;
    //! Lines of this type read (kept by the run-time twin; ELayoutError without one).
    qint64 QtdRegLidos() const;
    void setQtdRegLidos(qint64 pQtd);
    //! Adds to the twin's line counters (and its block's); returns the new total.
    qint64 addRegLidos(int pQtd);
    //! ApelidoTabela + "_" + NomeTabela.
    QString NomeCompletoTabela() const { return ApelidoTabela + QLatin1Char('_') + NomeTabela; }

    //! Id of the parent record type; empty without parent.
    QString IdPai;
    //! Full description.
    QString Descricao;
    //! Short description.
    QString DescricaoResumida;
    //! Level in the record hierarchy.
    int Nivel = 0;
    //! The record type must be present.
    bool Obrigatorio = false;
    //! The block it belongs to, matched against the blocks' Nome.
    QString IdBloco;
    //! Names of the key fields, separated by "|".
    QString CamposChave;
    //! The obligations under which it applies, one character each.
    QString Obrigatoriedades;
    //! Number of fields and of additional fields as the layout declares them.
    int QtdCampos = 0;
    int QtdCamposAdicionais = 0;
    //! The database table of this record type (set by the table metadata).
    int TipoTabela = 0;
    QString NomeTabela;
    QString ApelidoTabela;
    int TabelaId = 0;
    int IndListaTabela = 0;
    //! Set by the authoring form only.
    bool Importacao = false;
    //! Line number and offset of the latest line of this type accepted in sequence.
    qint64 RecNoQuebra = 0;
    qint64 OffsetQuebra = 0;
    //! Run-time twin (not owned).
    TrtRegistro *RefRegistroRunTime = nullptr;
private:
    friend class TRegistrosZET;
    friend class TCamposZET;
    //! Lets go of every field reference (the fields are about to be freed).
    void soltaCampos();

    TRegistrosZET *m_owner;
    QString m_id;
    QChar m_ocorrencia;
    QString m_ocorrenciaATO;
    int m_ordem = -1;
    std::unique_ptr<TCondicao> m_condicaoQuebra;
    std::unique_ptr<TCondicao> m_condicaoObrigatorio;
    TExpFzs m_expressionFzs;
    QStringList m_quebraAgrupadores;
    QList<TCampoZET *> m_campos;
    mutable int m_camposLinha = 0;
    //! The length of the last line made, to make the next in one allocation as a rule.
    mutable qsizetype m_tamanhoLinha = 0;
};

//! The record types of a layout, in layout order (the order of the record file); owns them.
class TRegistrosZET
{
public:
    //! Raises ELayoutError without a context as owner.
    explicit TRegistrosZET(TContextoZET *AOwner);
    ~TRegistrosZET();
    TRegistrosZET(const TRegistrosZET &) = delete;
    TRegistrosZET &operator=(const TRegistrosZET &) = delete;

    //! The context that owns the list.
    TContextoZET *ContextoZET() const { return m_owner; }
    //! The number of definitions.
    int Count() const { return static_cast<int>(m_registros.size()); }
    //! Frees every definition.
    void Clear();
    //! Appends a blank definition (Ordem = its position) and returns it.
    TRegistroZET *add();
    //! Clear, then a copy of each definition of Source.
    void Assign(const TRegistrosZET &Source);
    //! The definition at Index; raises EListError outside the list.
    TRegistroZET *getRegistro(int Index) const;
    //! First position whose Id equals pId exactly; -1 when none.
    int indexOfId(const QString &pId);
    //! The definition whose Id equals pId exactly, or nullptr; with pMarcaUltRegLido it becomes
    //! the last one read.
    TRegistroZET *getByIdRegistro(const QString &pId, bool pMarcaUltRegLido = false);
    //! As getByIdRegistro, raising ELayoutError "Registro "<id>" inexistente" when none.
    TRegistroZET *getById(const QString &pId, bool pMarcaUltRegLido = false);
    //! The definition last marked as read, or nullptr.
    TRegistroZET *getUltRegLido() const;
    //! The definition at pIndice (an indexOfId found before) becomes the last one read, as
    //! getByIdRegistro with pMarcaUltRegLido does.
    void marcaUltRegLido(int pIndice) { m_ultRegLido = pIndice; }
    //! atualizaPerfis of every definition.
    void atualizaPerfisRegistros();
    //! limpaCondicoes of every definition.
    void limpaCondicoesRegistros();
    //! Lists with each record type the grouping functions that break on it.
    void atualizaQuebraArupadoresAssociados();

    //! Reads the "registro" section; false with the reason in pErro (also for a cyclic hierarchy).
    bool carregarTxt(TContextoEnumerator &pCtxEnu, QString &pErro);
    //! Writes the "registro" section; false with the reason in pErro.
    bool salvarTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const;
    //! Reads registro.xml with the records' break and obligation rules; false with the reason in pErro.
    bool carregarXML(const QDomDocument &pXML, QString &pErro);
    //! Appends the lines of registro.xml; false with the reason in pErro.
    bool salvarXML(QStringList &pXML, QString &pErro) const;

    //! Raises ELayoutError when a parent chain comes back to a record type it passed.
    void verificaHierarquia();

private:
    void carregarRegistroXML(const QDomElement &pRegistro);
    friend class TRegistroZET;
    TContextoZET *m_owner;
    std::vector<std::unique_ptr<TRegistroZET>> m_registros;
    int m_ultRegLido = -1;
    internal::IndiceChaves m_porId;
};

} // namespace tavir

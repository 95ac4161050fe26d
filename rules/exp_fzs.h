#pragma once

#include "layout/campo_zet.h"
#include "platform/errors/errors.h"
#include "rules/valor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Compiled rule expressions: a flat list of nodes per rule owner (a record type, a grouper, a
// generation rule), each node holding the indexes of its operand nodes in the same list. The
// lists arrive inside the layout file; nothing here compiles expression text.

namespace tavir {

class TCampoZET;
class TContextoEnumerator;
class TContextoZET;
class TExpFzs;
class TRegra;
class TServicosValidador;

namespace internal {
class TPlanosRegras;
}

//! An expression that cannot be evaluated on the current line; the message says where.
class EAvaliacaoExpressao : public TavirError
{
public:
    using TavirError::TavirError;
};

//! An ordered list of integers (node or field indexes), used by CASE and multi-field references.
class TExpFzListInteger
{
public:
    //! The number of items.
    int Count() const { return static_cast<int>(m_itens.size()); }
    //! The item at index; raises EListError outside the list.
    int getItem(int index) const
    {
        if (index < 0 || index >= Count())
            foraDaLista(index);
        return m_itens[index];
    }
    //! Replaces the item at index; raises EListError outside the list.
    void setItem(int index, int Value);
    //! Appends; returns the position.
    int add(int pValue);
    //! Swaps two items; raises EListError outside the list.
    void Exchange(int Index1, int Index2);
    //! Empties the list.
    void Clear() { m_itens.clear(); }
    //! Clear, then every value of Source in order.
    void Assign(const TExpFzListInteger &Source) { m_itens = Source.m_itens; }
    //! Reads the count and the items (the list is cleared first).
    void carregaTxt(TContextoEnumerator &pCtxEnu);
    //! Writes the count and the items, with no line break.
    void saveTxt(TContextoEnumerator &pCtxEnu) const;

private:
    [[noreturn]] void foraDaLista(int index) const;

    QList<int> m_itens;
};

//! A node of a compiled expression. Operand fields hold indexes of nodes of the same list; -1
//! means none. A node's text must not change while it is in a list (the list is keyed by it).
class TExpFz
{
public:
    TExpFz(TExpFzs *pOwner, const QString &pExp);
    virtual ~TExpFz();
    TExpFz(const TExpFz &) = delete;
    TExpFz &operator=(const TExpFz &) = delete;

    //! The code under which the node's class is written to the layout file.
    virtual int codigo() const { return 0; }
    //! The name of the node's class, as the layout file writes it.
    QString ClassName() const;

    //! Computes the node's value; the base copies the stored value.
    virtual void avaliar(TValor &value);
    //! The cached value, computed first when none is cached.
    void obtemValor(TValor &value) { value = valorAtual(); }
    //! The same cached value, read in place: it stays as it is until the list's values are
    //! cleared, since no node writes another node's value.
    const TValor &valorAtual()
    {
        // Computed here, where the value is read: each node that reads an operand calls its
        // class's avaliar from a place of its own, whose target repeats from line to line. Every
        // class's avaliar writes the type, the text and the number: the last value is written over.
        if (fValor.Tipo.isNull()) {
            try {
                avaliar(fValor);
            } catch (...) {
                fValor.Tipo = QChar(); // a failed evaluation leaves no value cached
                throw;
            }
        }
        return fValor;
    }
    //! Clear, then copies the value and the text of Source (and, per class, its own fields).
    virtual void Assign(const TExpFz &Source);
    //! Empties the text and the value (and, per class, sets operands to -1).
    virtual void Clear();
    //! Forgets the cached value; constants keep theirs.
    virtual void ClearValue();

    //! Reads the node block (after the node code) from the layout file's token stream.
    void carregaTxt(TContextoEnumerator &pCtxEnu);
    //! Writes the node block; with pDep the blocks of the operand nodes follow (a dump, never read).
    void saveTxt(TContextoEnumerator &pCtxEnu, bool pDep) const;

    //! Appends the indexes of the nodes this node reads as operands.
    virtual void coletaOperandos(QList<int> &pOperandos) const;
    //! A description of what makes the node unusable in its list, or empty.
    virtual QString inconsistencia() const { return {}; }

    //! The layout context of the node's list.
    TContextoZET *obtemContexto() const;
    //! What the context's validator offers rule evaluation, or nullptr without a validator.
    TServicosValidador *obtemValidador() const;
    //! The current value of the field at that index of the context's field list (through the
    //! list's field lookup): its type, its text and, for a field other than 'C', its number. With
    //! pTextoAdiado the text of such a field is taken from it only when read (the field must then
    //! keep its text while the value is cached; see TExpFz_Fator_RegCmp::fTextoAdiado).
    void obtemValorCampo(int pIndiceCampo, TValor &value, bool pTextoAdiado = false) const;
    //! True for a blank text whose number is at most 0.000001.
    static bool ehNulo(const TValor &value);
    //! Raises EAvaliacaoExpressao with the node's text, the current field and line, and pMensagem.
    [[noreturn]] void levantaErroAvaliacao(const QString &pMensagem) const;

    //! The node's own index in its list.
    int fIndex = 0;
    //! The source text of the sub-expression the node computes; unique within its list.
    QString fExp;
    //! The cached value; Tipo #0 means none.
    TValor fValor;
    //! The list the node belongs to (not owned).
    TExpFzs *fOwner;

protected:
    //! Reads the class's own items (label and value tokens).
    virtual void carregaItensTxt(TContextoEnumerator &pCtxEnu);
    //! Writes the class's own items.
    virtual void saveItensTxt(TContextoEnumerator &pCtxEnu) const;
    //! Writes the blocks of the operand nodes (the dump form).
    virtual void saveDependenciasTxt(TContextoEnumerator &pCtxEnu) const;
    //! Derives what the class computes from the items just read.
    virtual void aposCarregar() {}

    //! A constant: the list's ClearValues leaves its value (as its ClearValue does).
    bool m_valorFixo = false;
    //! A field reference: the list's ClearValues also lets go of its text (as its ClearValue does).
    bool m_soltaTexto = false;

private:
    friend class TExpFzs;
    friend class TProgramaFz;
};

//! One operand; base of NOT and of the one-argument functions.
class TExpFz_OpUnaria : public TExpFz
{
public:
    using TExpFz::TExpFz;
    TExpFz_OpUnaria(TExpFzs *pOwner, const QString &pExp, int pInd);
    int codigo() const override { return 1; }
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The operand.
    int fIndOperand = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
    void saveDependenciasTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! Logical negation.
class TExpFz_NOT : public TExpFz_OpUnaria
{
public:
    using TExpFz_OpUnaria::TExpFz_OpUnaria;
    int codigo() const override { return 3; }
    void avaliar(TValor &value) override;
};

//! Two operands.
class TExpFz_OpBinaria : public TExpFz
{
public:
    using TExpFz::TExpFz;
    TExpFz_OpBinaria(TExpFzs *pOwner, const QString &pExp, int pLeft, int pRight);
    int codigo() const override { return 4; }
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    void coletaOperandos(QList<int> &pOperandos) const override;

    //! The left operand.
    int fLeftOperand = -1;
    //! The right operand.
    int fRightOperand = -1;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
    void saveDependenciasTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! Logical or.
class TExpFz_OR : public TExpFz_OpBinaria
{
public:
    using TExpFz_OpBinaria::TExpFz_OpBinaria;
    int codigo() const override { return 5; }
    void avaliar(TValor &value) override;
};

//! Logical and.
class TExpFz_AND : public TExpFz_OpBinaria
{
public:
    using TExpFz_OpBinaria::TExpFz_OpBinaria;
    int codigo() const override { return 6; }
    void avaliar(TValor &value) override;
};

//! Base of the relations.
class TExpFz_R : public TExpFz_OpBinaria
{
public:
    using TExpFz_OpBinaria::TExpFz_OpBinaria;
    int codigo() const override { return 7; }
    void Assign(const TExpFz &Source) override;
    void Clear() override;

protected:
    //! IN: the left text is one of the comma-separated items of the right text (an empty item
    //! included); sets pEsquerdaVazia when the left text is empty.
    bool naLista(bool &pEsquerdaVazia);

private:
    //! A constant list of IN, split once: the text it was split from and its items, sorted.
    QString m_listaSeparada;
    std::vector<QString> m_itensLista;
    bool m_listaPronta = false;
};

//! =
class TExpFz_Req : public TExpFz_R
{
public:
    using TExpFz_R::TExpFz_R;
    int codigo() const override { return 8; }
    void avaliar(TValor &value) override;
};

//! >
class TExpFz_Rgt : public TExpFz_R
{
public:
    using TExpFz_R::TExpFz_R;
    int codigo() const override { return 9; }
    void avaliar(TValor &value) override;
};

//! <
class TExpFz_Rlt : public TExpFz_R
{
public:
    using TExpFz_R::TExpFz_R;
    int codigo() const override { return 10; }
    void avaliar(TValor &value) override;
};

//! >=
class TExpFz_Rge : public TExpFz_R
{
public:
    using TExpFz_R::TExpFz_R;
    int codigo() const override { return 11; }
    void avaliar(TValor &value) override;
};

//! <=
class TExpFz_Rle : public TExpFz_R
{
public:
    using TExpFz_R::TExpFz_R;
    int codigo() const override { return 12; }
    void avaliar(TValor &value) override;
};

//! # (differs)
class TExpFz_Rne : public TExpFz_R
{
public:
    using TExpFz_R::TExpFz_R;
    int codigo() const override { return 13; }
    void avaliar(TValor &value) override;
};

//! IN
class TExpFz_Rin : public TExpFz_R
{
public:
    using TExpFz_R::TExpFz_R;
    int codigo() const override { return 14; }
    void avaliar(TValor &value) override;
};

//! NOT IN
class TExpFz_Rni : public TExpFz_R
{
public:
    using TExpFz_R::TExpFz_R;
    int codigo() const override { return 15; }
    void avaliar(TValor &value) override;
};

//! Base of the additive operators.
class TExpFz_E : public TExpFz_OpBinaria
{
public:
    using TExpFz_OpBinaria::TExpFz_OpBinaria;
    int codigo() const override { return 16; }

protected:
    //! Where two texts joined are written.
    TTextoAlternado m_juncao;
};

//! $ (join texts)
class TExpFz_Eads : public TExpFz_E
{
public:
    using TExpFz_E::TExpFz_E;
    int codigo() const override { return 17; }
    void avaliar(TValor &value) override;
};

//! +
class TExpFz_Eadn : public TExpFz_E
{
public:
    using TExpFz_E::TExpFz_E;
    int codigo() const override { return 18; }
    void avaliar(TValor &value) override;
};

//! -
class TExpFz_Esb : public TExpFz_E
{
public:
    using TExpFz_E::TExpFz_E;
    int codigo() const override { return 19; }
    void avaliar(TValor &value) override;
};

//! Base of the multiplicative operators.
class TExpFz_T : public TExpFz_OpBinaria
{
public:
    using TExpFz_OpBinaria::TExpFz_OpBinaria;
    int codigo() const override { return 20; }
};

//! *
class TExpFz_Tmu : public TExpFz_T
{
public:
    using TExpFz_T::TExpFz_T;
    int codigo() const override { return 21; }
    void avaliar(TValor &value) override;
};

//! /
class TExpFz_Tdv : public TExpFz_T
{
public:
    using TExpFz_T::TExpFz_T;
    int codigo() const override { return 22; }
    void avaliar(TValor &value) override;
};

//! Base of constants, field references and built-in functions.
class TExpFz_Fator : public TExpFz
{
public:
    using TExpFz::TExpFz;
    int codigo() const override { return 23; }
};

//! A numeric constant (or a constant text that is no number); its value comes from its text.
class TExpFz_Cnt : public TExpFz_Fator
{
public:
    TExpFz_Cnt(TExpFzs *pOwner, const QString &pExp);
    int codigo() const override { return 37; }
    void ClearValue() override {}

protected:
    void aposCarregar() override;
};

//! A text constant; its value comes from its text.
class TExpFz_Fator_Alfa : public TExpFz_Fator
{
public:
    TExpFz_Fator_Alfa(TExpFzs *pOwner, const QString &pExp);
    int codigo() const override { return 38; }
    void ClearValue() override {}

protected:
    void aposCarregar() override;
};

//! A field reference REG.FIELD; base of the field functions.
class TExpFz_Fator_RegCmp : public TExpFz_Fator
{
public:
    TExpFz_Fator_RegCmp(TExpFzs *pOwner, const QString &pExp);
    TExpFz_Fator_RegCmp(TExpFzs *pOwner, const QString &pExp, int pCmp_Ind);
    int codigo() const override { return 24; }
    void avaliar(TValor &value) override;
    void Assign(const TExpFz &Source) override;
    void Clear() override;
    //! Also lets go of the text read: kept, it would be the field's own and make the field copy
    //! its next value.
    void ClearValue() override;

    //! Index of the field in the context's field list.
    int fCmp_Ind = -1;
    //! The text of a field other than 'C' is taken from the field only when read: set by a
    //! validation loop, for the nodes of a record's list that read a field of that record, whose
    //! fields keep their texts from the record's line until its next line (when the list's values
    //! are cleared); most rules read such a field as its number alone.
    bool fTextoAdiado = false;

protected:
    void carregaItensTxt(TContextoEnumerator &pCtxEnu) override;
    void saveItensTxt(TContextoEnumerator &pCtxEnu) const override;
};

//! The evaluation of a node list as a table of node kinds, made once per list: each node's value
//! is computed by a switch over its kind in place of a virtual call, with the operands computed
//! where they are read. The values are the nodes' own cached ones (the same cache the nodes' own
//! evaluation reads and writes), so both evaluations mix freely: a kind the table does not know is
//! computed by the node itself.
class TProgramaFz
{
public:
    //! The value of node i, computed when none is cached; raises EListError outside the list.
    static const TValor &valor(TExpFzs &pLista, int i);

private:
    //! The kinds of the list's nodes, gathered again when the list changed.
    static void preparaTipos(TExpFzs &pLista);
    //! Computes the value of node i, which has none cached.
    static const TValor &calcula(TExpFzs &pLista, TExpFz *pNo, int i);
    friend class TExpFzs;
};

//! One evaluation seen by TExpFzs's observer: the list, the root, the field and rule it ran for,
//! the root's value and the factors' messages.
using TObservadorAvaliacao = std::function<void(const TExpFzs &, int pIndExp, const TCampoZET *, const TRegra *,
                                                const TValor &, const QStringList &pMensagens,
                                                const QStringList &pRegras)>;

//! The list of nodes of one rule owner, with the evaluation state of its current run.
class TExpFzs
{
public:
    explicit TExpFzs(TContextoZET *pOwner);
    ~TExpFzs();
    TExpFzs(const TExpFzs &) = delete;
    TExpFzs &operator=(const TExpFzs &) = delete;

    //! The layout context the nodes read (not owned).
    TContextoZET *Contexto() const { return m_owner; }
    //! The number of nodes.
    int Count() const { return static_cast<int>(m_lista.size()); }
    //! The node at index; raises EListError outside the list.
    TExpFz *getItem(int index) const
    {
        if (index < 0 || index >= Count())
            foraDaLista(index);
        return m_lista[static_cast<size_t>(index)].get();
    }
    //! Appends the node unless one with the same text is there; returns the index of the node
    //! that has the text (the node passed is then discarded).
    int add(std::unique_ptr<TExpFz> pExp);
    //! The first node whose text equals pExp exactly, or -1.
    int indexOfExp(const QString &pExp) const;
    //! Frees every node.
    void Clear();
    //! Forgets every cached value.
    void ClearValues();
    //! Clear, then a copy of every node of Source, same indexes, operands and cached values.
    void Assign(const TExpFzs &Source);

    //! Evaluates the expression whose root is node pIndExp for field pCampo and rule pRegra
    //! (either may be nullptr); cached node values are kept until ClearValues. The value is the
    //! root node's own, read in place: it stays as it is until the list's values are cleared.
    const TValor &execute(int pIndExp, TCampoZET *pCampo, TRegra *pRegra);
    //! The field at that index of the context's field list.
    TCampoZET *getCampoContexto(int pIndiceCampo) const;
    //! The same field, or the one at that index of the second file's context when the record
    //! type of the field does not apply to the current obligation.
    TCampoZET *getCampoOutroArquivo(int pIndiceCampo) const;
    //! The current evaluation reads its fields in the context's own field list (no second file).
    bool leCamposDiretos() const { return m_camposDiretos != nullptr; }
    //! The field lookup chosen by the current evaluation.
    TCampoZET *getCampo(int pIndiceCampo) const
    {
        if (m_camposDiretos)
            return m_camposDiretos->getCampoZET(pIndiceCampo);
        return m_outroArquivo ? getCampoOutroArquivo(pIndiceCampo) : getCampoContexto(pIndiceCampo);
    }

    //! Reads a node list from the layout file's token stream and checks that every operand is a
    //! node of the list and that no node depends on itself; raises EConvertError or ELayoutError.
    void carregaTxt(TContextoEnumerator &pCtxEnu);
    //! Writes the node list.
    void saveTxt(TContextoEnumerator &pCtxEnu) const;

    //! Whether execute evaluates through TProgramaFz or through each node's own evaluation (the
    //! default, and the reference the comparison tests hold the other to). For every list of the
    //! process.
    static void defineAvaliacaoPorPrograma(bool pPrograma);
    static bool avaliacaoPorPrograma();
    //! Whether execute evaluates the logical roots its plans know through their plans (the
    //! default) or always through the nodes (the reference the comparison tests hold the plans
    //! to). For every list of the process; the evaluation by node kinds uses no plans.
    static void defineAvaliacaoPorPlanos(bool pPlanos);
    //! Called after every execute of every list of the process, or nothing when empty (tests).
    static void defineObservador(TObservadorAvaliacao pObservador);
    //! The roots of this list compiled into a plan so far (tests).
    int planosCompilados() const;

    //! Messages of the factors that failed in the current evaluation.
    const QStringList &MensagensErro() const { return m_mensagensErro; }
    //! Descriptions of the same factors, in the same order.
    const QStringList &RegrasErro() const { return m_regrasErro; }

    //! The field on whose behalf the current evaluation runs (not owned).
    TCampoZET *fCampo = nullptr;
    //! The rule whose factors the current evaluation may name (not owned).
    TRegra *fRegra = nullptr;
    //! Condition node of the CASE branch being evaluated; -1 outside one.
    int fIndCondicaoCase = -1;
    //! Lower tolerance of numeric comparisons; 0 outside a TOLERANCE node.
    double fToleranciaMinima = 0;
    //! Upper tolerance of numeric comparisons; 0 switches the tolerance off.
    double fToleranciaMaxima = 0;
    //! Whether failing factors record messages.
    bool fRegistraMensagens = true;
    //! The smallest difference that counts in numeric comparisons.
    double fPrecisao = 0.001;

private:
    friend class TExpFz_Fator_Factor;
    friend class TProgramaFz;
    friend class internal::TPlanosRegras;
    void verificaNos() const;
    [[noreturn]] void foraDaLista(int index) const;
    //! Gathers what ClearValues clears.
    [[gnu::noinline]] void preparaLimpeza();
    //! Empties the factors' messages and descriptions of the last evaluation.
    [[gnu::noinline]] void limpaMensagens();
    //! The rest of execute when a test asked for the evaluation by kinds or watches.
    [[gnu::noinline]] const TValor &executeNoModo(int pIndExp, TCampoZET *pCampo, TRegra *pRegra);
    //! The root's value through its plan when it has one that decides it, else nullptr; the
    //! plans are made the first time.
    [[gnu::always_inline]] inline const TValor *valorPorPlano(int pIndExp);
    [[gnu::noinline]] void preparaPlanos();

    TContextoZET *m_owner;
    //! The current evaluation reads fields through getCampoOutroArquivo.
    bool m_outroArquivo = false;
    //! The context's field list, when the current evaluation reads its fields there alone (no
    //! second file): getCampoContexto without the check of the owner, which the evaluation made.
    TCamposZET *m_camposDiretos = nullptr;
    std::vector<std::unique_ptr<TExpFz>> m_lista;
    mutable QHash<QString, int> m_indice;
    //! What ClearValues clears, gathered from the nodes (whose kinds never change) the first time
    //! after the list changed: the value of every node but the constants and the field
    //! references, and the values and texts of the field references.
    std::vector<TValor *> m_valoresLimpos;
    std::vector<TValor *> m_textosSoltos;
    bool m_limpezaPronta = false;
    //! The kind of each node as TProgramaFz computes it, gathered like what ClearValues clears.
    std::vector<std::uint8_t> m_tiposPrograma;
    //! The plans of the logical roots, made at the first evaluation after the list changed.
    std::unique_ptr<internal::TPlanosRegras> m_planos;
    //! Counts the clearings of the values (from 1): the plans read a field once for each.
    std::uint64_t m_geracaoValores = 1;
    QStringList m_mensagensErro;
    QStringList m_regrasErro;
};

inline const TValor &TProgramaFz::valor(TExpFzs &pLista, int i)
{
    // Read in place where an operand is read: a cached value costs no call.
    if (static_cast<size_t>(i) >= pLista.m_lista.size()) [[unlikely]]
        pLista.foraDaLista(i);
    TExpFz *const no = pLista.m_lista[static_cast<size_t>(i)].get();
    if (!no->fValor.Tipo.isNull())
        return no->fValor;
    return calcula(pLista, no, i);
}

//! The empty node of a node code read from the layout file (TExpFz for an unknown code).
std::unique_ptr<TExpFz> fabricaNo(int pCodigo, TExpFzs *pOwner);
//! The class name written for a node code ("TExpFz" for an unknown code).
QString nomeClasseNo(int pCodigo);

} // namespace tavir

#pragma once

#include "rules/exp_fzs.h"
#include "rules/rt_valores_agrupador.h"

#include <QDomElement>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavir {

class TContextoEnumerator;
class TContextoZET;
class TFuncaoAgrupadores;
class TFuncaoCampoZET;

//! Add the numeric value to the key's total, or store the text value under the key.
enum TOperacaoAgrupador { oaIncremento, oaAtribuicao };

//! A grouping function of a field: on every line that holds the field it computes a key and a
//! value from rule expressions and adds or stores the value under the key.
class TFuncaoAgrupador
{
public:
    //! Stores the texts in upper case, no translated texts, no compiled nodes.
    TFuncaoAgrupador(TFuncaoAgrupadores *pOwner, const QString &pNome, const QString &pSoma, const QString &pChave,
                     const QString &pChavePai, const QString &pCondicao, bool pLimpaNaQuebra,
                     const QString &pIdRegistroDaQuebra, TOperacaoAgrupador pOperacaoAgrupador);
    TFuncaoAgrupador(const TFuncaoAgrupador &) = delete;
    TFuncaoAgrupador &operator=(const TFuncaoAgrupador &) = delete;

    //! "A" for oaAtribuicao, "I" for oaIncremento.
    static QString traduzOperacaoAgrupadorParaString(TOperacaoAgrupador valor);
    //! oaIncremento when the text contains "incremento" (exact case) or is "I"; else oaAtribuicao.
    static TOperacaoAgrupador traduzOperacaoAgrupadorDeString(const QString &valor);

    //! The list it belongs to.
    TFuncaoAgrupadores *Owner() const { return m_owner; }
    //! The compiled nodes of the four expressions.
    TExpFzs &ExpressionFzs() { return m_expressionFzs; }
    const TExpFzs &ExpressionFzs() const { return m_expressionFzs; }

    //! Name; rules and the accumulators refer to it.
    QString Nome;
    //! Expression of the value to add or store, and its code form.
    QString Soma;
    QString SomaCrv;
    //! Expression of the key, and its code form.
    QString Chave;
    QString ChaveCrv;
    //! Expression of the parent key (empty: none), and its code form.
    QString ChavePai;
    QString ChavePaiCrv;
    //! Expression that must be true for the line to count (empty: always), and its code form.
    QString Condicao;
    QString CondicaoCrv;
    //! Roots of the four expressions in ExpressionFzs; -1 when none.
    int SomaFz = -1;
    int ChaveFz = -1;
    int ChavePaiFz = -1;
    int CondicaoFz = -1;
    //! Clear the totals at a break.
    bool LimpaNaQuebra = false;
    //! Increment or assignment.
    TOperacaoAgrupador OperacaoAgrupador = oaIncremento;
    //! Record whose break clears the totals; empty: the field's own record.
    QString IdRegistroDaQuebra;
    //! The accumulator it feeds, found by name once per list of accumulators; not copied.
    TRefAgrupador Acumulador;

private:
    TFuncaoAgrupadores *m_owner;
    TExpFzs m_expressionFzs;
};

//! The grouping functions of one field function; owns them.
class TFuncaoAgrupadores
{
public:
    explicit TFuncaoAgrupadores(TFuncaoCampoZET *pOwner);
    ~TFuncaoAgrupadores();
    TFuncaoAgrupadores(const TFuncaoAgrupadores &) = delete;
    TFuncaoAgrupadores &operator=(const TFuncaoAgrupadores &) = delete;

    //! The field function it belongs to.
    TFuncaoCampoZET *Owner() const { return m_owner; }
    //! The layout context, through the owner; nullptr when there is none.
    TContextoZET *ContextoZET() const;
    //! The number of grouping functions.
    int Count() const { return static_cast<int>(m_itens.size()); }
    //! The grouping function at Index, or nullptr outside the list.
    TFuncaoAgrupador *getItem(int Index) const;
    //! Creates one (texts upper-cased) and appends it; returns its index.
    int addAgrupador(const QString &pNome, const QString &pSoma, const QString &pChave, const QString &pChavePai,
                     const QString &pCondicao, bool pLimpaNaQuebra, const QString &pIdRegistroDaQuebra,
                     TOperacaoAgrupador pOperacaoAgrupador);
    //! Index of the first one named pNome exactly, or -1.
    int IndexOfNome(const QString &pNome) const;
    //! Clear, then an exact copy of each grouping function of Source, compiled nodes included.
    void assign(const TFuncaoAgrupadores &Source);
    //! Frees every grouping function.
    void Clear() { m_itens.clear(); }

    //! Reads one grouper block of the "campo" section and appends it (texts as stored).
    void carregaAgrupadorTxt(TContextoEnumerator &pCtxEnu);
    //! Writes the grouper block of the item at Index.
    void salvaAgrupadorTxt(TContextoEnumerator &pCtxEnu, int Index) const;
    //! Appends one grouper per child of a campo.xml "agrupadores" element (texts upper-cased).
    void carregaXML(const QDomElement &pAgrupadores);
    //! Appends the "agrupar" elements.
    void salvaXML(QStringList &pXML) const;

private:
    TFuncaoCampoZET *m_owner;
    std::vector<std::unique_ptr<TFuncaoAgrupador>> m_itens;
};

} // namespace tavir

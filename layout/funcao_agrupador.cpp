/*
 * Holds the groupers of a field function and converts them to and from the lines of the text form
 * of a layout. A grouper built from parameters has its texts put in upper case, while the text
 * loader and assign write the members afterwards and so keep the case they were given. The list
 * owns its groupers, and each one gets its context through the list and the function that owns it.
 * The text loader and saver must agree line by line, because the lines carry no names.
 */
#include "layout/funcao_agrupador.h"

#include "layout/contexto_enumerator.h"
#include "layout/funcao_campo_zet.h"
#include "layout/leitura_txt_p.h"

namespace tavir {

// The context for the expression nodes is taken from the owner on construction; without an owner
// it is null.
TFuncaoAgrupador::TFuncaoAgrupador(TFuncaoAgrupadores *pOwner, const QString &pNome, const QString &pSoma,
                                   const QString &pChave, const QString &pChavePai, const QString &pCondicao,
                                   bool pLimpaNaQuebra, const QString &pIdRegistroDaQuebra,
                                   TOperacaoAgrupador pOperacaoAgrupador)
    : Nome(pNome.toUpper()), Soma(pSoma.toUpper()), Chave(pChave.toUpper()), ChavePai(pChavePai.toUpper()),
      Condicao(pCondicao.toUpper()), LimpaNaQuebra(pLimpaNaQuebra), OperacaoAgrupador(pOperacaoAgrupador),
      IdRegistroDaQuebra(pIdRegistroDaQuebra.toUpper()), m_owner(pOwner),
      m_expressionFzs(pOwner ? pOwner->ContextoZET() : nullptr)
{
}

QString TFuncaoAgrupador::traduzOperacaoAgrupadorParaString(TOperacaoAgrupador valor)
{
    return valor == oaAtribuicao ? QStringLiteral("A") : QStringLiteral("I");
}

// A text containing "incremento" in lower case, or exactly I, means increment. The rest, including
// A and an empty text, means assignment.
TOperacaoAgrupador TFuncaoAgrupador::traduzOperacaoAgrupadorDeString(const QString &valor)
{
    if (valor.contains(QLatin1String("incremento")) || valor == QLatin1String("I"))
        return oaIncremento;
    return oaAtribuicao;
}

TFuncaoAgrupadores::TFuncaoAgrupadores(TFuncaoCampoZET *pOwner) : m_owner(pOwner) {}

TFuncaoAgrupadores::~TFuncaoAgrupadores() = default;

TContextoZET *TFuncaoAgrupadores::ContextoZET() const { return m_owner ? m_owner->ContextoZET() : nullptr; }

TFuncaoAgrupador *TFuncaoAgrupadores::getItem(int Index) const
{
    return Index >= 0 && Index < Count() ? m_itens[Index].get() : nullptr;
}

// Returns the index of the new grouper, which is also its position in the list.
int TFuncaoAgrupadores::addAgrupador(const QString &pNome, const QString &pSoma, const QString &pChave,
                                     const QString &pChavePai, const QString &pCondicao, bool pLimpaNaQuebra,
                                     const QString &pIdRegistroDaQuebra, TOperacaoAgrupador pOperacaoAgrupador)
{
    m_itens.push_back(std::make_unique<TFuncaoAgrupador>(this, pNome, pSoma, pChave, pChavePai, pCondicao,
                                                         pLimpaNaQuebra, pIdRegistroDaQuebra, pOperacaoAgrupador));
    return Count() - 1;
}

// The comparison is exact, and the first match wins. A grouper added as "total" is stored as
// TOTAL, so searching for "total" gives -1.
int TFuncaoAgrupadores::IndexOfNome(const QString &pNome) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_itens[i]->Nome == pNome)
            return i;
    return -1;
}

void TFuncaoAgrupadores::assign(const TFuncaoAgrupadores &Source)
{
    // Clear would otherwise destroy the groupers about to be copied.
    if (&Source == this)
        return;
    Clear();
    for (const auto &a : Source.m_itens) {
        TFuncaoAgrupador *copia = getItem(addAgrupador(a->Nome, a->Soma, a->Chave, a->ChavePai, a->Condicao,
                                                       a->LimpaNaQuebra, a->IdRegistroDaQuebra,
                                                       a->OperacaoAgrupador));
        // A copy holds the texts as they are: a name read from the layout file keeps its case, so
        // the records' lists of groupers that break on them still name it.
        copia->Nome = a->Nome;
        copia->Soma = a->Soma;
        copia->Chave = a->Chave;
        copia->ChavePai = a->ChavePai;
        copia->Condicao = a->Condicao;
        copia->IdRegistroDaQuebra = a->IdRegistroDaQuebra;
        // The constructor takes no Crv texts and no Fz indexes, so they are copied one by one. A
        // new member of this kind needs a line here and in both text routines.
        copia->SomaCrv = a->SomaCrv;
        copia->ChaveCrv = a->ChaveCrv;
        copia->ChavePaiCrv = a->ChavePaiCrv;
        copia->CondicaoCrv = a->CondicaoCrv;
        copia->SomaFz = a->SomaFz;
        copia->ChaveFz = a->ChaveFz;
        copia->ChavePaiFz = a->ChavePaiFz;
        copia->CondicaoFz = a->CondicaoFz;
        // The compiled indexes point into these nodes, so the copy carries them too.
        copia->ExpressionFzs().Assign(a->ExpressionFzs());
    }
}

void TFuncaoAgrupadores::carregaAgrupadorTxt(TContextoEnumerator &pCtxEnu)
{
    // Starts with an empty grouper and overwrites its members, including the operation given here.
    // Assigning Nome directly is what keeps its case.
    TFuncaoAgrupador *a = getItem(addAgrupador({}, {}, {}, {}, {}, false, {}, oaIncremento));
    // Moves past the line break and then reads, so each call consumes one line's value.
    auto linha = [&pCtxEnu] {
        pCtxEnu.skipNewLine();
        return pCtxEnu.Next();
    };
    auto linhaInteiro = [&pCtxEnu] {
        pCtxEnu.skipNewLine();
        return pCtxEnu.NextInteger();
    };
    a->Nome = linha();
    a->Chave = linha();
    a->ChavePai = linha();
    a->Soma = linha();
    a->Condicao = linha();
    a->ChaveCrv = linha();
    a->ChavePaiCrv = linha();
    a->SomaCrv = linha();
    a->CondicaoCrv = linha();
    a->ChaveFz = linhaInteiro();
    a->ChavePaiFz = linhaInteiro();
    a->SomaFz = linhaInteiro();
    a->CondicaoFz = linhaInteiro();
    pCtxEnu.skipNewLine();
    a->LimpaNaQuebra = internal::lerLogicoYN(pCtxEnu);
    // Stands on the same line as the Y or N flag, so no line break is skipped before it.
    a->IdRegistroDaQuebra = pCtxEnu.Next();
    a->OperacaoAgrupador = TFuncaoAgrupador::traduzOperacaoAgrupadorDeString(linha());
    // The expression nodes come last, after the indexes that refer to them.
    a->ExpressionFzs().carregaTxt(pCtxEnu);
}

void TFuncaoAgrupadores::salvaAgrupadorTxt(TContextoEnumerator &pCtxEnu, int Index) const
{
    // An index outside the list throws std::out_of_range here, whereas getItem returns nullptr.
    const TFuncaoAgrupador *a = m_itens.at(Index).get();
    auto linha = [&pCtxEnu](const QString &valor) {
        pCtxEnu.addNewLine();
        pCtxEnu.add(valor);
    };
    auto linhaInteiro = [&pCtxEnu](int valor) {
        pCtxEnu.addNewLine();
        pCtxEnu.addInteger(valor);
    };
    // From here on the order mirrors carregaAgrupadorTxt: five texts, four Crv texts, four
    // indexes, the flag with its record, the operation and the nodes. Changing it on one side only
    // would put values into the wrong members.
    linha(a->Nome);
    linha(a->Chave);
    linha(a->ChavePai);
    linha(a->Soma);
    linha(a->Condicao);
    linha(a->ChaveCrv);
    linha(a->ChavePaiCrv);
    linha(a->SomaCrv);
    linha(a->CondicaoCrv);
    linhaInteiro(a->ChaveFz);
    linhaInteiro(a->ChavePaiFz);
    linhaInteiro(a->SomaFz);
    linhaInteiro(a->CondicaoFz);
    // One line break serves both values, since the loader reads the flag and the break record from
    // a single line.
    pCtxEnu.addNewLine();
    pCtxEnu.add(internal::textoYN(a->LimpaNaQuebra));
    pCtxEnu.add(a->IdRegistroDaQuebra);
    linha(TFuncaoAgrupador::traduzOperacaoAgrupadorParaString(a->OperacaoAgrupador));
    a->ExpressionFzs().saveTxt(pCtxEnu);
}

} // namespace tavir

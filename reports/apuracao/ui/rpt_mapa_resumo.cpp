/*
 * Sets up the ECF summary map's window and registers both map windows; the second has its own
 * factory, which passes on the collection's data module and filter at the moment of opening.
 */
#include "reports/apuracao/ui/rpt_mapa_resumo.h"
#include "reports/apuracao/ui/rpt_mapa_resumo_operacoes.h"

namespace tavir {

TrptMapaResumo::TrptMapaResumo(TDM *pDM, TDMCombos *pCombos, QWidget *pPai)
    : TrptGenLivroRodape(pDM, pCombos, pPai), Mapa(*this, pDM)
{
    setWindowTitle(QStringLiteral(" Mapa-resumo de ECF"));
}

void registraMapasResumo(TColecaoForms &pColecao)
{
    registraLivro<TrptMapaResumo>(pColecao, QStringLiteral("TrptMapaResumo"));
    pColecao.registraClasse(QStringLiteral("TrptMapaResumoOperacoes"), [&pColecao](TConfigForm &) -> QWidget * {
        return new TrptMapaResumoOperacoes(pColecao.GetDM(), pColecao.DMFiltro());
    });
}

} // namespace tavir

#include "reports/apuracao/ui/rpt_mapa_resumo.h"

namespace tavir {

TrptMapaResumo::TrptMapaResumo(TDM *pDM, TDMCombos *pCombos, QWidget *pPai)
    : TrptGenLivroRodape(pDM, pCombos, pPai), Mapa(*this, pDM)
{
    setWindowTitle(QStringLiteral(" Mapa-resumo de ECF"));
}

void registraMapasResumo(TColecaoForms &pColecao) { registraLivro<TrptMapaResumo>(pColecao, QStringLiteral("TrptMapaResumo")); }

} // namespace tavir

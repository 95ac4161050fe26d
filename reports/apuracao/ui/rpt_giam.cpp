/*
 * Connects the monthly form's window to its Guia member, which does the report work, and registers
 * the factory that opens it.
 */
#include "reports/apuracao/ui/rpt_giam.h"

namespace tavir {

TrptGIAM::TrptGIAM(TDM *pDM, TDMCombos *pCombos, QWidget *pPai, std::function<QDate()> pRelogio)
    : TrptGenLivroRodape(pDM, pCombos, pPai), Guia(*this, pDM, pCombos, std::move(pRelogio))
{
    setWindowTitle(TGuiaGIAM::kTitulo);
    qrpRelatorio.Titulo = TGuiaGIAM::kRelatorio;
    qrcRelatorio.Titulo = TGuiaGIAM::kRelatorio;
}

void registraGuiaGiam(TColecaoForms &pColecao)
{
    // The factory keeps a reference to pColecao, which must outlive it; without a data module it
    // returns null.
    pColecao.registraClasse(QStringLiteral("TrptGIAM"), [&pColecao](TConfigForm &) -> QWidget * {
        TDM *dm = pColecao.GetDM();
        return dm ? new TrptGIAM(dm, pColecao.DMFiltro()) : nullptr;
    });
}

} // namespace tavir

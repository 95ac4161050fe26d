/*
 * Hosts the ICMS apuração book in a window: the constructor lets the book configure the base
 * window and sets the titles, and later calls to compose the sheets go straight to the book, which
 * ignores the base's single report.
 */
#include "reports/apuracao/ui/rpt_livro_apuracao.h"

namespace tavir {

TrptLivroApuracao::TrptLivroApuracao(TDM *pDM, TDMCombos *pCombos, QWidget *pPai)
    : TrptGenLivroRodape(pDM, pCombos, pPai), m_livro(*this, pDM, pCombos)
{
    setWindowTitle(TLivroApuracaoICMS::kTitulo);
    m_livro.configuraBase();
    qrpRelatorio.Titulo = TLivroApuracaoICMS::kTitulo;
    qrcRelatorio.Titulo = TLivroApuracaoICMS::kTitulo;
}

TrptLivroApuracao::~TrptLivroApuracao() = default;

void TrptLivroApuracao::montaRelatorio(TRelatorio &pRelatorio)
{
    pRelatorio.Titulo = TLivroApuracaoICMS::kTitulo;
}

void TrptLivroApuracao::compoe(TRelatorioComposto &pComposto, TRelatorio &)
{
    m_livro.compoe(pComposto);
}

} // namespace tavir

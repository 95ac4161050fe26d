/*
 * Titles and registers the window of the inventory book, and releases its shared printing state on
 * closing.
 */
#include "reports/books/ui/rpt_livro_inventario.h"

#include <QCloseEvent>

namespace tavir {

TrptLivroInventario::TrptLivroInventario(TDM *pDM, TDMCombos *pCombos, QWidget *pPai)
    : TComLivroInventario<TrptGenLivroRodape>(pDM, pCombos, pPai)
{
    setWindowTitle(QStringLiteral("Livro Registro de Inventário"));
}

void TrptLivroInventario::closeEvent(QCloseEvent *e)
{
    // The base may refuse the close; the shared state must then stay for the open window.
    TComLivroInventario<TrptGenLivroRodape>::closeEvent(e);
    if (e->isAccepted())
        TImpressaoInventario::encerra(m_dm);
}

void registraLivrosInventario(TColecaoForms &pColecao)
{
    registraLivro<TrptLivroInventario>(pColecao, QStringLiteral("TrptLivroInventario"));
}

} // namespace tavir

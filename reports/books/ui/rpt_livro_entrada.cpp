/*
 * Titles the window of the book of entries and registers it by class name; its base classes do the
 * rest.
 */
#include "reports/books/ui/rpt_livro_entrada.h"

namespace tavir {

TrptLivroEntrada::TrptLivroEntrada(TDM *pDM, TDMCombos *pCombos, QWidget *pPai) : TComLivroEntrada<TrptGenLivroRodape>(pDM, pCombos, pPai)
{
    setWindowTitle(QStringLiteral("Livro Registro de Entrada"));
}

void registraLivrosEntrada(TColecaoForms &pColecao) { registraLivro<TrptLivroEntrada>(pColecao, QStringLiteral("TrptLivroEntrada")); }

} // namespace tavir

/*
 * Titles the window of the book of exits and registers it by class name; its bases supply the
 * rest.
 */
#include "reports/books/ui/rpt_livro_saida.h"

namespace tavir {

TrptLivroSaida::TrptLivroSaida(TDM *pDM, TDMCombos *pCombos, QWidget *pPai) : TComLivroSaida<TrptGenLivroRodape>(pDM, pCombos, pPai)
{
    setWindowTitle(QStringLiteral("Livro Registro de Saída"));
}

void registraLivrosSaida(TColecaoForms &pColecao) { registraLivro<TrptLivroSaida>(pColecao, QStringLiteral("TrptLivroSaida")); }

} // namespace tavir

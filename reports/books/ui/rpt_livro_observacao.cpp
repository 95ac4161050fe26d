/*
 * Titles the window of the book of observations and registers it by class name, leaving all other
 * behaviour to its bases.
 */
#include "reports/books/ui/rpt_livro_observacao.h"

namespace tavir {

TrptLivroObservacao::TrptLivroObservacao(TDM *pDM, TDMCombos *pCombos, QWidget *pPai)
    : TComLivroObservacao<TrptGenLivroRodape>(pDM, pCombos, pPai)
{
    setWindowTitle(QStringLiteral("Registro de Observações (RO)"));
}

void registraLivrosObservacao(TColecaoForms &pColecao)
{
    registraLivro<TrptLivroObservacao>(pColecao, QStringLiteral("TrptLivroObservacao"));
}

} // namespace tavir

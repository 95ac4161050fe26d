/*
 * Gives the vehicle register its window: the inherited bases do the preparation, and FormPaint
 * adds the closing of a window that has nothing to print.
 */
#include "reports/books/ui/rpt_registro_veiculos.h"

#include "platform/ui/dialogos.h"

#include <QAction>
#include <QApplication>

namespace tavir {

TrptRegistroVeiculos::TrptRegistroVeiculos(TDM *pDM, TDMCombos *pCombos, QWidget *pPai)
    : TComRegistroVeiculos<TrptGenLivroRodape>(pDM, pCombos, pPai)
{
    setWindowTitle(QStringLiteral("Livro Registro de Veículos"));
}

void TrptRegistroVeiculos::FormPaint()
{
    TrptGenLivroRodape::FormPaint();
    // Tested after the base call: a book that is not prepared is left alone, and one without data
    // locks both buttons before the message.
    if (Preparado() && RelatorioSemDados) {
        NavItemVisualizar->setEnabled(false);
        NavItemImprimir->setEnabled(false);
        MessageBox(this, QStringLiteral("Não existem dados para impressão."), QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
        close();
    }
}

void registraRegistroVeiculos(TColecaoForms &pColecao) { registraLivro<TrptRegistroVeiculos>(pColecao, QStringLiteral("TrptRegistroVeiculos")); }

} // namespace tavir

/*
 * Prepares the operations summary map once, after its window first appears, and offers preview and
 * print only if that succeeds. Mapa reports progress and asks about cancelling through callbacks
 * into the window. Closing during the preparation only requests a cancel; the window closes itself
 * once Mapa has stopped.
 */
#include "reports/apuracao/ui/rpt_mapa_resumo_operacoes.h"

#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tavir {

TrptMapaResumoOperacoes::TrptMapaResumoOperacoes(TDM *pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmGenRelatorioQR(pPai), Mapa(pDM, pCombos)
{
    setWindowTitle(QStringLiteral("Mapa-resumo de Operações"));
    qrcRelatorio.Titulo = QStringLiteral("Mapa-resumo de Operações");
    criaPainelAguarde();
    NavItemVisualizar->setEnabled(false);
    NavItemImprimir->setEnabled(false);
    qrcRelatorio.OnAddReports = [this](TRelatorioComposto &c) { Mapa.compoe(c); };
    Mapa.OnAndamento = [this](const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal) {
        mostraAndamento(pEtapa, pStatus, pFeitas, pTotal);
    };
    Mapa.Cancelado = [this] { return m_cancelar; };
}

// The handler captures this window and uses Mapa, so it is dropped while Mapa still exists.
TrptMapaResumoOperacoes::~TrptMapaResumoOperacoes() { qrcRelatorio.OnAddReports = nullptr; }

void TrptMapaResumoOperacoes::showEvent(QShowEvent *e)
{
    TfrmGenRelatorioQR::showEvent(e);
    // The zero timer returns to the event loop first, so the window can appear before the long
    // preparation starts.
    if (!m_pintou)
        QTimer::singleShot(0, this, [this] { FormPaint(); });
}

void TrptMapaResumoOperacoes::closeEvent(QCloseEvent *e)
{
    if (m_preparando) {
        // Mapa reads this flag through Cancelado; destroying the window now would pull Mapa away
        // from under its running Prepara.
        m_cancelar = true;
        e->ignore();
        return;
    }
    TfrmGenRelatorioQR::closeEvent(e);
}

void TrptMapaResumoOperacoes::FormPaint()
{
    // Two shows before the timer fires would queue two calls; the second ends here.
    if (m_pintou)
        return;
    m_pintou = true;
    m_preparando = true;
    bool cancelado = false;
    try {
        Mapa.Prepara();
        lblAguarde->setText(QStringLiteral("Processamento realizado com sucesso"));
        // The end text is longer than the waiting one: the label takes its room.
        lblAguarde->setMinimumWidth(lblAguarde->sizeHint().width());
        lblDataSet->setText(QStringLiteral("Selecione a opção desejada"));
        StatusBar->showMessage(QStringLiteral("Visualizar ou Imprimir?"));
        prbResgate->setRange(0, 1);
        prbResgate->setValue(0);
        NavItemVisualizar->setEnabled(true);
        NavItemImprimir->setEnabled(true);
    } catch (const ERelatorioCancelado &) {
        cancelado = true;
    } catch (const EAbort &) {
        // The footer has told the user why the period cannot be printed.
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    }
    // Must come before close(), or closeEvent would take the preparation as still running and
    // refuse. After an abort or error the window stays open with both actions disabled.
    m_preparando = false;
    if (cancelado)
        close();
}

} // namespace tavir

/*
 * Runs the automatic calculations behind a modal window that shows their progress. The static
 * entry builds the window on the stack and calls its runner, whose ExecutaRodada hook opens it
 * with exec(). Showing the window starts a timer, and the timer's slot runs the round inside the
 * dialog's own event loop. accept() then ends exec(), which hands control back to the runner.
 */
#include "generation/ui/frm_prepara_automaticos.h"

#include "database/datamodules/dm.h"
#include "forms/framework/frm_gen_form.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/pausa_janela.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tavir {

TfrmPreparaAutomaticos::TfrmPreparaAutomaticos(TDM &pDM, QWidget *pParent) : QDialog(pParent), fDM(pDM), fRunner(pDM)
{
    setWindowTitle(QStringLiteral("Atualizar Cálculos"));
    setModal(true);
    // No close button while the run may be under way.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    lblAguarde = new QLabel(QStringLiteral("Aguarde alguns instantes..."), this);
    QFont negrito = lblAguarde->font();
    negrito.setBold(true);
    lblAguarde->setFont(negrito);
    lblMsg = new QLabel(QStringLiteral("Preparando rotina de atualizar cálculos"), this);
    pgBar = new QProgressBar(this);
    pgBar->setRange(0, 5);
    pgBar->setValue(0);
    layout->addWidget(lblAguarde);
    layout->addWidget(lblMsg);
    layout->addWidget(pgBar);
    setMinimumWidth(420);
    TimerX = new QTimer(this);
    // One shot per showing, so a round is not started again while it is still pumping events.
    TimerX->setSingleShot(true);
    TimerX->setInterval(pausaJanela(kEsperaMs));
    // A coarse timer may fire up to 5 % early; the run waits its whole pause.
    TimerX->setTimerType(Qt::PreciseTimer);
    connect(TimerX, &QTimer::timeout, this, [this] { TimerXTimer(); });

    fRunner.Progresso = [this](const QString &pFase, int pPosicao) {
        // An empty phase moves the bar and keeps the last text.
        if (!pFase.isEmpty())
            lblMsg->setText(pFase);
        // QProgressBar ignores a value outside its range, so position 7 is cut to 5 rather than
        // leaving the bar where it was.
        pgBar->setValue(std::min(pPosicao, pgBar->maximum()));
        // The round occupies the GUI thread; without this the window would not repaint until it
        // ended.
        QApplication::processEvents();
    };
    fRunner.CedeVez = [] { QApplication::processEvents(); };
    fRunner.MostraMensagem = [this](const QString &pTexto, bool pErro) {
        MessageBox(this, pTexto, QString(), pErro ? TIconeMensagem::Erro : TIconeMensagem::Informacao);
    };
    fRunner.CopiaCdsLimpos = [this] { CopiaCdsLimposMovimento(fDM.PathDados2, true); };
    // The run happens inside the window: shown modally, it runs from the timer.
    fRunner.ExecutaRodada = [this](TPreparaAutomaticos &) { exec(); };
}

TfrmPreparaAutomaticos::~TfrmPreparaAutomaticos() = default;

bool TfrmPreparaAutomaticos::executaCalculosAutomaticos(bool pForca, bool pStopOnlyException, bool pSomenteInventario)
{
    if (!DM)
        return false;
    return executaCalculosAutomaticos(*DM, pForca, pStopOnlyException, pSomenteInventario);
}

bool TfrmPreparaAutomaticos::executaCalculosAutomaticos(TDM &pDM, bool pForca, bool pStopOnlyException, bool pSomenteInventario)
{
    // The hooks capture this window, so it must outlive the runner's call.
    TfrmPreparaAutomaticos janela(pDM, QApplication::activeWindow());
    return janela.fRunner.executaCalculosAutomaticos(pForca, pStopOnlyException, pSomenteInventario);
}

void TfrmPreparaAutomaticos::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    // Locks the window again on each showing.
    podeFechar = false;
    TimerX->start();
}

void TfrmPreparaAutomaticos::TimerXTimer()
{
    TimerX->stop();
    try {
        fRunner.executaRodada();
    } catch (const std::exception &) {
        // executaRodada shows its own failures.
    }
    // Reached after an exception too, since the catch swallows it; otherwise the window would stay
    // locked and exec() would not return.
    pgBar->setValue(pgBar->maximum());
    if (!fRunner.Resultado().Mensagem.isEmpty() && fRunner.Resultado().ExecucaoOk)
        lblMsg->setText(fRunner.Resultado().Mensagem);
    // Changing the flags hides a visible window in Qt, which does no harm here because accept()
    // follows.
    setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint);
    podeFechar = true;
    accept();
}

void TfrmPreparaAutomaticos::closeEvent(QCloseEvent *pEvent)
{
    // The window system can still ask to close without a button, for example by Alt+F4.
    if (!podeFechar) {
        pEvent->ignore();
        return;
    }
    QDialog::closeEvent(pEvent);
}

void TfrmPreparaAutomaticos::reject()
{
    // Escape closes only once the run has ended.
    if (podeFechar)
        QDialog::reject();
}

} // namespace tavir

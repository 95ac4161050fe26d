/*
 * Runs the item reclassification in a modal window that starts its own work and refuses to close
 * before that work is over. Showing the window starts a single-shot timer; its tick calls
 * documents::ReclassificaIndicadores on the same thread, moves the bar from the progress callback,
 * keeps the outcome for Resultado() and accepts the dialog. The static entry point checks the open
 * period's flag first and may skip the window.
 */
#include "documents/ui/frm_reclassifica_indicadores_giaf.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "documents/reclassifica_indicadores.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/pausa_janela.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tavir {

TFrmReclassificaIndicadoresGIAF::TFrmReclassificaIndicadoresGIAF(TDM &pDM, QWidget *pPai) : QDialog(pPai), m_dm(pDM)
{
    setObjectName(QStringLiteral("FrmReclassificaIndicadoresGIAF"));
    setWindowTitle(QStringLiteral("Indicador"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *l = new QVBoxLayout(this);
    lblAguarde = new QLabel(QStringLiteral("Aguarde alguns instantes..."), this);
    pgBar = new QProgressBar(this);
    pgBar->setObjectName(QStringLiteral("pgBar"));
    l->addWidget(lblAguarde);
    l->addWidget(pgBar);
    TimerX = new QTimer(this);
    TimerX->setSingleShot(true);
    TimerX->setInterval(pausaJanela(2000));
    connect(TimerX, &QTimer::timeout, this, &TFrmReclassificaIndicadoresGIAF::TimerXTimer);
    resize(360, 90);
}

void TFrmReclassificaIndicadoresGIAF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (documents::ReclassificaIndAp)
        setWindowTitle(QStringLiteral("Indicador de apuração"));
    else if (documents::ReclassificaIndEsp)
        setWindowTitle(QStringLiteral("Indicador especial CD"));
    TimerX->start();
}

void TFrmReclassificaIndicadoresGIAF::TimerXTimer()
{
    TimerX->stop();
    QString erro;
    // The call blocks the event loop, so processEvents in the callback keeps the bar repainting; a
    // close request handled there is still refused, as flgFechar is false.
    fResultado = documents::ReclassificaIndicadores(m_dm, erro, [this](int pPosicao, int pMaximo) {
        pgBar->setMaximum(pMaximo);
        pgBar->setValue(pPosicao);
        QApplication::processEvents();
    });
    if (!fResultado)
        MessageBox(this, erro, windowTitle(), TIconeMensagem::Erro);
    pgBar->setValue(pgBar->maximum());
    // Lifts the refusal in closeEvent() and reject() before the dialog is dismissed, after a
    // failed run too.
    flgFechar = true;
    accept();
}

void TFrmReclassificaIndicadoresGIAF::closeEvent(QCloseEvent *e)
{
    if (!flgFechar)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TFrmReclassificaIndicadoresGIAF::reject()
{
    if (flgFechar)
        QDialog::reject();
}

bool TFrmReclassificaIndicadoresGIAF::ReclassificaIndicadoresGIAF(TDM &pDM, QWidget *pPai)
{
    TFrmReclassificaIndicadoresGIAF janela(pDM, pPai);
    // A flag other than 'S' clears both indicator requests and counts as success, without showing
    // the window.
    if (pDM.ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao() != u'S') {
        documents::ReclassificaIndAp = false;
        documents::ReclassificaIndEsp = false;
        return true;
    }
    janela.exec();
    return janela.Resultado();
}

} // namespace tavir

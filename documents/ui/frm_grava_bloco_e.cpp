/*
 * Posts the pending documents behind a modal progress window that starts by itself. Showing the
 * window starts a timer, whose handler stops it, runs the posting, reports the outcome and accepts
 * the dialog. flgFechar ties the parts together: the close button and Esc are ignored until the
 * handler has set it at the end of the run.
 */
#include "documents/ui/frm_grava_bloco_e.h"

#include "database/datamodules/dm.h"
#include "documents/gravacao_pendentes.h"
#include "documents/ui/janela_aguarde.h"
#include "forms/framework/frm_tela_inconsistencias.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tavir {

TFrmGravaBlocoE::TFrmGravaBlocoE(TDM &pDM, QWidget *pPai) : QDialog(pPai), m_dm(pDM)
{
    montaJanelaAguarde(*this, QStringLiteral("FrmGravaBlocoE"), QStringLiteral("Gravar lançamentos"), 2000, &TFrmGravaBlocoE::TimerXTimer);
}

void TFrmGravaBlocoE::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    TimerX->start();
}

void TFrmGravaBlocoE::TimerXTimer()
{
    // Stopped before the work because the progress callback pumps events and the boxes below run
    // their own loops: another tick there would start a second posting inside the first.
    TimerX->stop();
    const documents::TResultadoGravacao r =
        documents::GravaLancamentosPendentes(m_dm, MantemEscrita, [this](int pPosicao, int pMaximo) {
            // The maximum goes first, since a progress bar ignores a value outside its range.
            pgBar->setMaximum(pMaximo);
            pgBar->setValue(pPosicao);
            QApplication::processEvents();
        });
    // Shown whether the posting succeeded or not, ahead of the result itself.
    if (!r.AvisoParticipantes.isEmpty())
        MessageBox(this, r.AvisoParticipantes, windowTitle(), TIconeMensagem::Erro);
    if (!r.Sucesso) {
        MessageBox(this, r.Erro, windowTitle(), TIconeMensagem::Erro);
    } else {
        if (r.Inconsistente) {
            TFrmTelaInconsistencias tela(this);
            tela.memoRelatorio->setPlainText(r.Relatorio.join(u'\n'));
            tela.memoMensagem->clear();
            tela.memoMensagem->appendPlainText(
                QStringLiteral("Foram encontradas algumas inconsistências durante o processo de gravar lançamentos"));
            tela.memoMensagem->appendPlainText(
                QStringLiteral("lançamentos abaixo listados não puderam ser aproveitados pelos motivos expostos."));
            // The shared pointer refers to a window on the stack, so it is set only for the modal
            // run and cleared before that window is destroyed.
            FrmTelaInconsistencias = &tela;
            tela.exec();
            FrmTelaInconsistencias = nullptr;
        }
        if (r.NadaLancado)
            MessageBox(this, QStringLiteral("Não existem lançamentos para processar"), QStringLiteral("Erro"), TIconeMensagem::Erro);
        else
            MessageBox(this, QStringLiteral("Processo realizado com sucesso!"), windowTitle(), TIconeMensagem::Informacao);
    }
    pgBar->setValue(pgBar->maximum());
    flgFechar = true;
    accept();
}

void TFrmGravaBlocoE::closeEvent(QCloseEvent *e)
{
    if (!flgFechar)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TFrmGravaBlocoE::reject()
{
    if (flgFechar)
        QDialog::reject();
}

bool TFrmGravaBlocoE::GravaBlocoD(TDM &pDM, QWidget *pPai)
{
    TFrmGravaBlocoE janela(pDM, pPai);
    janela.exec();
    return true;
}

} // namespace tavir

/*
 * Runs the whole deletion from a timer tick, so the modal window is already open when the work
 * starts. The tick lists the pending documents, asks for confirmation, deletes them while moving
 * the bar, and reports the outcome. Until flgFechar is set, attempts to close are refused.
 */
#include "documents/ui/frm_giaf_excluir_doc_pendentes.h"

#include "database/datamodules/dm.h"
#include "documents/documentos_pendentes.h"
#include "documents/ui/janela_aguarde.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tavir {

TFrmGIAFExcluirDocPendentes::TFrmGIAFExcluirDocPendentes(TDM &pDM, QWidget *pPai) : QDialog(pPai), m_dm(pDM)
{
    montaJanelaAguarde(*this, QStringLiteral("FrmGIAFExcluirDocPendentes"), QStringLiteral("Excluindo..."), 1000,
                       &TFrmGIAFExcluirDocPendentes::TimerXTimer);
}

void TFrmGIAFExcluirDocPendentes::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!flgFechar)
        TimerX->start();
}

void TFrmGIAFExcluirDocPendentes::TimerXTimer()
{
    // Stopped first: the message boxes and processEvents below run the event loop, and another
    // tick there would start a second deletion.
    TimerX->stop();
    // Whatever happens the window closes at the end.
    struct Fecha
    {
        TFrmGIAFExcluirDocPendentes &f;
        ~Fecha()
        {
            // Set before accept, so that reject and closeEvent no longer refuse.
            f.flgFechar = true;
            f.accept();
        }
    } fecha{*this};
    std::vector<int> sequencias;
    try {
        // The list is read before the question and passed on unchanged, so the deletion works from
        // this list and not from a later reading.
        sequencias = documents::SequenciasPendentes(m_dm);
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), windowTitle(), TIconeMensagem::Erro);
        return;
    }
    pgBar->setMaximum(static_cast<int>(sequencias.size()));
    pgBar->setValue(0);
    if (sequencias.empty()) {
        MessageBox(this, QStringLiteral("Não existem documentos pendentes para excluir."), QString(), TIconeMensagem::Informacao);
        return;
    }
    if (MessageBox(this, QStringLiteral("Deseja realmente excluir todos os documentos pendentes?"), QString(),
                   TIconeMensagem::Pergunta, TBotoesMensagem::SimNao)
        != TRespostaMensagem::Sim)
        return;
    try {
        documents::ExcluiDocumentosPendentes(m_dm, sequencias, [this](int pFeitos) {
            pgBar->setValue(pFeitos);
            // Lets the bar repaint during the deletion; a close request handled here is still
            // refused.
            QApplication::processEvents();
        });
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QString(), TIconeMensagem::Erro);
        return;
    } catch (const std::exception &e) {
        MessageBox(this, QString::fromLocal8Bit(e.what()), QString(), TIconeMensagem::Erro);
        return;
    }
    pgBar->setValue(pgBar->maximum());
    MessageBox(this, QStringLiteral("Documentos excluídos com sucesso."), QString(), TIconeMensagem::Informacao);
}

void TFrmGIAFExcluirDocPendentes::closeEvent(QCloseEvent *e)
{
    if (!flgFechar)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TFrmGIAFExcluirDocPendentes::reject()
{
    if (flgFechar)
        QDialog::reject();
}

bool TFrmGIAFExcluirDocPendentes::ExcluirDocPendentes(TDM &pDM, QWidget *pPai)
{
    TFrmGIAFExcluirDocPendentes janela(pDM, pPai);
    janela.exec();
    // True also after a refusal, an error or an empty list, so callers cannot tell from it whether
    // anything was deleted.
    return true;
}

} // namespace tavir

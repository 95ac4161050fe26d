#pragma once

#include "webservices/ui/atualizar_tavir.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace tavir {

//! The update check's window: the progress lines, the transfer label and the bars of the file and
//! of the artefact list. Its worker starts when it is first shown. Opened without owner by the
//! main window; with the transmission form as owner, it closes itself after the check, and the
//! form transmits only when Atualizou is true. Closing it during a check cancels the check.
class TFrmAtualizarTAVIR : public QDialog
{
    Q_OBJECT
public:
    //! pDono: the transmission form, or null for the main window.
    explicit TFrmAtualizarTAVIR(QWidget *pDono = nullptr, TServicosAtualizacao pServicos = {});
    ~TFrmAtualizarTAVIR() override;

    QPlainTextEdit *MemoStatus;
    QLabel *lblProgresso;
    QProgressBar *cxProgressBarArquivo;
    QProgressBar *cxProgressBarLstArquivos;
    //! False when the window is made; true after a successful check.
    bool Atualizou = false;

    //! The worker (null before the window is shown).
    TAtualizarTAVIR *AtualizarTAVIR() const noexcept { return m_atualizar.get(); }
    //! True when the transmission form opened the window.
    bool AbertaPelaTransmissao() const noexcept { return m_peloTransmissor; }
    //! True when the updater was started: the program is to close itself.
    bool EncerrarPrograma() const noexcept { return m_encerrar; }
    //! True once the worker has ended.
    bool Terminou() const;
    //! Shows a message box over the window (error or information).
    void mostraMensagem(const QString &pTexto, bool pErro);

protected:
    void showEvent(QShowEvent *pEvento) override;
    void closeEvent(QCloseEvent *pEvento) override;
    void done(int pResultado) override;

private:
    void FormShow();
    //! Cancels the worker and waits for it.
    void encerraVerificacao();

    TServicosAtualizacao m_servicos;
    std::unique_ptr<TAtualizarTAVIR> m_atualizar;
    bool m_peloTransmissor = false;
    bool m_encerrar = false;
};

} // namespace tavir

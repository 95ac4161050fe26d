#pragma once

#include "media/geracao_midia_rux.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;

namespace tavir {

class TDM;

//! "Gerando RUX...": builds the RUX media of the open period, 100 ms after it shows, once, with
//! the run's report in its memo and a progress bar. Esc closes it; during the run the window
//! closes once the run has ended.
class TFrmGerarRUX : public QDialog
{
    Q_OBJECT

public:
    //! Over the main data module (not owned); pAmbiente's Memo, Progresso and ProcessaEventos
    //! are the window's, its Mensagem shows message boxes unless given.
    explicit TFrmGerarRUX(TDM &pDM, TAmbienteGeracaoRUX pAmbiente = {}, QWidget *pParent = nullptr);
    ~TFrmGerarRUX() override;

    //! The message shown by the main window's button when the installation has no RUX library.
    static const QString kMsgSemBiblioteca;

    static constexpr int kEsperaMs = 100;

    QPlainTextEdit *MemoStatus = nullptr;
    QProgressBar *cxProgressBar1 = nullptr;
    QLabel *lblProgresso = nullptr;
    QTimer *Timer1 = nullptr;

    //! How the run ended; empty before it ran.
    const std::optional<TGeracaoMidiaRUX::TFim> &Fim() const noexcept { return m_fim; }
    bool Executando() const noexcept { return m_executando; }

    void Timer1Timer();

protected:
    void showEvent(QShowEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    void closeEvent(QCloseEvent *pEvent) override;

private:
    TDM &m_dm;
    TAmbienteGeracaoRUX m_ambiente;
    std::optional<TGeracaoMidiaRUX::TFim> m_fim;
    bool m_executando = false;
    bool m_fecharAoTerminar = false;
};

} // namespace tavir

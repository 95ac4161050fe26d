#pragma once

#include "updater/atualizacao_tavir.h"

#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QTimer;

namespace tavir {

//! The updater's window, "Atualizando sistema...": no border, centred, a panel with one label;
//! its timer fires once a second after creation and runs the update, then ends the application.
class TFrmAtualizaTAVIR : public QWidget
{
    Q_OBJECT
public:
    //! The window of an update with these options; while it waits for the running copies to end
    //! the window keeps repainting. Without a message handler the messages go to a message box.
    explicit TFrmAtualizaTAVIR(TOpcoesAtualizacao pOpcoes, QWidget *pPai = nullptr);

    //! Does nothing.
    void FormShow();
    //! The single tick: stops the timer, runs the update and ends the application.
    void Timer1Timer();
    //! What the tick's run did; nothing before it.
    std::optional<TResultadoAtualizacao> Resultado() const { return fResultado; }

    QFrame *Panel1;
    QLabel *Label1;
    QTimer *Timer1;

protected:
    void showEvent(QShowEvent *pEvento) override;

private:
    TOpcoesAtualizacao fOpcoes;
    std::optional<TResultadoAtualizacao> fResultado;
};

//! "Atualizando sistema...": the window's caption and label.
inline constexpr char16_t kTituloAtualizacao[] = u"Atualizando sistema...";

} // namespace tavir

#pragma once

#include "generation/calculos/prepara_automaticos.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace tavir {

class TDM;

//! "Atualizar Cálculos": the small modal window that runs the open period's automatic
//! calculations. It shows their phases on a bar, starts the run 2 s after it shows, has no close
//! button and refuses to close until the run has ended; then it closes itself.
class TfrmPreparaAutomaticos : public QDialog
{
    Q_OBJECT

public:
    //! Over the main data module (not owned).
    explicit TfrmPreparaAutomaticos(TDM &pDM, QWidget *pParent = nullptr);
    ~TfrmPreparaAutomaticos() override;

    //! Brings the open period's calculations up to date, showing this window while they run;
    //! true when they are up to date or the period is blocked (see TPreparaAutomaticos).
    static bool executaCalculosAutomaticos(bool pForca, bool pStopOnlyException, bool pSomenteInventario);
    //! The same over a given data module.
    static bool executaCalculosAutomaticos(TDM &pDM, bool pForca, bool pStopOnlyException, bool pSomenteInventario);

    //! The headless run the window drives.
    TPreparaAutomaticos &Runner() noexcept { return fRunner; }
    //! The window may close (the run has ended or not begun).
    bool PodeFechar() const noexcept { return podeFechar; }
    //! Milliseconds between showing and the start of the run.
    static constexpr int kEsperaMs = 2000;

    QLabel *lblAguarde = nullptr;
    QLabel *lblMsg = nullptr;
    QProgressBar *pgBar = nullptr;
    QTimer *TimerX = nullptr;

protected:
    void showEvent(QShowEvent *pEvent) override;
    void closeEvent(QCloseEvent *pEvent) override;
    void reject() override;

private:
    void TimerXTimer();

    TDM &fDM;
    TPreparaAutomaticos fRunner;
    bool podeFechar = true;
};

} // namespace tavir

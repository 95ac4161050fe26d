#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace tavir {

class TDM;

//! The small window that posts the open period's pending documents by itself, shows the report
//! of the documents held back and the end message, and closes when done; the user cannot close
//! it before.
class TFrmGravaBlocoE : public QDialog
{
    Q_OBJECT
public:
    TFrmGravaBlocoE(TDM &pDM, QWidget *pPai = nullptr);

    QLabel *lblAguarde;
    QProgressBar *pgBar;
    QTimer *TimerX;
    bool flgFechar = false;

    //! Coincident entries kept (otherwise overwritten); callers set it before GravaBlocoD.
    static inline bool MantemEscrita = false;

    //! Shows the window modally for one run; true.
    static bool GravaBlocoD(TDM &pDM, QWidget *pPai = nullptr);

    //! Refused until the run is done (Esc, the close button).
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void TimerXTimer();

    TDM &m_dm;
};

} // namespace tavir

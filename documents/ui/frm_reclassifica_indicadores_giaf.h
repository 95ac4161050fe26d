#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace tavir {

class TDM;

//! The small window that recomputes the items' incentive indicators by itself and closes when
//! done; the user cannot close it.
class TFrmReclassificaIndicadoresGIAF : public QDialog
{
    Q_OBJECT
public:
    TFrmReclassificaIndicadoresGIAF(TDM &pDM, QWidget *pPai = nullptr);

    QLabel *lblAguarde;
    QProgressBar *pgBar;
    QTimer *TimerX;
    bool flgFechar = false;

    //! Shows the window modally when the open period's reclassification is due. False when the
    //! run failed (its error shown): the period stays marked and the caller stops.
    static bool ReclassificaIndicadoresGIAF(TDM &pDM, QWidget *pPai = nullptr);
    //! The run's outcome once the window closed.
    bool Resultado() const noexcept { return fResultado; }

    //! Refused until the run is done (Esc, the close button).
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void TimerXTimer();

    TDM &m_dm;
    bool fResultado = true;
};

} // namespace tavir

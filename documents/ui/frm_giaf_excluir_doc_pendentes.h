#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace tavir {

class TDM;

//! "Excluindo...": the small window that deletes every pending document of the open period by
//! itself, after the user confirms, and closes when done; the user cannot close it before.
class TFrmGIAFExcluirDocPendentes : public QDialog
{
    Q_OBJECT
public:
    TFrmGIAFExcluirDocPendentes(TDM &pDM, QWidget *pPai = nullptr);

    QLabel *lblAguarde;
    QProgressBar *pgBar;
    QTimer *TimerX;
    bool flgFechar = false;

    //! Shows the window modally for one deletion; true.
    static bool ExcluirDocPendentes(TDM &pDM, QWidget *pPai = nullptr);

    //! The deletion: the count, the question, the deletion in one transaction, the outcome.
    void TimerXTimer();
    //! Refused until the work is done (Esc, the close button).
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TDM &m_dm;
};

} // namespace tavir

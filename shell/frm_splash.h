#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;

namespace tavir {

class TBarraStatus;
class TFileVersionInformation;

//! The window that stays on screen while the data modules start, with the product's picture, the
//! version and a status line of the start-up's progress.
class TfrmSplash : public QDialog
{
    Q_OBJECT
public:
    //! The caption is the product name of the version information.
    explicit TfrmSplash(const TFileVersionInformation &pVersao, QWidget *pPai = nullptr);

    //! The version label: "PreRelease " for a debug or pre-release build, else "Versão ", and the
    //! file version.
    static QString textoVersao(const TFileVersionInformation &pVersao);
    //! Sets the status line and lets the window repaint.
    void setStatus(const QString &pTexto);
    //! The status line.
    QString Status() const;

    QLabel *lblVersao;
    TBarraStatus *dxStatusBar1;

protected:
    //! A box or dialog shown while the splash is up: the splash steps aside until it closes, so
    //! that a window manager never keeps the question under it.
    bool eventFilter(QObject *pObjeto, QEvent *pEvento) override;

private:
    //! The windows shown over the start-up that are still open.
    QList<QPointer<QWidget>> m_caixas;
};

//! The splash of the running start-up, or null.
extern TfrmSplash *frmSplash;

} // namespace tavir

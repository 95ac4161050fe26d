#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTextEdit;
class QTimer;

namespace tavir {

//! The progress dialog of long copies (backup, restore, carry-over of registries): on its first
//! page a waiting text, the current step, an hourglass and a bar while the work runs; on the
//! other the closing message, with "&Fechar" enabled exactly while that page is shown.
class TfrmProcessaBackup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProcessaBackup(QWidget *pPai = nullptr);

    QStackedWidget *pcGeral = nullptr;
    QWidget *tsPrincipal = nullptr;
    QWidget *tsMensagem = nullptr;
    QLabel *lblAguarde = nullptr;
    QLabel *lblDataSet = nullptr;
    QLabel *AnimateGlass = nullptr;
    QProgressBar *prbResgate = nullptr;
    QTextEdit *reMensagem = nullptr;
    QPushButton *btnOK = nullptr;
    QStatusBar *StatusBar = nullptr;

    //! The hourglass turns and is shown while set.
    bool LigarAmpulheta() const { return FLigarAmpulheta; }
    void setLigarAmpulheta(bool pLigar);

    void setCaption(const QString &pCaption);
    //! The current step (lblDataSet), shown at once.
    void setStatus(const QString &pTexto);
    QString status() const;
    void setMaximo(int pMaximo);
    void setPosicao(int pPosicao);
    void avanca();
    //! Shows the first page, not modal ("&Fechar" disabled).
    void mostraProgresso();
    //! The end of the work: the status bar emptied, the bar back to 0, the message page with this
    //! text ("&Fechar" enabled).
    void mostraMensagem(const QString &pTexto);
    //! The dialog shown modally with the message page; tests replace it (they get the dialog).
    static std::function<void(TfrmProcessaBackup &)> &ExibeModal();
    void exibeModal();

    //! "&Fechar": the modal result OK, and the first page again.
    void btnOKClick();
    //! The page shown changed: "&Fechar" follows the message page.
    void pcGeralChange();

    void done(int pResultado) override;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void FormCreate();

    bool FLigarAmpulheta = false;
    QTimer *m_ampulheta = nullptr;
    int m_quadro = 0;
};

} // namespace tavir

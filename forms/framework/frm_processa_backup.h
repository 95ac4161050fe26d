#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tavir {

//! The progress dialog of long copies (backup, restore, carry-over of registries): a label and a
//! bar while the work runs, then a page of messages closed with "OK".
class TfrmProcessaBackup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProcessaBackup(QWidget *pPai = nullptr);

    QLabel *lblStatus = nullptr;
    QProgressBar *pbProgresso = nullptr;
    QStackedWidget *pgcPaginas = nullptr;
    QWidget *tshProgresso = nullptr;
    QWidget *tshMensagem = nullptr;
    QPlainTextEdit *memMensagem = nullptr;
    QPushButton *btnOK = nullptr;

    void setCaption(const QString &pCaption);
    void setStatus(const QString &pTexto);
    QString status() const;
    void setMaximo(int pMaximo);
    void setPosicao(int pPosicao);
    void avanca();
    //! Shows the progress page, not modal, OK disabled.
    void mostraProgresso();
    //! Shows the message page with these lines, OK enabled.
    void mostraMensagem(const QString &pTexto);
    //! The dialog shown modally with the message page; tests replace it (they get the dialog).
    static std::function<void(TfrmProcessaBackup &)> &ExibeModal();
    void exibeModal();
    void btnOKClick();
};

} // namespace tavir

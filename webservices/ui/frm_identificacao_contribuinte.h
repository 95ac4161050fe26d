#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavir {

//! The state login asked before a transmission: login, masked password, the state's full name.
class TFrmIdentificacaoContribuinte : public QDialog
{
public:
    explicit TFrmIdentificacaoContribuinte(QWidget *pPai = nullptr);

    //! Shows the dialog for the state; on "Ok" (1) fills the two texts typed, on "Cancelar" (2)
    //! leaves them as they were. Returns the modal result.
    static int InformaLogin(QString &pLogin, QString &pSenha, const QString &pUF, QWidget *pPai = nullptr);

    QLineEdit *edtLogin = nullptr;
    QLineEdit *edtSenha = nullptr;
    QLabel *lblUF = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancelar = nullptr;
};

} // namespace tavir

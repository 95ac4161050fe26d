#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tavir {

//! "Configurações de Proxy": whether the program reaches the internet through a proxy server,
//! and which one. "Aplicar" saves and keeps the window open; closing with unapplied changes asks.
class TfrmConfigProxy : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConfigProxy(QWidget *pPai = nullptr);

    //! Reads the settings into the fields; "Aplicar" starts disabled.
    void FormShow();
    //! Saves the fields; raises TavirError "O campo porta deve conter apenas números" for a port
    //! that is not an integer (an empty one included), saving nothing.
    void btAplicarClick();
    void btCancelarClick() { close(); }

    QCheckBox *cbUtilizar;
    QLineEdit *edtServidor;
    QLineEdit *edtPorta;
    QLineEdit *edtUsuario;
    QLineEdit *edtSenha;
    QPushButton *btAplicar;
    QPushButton *btCancelar;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override { close(); }
    bool eventFilter(QObject *pObjeto, QEvent *pEvento) override;

private:
    void alterou();
    void habilitaCampos();
    bool m_carregando = false;
};

} // namespace tavir

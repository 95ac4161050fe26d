#pragma once

#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace tavir {

//! "Configuração do ambiente": the support person's window (Ctrl+Shift+Home) over the three
//! settings of the running program. Only "Aplicar" changes them.
class TfrmConfiguracaoAmbiente : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConfiguracaoAmbiente(QWidget *pPai = nullptr);

    //! Shows the window modally (made on first use and kept); true when "Aplicar" ended it.
    static bool ShowConfiguracoes();
    //! The window kept for later use, made on first use.
    static TfrmConfiguracaoAmbiente &Instancia();
    static bool ExecutarRegrasValidacao();
    static bool IgnorarPerfilBaseLocal();
    static QString PerfilContribuinte();

    //! The boxes show the current settings; the profile letters A to F are checked when the
    //! profile holds them.
    void FormShow();
    //! Takes the boxes into the settings, the checked letters in the order A to F, and closes.
    void btnAplicarClick();
    bool AplicouAlteracoes() const noexcept { return fAplicouAlteracoes; }

    QCheckBox *edtExecutarRegrasValidacao;
    QListWidget *edtPerfilNovoContribuinte;
    QCheckBox *edtIgnorarPerfilBaseLocal;
    QPushButton *btnAplicar;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool fAplicouAlteracoes = false;
};

} // namespace tavir

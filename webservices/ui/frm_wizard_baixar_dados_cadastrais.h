#pragma once

#include "forms/framework/frm_gen_wizard.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;

namespace tavir {

class TConfiguracaoUF;
class TDM;

//! "Baixar dados cadastrais": the state and the registration, the identification the state asks
//! for (its login, or a signature of the registration with the user's certificate, or none), and
//! the download of the registration data from the state's web service. The reply stays in
//! retornoDadosCadastraisXML for the caller.
class TfrmWizardBaixarDadosCadastrais : public TfrmGenWizard
{
    Q_OBJECT
public:
    explicit TfrmWizardBaixarDadosCadastrais(TDM &pDM, QWidget *pPai = nullptr);
    ~TfrmWizardBaixarDadosCadastrais() override;

    //! The 27 items of the state list: code, " - " and the state's name.
    static QStringList itensUF();

    QWidget *tsPasso1 = nullptr, *tsPasso2 = nullptr, *tsPasso3 = nullptr, *tsPasso4 = nullptr;
    QComboBox *cbUF = nullptr;
    QLineEdit *edtIE = nullptr;
    QLineEdit *edtLogin = nullptr;
    QLineEdit *edtSenha = nullptr;
    //! The notice of each page (stAviso1 .. stAviso4).
    QLabel *stAviso1 = nullptr, *stAviso2 = nullptr, *stAviso3 = nullptr, *stAviso4 = nullptr;

    //! The chosen state's settings and code.
    std::unique_ptr<TConfiguracaoUF> ConfigUF;
    QString UFContribuinte;
    //! The Base64 signature of the registration (mechanism "C").
    QString fAssinatura;
    //! The pages visited, for going back.
    std::vector<int> pilhaPassos;
    bool flgErroNaConsulta = false;
    //! The reply of the download.
    QString retornoDadosCadastraisXML;

    //! Signs the text with the user's certificate; by default the signer program through the
    //! signing client.
    std::function<QString(const QString &pTexto)> Assinar;

    void cbUFChange();
    void edtIEChange();
    void edtLoginSenhaChange();
    void btProximoClick() override;
    void btAnteriorClick() override;
    //! The download (arriving at the last page).
    void baixaDadosCadastrais();

    //! The notice of a page: an information in the window's text colour, a warning in red (which
    //! also disables "&Próximo >").
    void informa(int pPasso, const QString &pTexto);
    void avisa(int pPasso, const QString &pTexto);
    void ocultaAviso(int pPasso);
    QLabel *aviso(int pPasso) const;

protected:
    void FormShow() override;

private:
    //! Goes forward to a page: hides its notice, keeps the page left, downloads on the last.
    void avanca(int pPasso);
    bool validaPasso1();
    TDM &m_dm;
};

} // namespace tavir

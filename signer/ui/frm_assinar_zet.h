#pragma once

#include "signer/cliente_assinatura.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QWindow;
class QPushButton;
class QStatusBar;

namespace tavir {

//! A certificate as the user tells it apart: holder, CPF or CNPJ when it has one, validity
//! ("Titular (CPF 529.982.247-25), válido de 01/01/2026 até 31/12/2026").
QString descricaoCertificado(const Certificate &certificado);

//! The certificate selection window: the user's A1 certificates (PKCS#12 files of the store) and
//! the certificates of every token present, listed by simple name.
class TfrmAssinarZET : public QDialog
{
    Q_OBJECT
public:
    //! `pastaPkcs12` empty: the user's store; `moduloPkcs11` empty: the configured module.
    explicit TfrmAssinarZET(QWidget *parent = nullptr, QString pastaPkcs12 = {}, QString moduloPkcs11 = {});
    ~TfrmAssinarZET() override;

    bool ExecutouSelecao() const { return FExecutouSelecao; }
    const QString &CertificadoStr() const { return FCertificadoStr; }
    //! The confirmed choice; none until the user confirms one.
    const std::optional<TCertificadoEscolhido> &CertificadoObj() const { return FCertificadoObj; }

    //! Fills `itens` from the store and the tokens; raises ENenhumCertificadoEncontradoException
    //! when there is none.
    void CarregarListaCertificados(QListWidget *itens);
    //! Adds a PKCS#12 file to the store, opened with `senha`, and lists it. Returns the warning
    //! the user gets at once for a certificate out of its validity or outside the trust anchors
    //! (it is stored all the same); empty for one that may sign.
    QString ImportarArquivo(const QString &arquivo, const QByteArray &senha);
    //! The text of list line i: holder, CPF/CNPJ, validity, and whether a file or a token keeps it.
    QString textoItem(int i) const;
    //! The chains an import is checked against; empty (as shipped): the installed trust anchors.
    void setVerificador(std::shared_ptr<ChainVerifier> verificador) { m_verificador = std::move(verificador); }
    //! The certificates listed, line by line.
    const QList<TCertificadoEscolhido> &Certificados() const { return m_certificados; }

    QListWidget *lsbListaCertificados = nullptr;
    QPushButton *btnAssinarMovimento = nullptr;
    QPushButton *btnAtualizarListaCertificados = nullptr;
    QPushButton *btnImportar = nullptr;
    QPushButton *btnCancelar = nullptr;
    QStatusBar *stbExibeDetalhes = nullptr;
    QLabel *lblSelCertificado = nullptr;
    //! Shown in place of the list when there is no certificate.
    QLabel *lblSemCertificado = nullptr;

    void btnAssinarMovimentoClick();
    void btnAtualizarListaCertificadosClick();
    void btnImportarClick();
    void btnCancelarClick();
    void lsbListaCertificadosClick();
    void lsbListaCertificadosDblClick();

    //! "Autenticar" leaves the window open (and says so, its buttons off) and signals the choice.
    bool MantemAbertaAoEscolher = false;

signals:
    void certificadoEscolhido();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void FormShow();
    bool preencheLista(const QString &mensagemVazia);

    QString m_pastaPkcs12;
    QString m_modulo;
    QList<TCertificadoEscolhido> m_certificados;  //!< item i is certificate i
    std::shared_ptr<ChainVerifier> m_verificador;
    bool FExecutouSelecao = false;
    QString FCertificadoStr;
    std::optional<TCertificadoEscolhido> FCertificadoObj;
};

//! A small read-only view of one certificate: holder, issuer, serial number, validity, thumbprint.
class TfrmVisualizaCertificado : public QDialog
{
    Q_OBJECT
public:
    TfrmVisualizaCertificado(const Certificate &certificado, QWidget *parent = nullptr);
};

class ENenhumCertificadoEncontradoException : public TavirError
{
public:
    ENenhumCertificadoEncontradoException();
};

//! The signing client's way to the user: the selection window for the certificate, a password
//! box for an A1 file's password or a token's PIN.
class TSeletorCertificadoDialogo : public TSeletorCertificado
{
public:
    explicit TSeletorCertificadoDialogo(QWidget *parent = nullptr, QString pastaPkcs12 = {}, QString moduloPkcs11 = {});
    ~TSeletorCertificadoDialogo() override;
    std::optional<TCertificadoEscolhido> Escolher() override;
    std::optional<QByteArray> Senha(const TCertificadoEscolhido &escolhido) override;
    void SenhaIncorreta(const TCertificadoEscolhido &escolhido, int restantes) override;
    //! The program's window (an X window id of another process) the selection window stays above.
    void setJanelaChamadora(quintptr id) { m_idChamadora = id; }

private:
    QWidget *paiDasCaixas() const;

    QWidget *m_parent;
    QString m_pastaPkcs12;
    QString m_modulo;
    quintptr m_idChamadora = 0;
    std::unique_ptr<QWindow> m_chamadora;
    qsizetype m_tentativa = 0;
    //! The selection window, kept open while the chosen certificate signs: the password and PIN
    //! boxes open over it.
    std::unique_ptr<TfrmAssinarZET> m_janela;
};

} // namespace tavir

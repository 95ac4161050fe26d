#pragma once

#include "signer/cliente_assinatura.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;

namespace tavir {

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
    //! Adds a PKCS#12 file to the store, opened with `senha`, and lists it.
    void ImportarArquivo(const QString &arquivo, const QByteArray &senha);

    QListWidget *lsbListaCertificados = nullptr;
    QPushButton *btnAssinarMovimento = nullptr;
    QPushButton *btnAtualizarListaCertificados = nullptr;
    QPushButton *btnImportar = nullptr;
    QPushButton *btnCancelar = nullptr;
    QStatusBar *stbExibeDetalhes = nullptr;
    QLabel *lblSelCertificado = nullptr;

    void btnAssinarMovimentoClick();
    void btnAtualizarListaCertificadosClick();
    void btnImportarClick();
    void btnCancelarClick();
    void lsbListaCertificadosClick();
    void lsbListaCertificadosDblClick();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void FormShow();
    bool preencheLista(const QString &mensagemVazia);

    QString m_pastaPkcs12;
    QString m_modulo;
    QList<TCertificadoEscolhido> m_certificados;  //!< item i is certificate i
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
    std::optional<TCertificadoEscolhido> Escolher() override;
    std::optional<QByteArray> Senha(const TCertificadoEscolhido &escolhido) override;

private:
    QWidget *m_parent;
    QString m_pastaPkcs12;
    QString m_modulo;
};

} // namespace tavir

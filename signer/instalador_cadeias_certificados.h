#pragma once

#include "platform/certstore/certificate.h"
#include "signer/uteis_verificacao_certificado.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tavir {

//! Finds, among the chain files (".p7b") shipped in the installation's "PKCS7" folder, one that
//! holds the authority that issued a rejected certificate, and installs its intermediate
//! authorities into the user's intermediates folder. It never adds a root and never an end
//! entity: trust comes only from the installation's trust anchors.
class TInstaladorCadeiasCertificados
{
public:
    //! `verificador` empty means the installed trust anchors and the user's intermediates.
    explicit TInstaladorCadeiasCertificados(std::shared_ptr<ChainVerifier> verificador = {});

    //! The installation's "PKCS7" folder.
    static QString repositorioInstalado();

    QString CaminhoRepositorioPKCS7;

    TUteisVerificacaoCertificado &Uteis() noexcept { return *m_uteis; }
    //! Where the messages for the user go (the program shows them in a box).
    void setAviso(TUteisVerificacaoCertificado::Aviso aviso) { m_uteis->setAviso(std::move(aviso)); }

    bool PossivelInstalarCadeiaParaEsteCertificado(const CertificateRef &Certificado, QString &CaminhoPKCS7doCertificado,
                                                   QString &NomeDaACdoCertificado) const;
    //! Writes the file's intermediate authorities (certification authorities that are not
    //! self-signed) into the intermediates folder; a root outside the trust anchors is reported
    //! through the message callback and stays untrusted.
    void ImportarPKCS7(const QString &CaminhoPKCS7doCertificado) const;
    //! The ".p7b" files of `pasta`, by name; false when there is none.
    static bool ListarArquivosPKCS7(QString pasta, QStringList &lista);

private:
    std::unique_ptr<TUteisVerificacaoCertificado> m_uteis;
};

} // namespace tavir

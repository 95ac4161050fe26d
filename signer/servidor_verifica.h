#pragma once

#include "platform/certstore/certificate.h"
#include "platform/certstore/openssl_setup.h"
#include "signer/atachador.h"
#include "signer/classes_excecoes_assinatura_digital_servidor.h"
#include "signer/uteis_verificacao_certificado.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tavir {

//! Verifies, as the receiving side would, a certificate, a certificate chain file (a certs-only
//! PKCS#7, DER or PEM) or a signed document, raising the server exceptions. Trust comes only from
//! the trust anchors: no verification writes a store, a trust setting or a certificate folder; the
//! chain file's certificates only help to build the chain, for this object's checks.
class TServidorVerifica
{
public:
    //! `verificador` empty means the installed trust anchors and the user's intermediates.
    explicit TServidorVerifica(std::shared_ptr<ChainVerifier> verificador = {});

    //! Hierarchies accepted for the root; empty behaves as none accepted, after a message.
    THierarquiasAceitas HierarquiasAceitas;
    //! The signed document carries the length-prefixed form.
    bool VerificarArquivoZETAssinado = true;
    //! The content travels with the signature.
    bool ArquivoAtachado = true;
    //! The content to verify against when it does not travel with the signature.
    QByteArray ConteudoDesatachado;
    //! A chain whose root is not accepted is logged as a suspicious event (its subjects, issuer
    //! and root key identifier); nothing is registered anywhere.
    bool RegistrarEventosSuspeitos = false;

    TUteisVerificacaoCertificado &UteisVerificacaoCertificado() noexcept { return *m_uteis; }
    const TAtachador &Atachador() const noexcept { return m_atachador; }
    //! The end entity found by the last chain-file verification that passed.
    const CertificateRef &CertificadoFinal() const noexcept { return m_final; }

    //! An encoded certificate (Base64, PEM or DER) checked for time, signature and revocation;
    //! false with the status text in `Diagnostico` when it fails, or on any error.
    bool VerificarCertificado(const QString &CertificadoStr, TFormatoArmazenamentoCertificado FormatoArmazenamentoCert,
                              QString &Diagnostico);
    //! The chain file checked offline (whole chain) and for revocation; raises on failure. The
    //! two storage requests are not honoured: verification stores nothing.
    bool VerificarCertificado(const QString &CaminhoParaPKCS7, bool ConsiderarSomenteCadeiaTodaValida,
                              bool ArmazenarCertificadoRaizNoRoot, bool ArmazenarCertificadoUsuarioEmAddressBook);
    //! As the previous, with the revocation check alone.
    bool VerificarCertificadoAudit(const QString &CaminhoParaPKCS7, bool ConsiderarSomenteCadeiaTodaValida,
                                   bool ArmazenarCertificadoRaizNoRoot, bool ArmazenarCertificadoUsuarioEmAddressBook);
    //! Verifies the CMS signature (Base64 DER or PEM) over its content and every signer's chain;
    //! with `VerificarArquivoZETAssinado` the signature is taken off the front of
    //! `DocumentoAssinado`, which keeps the document. Raises on failure.
    void VerificarAssinatura(QByteArray &DocumentoAssinado, bool ConsiderarSomenteCadeiaTodaValida);

private:
    bool verificaArquivo(const QString &caminho, bool cadeiaToda, bool offline);

    TAtachador m_atachador;
    std::unique_ptr<TUteisVerificacaoCertificado> m_uteis;
    CertificateRef m_final;
};

} // namespace tavir

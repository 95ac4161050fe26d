#pragma once

#include "platform/certstore/certificate.h"
#include "signer/uteis_verificacao_certificado.h"

#include <memory>

namespace tavir {

//! The client's certificate checks before signing; each failed check raises its exception of the
//! client group, carrying the certificate checked.
class TClienteVerifica
{
public:
    //! `verificador` empty means the installed trust anchors and the user's intermediates.
    explicit TClienteVerifica(std::shared_ptr<ChainVerifier> verificador = {});

    TUteisVerificacaoCertificado &Uteis() noexcept { return *m_uteis; }

    void VerificarDataDeValidadeDoCertificado(const CertificateRef &Certificado) const;
    void VerificarSeCertificadoValidoParaAssinatura(const CertificateRef &Certificado) const;
    void VerificarSeCadeiaDeCerticadosEstaCompleta(const CertificateRef &Certificado, TCriterioCadeiaCompleta CriterioCadeia,
                                                   THierarquiasAceitas HierarquiasAceitas) const;
    void VerificarSeCertificadoRaizEstaNaStoreRoot(const CertificateRef &Certificado) const;
    void VerificarSeCadeiaDeCertificadosPossuiRaiz(const CertificateRef &Certificado) const;
    void VerificarSeCertificadoFinalDeCadeia(const CertificateRef &Certificado) const;
    void VerificarSeExisteCertificadoAutoridadeCertificadora(const CertificateRef &Certificado) const;

private:
    std::unique_ptr<TUteisVerificacaoCertificado> m_uteis;
};

} // namespace tavir

#pragma once

#include "platform/certstore/certificate.h"
#include "platform/certstore/chain_verifier.h"
#include "signer/auditor_cert_zet.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tavir {

//! Evaluates a signature's certificate chain file after signing: identity and dates of the end
//! entity, its issuing authority, the holder's CPF or CNPJ and the responsible person's CPF, expiry
//! now and at delivery, revocation and since when. Also the Brazilian check-digit tests the holder
//! data is recognised by.
class TReprocessaCertificado
{
public:
    //! `verificador` empty means the installed trust anchors and the user's intermediates.
    explicit TReprocessaCertificado(std::shared_ptr<ChainVerifier> verificador = {});

    //! Seconds the revocation check and the list download may take each.
    qint32 TimeoutDownloadCRL = 120;

    //! Fills `saida` from the chain file. A failed verification becomes the code and message
    //! fields; a chain file that cannot be read, or a revocation list that cannot be fetched or
    //! read when the certificate is revoked, raises. The list is saved as
    //! "ListaRevogadosTemp.crl" in `CaminhoTemp` (empty: the user's private scratch folder).
    void AvaliarCertificado(TCamposAuditoriaCert &saida, const QString &CaminhoArquivoP7b, const QString &CaminhoTemp,
                            format::TDateTime DataEntrega) const;

    //! The holder data of the chain file's first end entity; raises when it has none.
    void ObterCadastrosFisco(QString &Cert_CPFTitular, QString &Cert_CNPJTitular, QString &Cert_CPFResp,
                             const QString &CaminhoArquivoP7b) const;

    //! The DER value of the certificate's extension `OID` (the last one when repeated); empty
    //! when absent.
    static QByteArray ObterExtensaoDeCertificado(const Certificate &certificado, const QString &OID);

    //! The holder data in a subject alternative name (its DER value): the other-name entry of the
    //! ICP-Brasil identifier, the number at its fixed place (the 11 digits after the 8-digit date
    //! for the two CPFs, the first 14 digits for the CNPJ), accepted only with valid check digits
    //! that are not all one digit. The position is the 1-based place of the number's first
    //! occurrence in the extension. False, with both outputs cleared, when not found.
    static bool PF_ObterCpf(const QByteArray &ExtensaoIcpBr, QString &CPF, qint32 &PosCPF);
    static bool PJ_ObterCnpj(const QByteArray &ExtensaoIcpBr, QString &CNPJ, qint32 &PosCnpj);
    static bool PJ_ObterCpfResponsavel(const QByteArray &ExtensaoIcpBr, QString &CPFResp, qint32 &PosCPFResp);

    //! The first "http://...crl" of the text (case ignored); true when one was found whole.
    static bool ObterEnderecoLcr(const QByteArray &ExtensaoIcpBr, QString &URL_LCR);

    //! One modulo-11 check digit: weights 2, 3, ... from the right, back to 2 after `L` (0: never).
    static QString Modulo_11(const QString &N, quint8 L);
    static QString Digito_CPF(const QString &N);
    static QString Digito_Cnpj(const QString &N);
    //! More than 10 digits, not all the same, whose last two are the check digits of the others.
    static bool Valida_CPF(const QString &N);
    //! More than 13 digits, not all the same, whose last two are the check digits of the others.
    static bool Valida_Cnpj(const QString &N);
    //! The first `L` / 8 bytes of `B` as upper-case hexadecimal.
    static QString HStr(const QByteArray &B, quint16 L);

private:
    std::shared_ptr<ChainVerifier> m_verificador;
};

} // namespace tavir

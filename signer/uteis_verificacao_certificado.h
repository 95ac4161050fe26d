#pragma once

#include "platform/certstore/certificate.h"
#include "platform/certstore/chain_verifier.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

namespace tavir {

//! How a certificate is kept: a PKCS#7 chain file, or one encoded certificate.
enum class TFormatoArmazenamentoCertificado { tcPKCS7, tcCER };
//! What counts as a complete chain.
enum class TCriterioCadeiaCompleta { ccQualquerCertificadoComoFinal, ccApenasCertificadoFinalComoFinal };
//! Any hierarchy, no hierarchy, the ICP-Brasil hierarchy (the accepted roots of the trust configuration).
enum class THierarquias { haQualquerHierarquia, haNenhumaHierarquia, haICPBrasil };

//! A set of THierarquias, kept as bits (bit 0 any, bit 1 none, bit 2 ICP-Brasil).
class THierarquiasAceitas
{
public:
    constexpr THierarquiasAceitas() = default;
    constexpr THierarquiasAceitas(std::initializer_list<THierarquias> membros)
    {
        for (THierarquias h : membros)
            m_bits = quint8(m_bits | bit(h));
    }
    constexpr bool contains(THierarquias h) const { return (m_bits & bit(h)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr quint8 bits() const { return m_bits; }
    constexpr bool operator==(const THierarquiasAceitas &) const = default;

private:
    static constexpr quint8 bit(THierarquias h) { return quint8(1u << unsigned(h)); }
    quint8 m_bits = 0;
};

//! The check flags of a status query (the meanings of the certificate services the checks were
//! written against).
namespace FlagsVerificacao {
constexpr int RaizConfiavel = 1;
constexpr int ValidadeTemporal = 2;
constexpr int ValidadeAssinatura = 4;
constexpr int RevogacaoOnline = 8;
constexpr int CadeiaCompleta = 32;
} // namespace FlagsVerificacao

//! The certificate test toolkit: end-entity and root tests, key identifiers, issuer matching, the
//! accepted hierarchies, chain status texts, and the general requirements with revocation.
class TUteisVerificacaoCertificado
{
public:
    //! Shows a message to the user (the program puts it in a box).
    using Aviso = std::function<void(const QString &)>;

    //! `verificador` empty means the installed trust anchors and the user's intermediates.
    explicit TUteisVerificacaoCertificado(std::shared_ptr<ChainVerifier> verificador = {});

    //! Seconds a revocation list download may take.
    qint32 TimeoutDownloadCRL = 15;

    void setAviso(Aviso aviso) { m_aviso = std::move(aviso); }
    //! The local clock the checks read (the system clock unless a test sets another).
    void setRelogio(std::function<QDateTime()> relogio) { m_relogio = std::move(relogio); }
    QDateTime agora() const;
    ChainVerifier &verificador() const { return *m_verificador; }
    void avisar(const QString &texto) const;

    //! The chain of `cert` (end entity first) with each position's status, checked now.
    QList<ChainPosition> ConstruirCadeia(const CertificateRef &cert, bool comRevogacao = false) const;
    //! Whether `cert` passes the checks of `flags` (FlagsVerificacao).
    bool ResultadoStatus(const CertificateRef &cert, int flags) const;
    //! Whether the positions pass the checks of `flags`.
    static bool ResultadoStatus(const QList<ChainPosition> &cadeia, int flags);

    qint32 VerificarRequisitosGerais(const CertificateRef &CertificadoObj, QString &Diagnostico,
                                     bool ConsiderarSomenteCadeiaTodaValida, bool VerSomenteRevogacao) const;
    qint32 VerificarRequisitosGeraisAudit(const CertificateRef &CertificadoObj, QString &Diagnostico,
                                          bool ConsiderarSomenteCadeiaTodaValida, bool VerSomenteRevogacao) const;

    static QString IdentificaSatusNaCadeia(const CertificateRef &certificado, qint32 Status);
    static bool StatusConhecido(qint32 Status);

    bool EumaHierarquiaValida(const CertificateRef &cdCertificadoRaiz, THierarquiasAceitas HierarquiasAceitas,
                              QString &SkiRoot) const;

    static bool EumAKI(int nomeOid);
    static bool EumKID(int nomeOid);
    //! A basic-constraints extension that marks a certification authority.
    static bool EumNEE(const CertificateExtension &extensao);
    //! The subject key identifier octets in upper-case hexadecimal; empty without one.
    static QString KID(const Certificate &certificado);
    //! The authority key identifier's key id octets in upper-case hexadecimal; empty without one.
    static QString AKI(const Certificate &certificado);
    static bool EumCertificadoFinalDeCadeia(const Certificate &certificado, bool ChecarKIDausente);
    static bool EumCertificadoRaiz(const Certificate &certificado, bool ChecarAKIausente, bool ChecarKeyUsage);
    //! Whether `cdSuperCertificado` issued `cdSubCertificado`: an authority whose subject key
    //! identifier equals the other's authority key identifier, octet for octet.
    static bool ChecarHierarquiaDeDoisCertficados(const Certificate &cdSuperCertificado, const Certificate &cdSubCertificado);

private:
    qint32 requisitos(const CertificateRef &cert, QString &diagnostico, bool cadeiaToda, bool soRevogacao, bool audit) const;

    std::shared_ptr<ChainVerifier> m_verificador;
    Aviso m_aviso;
    std::function<QDateTime()> m_relogio;
};

} // namespace tavir

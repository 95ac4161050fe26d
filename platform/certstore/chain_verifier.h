#pragma once

#include "platform/certstore/certificate.h"
#include "platform/certstore/crl_fetcher.h"
#include "platform/certstore/trust_anchors.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace tavir {

//! Status flags of one chain position, with the values of the certificate services the signer's
//! checks were written against (their chain trust-status flags). A position holds their sum.
namespace ChainStatus {
constexpr quint32 NotTimeValid = 1;            //!< expired or not yet valid
constexpr quint32 NotTimeNested = 2;
constexpr quint32 Revoked = 4;
constexpr quint32 NotSignatureValid = 8;
constexpr quint32 NotValidForUsage = 16;       //!< purpose or key usage
constexpr quint32 UntrustedRoot = 32;          //!< a self-signed top that is no trust anchor
constexpr quint32 RevocationUnknown = 64;      //!< no usable revocation list
constexpr quint32 InvalidBasicConstraints = 1024;  //!< issued by a certificate that is no valid CA
constexpr quint32 PartialChain = 65536;        //!< the issuer was not found
constexpr quint32 OfflineRevocation = 16777216;    //!< the revocation list could not be fetched
} // namespace ChainStatus

//! One certificate of a built chain and its status flags.
struct ChainPosition
{
    CertificateRef certificate;
    quint32 status = 0;
};

struct ChainOptions
{
    //! Also fetch and check the revocation lists of every certificate below the top.
    bool checkRevocation = false;
    //! The moment the chain must be valid at; invalid means now.
    QDateTime at;
    //! Seconds a revocation list download may take.
    int crlTimeoutSeconds = 15;
};

//! Builds and checks certificate chains with OpenSSL: trusted only up to the trust anchors;
//! chain candidates from the user's intermediates folder and from what the caller adds (the
//! certificates of a PKCS#12 file or a token). Positions go from the end entity (first) to the top.
class ChainVerifier
{
public:
    //! `intermediatesFolder` empty means none.
    ChainVerifier(std::shared_ptr<const TrustAnchors> anchors, QString intermediatesFolder, QString crlCacheFolder = {});
    //! The installed trust anchors and the user's "Certificados/Intermediarias".
    static std::shared_ptr<ChainVerifier> installed();
    //! "Certificados" of the user's data folder (the A1 files).
    static QString userCertificatesFolder();
    //! "Certificados/Intermediarias" of the user's data folder.
    static QString userIntermediatesFolder();

    const TrustAnchors &anchors() const noexcept { return *m_anchors; }
    const QString &intermediatesFolder() const noexcept { return m_intermediates; }
    void addCandidates(const QList<CertificateRef> &certs);
    void setProxy(const ProxySettings &proxy) { m_proxy = proxy; }

    //! The chain of `cert` with the status of every position. A chain that does not reach a
    //! self-signed certificate ends at the last issuer found.
    QList<ChainPosition> verify(const CertificateRef &cert, const ChainOptions &options = {}) const;

    //! The status flag an OpenSSL verification error stands for (0 for none known).
    static quint32 statusOf(int verifyError);

private:
    QList<CertificateRef> candidates() const;

    std::shared_ptr<const TrustAnchors> m_anchors;
    QString m_intermediates;
    QString m_crlCache;
    QList<CertificateRef> m_extra;
    ProxySettings m_proxy;
};

} // namespace tavir

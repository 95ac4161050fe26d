#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <openssl/types.h>

#include <memory>

namespace tavir {

class Certificate;
//! The certificate as the signer passes it around: shared, never changed once made.
using CertificateRef = std::shared_ptr<const Certificate>;

//! Kinds of extension by the numbers the signer's checks use (the names of the certificate
//! services the program was written against): the two authority key identifiers, the subject key
//! identifier, basic constraints; every other extension is kind 0.
enum ExtensionKind : int {
    ExtOther = 0,
    ExtAuthorityKeyIdentifier = 1,     // 2.5.29.1 (obsolete form)
    ExtSubjectKeyIdentifier = 9,       // 2.5.29.14
    ExtKeyUsage = 11,                  // 2.5.29.15
    ExtBasicConstraints = 14,          // 2.5.29.19
    ExtAuthorityKeyIdentifier2 = 19,   // 2.5.29.35
};

struct CertificateExtension
{
    QString oid;          //!< dotted form
    int kind = ExtOther;  //!< ExtensionKind
    bool critical = false;
    QByteArray value;     //!< the extension's DER value (the octets inside the OCTET STRING)
};

//! One X.509 certificate (an owned reference to OpenSSL's object) with the data the signer reads.
class Certificate
{
public:
    //! Key usage bits (as in RFC 5280).
    enum KeyUsageBit : unsigned {
        DigitalSignature = 0x80, NonRepudiation = 0x40, KeyEncipherment = 0x20, DataEncipherment = 0x10,
        KeyAgreement = 0x08, KeyCertSign = 0x04, CrlSign = 0x02, EncipherOnly = 0x01, DecipherOnly = 0x8000,
    };

    ~Certificate();
    Certificate(const Certificate &) = delete;
    Certificate &operator=(const Certificate &) = delete;

    //! A new reference to `x509` (its count is raised; the caller keeps its own).
    static CertificateRef fromX509(X509 *x509);
    //! DER or PEM bytes; raises ECertStoreError when they hold no certificate.
    static CertificateRef fromBytes(const QByteArray &bytes);
    //! Every certificate of a file: PEM (one or more), DER, or a PKCS#7 bundle (DER or PEM).
    //! Raises ECertStoreError when the file cannot be read or holds none.
    static QList<CertificateRef> loadAll(const QString &path);
    //! Every certificate of PKCS#7 / PEM / DER bytes; empty when they hold none.
    static QList<CertificateRef> parseAll(const QByteArray &bytes);

    X509 *x509() const noexcept { return m_x509; }

    //! Subject and issuer as one line, most specific part first ("CN=..., O=..., C=BR").
    QString subjectName() const;
    QString issuerName() const;
    //! The subject's common name (the simple name); the whole subject when it has none.
    QString simpleName() const;
    QString issuerSimpleName() const;
    //! Serial number in upper-case hexadecimal.
    QString serialNumber() const;
    QDateTime validFrom() const;  //!< UTC
    QDateTime validTo() const;    //!< UTC
    //! SHA-1 of the DER encoding in upper-case hexadecimal.
    QString thumbprint() const;

    bool hasKeyUsage() const;
    //! KeyUsageBit flags; 0 when the extension is absent.
    unsigned keyUsage() const;
    bool hasBasicConstraints() const;
    //! The certification-authority flag of the basic constraints (false without the extension).
    bool isCA() const;
    //! Subject equals issuer (exact comparison of the encoded names).
    bool isSelfIssued() const;
    //! The signature verifies with the certificate's own key.
    bool isSelfSigned() const;

    //! The octets of the subject key identifier; empty when absent.
    QByteArray subjectKeyId() const;
    //! The key identifier octets of the authority key identifier; empty when absent.
    QByteArray authorityKeyId() const;
    //! The URLs of the CRL distribution points, in order.
    QStringList crlDistributionPoints() const;
    QList<CertificateExtension> extensions() const;

    QByteArray toDer() const;
    QString toBase64() const;
    QByteArray toPem() const;

    bool sameAs(const Certificate &other) const;

private:
    explicit Certificate(X509 *owned) : m_x509(owned) {}
    X509 *m_x509;
};

} // namespace tavir

/*
 * Wraps OpenSSL X509 objects in Certificate values that answer with Qt types. Input in PEM or DER
 * form, as bare certificates or PKCS#7 bundles, passes through parseAll, which the file and byte
 * loaders build on and which reports failure as an empty list; the loaders turn that into an
 * exception. Each Certificate holds one reference to its X509 and releases it on destruction. The
 * accessors read from that object on each call and cache nothing.
 */
#include "platform/certstore/certificate.h"

#include "platform/certstore/openssl_setup.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tavir {

namespace {

QString nameText(const X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // Clearing ASN1_STRFLGS_ESC_MSB keeps accented letters as UTF-8 instead of backslash hex
    // escapes, which is why the buffer is decoded with fromUtf8 below.
    X509_NAME_print_ex(bio, name, 0, (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_SEP_CPLUS_SPC);
    char *data = nullptr;
    // The pointer refers to memory the BIO still owns, so the text must be copied out before
    // BIO_free.
    const long n = BIO_get_mem_data(bio, &data);
    QString text = QString::fromUtf8(data, int(n));
    BIO_free(bio);
    return text;
}

QString commonName(const X509_NAME *name)
{
    // Searching from -1 starts at the first entry, so the first common name wins if there are
    // several. A name without one, or one that can't be converted, falls back to the full name
    // text.
    const int i = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (i < 0)
        return nameText(name);
    const ASN1_STRING *s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0)
        return nameText(name);
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return text;
}

QDateTime asn1Time(const ASN1_TIME *t)
{
    struct tm tm {};
    // Null is tested first because ASN1_TIME_to_tm would fill in the current time for it. A bad
    // time gives an invalid QDateTime.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    // struct tm counts years from 1900 and months from 0, so March 2025 arrives as 125 and 2.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

QByteArray octets(const ASN1_OCTET_STRING *s)
{
    // OpenSSL hands back null when the extension or field is absent; callers then see an empty
    // array.
    if (!s)
        return {};
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
}

int kindOf(int nid)
{
    switch (nid) {
    case NID_subject_key_identifier: return ExtSubjectKeyIdentifier;
    case NID_key_usage: return ExtKeyUsage;
    case NID_basic_constraints: return ExtBasicConstraints;
    case NID_authority_key_identifier: return ExtAuthorityKeyIdentifier2;
    default: break;
    }
    return ExtOther;
}

// Only the two signed PKCS#7 types are searched for certificates; other types add nothing. The
// stack stays owned by p7, and fromX509 takes its own reference to each entry, so the caller can
// free p7 straight afterwards.
void appendPkcs7(PKCS7 *p7, QList<CertificateRef> &out)
{
    STACK_OF(X509) *certs = nullptr;
    const int type = OBJ_obj2nid(p7->type);
    if (type == NID_pkcs7_signed && p7->d.sign)
        certs = p7->d.sign->cert;
    else if (type == NID_pkcs7_signedAndEnveloped && p7->d.signed_and_enveloped)
        certs = p7->d.signed_and_enveloped->cert;
    for (int i = 0; certs && i < sk_X509_num(certs); ++i)
        out.append(Certificate::fromX509(sk_X509_value(certs, i)));
}

} // namespace

Certificate::~Certificate()
{
    X509_free(m_x509);
}

CertificateRef Certificate::fromX509(X509 *x509)
{
    // The caller keeps its reference, and the new object needs one of its own for the destructor
    // to release. parseAll skips this step because a freshly decoded X509 already comes with a
    // reference to hand over.
    X509_up_ref(x509);
    return CertificateRef(new Certificate(x509));
}

CertificateRef Certificate::fromBytes(const QByteArray &bytes)
{
    const QList<CertificateRef> all = parseAll(bytes);
    if (all.isEmpty())
        throw ECertStoreError(QStringLiteral("Os dados não contêm um certificado válido."), takeOpenSslErrors());
    return all.first();
}

QList<CertificateRef> Certificate::parseAll(const QByteArray &bytes)
{
    ensureOpenSslProviders();
    QList<CertificateRef> out;
    if (bytes.contains("-----BEGIN")) {
        BIO *bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
        // Here only the first PKCS7 block is read, and plain certificate blocks in the same data
        // are ignored.
        if (bytes.contains("-----BEGIN PKCS7")) {
            if (PKCS7 *p7 = PEM_read_bio_PKCS7(bio, nullptr, nullptr, nullptr)) {
                appendPkcs7(p7, out);
                PKCS7_free(p7);
            }
        } else {
            // Blocks of other kinds, such as private keys, are skipped by the reader. The loop
            // ends at the end of input or at the first certificate that fails to decode, keeping
            // those already found.
            while (X509 *x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
                out.append(CertificateRef(new Certificate(x)));
            }
        }
        BIO_free(bio);
    } else {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        // d2i_X509 moves p past what it consumed, so the second test accepts a lone certificate
        // only if it fills the whole input.
        if (X509 *x = d2i_X509(nullptr, &p, long(bytes.size())); x && p == reinterpret_cast<const unsigned char *>(bytes.constData()) + bytes.size()) {
            out.append(CertificateRef(new Certificate(x)));
        } else {
            // x may be null here, which X509_free accepts. The pointer is rewound because the
            // first attempt may have moved it.
            X509_free(x);
            p = reinterpret_cast<const unsigned char *>(bytes.constData());
            if (PKCS7 *p7 = d2i_PKCS7(nullptr, &p, long(bytes.size()))) {
                appendPkcs7(p7, out);
                PKCS7_free(p7);
            }
        }
    }
    // Running out of PEM blocks, or trying DER as a certificate first, leaves OpenSSL errors
    // behind even when parsing succeeds, so the result is discarded here.
    takeOpenSslErrors();
    return out;
}

QList<CertificateRef> Certificate::loadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ECertStoreError(QStringLiteral("Não foi possível ler o arquivo de certificados %1.").arg(path), f.errorString());
    QList<CertificateRef> all = parseAll(f.readAll());
    if (all.isEmpty())
        throw ECertStoreError(QStringLiteral("O arquivo %1 não contém certificados válidos.").arg(path));
    return all;
}

QString Certificate::subjectName() const { return nameText(X509_get_subject_name(m_x509)); }
QString Certificate::issuerName() const { return nameText(X509_get_issuer_name(m_x509)); }
QString Certificate::simpleName() const { return commonName(X509_get_subject_name(m_x509)); }
QString Certificate::issuerSimpleName() const { return commonName(X509_get_issuer_name(m_x509)); }

QString Certificate::serialNumber() const
{
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(m_x509), nullptr);
    char *hex = bn ? BN_bn2hex(bn) : nullptr;
    QString text = hex ? QString::fromLatin1(hex) : QString();
    OPENSSL_free(hex);
    BN_free(bn);
    // An odd number of digits gets a leading zero, so a serial of zero, printed as "0", becomes
    // "00".
    if (text.size() % 2 == 1)
        text.prepend(QLatin1Char('0'));
    return text;
}

QDateTime Certificate::validFrom() const { return asn1Time(X509_get0_notBefore(m_x509)); }
QDateTime Certificate::validTo() const { return asn1Time(X509_get0_notAfter(m_x509)); }

// SHA-1 over the DER encoding: 20 bytes, shown as 40 uppercase hex digits.
QString Certificate::thumbprint() const
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(m_x509, EVP_sha1(), md, &n);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(n)).toHex().toUpper());
}

bool Certificate::hasKeyUsage() const
{
    return (X509_get_extension_flags(m_x509) & EXFLAG_KUSAGE) != 0;
}

unsigned Certificate::keyUsage() const
{
    // Without the extension OpenSSL reports every usage bit as set, so the presence check is what
    // makes 0 mean absent.
    return hasKeyUsage() ? unsigned(X509_get_key_usage(m_x509)) : 0u;
}

bool Certificate::hasBasicConstraints() const
{
    return X509_get_ext_by_NID(m_x509, NID_basic_constraints, -1) >= 0;
}

bool Certificate::isCA() const
{
    // The cA flag as encoded; a version 1 certificate without extensions is not taken for one.
    BASIC_CONSTRAINTS *bc = static_cast<BASIC_CONSTRAINTS *>(X509_get_ext_d2i(m_x509, NID_basic_constraints, nullptr, nullptr));
    // bc is null when the extension is absent or can't be decoded, and both count as not a CA.
    // hasBasicConstraints can therefore be true while this is false.
    const bool ca = bc && bc->ca;
    BASIC_CONSTRAINTS_free(bc);
    return ca;
}

bool Certificate::isSelfIssued() const
{
    // Compares names only; isSelfSigned checks the signature and doesn't look at the names.
    return X509_NAME_cmp(X509_get_subject_name(m_x509), X509_get_issuer_name(m_x509)) == 0;
}

bool Certificate::isSelfSigned() const
{
    EVP_PKEY *key = X509_get0_pubkey(m_x509);
    // Verifies the signature with the certificate's own public key. A mismatch is an ordinary
    // answer here, so the errors it leaves are dropped below.
    const bool ok = key && X509_verify(m_x509, key) == 1;
    takeOpenSslErrors();
    return ok;
}

QByteArray Certificate::subjectKeyId() const
{
    return octets(X509_get0_subject_key_id(m_x509));
}

QByteArray Certificate::authorityKeyId() const
{
    return octets(X509_get0_authority_key_id(m_x509));
}

QStringList Certificate::crlDistributionPoints() const
{
    QStringList urls;
    auto *points = static_cast<CRL_DIST_POINTS *>(X509_get_ext_d2i(m_x509, NID_crl_distribution_points, nullptr, nullptr));
    for (int i = 0; points && i < sk_DIST_POINT_num(points); ++i) {
        const DIST_POINT *dp = sk_DIST_POINT_value(points, i);
        // name is a union: type 0 selects fullname, while the other form is a name relative to the
        // issuer and holds no URL. The check must come before fullname is read.
        if (!dp->distpoint || dp->distpoint->type != 0)
            continue;
        const GENERAL_NAMES *names = dp->distpoint->name.fullname;
        for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
            const GENERAL_NAME *gn = sk_GENERAL_NAME_value(names, j);
            if (gn->type == GEN_URI)
                urls.append(QString::fromLatin1(reinterpret_cast<const char *>(ASN1_STRING_get0_data(gn->d.uniformResourceIdentifier)),
                                                ASN1_STRING_length(gn->d.uniformResourceIdentifier)));
        }
    }
    CRL_DIST_POINTS_free(points);
    return urls;
}

QList<CertificateExtension> Certificate::extensions() const
{
    QList<CertificateExtension> list;
    const int n = X509_get_ext_count(m_x509);
    for (int i = 0; i < n; ++i) {
        X509_EXTENSION *ext = X509_get_ext(m_x509, i);
        const ASN1_OBJECT *obj = X509_EXTENSION_get_object(ext);
        char oid[128];
        OBJ_obj2txt(oid, sizeof oid, obj, 1);
        CertificateExtension e;
        e.oid = QString::fromLatin1(oid);
        e.kind = kindOf(OBJ_obj2nid(obj));
        if (e.kind == ExtOther && e.oid == QLatin1String("2.5.29.1"))
            e.kind = ExtAuthorityKeyIdentifier;
        e.critical = X509_EXTENSION_get_critical(ext) != 0;
        // The bytes are the content of the extension's OCTET STRING, without that outer wrapper.
        e.value = octets(X509_EXTENSION_get_data(ext));
        list.append(e);
    }
    return list;
}

QByteArray Certificate::toDer() const
{
    unsigned char *der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself, so it must be released with
    // OPENSSL_free. An encoding failure gives an empty array.
    const int n = i2d_X509(m_x509, &der);
    QByteArray bytes = n > 0 ? QByteArray(reinterpret_cast<const char *>(der), n) : QByteArray();
    OPENSSL_free(der);
    return bytes;
}

QString Certificate::toBase64() const
{
    // One unbroken line without PEM header or footer; toPem gives the armoured form.
    return QString::fromLatin1(toDer().toBase64());
}

QByteArray Certificate::toPem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, m_x509);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(n));
    BIO_free(bio);
    return pem;
}

bool Certificate::sameAs(const Certificate &other) const
{
    // Compares certificate contents, not pointers, so two objects parsed separately from the same
    // bytes are equal.
    return X509_cmp(m_x509, other.m_x509) == 0;
}

} // namespace tavir

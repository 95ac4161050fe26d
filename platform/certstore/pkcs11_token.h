#pragma once

#include "platform/certstore/certificate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <openssl/types.h>

#include <functional>

namespace tavir {

//! A3 certificates on tokens and smart cards, through a PKCS#11 module (libp11). Certificates are
//! listed without logging in; the PIN is asked only to sign, and the key never leaves the token:
//! the token signs the digest itself.
class Pkcs11Token
{
public:
    struct Entry
    {
        CertificateRef certificate;
        QString tokenLabel;
        QString tokenSerial;
        QByteArray id;  //!< the object id that pairs certificate and key
    };

    //! The system's p11-kit proxy module, which reaches every module p11-kit knows.
    static QString defaultModulePath();

    //! `modulePath` empty means defaultModulePath(). Raises ECertStoreError when the module
    //! cannot be loaded.
    explicit Pkcs11Token(QString modulePath = {});
    ~Pkcs11Token();
    Pkcs11Token(const Pkcs11Token &) = delete;
    Pkcs11Token &operator=(const Pkcs11Token &) = delete;

    const QString &modulePath() const noexcept { return m_module; }

    //! The certificates of every token present.
    QList<Entry> list() const;

    //! Logs in to the entry's token with `pin` and signs `digest` (already computed with the hash
    //! `digestName`, e.g. "SHA256") with the key paired to the certificate. Raises ECertStoreError
    //! on a wrong PIN, a missing key or a failed signature.
    QByteArray signDigest(const Entry &entry, const QByteArray &pin, const QByteArray &digest,
                          const char *digestName) const;
    //! Logs in to the entry's token with `pin` and runs `use` with a reference to the key paired
    //! to the certificate (every operation on it runs inside the token); logs out afterwards.
    //! Raises as signDigest does.
    void withPrivateKey(const Entry &entry, const QByteArray &pin, const std::function<void(EVP_PKEY *)> &use) const;

private:
    struct Context;
    QString m_module;
    std::unique_ptr<Context> m_ctx;
};

} // namespace tavir

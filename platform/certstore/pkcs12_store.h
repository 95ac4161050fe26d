#pragma once

#include "platform/certstore/certificate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <openssl/types.h>

#include <memory>

namespace tavir {

struct PrivateKeyDeleter { void operator()(EVP_PKEY *key) const; };
using PrivateKeyPtr = std::unique_ptr<EVP_PKEY, PrivateKeyDeleter>;

//! An opened A1 certificate: its certificate, its private key and the other certificates of its
//! file (chain candidates only, never trusted for it).
struct A1Identity
{
    CertificateRef certificate;
    PrivateKeyPtr key;
    QList<CertificateRef> otherCertificates;
};

//! The user's A1 certificates: PKCS#12 files in a folder ("Certificados" of the data folder),
//! each with its public certificate kept beside it ("<thumbprint>.pfx" and "<thumbprint>.cer"),
//! so listing needs no password. The password is asked at use and never stored.
class Pkcs12Store
{
public:
    struct Entry
    {
        CertificateRef certificate;
        QString file;  //!< the PKCS#12 file
    };

    //! `folder` empty means the user's "Certificados".
    explicit Pkcs12Store(QString folder = {});
    const QString &folder() const noexcept { return m_folder; }

    //! Copies the PKCS#12 file into the store (mode 0600) after opening it with `password`, and
    //! writes its public certificate beside it and its intermediate authorities (never a
    //! self-issued root) into intermediatesFolder(). Raises ECertStoreError on a wrong password
    //! or an unreadable file.
    Entry importFile(const QString &path, const QByteArray &password);
    //! "Intermediarias" of the store's folder: the chain candidates of the user's certificates.
    QString intermediatesFolder() const;
    //! The certificates of the store; needs no password.
    QList<Entry> list() const;
    //! Opens a PKCS#12 file with `password`; a wrong one raises ECertStoreError.
    static A1Identity open(const QString &file, const QByteArray &password);

private:
    QString m_folder;
};

} // namespace tavir

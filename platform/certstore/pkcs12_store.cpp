/*
 * Opens PKCS#12 files with a password and keeps imported ones in a folder, named by certificate
 * thumbprint. importFile() goes through open() first, so a wrong password or a file without a key
 * stops it before anything is written. It then stores the original bytes, the public certificate
 * and the usable intermediates. list() relies on that public copy: it pairs each ".pfx" with its
 * ".cer" and never needs a password.
 */
#include "platform/certstore/pkcs12_store.h"

#include "platform/certstore/chain_verifier.h"
#include "platform/certstore/openssl_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace tavir {

// Lets unique_ptr release the key with OpenSSL's own function, which drops one reference.
void PrivateKeyDeleter::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

Pkcs12Store::Pkcs12Store(QString folder)
    : m_folder(folder.isEmpty() ? ChainVerifier::userCertificatesFolder() : std::move(folder))
{
}

A1Identity Pkcs12Store::open(const QString &file, const QByteArray &password)
{
    // Must come before the file is decrypted: older PKCS#12 files use ciphers found only in the
    // legacy provider.
    ensureOpenSslProviders();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw ECertStoreError(QStringLiteral("Não foi possível abrir o arquivo do certificado %1.").arg(file), f.errorString());
    const QByteArray bytes = f.readAll();
    // d2i_PKCS12 moves the pointer it is given past the bytes read, so it gets one of its own.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &p, long(bytes.size()));
    if (!p12)
        throw ECertStoreError(QStringLiteral("O arquivo %1 não é um certificado A1 (PKCS#12) válido.").arg(file), takeOpenSslErrors());
    // The password is the caller's: it is neither kept nor written anywhere.
    QByteArray pass = password;
    // PKCS12_parse takes a C string, while PKCS12_verify_mac takes a length that must leave the
    // zero out: for a password of 4 bytes, pass holds 5 and the length passed is 4. The append
    // also detaches the copy, so wiping it does not touch the caller's password.
    pass.append('\0');
    // Checking the MAC on its own tells a wrong password, which the user may retype, from a file
    // that opens but lacks what is needed.
    if (PKCS12_verify_mac(p12, pass.constData(), int(password.size())) != 1) {
        OPENSSL_cleanse(pass.data(), size_t(pass.size()));
        PKCS12_free(p12);
        takeOpenSslErrors();
        throw ESenhaIncorretaError(QStringLiteral("Senha incorreta para o certificado %1.").arg(QFileInfo(file).fileName()));
    }
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *ca = nullptr;
    const int ok = PKCS12_parse(p12, pass.constData(), &key, &cert, &ca);
    OPENSSL_cleanse(pass.data(), size_t(pass.size()));
    PKCS12_free(p12);
    // Parsing can succeed on a file with no key or no certificate, leaving that pointer null. The
    // free functions below accept null, so one path serves every mix.
    if (ok != 1 || !cert || !key) {
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(ca, X509_free);
        throw ECertStoreError(QStringLiteral("O arquivo %1 não contém um certificado com sua chave privada.").arg(file),
                              takeOpenSslErrors());
    }
    A1Identity id;
    id.certificate = Certificate::fromX509(cert);
    X509_free(cert);
    // From here the identity owns the key, which is why only the certificate and the stack are
    // freed in this method.
    id.key.reset(key);
    // `ca` stays null when the file has no further certificates.
    for (int i = 0; ca && i < sk_X509_num(ca); ++i)
        id.otherCertificates.append(Certificate::fromX509(sk_X509_value(ca, i)));
    sk_X509_pop_free(ca, X509_free);
    return id;
}

Pkcs12Store::Entry Pkcs12Store::importFile(const QString &path, const QByteArray &password)
{
    const A1Identity id = open(path, password);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw ECertStoreError(QStringLiteral("Não foi possível ler o arquivo do certificado %1.").arg(path), in.errorString());
    const QByteArray bytes = in.readAll();
    if (!QDir().mkpath(m_folder))
        throw ECertStoreError(QStringLiteral("Não foi possível criar a pasta de certificados %1.").arg(m_folder));
    // Leaves the folder at mode 0700, also when it existed before with wider permissions.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Importing the same certificate again gives the same names and so replaces its files instead
    // of adding a second pair.
    const QString base = m_folder + QLatin1Char('/') + id.certificate->thumbprint();
    // QSaveFile writes to a temporary file and renames it on commit, so a failure leaves an
    // earlier target as it was. The permissions are set before the commit, so the file does not
    // appear under its final name with a wider mode.
    auto write = [](const QString &target, const QByteArray &data) {
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) {
            out.cancelWriting();
            throw ECertStoreError(QStringLiteral("Não foi possível gravar %1.").arg(target), out.errorString());
        }
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!out.commit())
            throw ECertStoreError(QStringLiteral("Não foi possível gravar %1.").arg(target), out.errorString());
    };
    // list() needs both files: if the second write fails on a first import, the ".pfx" stays
    // unlisted until it is imported again.
    write(base + QStringLiteral(".pfx"), bytes);
    write(base + QStringLiteral(".cer"), id.certificate->toDer());
    // The file's intermediate authorities go to the store's intermediates, where the chain checks
    // find them before the password is asked; a root of the file is never kept: trust comes only
    // from the configured anchors.
    bool pastaCriada = false;
    const QString intermediarias = intermediatesFolder();
    for (const CertificateRef &c : id.otherCertificates) {
        // Holder certificates, self-issued ones and the identity's own certificate are left out;
        // only intermediate authorities remain.
        if (!c->isCA() || c->isSelfIssued() || c->sameAs(*id.certificate))
            continue;
        // The folder is made only when the first intermediate turns up, and the flag spares the
        // call for the next ones.
        if (!pastaCriada && !QDir().mkpath(intermediarias))
            throw ECertStoreError(QStringLiteral("Não foi possível criar a pasta de certificados intermediários %1.").arg(intermediarias));
        pastaCriada = true;
        write(intermediarias + QLatin1Char('/') + c->thumbprint() + QStringLiteral(".cer"), c->toDer());
    }
    return Entry{id.certificate, base + QStringLiteral(".pfx")};
}

QString Pkcs12Store::intermediatesFolder() const
{
    return m_folder + QStringLiteral("/Intermediarias");
}

QList<Pkcs12Store::Entry> Pkcs12Store::list() const
{
    QList<Entry> entries;
    const QDir dir(m_folder);
    // QDir::Name gives a stable order, and the search does not go into subfolders, so the
    // intermediates stay out.
    for (const QString &name : dir.entryList({QStringLiteral("*.pfx")}, QDir::Files, QDir::Name)) {
        const QString pfx = dir.filePath(name);
        // completeBaseName drops only the last suffix: "AB12.pfx" pairs with "AB12.cer".
        const QString cer = dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".cer"));
        try {
            entries.append(Entry{Certificate::loadAll(cer).first(), pfx});
        } catch (const TavirError &) {
            // A file without its public certificate is listed only after it is imported again.
        }
    }
    return entries;
}

} // namespace tavir

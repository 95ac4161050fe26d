/*
 * Reads certificates from PKCS#11 tokens and uses their private keys through libp11. The
 * constructor loads the module and enumerates the slots once; list() and withPrivateKey() both
 * work on that array, so a token is seen as it was found then. An Entry from list() carries the
 * label, serial and object id by which withPrivateKey() finds the same token and key again.
 * signDigest() is built on withPrivateKey(), which owns the login, the key reference and the
 * logout on success and on failure alike.
 */
#include "platform/certstore/pkcs11_token.h"

#include "platform/certstore/openssl_setup.h"

#include <QFileInfo>

#include <libp11.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <QFile>

namespace tavir {

// The libp11 handles, kept out of the header. The slot array belongs to the context and is
// released with the same count it was enumerated with, so the three fields change together.
struct Pkcs11Token::Context
{
    PKCS11_CTX *ctx = nullptr;
    PKCS11_SLOT *slotList = nullptr;
    unsigned int nslots = 0;
};

namespace {

QString fixedText(const char *s)
{
    return s ? QString::fromUtf8(s).trimmed() : QString();
}

} // namespace

QString Pkcs11Token::defaultModulePath()
{
    // The first path that exists wins. When none does, the fixed path below is returned anyway, so
    // that the failed load in the constructor reports a concrete file name.
    for (const char *p : {"/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so", "/usr/lib/aarch64-linux-gnu/p11-kit-proxy.so",
                          "/usr/lib/p11-kit-proxy.so", "/usr/lib64/p11-kit-proxy.so"}) {
        if (QFileInfo::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    }
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so");
}

Pkcs11Token::Pkcs11Token(QString modulePath)
    : m_module(modulePath.isEmpty() ? defaultModulePath() : std::move(modulePath)), m_ctx(std::make_unique<Context>())
{
    ensureOpenSslProviders();
    m_ctx->ctx = PKCS11_CTX_new();
    const QByteArray path = QFile::encodeName(m_module);
    if (!m_ctx->ctx || PKCS11_CTX_load(m_ctx->ctx, path.constData()) != 0) {
        // A constructor that throws never reaches the destructor, and Context holds plain
        // pointers, so the context is freed here. No unload is needed because the module was not
        // loaded.
        if (m_ctx->ctx)
            PKCS11_CTX_free(m_ctx->ctx);
        m_ctx->ctx = nullptr;
        throw ECertStoreError(QStringLiteral("Não foi possível carregar o módulo de tokens (PKCS#11) %1.").arg(m_module),
                              takeOpenSslErrors());
    }
    // A failed enumeration is not fatal: with zero slots list() returns nothing and
    // withPrivateKey() reports the token as absent.
    if (PKCS11_enumerate_slots(m_ctx->ctx, &m_ctx->slotList, &m_ctx->nslots) != 0) {
        m_ctx->slotList = nullptr;
        m_ctx->nslots = 0;
    }
}

Pkcs11Token::~Pkcs11Token()
{
    if (m_ctx->ctx) {
        // The order matters: the slots are released while the module is still loaded, then the
        // module is unloaded, and the context that holds it goes last.
        if (m_ctx->slotList)
            PKCS11_release_all_slots(m_ctx->ctx, m_ctx->slotList, m_ctx->nslots);
        PKCS11_CTX_unload(m_ctx->ctx);
        PKCS11_CTX_free(m_ctx->ctx);
    }
}

QList<Pkcs11Token::Entry> Pkcs11Token::list() const
{
    QList<Entry> entries;
    for (unsigned int i = 0; i < m_ctx->nslots; ++i) {
        PKCS11_SLOT *slot = &m_ctx->slotList[i];
        // A slot may be empty or hold a token not yet initialized; neither has certificates to
        // read.
        if (!slot->token || !slot->token->initialized)
            continue;
        // The array filled here belongs to libp11's token object, so it is not freed by this
        // method.
        PKCS11_CERT *certs = nullptr;
        unsigned int n = 0;
        // A token that fails to enumerate is skipped, so one bad token does not hide the
        // certificates of the others.
        if (PKCS11_enumerate_certs(slot->token, &certs, &n) != 0)
            continue;
        for (unsigned int j = 0; j < n; ++j) {
            if (!certs[j].x509)
                continue;
            Entry e;
            e.certificate = Certificate::fromX509(certs[j].x509);
            e.tokenLabel = fixedText(slot->token->label);
            e.tokenSerial = fixedText(slot->token->serialnr);
            e.id = QByteArray(reinterpret_cast<const char *>(certs[j].id), int(certs[j].id_len));
            entries.append(e);
        }
    }
    // Skipped tokens may have left errors in OpenSSL's queue; without this they would turn up in
    // the text of a later, unrelated failure.
    takeOpenSslErrors();
    return entries;
}

void Pkcs11Token::withPrivateKey(const Entry &entry, const QByteArray &pin, const std::function<void(EVP_PKEY *)> &use) const
{
    for (unsigned int i = 0; i < m_ctx->nslots; ++i) {
        PKCS11_SLOT *slot = &m_ctx->slotList[i];
        // Both sides went through fixedText, so the padding blanks of the token's fields do not
        // spoil the comparison. Label and serial must both match, since labels alone can repeat.
        if (!slot->token || fixedText(slot->token->serialnr) != entry.tokenSerial
            || fixedText(slot->token->label) != entry.tokenLabel)
            continue;
        QByteArray p = pin;
        // The append gives p its own buffer with a terminating zero, as PKCS11_login takes a C
        // string. Wiping p afterwards therefore clears only this copy and leaves the caller's PIN
        // intact.
        p.append('\0');
        const int logged = PKCS11_login(slot, 0, p.constData());
        OPENSSL_cleanse(p.data(), size_t(p.size()));
        if (logged != 0) {
            takeOpenSslErrors();
            throw ESenhaIncorretaError(QStringLiteral("PIN incorreto para o token %1.").arg(entry.tokenLabel));
        }
        PKCS11_KEY *keys = nullptr;
        unsigned int nkeys = 0;
        PKCS11_KEY *key = nullptr;
        // Keys are enumerated only after the login, because tokens commonly hide private keys
        // until then. The key taken is the first private one whose object id equals the
        // certificate's.
        if (PKCS11_enumerate_keys(slot->token, &keys, &nkeys) == 0) {
            for (unsigned int k = 0; k < nkeys; ++k) {
                if (keys[k].isPrivate && QByteArray(reinterpret_cast<const char *>(keys[k].id), int(keys[k].id_len)) == entry.id) {
                    key = &keys[k];
                    break;
                }
            }
        }
        if (!key) {
            // This exit lies before the try block below, so it has to log out by itself.
            PKCS11_logout(slot);
            throw ECertStoreError(QStringLiteral("O token %1 não contém a chave privada do certificado %2.")
                                      .arg(entry.tokenLabel, entry.certificate->simpleName()),
                                  takeOpenSslErrors());
        }
        // A reference through the module: every operation on it runs inside the token.
        EVP_PKEY *pkey = PKCS11_get_private_key(key);
        // Whatever `use` throws, the reference is freed and the session logged out before the
        // exception goes on. The null key is thrown inside the block for the same reason;
        // EVP_PKEY_free accepts null. `use` must not keep the bare pointer after it returns.
        try {
            if (!pkey)
                throw ECertStoreError(QStringLiteral("O token %1 não entregou a chave do certificado.").arg(entry.tokenLabel),
                                      takeOpenSslErrors());
            use(pkey);
        } catch (...) {
            EVP_PKEY_free(pkey);
            PKCS11_logout(slot);
            throw;
        }
        EVP_PKEY_free(pkey);
        PKCS11_logout(slot);
        return;
    }
    throw ECertStoreError(QStringLiteral("O token %1 não está presente.").arg(entry.tokenLabel));
}

QByteArray Pkcs11Token::signDigest(const Entry &entry, const QByteArray &pin, const QByteArray &digest,
                                   const char *digestName) const
{
    QByteArray signature;
    // The lambda fills `signature` while the session is open; an exception from it passes through
    // withPrivateKey's cleanup before it reaches the caller.
    withPrivateKey(entry, pin, [&](EVP_PKEY *pkey) {
        EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new(pkey, nullptr);
        size_t len = 0;
        const EVP_MD *md = EVP_get_digestbyname(digestName);
        bool ok = pctx && md && EVP_PKEY_sign_init(pctx) == 1;
        if (ok && EVP_PKEY_get_base_id(pkey) == EVP_PKEY_RSA)
            ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1;
        // Naming the hash lets RSA PKCS#1 v1.5 wrap the digest in its DigestInfo, and ties the
        // input to that hash's length: 32 bytes for SHA256.
        ok = ok && EVP_PKEY_CTX_set_signature_md(pctx, md) == 1;
        const auto *in = reinterpret_cast<const unsigned char *>(digest.constData());
        // With a null output the call only reports the largest possible size, for example 256
        // bytes for a 2048-bit RSA key. The second call sets `len` to the bytes written, which can
        // be fewer for ECDSA, hence the second resize.
        ok = ok && EVP_PKEY_sign(pctx, nullptr, &len, in, size_t(digest.size())) == 1;
        if (ok) {
            signature.resize(qsizetype(len));
            ok = EVP_PKEY_sign(pctx, reinterpret_cast<unsigned char *>(signature.data()), &len, in, size_t(digest.size())) == 1;
            signature.resize(qsizetype(len));
        }
        // Freed before the check so that the throw does not leak it; a null context is accepted.
        EVP_PKEY_CTX_free(pctx);
        if (!ok)
            throw ECertStoreError(QStringLiteral("O token %1 não assinou os dados.").arg(entry.tokenLabel), takeOpenSslErrors());
    });
    return signature;
}

} // namespace tavir

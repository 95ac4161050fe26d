/*
 * Runs certificate listing and digest signing against a SoftHSM2 software token built from scratch
 * for the suite. Setup writes a configuration, points the environment at it, initialises the token
 * and loads it with an RSA key and a self-signed certificate. The token test lists without a PIN,
 * signs with a wrong and then the right PIN, and checks the signature against the listed
 * certificate. The last test needs no token: it covers the default module path and the error for a
 * module that does not exist.
 */
#include "platform/certstore/openssl_setup.h"
#include "platform/certstore/pkcs11_token.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/token_pkcs11_teste.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <libp11.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdlib>

using namespace tavir;
using tavir::test::PkiTeste;

namespace {

const QString kModulo = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");
const char *kPin = "482913";

//! A SoftHSM2 token initialised in the test's folder, holding an RSA key and its certificate
//! written through libp11 (the way a card's issuer would put them there).
class TokenTeste : public ::testing::Test
{
protected:
    // Runs once for the suite, so the fixture's tests share one token. A failed ASSERT returns
    // from here at once, before the later steps can use a token that was not made.
    static void SetUpTestSuite()
    {
        const QString pasta = tavir::test::tempDir() + QStringLiteral("/softhsm");
        QDir().mkpath(pasta + QStringLiteral("/tokens"));
        const QString conf = pasta + QStringLiteral("/softhsm2.conf");
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("directories.tokendir = " + QFile::encodeName(pasta) + "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n"));
        f.close();
        // Has to come before the token is initialised: the child process inherits the variable,
        // and the module loaded into this process reads it too. Both sides must find the same
        // token folder.
        setenv("SOFTHSM2_CONF", QFile::encodeName(conf).constData(), 1);
        QProcess init;
        init.start(QStringLiteral("softhsm2-util"), {QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"),
                                                     QStringLiteral("Token Teste"), QStringLiteral("--so-pin"), QStringLiteral("10203040"),
                                                     QStringLiteral("--pin"), QString::fromLatin1(kPin)});
        // Also false when softhsm2-util could not be started, so a machine without the tool stops
        // here and not on a meaningless exit code.
        ASSERT_TRUE(init.waitForFinished(30000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();

        const QString chave = pasta + QStringLiteral("/titular.key");
        const QString cert = pasta + QStringLiteral("/titular.pem");
        tavir::test::chaveRsaGuardada(QStringLiteral("token_teste"), chave);
        PkiTeste::openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"), chave,
                           QStringLiteral("-subj"), QStringLiteral("/CN=Titular do Token"), QStringLiteral("-days"), QStringLiteral("30"),
                           QStringLiteral("-out"), cert});

        // The length is given explicitly, making the identifier exactly the two bytes 42 01 that
        // the listing test expects back. The macro ends the setup if the helper fails, before the
        // key file is deleted.
        ASSERT_NO_FATAL_FAILURE(tavir::test::gravaNoToken(kModulo, kPin, chave, cert, QByteArray("\x42\x01", 2)));
        QFile::remove(chave);  // from now on the key is only inside the token
    }
};

// Verifies over the finished digest, without hashing again. Setting SHA-256 as the signature
// digest makes OpenSSL expect the PKCS#1 DigestInfo wrapper, so a token that signed the bare 32
// bytes would fail. The context must be initialised before padding and digest are set, and results
// are compared with 1 because OpenSSL reports errors as 0 or a negative number.
bool verificaAssinatura(const Certificate &c, const QByteArray &digest, const QByteArray &assinatura)
{
    EVP_PKEY_CTX *v = EVP_PKEY_CTX_new(X509_get0_pubkey(c.x509()), nullptr);
    bool ok = EVP_PKEY_verify_init(v) == 1 && EVP_PKEY_CTX_set_rsa_padding(v, RSA_PKCS1_PADDING) == 1
              && EVP_PKEY_CTX_set_signature_md(v, EVP_sha256()) == 1
              && EVP_PKEY_verify(v, reinterpret_cast<const unsigned char *>(assinatura.constData()), size_t(assinatura.size()),
                                 reinterpret_cast<const unsigned char *>(digest.constData()), size_t(digest.size()))
                     == 1;
    EVP_PKEY_CTX_free(v);
    return ok;
}

} // namespace

TEST_F(TokenTeste, ListaOCertificadoSemPinEAssinaOResumoSoComOPin)
{
    const Pkcs11Token token(kModulo);
    const QList<Pkcs11Token::Entry> lista = token.list();
    ASSERT_EQ(lista.size(), 1);
    EXPECT_EQ(lista.first().certificate->simpleName(), QStringLiteral("Titular do Token"));
    EXPECT_EQ(lista.first().tokenLabel, QStringLiteral("Token Teste"));
    EXPECT_EQ(lista.first().id, QByteArray("\x42\x01", 2));

    const QByteArray digest = QCryptographicHash::hash("documento", QCryptographicHash::Sha256);
    // The wrong PIN goes first, on the same object that signs afterwards: a refused login must not
    // spoil the next attempt.
    try {
        token.signDigest(lista.first(), "000000", digest, "SHA256");
        FAIL() << "assinou com o PIN errado";
    } catch (const ECertStoreError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("PIN incorreto para o token Token Teste."));
    }
    const QByteArray assinatura = token.signDigest(lista.first(), kPin, digest, "SHA256");
    // An RSA signature is as long as the modulus: 256 bytes is a 2048-bit key.
    EXPECT_EQ(assinatura.size(), 256);
    EXPECT_TRUE(verificaAssinatura(*lista.first().certificate, digest, assinatura));
    // Counter-check: the same signature over another text's digest must be refused, which shows
    // that the helper does not accept everything.
    EXPECT_FALSE(verificaAssinatura(*lista.first().certificate, QCryptographicHash::hash("outro", QCryptographicHash::Sha256),
                                    assinatura));
}

TEST(TokenModulo, OModuloPadraoEOProxyDoP11KitEUmModuloAusenteDaErroClaro)
{
    EXPECT_TRUE(Pkcs11Token::defaultModulePath().endsWith(QStringLiteral("p11-kit-proxy.so")));
    EXPECT_TRUE(QFileInfo::exists(Pkcs11Token::defaultModulePath()));
    try {
        // The error is expected from the constructor itself, as nothing else is called on the
        // object.
        Pkcs11Token t(QStringLiteral("/nao/existe/modulo.so"));
        FAIL();
    } catch (const ECertStoreError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não foi possível carregar o módulo de tokens (PKCS#11) /nao/existe/modulo.so."));
    }
}

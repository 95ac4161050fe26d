/*
 * Checks what Certificate reads from the test PKI's files, using known values and the openssl
 * command as references, and what TrustAnchors accepts from a folder. The certificates come from a
 * PKI shared by the process, while the anchor test builds its own folder with a root, an
 * intermediate and a configuration file. The last test reads the configuration of the source tree,
 * so it needs TAVIR_SOURCE_DIR in the environment.
 */
#include "platform/certstore/certificate.h"
#include "platform/certstore/openssl_setup.h"
#include "platform/certstore/trust_anchors.h"
#include "platform/certstore/tests/certificados_teste.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::ambientePki;
using tavir::test::PkiTeste;

namespace {

// Runs "openssl x509 -noout" with one option on the named certificate and trims the final line
// break. It gives the tests a reading that does not pass through the Certificate class.
QString saidaOpenssl(const QString &nome, const QString &opcao)
{
    return QString::fromLatin1(PkiTeste::openssl({QStringLiteral("x509"), QStringLiteral("-in"), ambientePki().pki->certificado(nome),
                                                  QStringLiteral("-noout"), opcao}))
        .trimmed();
}

} // namespace

// The "expirado" certificate has fixed validity dates, so both ends can be compared exactly, in
// UTC, whatever day the test runs.
TEST(Certificado, NomesSerieDatasEImpressaoDigitalComoOOpensslMostra)
{
    const CertificateRef c = tavir::test::certificadoDaPki(QStringLiteral("expirado"));
    EXPECT_EQ(c->simpleName(), QStringLiteral("Titular Expirado"));
    EXPECT_EQ(c->subjectName(), QStringLiteral("CN=Titular Expirado"));
    EXPECT_EQ(c->issuerSimpleName(), QStringLiteral("AC Intermediaria A"));
    // openssl prints "serial=" before the number, so the prefix is added to our side; the
    // comparison also fixes the case and the leading zeros of the hexadecimal text.
    EXPECT_EQ(QStringLiteral("serial=") + c->serialNumber(), saidaOpenssl(QStringLiteral("expirado"), QStringLiteral("-serial")));
    QString sha1 = saidaOpenssl(QStringLiteral("expirado"), QStringLiteral("-fingerprint"));
    // Keeps what follows the equals sign and drops the colons: "Fingerprint=AB:CD" becomes "ABCD".
    // A SHA-1 digest has 20 bytes, hence the 40 digits expected below.
    sha1 = sha1.mid(sha1.indexOf(QLatin1Char('=')) + 1).remove(QLatin1Char(':'));
    EXPECT_EQ(c->thumbprint(), sha1);
    EXPECT_EQ(c->thumbprint().size(), 40);
    EXPECT_EQ(c->validFrom(), QDateTime(QDate(2020, 2, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(c->validTo(), QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC));
}

// Compares three levels of one hierarchy: a holder, its intermediate and the root, which must
// differ in CA flag, key usage and self-issue.
TEST(Certificado, UsoDaChaveRestricoesBasicasEIdentificadores)
{
    const CertificateRef titular = tavir::test::certificadoDaPki(QStringLiteral("bom"));
    const CertificateRef ac = tavir::test::certificadoDaPki(QStringLiteral("intA"));
    const CertificateRef raiz = tavir::test::certificadoDaPki(QStringLiteral("raizA"));
    EXPECT_TRUE(titular->hasKeyUsage());
    // Equality on the whole mask, not a test of single bits, so an extra usage fails as well as a
    // missing one.
    EXPECT_EQ(titular->keyUsage(), unsigned(Certificate::DigitalSignature | Certificate::NonRepudiation));
    EXPECT_TRUE(titular->hasBasicConstraints());
    EXPECT_FALSE(titular->isCA());
    EXPECT_TRUE(ac->isCA());
    EXPECT_EQ(ac->keyUsage(), unsigned(Certificate::KeyCertSign | Certificate::CrlSign));
    EXPECT_FALSE(ac->isSelfIssued());
    EXPECT_TRUE(raiz->isSelfIssued());
    EXPECT_TRUE(raiz->isSelfSigned());
    // The holder's authority key id must equal its issuer's subject key id; this is the link that
    // joins certificate and issuer.
    EXPECT_EQ(titular->authorityKeyId(), ac->subjectKeyId());
    EXPECT_EQ(ac->subjectKeyId().size(), 20);
    // Key identifiers are not always 20 bytes long; this root's has 21, which catches code that
    // cuts or assumes the size.
    EXPECT_EQ(tavir::test::certificadoDaPki(QStringLiteral("raizC"))->subjectKeyId().size(), 21);
    // The address is built from the running test server's base, since the certificate carries that
    // same address.
    EXPECT_EQ(titular->crlDistributionPoints(), QStringList{ambientePki().http.base() + QStringLiteral("/intA.crl")});

    // Without the count, the loop would pass on a certificate with no basic constraints at all; it
    // also rejects a repeated extension.
    int bc = 0;
    for (const CertificateExtension &e : titular->extensions())
        if (e.oid == QLatin1String("2.5.29.19")) {
            ++bc;
            EXPECT_EQ(e.kind, ExtBasicConstraints);
        } else if (e.oid == QLatin1String("2.5.29.35")) {
            EXPECT_EQ(e.kind, ExtAuthorityKeyIdentifier2);
        } else if (e.oid == QLatin1String("2.5.29.14")) {
            EXPECT_EQ(e.kind, ExtSubjectKeyIdentifier);
        }
    EXPECT_EQ(bc, 1);
}

// The DER must match the PKI's own bytes, and both DER and PEM must read back as the same
// certificate.
TEST(Certificado, ExportaDerEBase64ELeDePemDerEPkcs7)
{
    const CertificateRef c = tavir::test::certificadoDaPki(QStringLiteral("bom"));
    EXPECT_EQ(c->toDer(), ambientePki().pki->der(QStringLiteral("bom")));
    // Qt's Base64 has no line breaks or PEM header, so toBase64() must have none either.
    EXPECT_EQ(c->toBase64(), QString::fromLatin1(c->toDer().toBase64()));
    EXPECT_TRUE(Certificate::fromBytes(c->toDer())->sameAs(*c));
    EXPECT_TRUE(Certificate::fromBytes(c->toPem())->sameAs(*c));

    // Three certificates go into one PKCS#7 file; checking the first and the last by name shows
    // that loadAll keeps the order in which they were given.
    const QString p7b = ambientePki().pki->p7b({QStringLiteral("bom"), QStringLiteral("intA"), QStringLiteral("raizA")},
                                               tavir::test::tempDir() + QStringLiteral("/cadeia.p7b"));
    const QList<CertificateRef> todos = Certificate::loadAll(p7b);
    // An ASSERT, because the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(todos.size(), 3);
    EXPECT_EQ(todos[0]->simpleName(), QStringLiteral("Titular Bom"));
    EXPECT_EQ(todos[2]->simpleName(), QStringLiteral("Raiz de Teste A"));
}

// The input is plain text, neither PEM nor DER. The exact message is compared because it is the
// wording that the exception carries to its handler.
TEST(Certificado, DadosQueNaoSaoCertificadoDaoErroEmPortugues)
{
    try {
        Certificate::fromBytes("isto não é um certificado");
        // Reached only when no exception was thrown; an exception of another type escapes the try
        // block and also fails the test.
        FAIL() << "esperava ECertStoreError";
    } catch (const ECertStoreError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Os dados não contêm um certificado válido."));
    }
}

TEST(AncorasConfianca, SoRaizesDaPastaEIdentificadoresDaConfiguracao)
{
    const QString pasta = tavir::test::tempDir() + QStringLiteral("/Confianca");
    QDir().mkpath(pasta);
    QFile::copy(ambientePki().pki->certificado(QStringLiteral("raizA")), pasta + QStringLiteral("/raizA.pem"));
    // An intermediate in the folder is no anchor.
    QFile::copy(ambientePki().pki->certificado(QStringLiteral("intA")), pasta + QStringLiteral("/intA.pem"));
    QFile conf(pasta + QStringLiteral("/hierarquias.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // One line per case: a whole-line comment, an identifier with leading blanks and a trailing
    // comment, an empty line, and text that is not hexadecimal. Only the 40-digit identifier may
    // survive, without blanks or comment.
    conf.write("# raiz de teste\n  0123456789ABCDEF0123456789ABCDEF01234567  # comentario\n\nnao-hexa\n");
    // Closing flushes the data to disk; TrustAnchors reads the folder in its constructor, or
    // later, but in either case from the file.
    conf.close();

    const TrustAnchors ancoras(pasta);
    ASSERT_EQ(ancoras.roots().size(), 1);
    EXPECT_EQ(ancoras.roots().first()->simpleName(), QStringLiteral("Raiz de Teste A"));
    EXPECT_TRUE(ancoras.isAnchor(*tavir::test::certificadoDaPki(QStringLiteral("raizA"))));
    // This root is self-issued like the accepted one but is not in the folder: being a root is not
    // enough to be an anchor.
    EXPECT_FALSE(ancoras.isAnchor(*tavir::test::certificadoDaPki(QStringLiteral("raizB"))));
    EXPECT_EQ(ancoras.acceptedKeyIds(), QStringList{QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567")});
}

// Guards the configuration in the source tree: exactly these five identifiers, in this order, and
// no root certificate beside them. A deliberate change to that folder has to be made here too.
TEST(AncorasConfianca, AConfiguracaoInstaladaTrazOsCincoIdentificadoresAceitos)
{
    const TrustAnchors ancoras(QString::fromLocal8Bit(qgetenv("TAVIR_SOURCE_DIR")) + QStringLiteral("/platform/certstore/confianca"));
    EXPECT_TRUE(ancoras.roots().isEmpty());
    EXPECT_EQ(ancoras.acceptedKeyIds(),
              (QStringList{QStringLiteral("8AFAF157841113359042FA574954690DA4C4F037"),
                           QStringLiteral("42B22C5C740107BE9BFF55333BEE29BB5D91BF06"),
                           QStringLiteral("0C39203AB7011FCBD7287D41A0C7FA4AAD3224BE"),
                           QStringLiteral("69A8BE75D9C4EF6CE71345E4616EE568F8B6405E"),
                           QStringLiteral("6317C886C81506FA8BE398317131B5FE449BAAFD")}));
}

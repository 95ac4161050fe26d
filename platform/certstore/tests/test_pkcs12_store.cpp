/*
 * Takes an A1 certificate file through its life in the store: refused with a wrong password,
 * imported, listed without a password, and opened again with the right one. The main test runs
 * once for a current and once for a legacy PKCS#12 file, each made by the shared test PKI. It
 * follows the disk as well as the results, checking file names, permissions and which authorities
 * are kept. A separate test covers a file that is not PKCS#12 at all.
 */
#include "platform/certstore/openssl_setup.h"
#include "platform/certstore/pkcs12_store.h"
#include "platform/certstore/tests/certificados_teste.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <openssl/x509.h>

using namespace tavir;
using tavir::test::ambientePki;

namespace {

struct CasoPkcs12
{
    const char *nome;
    bool legado;
    const char *cifra;  //!< what `openssl pkcs12 -info` names for the certificates' encryption
};

// Returns what openssl prints about the file. Both output channels are merged because the -info
// details go to standard error, and -legacy is passed for both kinds since RC2 cannot be decrypted
// without it. A failed or timed-out run yields text without the cipher name, which the caller's
// check then reports.
QString infoPkcs12(const QString &arquivo, const QString &senha)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), {QStringLiteral("pkcs12"), QStringLiteral("-in"), arquivo, QStringLiteral("-info"),
                                        QStringLiteral("-noout"), QStringLiteral("-legacy"), QStringLiteral("-passin"),
                                        QStringLiteral("pass:") + senha});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAll());
}

class ArmazemA1 : public ::testing::TestWithParam<CasoPkcs12>
{
};

} // namespace

TEST_P(ArmazemA1, ImportaListaSemSenhaEAbreSoComASenhaCerta)
{
    const auto &pki = *ambientePki().pki;
    const QString pfx = pki.pkcs12(QStringLiteral("bom"), QStringLiteral("s3nh@"), GetParam().legado,
                                   {QStringLiteral("intA"), QStringLiteral("raizA")});
    // Each parameter gets its own folder, such as Certificados_legado, so the first run's import
    // cannot show up in the second run's empty-list check.
    const QString pasta = tavir::test::tempDir() + QStringLiteral("/Certificados_") + QLatin1String(GetParam().nome);
    // The file really is of its kind: RC2-40 and 3DES with -legacy, AES otherwise.
    EXPECT_TRUE(infoPkcs12(pfx, QStringLiteral("s3nh@")).contains(QLatin1String(GetParam().cifra)));

    Pkcs12Store loja(pasta);
    EXPECT_EQ(loja.intermediatesFolder(), pasta + QStringLiteral("/Intermediarias"));
    // A refused import must leave no trace: no listed entry, and not even the intermediates
    // folder.
    EXPECT_THROW(loja.importFile(pfx, "errada"), ECertStoreError);
    EXPECT_TRUE(loja.list().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(loja.intermediatesFolder()));
    const Pkcs12Store::Entry importado = loja.importFile(pfx, "s3nh@");
    EXPECT_EQ(importado.certificate->simpleName(), QStringLiteral("Titular Bom"));
    // Octal 0600: the owner may read and write, group and others have no access.
    EXPECT_EQ(tavir::test::modoArquivo(importado.file), 0600);
    // The file's intermediate authority is kept for the chain checks; its root never is.
    const QStringList guardadas = QDir(loja.intermediatesFolder()).entryList(QDir::Files);
    ASSERT_EQ(guardadas.size(), 1) << guardadas.join(QLatin1Char(' ')).toStdString();
    const QList<CertificateRef> intermediaria = Certificate::loadAll(loja.intermediatesFolder() + QLatin1Char('/') + guardadas.first());
    ASSERT_EQ(intermediaria.size(), 1);
    EXPECT_EQ(intermediaria.first()->simpleName(), QStringLiteral("AC Intermediaria A"));
    EXPECT_EQ(guardadas.first(), intermediaria.first()->thumbprint() + QStringLiteral(".cer"));

    // Another store object over the folder lists it with no password at all.
    const QList<Pkcs12Store::Entry> lista = Pkcs12Store(pasta).list();
    ASSERT_EQ(lista.size(), 1);
    EXPECT_EQ(lista.first().certificate->thumbprint(), importado.certificate->thumbprint());
    EXPECT_EQ(QFileInfo(lista.first().file).fileName(), importado.certificate->thumbprint() + QStringLiteral(".pfx"));

    try {
        // The wrong password shares its first four characters with the right one. Looking for
        // "s3nh" in the message therefore catches a leak of either.
        Pkcs12Store::open(lista.first().file, "s3nha");
        FAIL() << "abriu com a senha errada";
    } catch (const ECertStoreError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Senha incorreta para o certificado")));
        EXPECT_FALSE(e.message().contains(QStringLiteral("s3nh")));
    }
    const A1Identity id = Pkcs12Store::open(lista.first().file, "s3nh@");
    ASSERT_TRUE(id.key);
    // OpenSSL returns 1 when the private key belongs to the certificate's public key.
    EXPECT_EQ(X509_check_private_key(id.certificate->x509(), id.key.get()), 1);
    // Opening gives back both authorities packed in the file, the root included, although the
    // import put only the intermediate in the folder.
    ASSERT_EQ(id.otherCertificates.size(), 2);
    QStringList nomes;
    for (const CertificateRef &c : id.otherCertificates)
        nomes << c->simpleName();
    // Sorted so that the check does not depend on the order of the certificates inside the file.
    nomes.sort();
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("AC Intermediaria A"), QStringLiteral("Raiz de Teste A")}));
}

// The third value is looked for as a substring, so "RC2" also matches a longer cipher name. The
// first becomes the test's suffix, where GoogleTest wants unique names made of plain letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formatos, ArmazemA1, ::testing::Values(CasoPkcs12{"atual", false, "AES-256-CBC"}, CasoPkcs12{"legado", true, "RC2"}),
                         [](const ::testing::TestParamInfo<CasoPkcs12> &caso) { return std::string(caso.param.nome); });

TEST(ArmazemA1Arquivo, ArquivoQueNaoEPkcs12DaErroClaro)
{
    const QString falso = tavir::test::tempDir() + QStringLiteral("/falso.pfx");
    QFile f(falso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("nada");
    // Closing flushes the four bytes to disk before the store reads them. The error must blame the
    // format, not the password.
    f.close();
    try {
        Pkcs12Store::open(falso, "x");
        FAIL();
    } catch (const ECertStoreError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("O arquivo %1 não é um certificado A1 (PKCS#12) válido.").arg(falso));
    }
}

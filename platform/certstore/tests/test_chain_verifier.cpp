/*
 * Verifies chains from the test PKI and compares, position by position, who is in the chain and
 * which status bits it has. verificador() builds a ChainVerifier in which only one root is an
 * anchor and a second is known but not trusted. The tests then flatten the resulting positions
 * into lists of names and statuses. The revocation test also needs the lists published on the test
 * server first.
 */
#include "platform/certstore/chain_verifier.h"
#include "platform/certstore/tests/certificados_teste.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::ambientePki;

namespace {

// `nome` keeps the folders and the cache of each test apart, so a revocation list stored by one
// cannot serve another.
std::shared_ptr<ChainVerifier> verificador(const char *nome)
{
    const auto &pki = *ambientePki().pki;
    const QString base = tavir::test::tempDir() + QLatin1Char('/') + QLatin1String(nome);
    QDir().mkpath(base + QStringLiteral("/Confianca"));
    QDir().mkpath(base + QStringLiteral("/Intermediarias"));
    QFile::copy(pki.certificado(QStringLiteral("raizA")), base + QStringLiteral("/Confianca/raizA.pem"));
    // The issuer of "semIntermediaria" is not among these, which is why its chain stops at the
    // holder with PartialChain.
    for (const char *i : {"intA", "intN", "intB"})
        QFile::copy(pki.certificado(QLatin1String(i)), base + QStringLiteral("/Intermediarias/%1.pem").arg(QLatin1String(i)));
    auto v = std::make_shared<ChainVerifier>(std::make_shared<TrustAnchors>(base + QStringLiteral("/Confianca")),
                                             base + QStringLiteral("/Intermediarias"), base + QStringLiteral("/cache"));
    // A candidate helps to build a chain but gives no trust: chains under this root are complete
    // and still end in UntrustedRoot.
    v->addCandidates({tavir::test::certificadoDaPki(QStringLiteral("raizB"))});
    return v;
}

// Plain lists let a single comparison check both the length and every value, and a mismatch prints
// the whole chain.
QList<quint32> status(const QList<ChainPosition> &cadeia)
{
    QList<quint32> s;
    for (const ChainPosition &p : cadeia)
        s << p.status;
    return s;
}

QStringList nomes(const QList<ChainPosition> &cadeia)
{
    QStringList n;
    for (const ChainPosition &p : cadeia)
        n << p.certificate->simpleName();
    return n;
}

} // namespace

TEST(Cadeia, PosicoesDoTitularAteARaizComOStatusDeCada)
{
    const auto v = verificador("posicoes");
    struct Caso
    {
        const char *titular;
        QStringList cadeia;
        // One value per position, from the holder to the root, with 0 for no problem.
        // {NotTimeValid, 0, 0} blames the expired holder alone; for "sobIntN" two bits are joined
        // on position 1, the authority that may not sign certificates, and its neighbours stay at
        // 0.
        QList<quint32> status;
    } casos[] = {
        {"bom", {QStringLiteral("Titular Bom"), QStringLiteral("AC Intermediaria A"), QStringLiteral("Raiz de Teste A")}, {0, 0, 0}},
        {"expirado", {QStringLiteral("Titular Expirado"), QStringLiteral("AC Intermediaria A"), QStringLiteral("Raiz de Teste A")},
         {ChainStatus::NotTimeValid, 0, 0}},
        {"semIntermediaria", {QStringLiteral("Titular Sem Intermediaria")}, {ChainStatus::PartialChain}},
        {"sobB", {QStringLiteral("Titular Sob B"), QStringLiteral("AC Intermediaria B"), QStringLiteral("Raiz de Teste B")},
         {0, 0, ChainStatus::UntrustedRoot}},
        {"sobIntN",
         {QStringLiteral("Titular Sob AC Sem Assinatura"), QStringLiteral("AC Sem Assinatura De Certificados"), QStringLiteral("Raiz de Teste A")},
         {0, ChainStatus::NotValidForUsage | ChainStatus::InvalidBasicConstraints, 0}},
    };
    for (const Caso &c : casos) {
        // Adds the holder's name to any failure, since all the cases share the same two checks.
        SCOPED_TRACE(c.titular);
        const QList<ChainPosition> cadeia = v->verify(tavir::test::certificadoDaPki(QLatin1String(c.titular)));
        EXPECT_EQ(nomes(cadeia), c.cadeia);
        EXPECT_EQ(status(cadeia), c.status);
    }
}

TEST(Cadeia, RevogacaoConsultadaNasListasDeCadaEmissor)
{
    // The lists must be on the server before the first verification, or "bom" could not come out
    // with status 0.
    ambientePki().publicaListas();
    const auto v = verificador("revogacao");
    ChainOptions opcoes;
    opcoes.checkRevocation = true;
    // Limits the wait for a server that does not answer, as may happen with "urlMorta".
    opcoes.crlTimeoutSeconds = 2;
    EXPECT_EQ(status(v->verify(tavir::test::certificadoDaPki(QStringLiteral("bom")), opcoes)), (QList<quint32>{0, 0, 0}));
    EXPECT_EQ(status(v->verify(tavir::test::certificadoDaPki(QStringLiteral("revogado")), opcoes)), (QList<quint32>{ChainStatus::Revoked, 0, 0}));
    // A list that cannot be obtained gives OfflineRevocation: the state is unknown, which is
    // neither good nor Revoked.
    EXPECT_EQ(status(v->verify(tavir::test::certificadoDaPki(QStringLiteral("urlMorta")), opcoes)),
              (QList<quint32>{ChainStatus::OfflineRevocation, 0, 0}));
    // Without the check the revoked certificate is not told apart.
    EXPECT_EQ(status(v->verify(tavir::test::certificadoDaPki(QStringLiteral("revogado")))), (QList<quint32>{0, 0, 0}));
}

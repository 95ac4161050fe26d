/*
 * Exercises CrlFetcher against local test servers: download, signature and date checks, cache,
 * time limit, size cap and proxy. The outcomes split in two: Unusable for a list that arrived but
 * cannot be accepted, FetchFailed when none was obtained. Each test has its own cache folder,
 * because a copy left by another would hide the behaviour it checks.
 */
#include "platform/certstore/crl_fetcher.h"
#include "platform/certstore/tests/certificados_teste.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/test_support.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <openssl/x509.h>

using namespace tavir;
using tavir::test::ambientePki;

namespace {

// The address of an authority's list on the test server, for example base + "/intA.crl".
QString url(const QString &ca)
{
    return ambientePki().http.base() + QStringLiteral("/") + ca + QStringLiteral(".crl");
}

// Only names a folder; creating it, with private permissions, is left to the fetcher, and the
// first test checks the mode.
QString cacheNova(const char *nome)
{
    return tavir::test::tempDir() + QStringLiteral("/cache_") + QLatin1String(nome);
}

} // namespace

TEST(ListaRevogacao, BaixaVerificaEGuardaEmCachePrivado)
{
    ambientePki().publicaListas();
    const QString cache = cacheNova("boa");
    CrlFetcher baixador(cache);
    // The server is shared by the whole process, so only the difference from this count says how
    // many requests the test caused.
    const int antes = ambientePki().http.pedidos();
    CrlFetcher::Result r = baixador.fetch(url(QStringLiteral("intA")), *tavir::test::certificadoDaPki(QStringLiteral("intA")));
    // ASSERT here and on the pointer below, since the list is dereferenced afterwards; the detail
    // text explains a failure.
    ASSERT_EQ(r.outcome, CrlFetcher::Outcome::Ok) << r.detail.toStdString();
    ASSERT_TRUE(r.crl);
    // The list of intA holds one revoked certificate, which shows that the content was parsed and
    // not just stored.
    EXPECT_EQ(sk_X509_REVOKED_num(X509_CRL_get_REVOKED(r.crl.get())), 1);
    EXPECT_EQ(ambientePki().http.pedidos(), antes + 1);
    // Mode 0700: only the owner may enter the cache.
    EXPECT_EQ(tavir::test::modoArquivo(cache), 0700);

    // A current copy in the cache spares the download.
    r = baixador.fetch(url(QStringLiteral("intA")), *tavir::test::certificadoDaPki(QStringLiteral("intA")));
    EXPECT_EQ(r.outcome, CrlFetcher::Outcome::Ok);
    EXPECT_EQ(ambientePki().http.pedidos(), antes + 1);
}

// Every list here can be downloaded, so each refusal must come from the checks on signature,
// issuer or dates.
TEST(ListaRevogacao, RecusaListaAdulteradaDeOutroEmissorOuVencida)
{
    ambientePki().publicaListas();
    ambientePki().http.publica(QStringLiteral("/adulterada.crl"), ambientePki().pki->crlAdulterada(QStringLiteral("intA")));
    CrlFetcher baixador(cacheNova("recusas"));
    const CertificateRef intA = tavir::test::certificadoDaPki(QStringLiteral("intA"));
    EXPECT_EQ(baixador.fetch(ambientePki().http.base() + QStringLiteral("/adulterada.crl"), *intA).outcome,
              CrlFetcher::Outcome::Unusable);
    // intB's list asked as if it were intA's.
    EXPECT_EQ(baixador.fetch(url(QStringLiteral("intB")), *intA).outcome, CrlFetcher::Outcome::Unusable);
    // Past its next update (30 days).
    baixador.setCheckTime(QDateTime::currentDateTimeUtc().addDays(40));
    // At 40 days ahead, a list valid for 30 has been expired for about 10, so a copy is not
    // accepted just because its signature is good.
    EXPECT_EQ(baixador.fetch(url(QStringLiteral("intA")), *intA).outcome, CrlFetcher::Outcome::Unusable);
    // A list not yet issued at the time asked.
    baixador.setCheckTime(QDateTime::currentDateTimeUtc().addDays(-2));
    EXPECT_EQ(baixador.fetch(url(QStringLiteral("intA")), *intA).outcome, CrlFetcher::Outcome::Unusable);
}

TEST(ListaRevogacao, FalhasDeDownloadTerminamNoPrazo)
{
    CrlFetcher baixador(cacheNova("falhas"));
    baixador.setTimeoutSeconds(2);
    const CertificateRef intA = tavir::test::certificadoDaPki(QStringLiteral("intA"));
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EQ(baixador.fetch(ambientePki().mudo.base() + QStringLiteral("/intA.crl"), *intA).outcome,
              CrlFetcher::Outcome::FetchFailed);
    // With a limit of 2 seconds the call must end before 4. The lower bound of 1.5 shows that it
    // really waited for the silent server and was not refused at once.
    EXPECT_LT(relogio.elapsed(), 4000);
    EXPECT_GE(relogio.elapsed(), 1500);

    EXPECT_EQ(baixador.fetch(ambientePki().http.base() + QStringLiteral("/nao-existe.crl"), *intA).outcome,
              CrlFetcher::Outcome::FetchFailed);
    // Only HTTP and HTTPS are asked.
    EXPECT_EQ(baixador.fetch(QStringLiteral("file:///etc/passwd"), *intA).outcome, CrlFetcher::Outcome::FetchFailed);
    // Larger than the cap.
    ambientePki().publicaListas();
    // The list was published just above, so what fails now is the cap of 100 bytes and not a
    // missing file. No earlier fetch in this test succeeded, so the cache cannot answer instead.
    baixador.setMaxBytes(100);
    EXPECT_EQ(baixador.fetch(url(QStringLiteral("intA")), *intA).outcome, CrlFetcher::Outcome::FetchFailed);
}

TEST(ListaRevogacao, SoOProxyDoChamadorNuncaODoAmbiente)
{
    ambientePki().publicaListas();
    const CertificateRef intA = tavir::test::certificadoDaPki(QStringLiteral("intA"));
    // A proxy in the environment that leads nowhere is not used.
    qputenv("http_proxy", "http://127.0.0.1:9");
    qputenv("HTTP_PROXY", "http://127.0.0.1:9");
    CrlFetcher direto(cacheNova("direto"));
    EXPECT_EQ(direto.fetch(url(QStringLiteral("intA")), *intA).outcome, CrlFetcher::Outcome::Ok);
    // The environment belongs to the process, so it is restored before other code or tests run.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");

    // The caller's proxy reaches a host that only it knows.
    CrlFetcher viaProxy(cacheNova("proxy"));
    ProxySettings proxy;
    proxy.host = QStringLiteral("127.0.0.1");
    // The same test server plays the proxy and answers with the list it has published.
    proxy.port = ambientePki().http.porta();
    proxy.user = QStringLiteral("usuario");
    proxy.password = QStringLiteral("senha");
    viaProxy.setProxy(proxy);
    // Names under ".invalid" are reserved and never resolve, so an Ok result can only have come
    // through the proxy. The list must still pass the checks against intA.
    const CrlFetcher::Result r = viaProxy.fetch(QStringLiteral("http://lcr.exemplo.invalid/intA.crl"), *intA);
    EXPECT_EQ(r.outcome, CrlFetcher::Outcome::Ok) << r.detail.toStdString();
    // The server's own record confirms that the request reached it in proxy form, with the foreign
    // host in it.
    EXPECT_EQ(ambientePki().http.ultimoPedidoViaProxy(), QStringLiteral("http://lcr.exemplo.invalid"));
}

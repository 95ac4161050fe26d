/*
 * Tests FtpClient against FTP and proxy servers that each test starts for itself and reaches at
 * 127.0.0.1. A test fills a new root folder, starts a server on it, and builds the client's
 * settings with ajustes() from the same Opcoes, so that user and password agree on both sides. It
 * then checks the downloaded bytes or the EFtpError raised. The first test runs once per security
 * mode; the others cover refused TLS, cancelling and a proxy.
 */
#include "platform/outside/ftp_client.h"

#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/servidor_ftp.h"
#include "tools/testsupport/servidor_ws.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

using tavir::EFtpError;
using tavir::FtpClient;
using tavir::FtpSettings;
using tavir::test::ServidorFtpTeste;

namespace {

using Modo = ServidorFtpTeste::Modo;
using Seguranca = FtpSettings::Security;

// The UUID in the name keeps the files of one test out of another's root. mkpath creates the root
// along with its KELDOR subfolder.
QString novaPasta()
{
    const QString p = tavir::test::tempDir() + QStringLiteral("/ftp_") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(p + QStringLiteral("/KELDOR"));
    return p;
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
// ASSERT also requires the void return type.
void grava(const QString &arquivo, const QByteArray &bytes)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    // Sets mode 0644 whatever the umask is.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
}

// A missing file reads as empty. The tests compare the result with content that is not empty, so a
// missing download still fails them.
QByteArray le(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The port is known only from a running server, so the server must be started before this is
// called. The CA is the test one; a test that needs another replaces it afterwards.
FtpSettings ajustes(const ServidorFtpTeste::Opcoes &o, int porta, Seguranca seguranca)
{
    FtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = porta;
    s.user = o.usuario;
    s.password = o.senha;
    s.security = seguranca;
    s.caFile = tavir::test::certificadosTeste().ca;
    s.connectTimeout = 10;
    return s;
}

// Server mode and client security are separate fields, as the client must be told which mode to
// use; the two plain cases differ only in passivo.
struct CasoModo
{
    const char *nome;
    Modo modo;
    Seguranca seguranca;
    bool passivo;
};

// GoogleTest finds this through the type's namespace and prints the name instead of the raw bytes.
void PrintTo(const CasoModo &c, std::ostream *os) { *os << c.nome; }

class FtpModos : public ::testing::TestWithParam<CasoModo>
{
};

} // namespace

// Each security mode lists, sizes and fetches a file over one kept control connection; a file
// the server lacks has no size and its download fails leaving nothing behind.
TEST_P(FtpModos, ListaMedeEBaixa)
{
    const CasoModo &caso = GetParam();
    ServidorFtpTeste::Opcoes o;
    o.modo = caso.modo;
    o.raiz = novaPasta();
    // The TLS cases log in as "anonymous", the plain ones as the default user of Opcoes.
    if (caso.modo != Modo::Plano)
        o.usuario = QStringLiteral("anonymous");
    // The pattern repeats every 251 bytes and runs through all values from 0 to 250, starting 0,
    // 138, 25. It thus holds NUL, CR and LF, so a transfer that altered line ends or stopped at a
    // NUL would be noticed. The largest product, 69999 * 7919, still fits an int.
    QByteArray conteudo(70000, '\0');
    for (int i = 0; i < conteudo.size(); ++i)
        conteudo[i] = char((i * 7919) % 251);
    grava(o.raiz + QStringLiteral("/versoes.xml"), "<versoes/>");
    grava(o.raiz + QStringLiteral("/KELDOR/KELDOR.zip"), conteudo);
    ServidorFtpTeste servidor(o);
    // A port of zero or less means the server did not start, and erro() then tells why.
    ASSERT_GT(servidor.porta(), 0) << servidor.erro().toStdString();

    FtpSettings s = ajustes(o, servidor.porta(), caso.seguranca);
    s.passive = caso.passivo;
    FtpClient cliente(s);
    qint64 ultimo = 0;
    // Keeps the last count reported, which must equal the full 70000 bytes once the download is
    // done.
    cliente.setProgress([&](qint64 feito, qint64) { ultimo = feito; });
    const QStringList nomes = cliente.connect();
    EXPECT_TRUE(cliente.connected());
    EXPECT_TRUE(nomes.contains(QStringLiteral("versoes.xml"))) << nomes.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(nomes.contains(QStringLiteral("KELDOR")));
    EXPECT_EQ(cliente.size(QStringLiteral("/KELDOR/KELDOR.zip")), conteudo.size());
    // Two kinds of absence must both give -1: here a missing file in a folder that exists, on the
    // next line a folder that novaPasta() never made.
    EXPECT_EQ(cliente.size(QStringLiteral("/KELDOR/nada.zip")), -1);
    EXPECT_EQ(cliente.size(QStringLiteral("/dllGnre/libKestrelGNRE.zip")), -1);

    // The case's name keeps the cases from sharing a target file.
    const QString destino = tavir::test::tempDir() + QStringLiteral("/baixado_") + QString::fromLatin1(caso.nome);
    cliente.download(QStringLiteral("/KELDOR/KELDOR.zip"), destino);
    EXPECT_EQ(le(destino), conteudo);
    EXPECT_EQ(ultimo, conteudo.size());
    EXPECT_THROW(cliente.download(QStringLiteral("/KELDOR/nada.zip"), destino + QStringLiteral(".2")), EFtpError);
    EXPECT_FALSE(QFile::exists(destino + QStringLiteral(".2")));
    // The .parcial name is checked as well, so a half-written file left under it would also fail
    // the test.
    EXPECT_FALSE(QFile::exists(destino + QStringLiteral(".2.parcial")));
    EXPECT_THROW(cliente.download(QStringLiteral("/dllGnre/libKestrelGNRE.zip"), destino + QStringLiteral(".2")), EFtpError);
    // The connection survives a missing file.
    cliente.download(QStringLiteral("versoes.xml"), destino);
    // The target held the 70000 bytes of the zip until now, so equality also proves that the
    // shorter file replaced it whole.
    EXPECT_EQ(le(destino), QByteArray("<versoes/>"));
}

// The last argument names each instance after its case, as in
// Ftp/FtpModos.ListaMedeEBaixa/plano_ativo. GoogleTest wants these names unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Ftp, FtpModos,
                         ::testing::Values(CasoModo{"plano", Modo::Plano, Seguranca::None, true},
                                           CasoModo{"plano_ativo", Modo::Plano, Seguranca::None, false},
                                           CasoModo{"explicito", Modo::TlsExplicito, Seguranca::Explicit, true},
                                           CasoModo{"implicito", Modo::TlsImplicito, Seguranca::Implicit, true}),
                         [](const ::testing::TestParamInfo<CasoModo> &i) { return std::string(i.param.nome); });

// A TLS mode never falls back to plain and never accepts a certificate it cannot verify.
TEST(Ftp, TlsSemVerificacaoOuSemServidorTlsFalha)
{
    const QString raiz = novaPasta();
    grava(raiz + QStringLiteral("/versoes.xml"), "<versoes/>");
    ServidorFtpTeste::Opcoes plano;
    plano.raiz = raiz;
    ServidorFtpTeste semTls(plano);
    // A copy of plano, so both servers share the root and the password and differ only in mode and
    // user.
    ServidorFtpTeste::Opcoes tls = plano;
    tls.modo = Modo::TlsExplicito;
    tls.usuario = QStringLiteral("anonymous");
    ServidorFtpTeste comTls(tls);
    ASSERT_GT(semTls.porta(), 0) << semTls.erro().toStdString();
    ASSERT_GT(comTls.porta(), 0) << comTls.erro().toStdString();

    struct Caso
    {
        const char *nome;
        int porta;
        Seguranca seguranca;
        bool caDesconhecida;
        // A fragment that the error message must contain.
        const char *motivo;
    };
    const Caso casos[] = {
        {"explícito num servidor sem TLS", semTls.porta(), Seguranca::Explicit, false, "não oferece conexão segura"},
        {"implícito num servidor sem TLS", semTls.porta(), Seguranca::Implicit, false, "FTP"},
        {"CA desconhecida", comTls.porta(), Seguranca::Explicit, true, "certificado do servidor"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The options must be those of the server behind c.porta, because the two expect different
        // users.
        FtpSettings s = ajustes(c.caDesconhecida ? tls : plano, c.porta, c.seguranca);
        s.connectTimeout = 5;
        if (c.caDesconhecida)
            s.caFile = tavir::test::certificadosTeste().caDesconhecida;
        FtpClient cliente(s);
        try {
            cliente.connect();
            ADD_FAILURE() << "conectou";
        } catch (const EFtpError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.motivo))) << e.message().toStdString();
            // The message is meant for the user, so the password must not show up in it.
            EXPECT_FALSE(e.message().contains(plano.senha));
        }
        EXPECT_FALSE(cliente.connected());
    }
    // A malformed address: Portuguese for the user, libcurl's English kept for the log.
    {
        FtpSettings s = ajustes(plano, semTls.porta(), Seguranca::Explicit);
        // The space and the control character make the address one that libcurl refuses as
        // malformed, so no server is needed to provoke the error.
        s.host = QStringLiteral("servidor com espaço\x01");
        FtpClient cliente(s);
        try {
            cliente.connect();
            ADD_FAILURE() << "conectou";
        } catch (const EFtpError &e) {
            // "URL" and "format" are words of libcurl's own English text for a malformed address;
            // finding either would mean it had leaked into the user's message.
            EXPECT_FALSE(e.message().contains(QStringLiteral("URL"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("format"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Falha ao conectar no servidor FTP"))) << e.message().toStdString();
            EXPECT_FALSE(e.where().isEmpty());
        }
    }
    // The address never carries the credentials.
    FtpClient cliente(ajustes(plano, semTls.porta(), Seguranca::Explicit));
    // The space becomes %20 while the slashes stay. The scheme is ftp even with explicit TLS,
    // which starts on a plain connection, and url() is usable before connect().
    EXPECT_EQ(cliente.url(QStringLiteral("/a b/c.zip")), QStringLiteral("ftp://127.0.0.1:%1/a%20b/c.zip").arg(semTls.porta()));
}

// Cancelling from another thread ends a slow transfer within a second or two.
TEST(Ftp, CancelarInterrompeTransferenciaLenta)
{
    ServidorFtpTeste::Opcoes o;
    o.raiz = novaPasta();
    o.lento = 2048;
    grava(o.raiz + QStringLiteral("/grande.zip"), QByteArray(400000, 'x'));
    ServidorFtpTeste servidor(o);
    ASSERT_GT(servidor.porta(), 0) << servidor.erro().toStdString();
    FtpClient cliente(ajustes(o, servidor.porta(), Seguranca::None));
    cliente.connect();
    // The pause lets the download get under way, since cancel() has to reach it while it blocks
    // the main thread.
    std::thread cancelador([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        cliente.cancel();
    });
    QElapsedTimer t;
    t.start();
    const QString destino = tavir::test::tempDir() + QStringLiteral("/grande.zip");
    // EXPECT rather than ASSERT, so that join() is reached even on failure: a std::thread
    // destroyed unjoined ends the program, and the lambda still refers to cliente.
    EXPECT_THROW(cliente.download(QStringLiteral("grande.zip"), destino), EFtpError);
    cancelador.join();
    // The 800 ms of waiting count too, which leaves about 2200 ms for the cancellation to take
    // effect.
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(QFile::exists(destino));
    // The cancellation outlasts the download: a later call raises as well, instead of giving a
    // size or -1.
    EXPECT_THROW(cliente.size(QStringLiteral("grande.zip")), EFtpError);
}

// Through an HTTP proxy, control and data connections go through CONNECT tunnels with the
// proxy's credentials.
TEST(Ftp, PeloProxyComTunel)
{
    ServidorFtpTeste::Opcoes o;
    o.raiz = novaPasta();
    grava(o.raiz + QStringLiteral("/versoes.xml"), "<versoes/>");
    ServidorFtpTeste servidor(o);
    ASSERT_GT(servidor.porta(), 0) << servidor.erro().toStdString();
    // The proxy is set up with its own user and password, unrelated to those of the FTP server.
    tavir::test::ServidorWsTeste proxy(tavir::test::ServidorWsTeste::Opcoes::proxyCom(QStringLiteral("quem"), QStringLiteral("segredo")));
    ASSERT_GT(proxy.porta(), 0);

    FtpSettings s = ajustes(o, servidor.porta(), Seguranca::None);
    s.proxyHost = QStringLiteral("127.0.0.1");
    s.proxyPort = proxy.porta();
    s.proxyUser = QStringLiteral("quem");
    s.proxyPassword = QStringLiteral("segredo");
    FtpClient cliente(s);
    cliente.connect();
    const QString destino = tavir::test::tempDir() + QStringLiteral("/pelo_proxy.xml");
    cliente.download(QStringLiteral("versoes.xml"), destino);
    EXPECT_EQ(le(destino), QByteArray("<versoes/>"));
    const QList<QByteArray> pedidos = proxy.pedidos();
    // first() on an empty list is undefined, hence ASSERT here. The first request has to be the
    // tunnel for the control connection, so it names the FTP server's port.
    ASSERT_FALSE(pedidos.isEmpty());
    EXPECT_TRUE(pedidos.first().startsWith("CONNECT 127.0.0.1:" + QByteArray::number(servidor.porta()))) << pedidos.first().constData();

    // Only the proxy's password changes, so the failure expected from this second client can be
    // put down to the proxy's refusal.
    s.proxyPassword = QStringLiteral("errada");
    FtpClient recusado(s);
    EXPECT_THROW(recusado.connect(), EFtpError);
}

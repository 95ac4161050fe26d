// The real signer against a stub of the program's end of the link that records every frame.

#include "signer/tests/arquivos_teste.h"
#include "signer/tests/pedido_teste.h"
#include "signer/ui/tests/keldor_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::gravaPedido;
using tavir::test::rodaKeldor;

namespace {

// The path comes from a build definition, so these tests run the signer built together with them.
const QString kPrograma = QStringLiteral(TAVIR_KELDOR);

class KeldorLigacao : public ::testing::Test
{
protected:
    // A folder named after the running test keeps requests and documents apart:
    // PedidoRecusadoResponde works in keldor_PedidoRecusadoResponde. No request is written here,
    // so a test that needs one calls pedidoAssinar before it starts the signer.
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        pasta = test::tempDir() + QStringLiteral("/keldor_") + QLatin1String(info->name());
        QDir().mkpath(pasta);
        pedido = pasta + QStringLiteral("/ParametroAssinador.INI");
        documento = pasta + QStringLiteral("/doc.txt");
        test::grava(documento, "|0000|documento|\r\n");
        ambiente = QProcessEnvironment::systemEnvironment();
    }

    //! A request to sign one document for TAVIR.
    QString pedidoAssinar(const QString &sistema = QStringLiteral("TAVIR"))
    {
        // The returned check text belongs to the request just written and goes on the command line
        // as the fourth argument. Another call rewrites the same path, so the check has to come
        // from the latest one.
        return gravaPedido(pedido, {{"ASSINADOR", "TIPOCHAMADA", QStringLiteral("ASSINAR")},
                                    {"ASSINADOR", "SISTEMA", sistema},
                                    {"ASSINADOR", "PKCS7", pasta + QStringLiteral("/Assinatura.P7B")},
                                    {"ASSINADOR", "QTD_ARQUIVOS_ASSINAR", QStringLiteral("1")},
                                    {"ARQ01", "ARQUIVO_ASSINAR", documento},
                                    {"ARQ01", "ARQUIVO_ASSINATURA", documento + QStringLiteral(".sig")},
                                    {"ARQ01", "ARQUIVO_INFORMACOES_ASSINATURA", documento + QStringLiteral(".ini")}});
    }

    //! The signer's settings file in the data folder: the run's overall deadline.
    void prazo(int segundos) const
    {
        // This lands in the data folder shared by the tests, not in the test's own, and has to be
        // written before the signer starts.
        test::grava(test::tempDir() + QStringLiteral("/keldor.ini"),
                    "[Assinador]\r\nPrazoMaximoSegundos=" + QByteArray::number(segundos) + "\r\n");
    }
    // Runs after a failed ASSERT too, so a short deadline never leaks into the next test. Where
    // prazo was not called, the removal just finds nothing.
    void TearDown() override { QFile::remove(test::tempDir() + QStringLiteral("/keldor.ini")); }

    QString pasta, pedido, documento;
    QProcessEnvironment ambiente;
};

} // namespace

TEST_F(KeldorLigacao, ArgumentosErradosTerminamSemResposta)
{
    const QString check = pedidoAssinar();
    // The accepted shape is four arguments: "0", "@", the request path and its check. The cases
    // give three, then five, then four with "abc" in place of "@".
    const QStringList casos[] = {
        {QStringLiteral("0"), QStringLiteral("@"), pedido},
        {QStringLiteral("0"), QStringLiteral("@"), pedido, check, QStringLiteral("extra")},
        {QStringLiteral("0"), QStringLiteral("abc"), pedido, check},
    };
    for (const QStringList &args : casos) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const test::RodadaKeldor r = rodaKeldor(kPrograma, args, ambiente);
        EXPECT_GE(r.fimMs, 0) << "o assinador não terminou";
        EXPECT_NE(r.codigo, 0);
        // Not even a heartbeat is expected, so the exit code is the one sign of failure the caller
        // gets.
        EXPECT_TRUE(r.pulsos.isEmpty());
        EXPECT_TRUE(r.respostas.isEmpty()) << r.respostas.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(KeldorLigacao, PedidoRecusadoResponde)
{
    struct Caso
    {
        const char *nome;
        // Called inside the loop, just before the launch, because the cases share one request
        // path. Checks taken while the table is built would belong to requests overwritten since.
        std::function<QString()> prepara;  //!< returns the check text given on the command line
        QString resposta;
    };
    // The request declares 31 documents but has no ARQ section, so the expected answer also shows
    // that the count is judged before the entries are missed.
    const auto linhas31 = [this] {
        return gravaPedido(pedido, {{"ASSINADOR", "SISTEMA", QStringLiteral("TAVIR")},
                                    {"ASSINADOR", "PKCS7", pasta + QStringLiteral("/a.p7b")},
                                    {"ASSINADOR", "QTD_ARQUIVOS_ASSINAR", QStringLiteral("31")}});
    };
    const Caso casos[] = {
        {"check errado", [this] { return pedidoAssinar().toLower(); }, QStringLiteral("FALSE\r\nArquivo de configuração corrompido")},
        {"ilegivel",
         [this] {
             // A folder standing at the request's path cannot be read as a file, and this holds
             // even for a run as root, which file permissions would not stop.
             QFile::remove(pedido);
             QDir().mkpath(pedido);
             return QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
         },
         QStringLiteral("FALSE\r\nArquivo de configuração corrompido.")},
        {"31 entradas", linhas31, QStringLiteral("FALSE\r\nQuantidade de arquivos para assinar acima do limite de 30.")},
        {"sem cadeia",
         [this] { return gravaPedido(pedido, {{"ASSINADOR", "SISTEMA", QStringLiteral("TAVIR")}}); },
         QStringLiteral("FALSE\r\nNome arquivo certificado em branco")},
        {"outro sistema", [this] { return pedidoAssinar(QStringLiteral("xyz")); },
         QStringLiteral("FALSE\r\nA janela do XYZ não foi localizada.")},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Clears the folder left by the "ilegivel" case, so that the next request can be written
        // as a file. On a regular file it does nothing.
        QDir(pedido).removeRecursively();
        const QString check = caso.prepara();
        const test::RodadaKeldor r = rodaKeldor(kPrograma, {QStringLiteral("0"), QStringLiteral("@"), pedido, check}, ambiente);
        // Fatal, since first() below needs an element.
        ASSERT_EQ(r.respostas.size(), 1) << r.erros.toStdString();
        EXPECT_EQ(r.respostas.first(), caso.resposta);
        ASSERT_FALSE(r.pulsos.isEmpty());
        // A refused request still gets a heartbeat no later than its answer.
        EXPECT_LE(r.pulsos.first(), r.respostaMs);
        EXPECT_GE(r.fimMs, 0);
    }
    QDir(pedido).removeRecursively();
}

// The certificate window waits for a user that never comes: the heartbeat keeps the program
// waiting until the overall deadline answers FALSE once and the process ends.
TEST_F(KeldorLigacao, PulsacaoAteOPrazoEUmaSoResposta)
{
    // Eight seconds leave room for heartbeats near 0, 3 and 6 seconds before the deadline answers.
    prazo(8);
    const test::RodadaKeldor r =
        rodaKeldor(kPrograma, {QStringLiteral("0"), QStringLiteral("@"), pedido, pedidoAssinar()}, ambiente, 20000);
    ASSERT_EQ(r.respostas.size(), 1) << r.erros.toStdString();
    EXPECT_EQ(r.respostas.first(), QStringLiteral("FALSE\r\nTempo máximo de 8 segundos para a assinatura esgotado."));
    ASSERT_GE(r.pulsos.size(), 3);
    EXPECT_LT(r.pulsos.first(), 3000);
    // The answer's time joins the list so that the last silence is bounded as well. With
    // heartbeats at 0, 3000 and 6000 and the answer at 8000, the final gap of 2000 passes this
    // upper limit; it would fail the lower limit of 2800, so the next loop uses the heartbeats
    // alone.
    QList<qint64> quadros = r.pulsos;
    quadros << r.respostaMs;
    for (qsizetype i = 1; i < quadros.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(quadros[i] - quadros[i - 1], 3200);
    }
    for (qsizetype i = 1; i < r.pulsos.size(); ++i)
        EXPECT_GE(r.pulsos[i] - r.pulsos[i - 1], 2800);
    // Leaves 200 ms of timer slack under the 8 seconds.
    EXPECT_GE(r.respostaMs, 7800);
    ASSERT_GE(r.fimMs, 0);
    EXPECT_LE(r.fimMs - r.respostaMs, 1000);
}

TEST_F(KeldorLigacao, LigacaoFechadaEncerraSemResposta)
{
    // Far longer than the 15 seconds allowed to the run, so an early end can only come from the
    // closed link, not from the deadline.
    prazo(60);
    const test::RodadaKeldor r = rodaKeldor(kPrograma, {QStringLiteral("0"), QStringLiteral("@"), pedido, pedidoAssinar()},
                                            ambiente, 15000, true);
    EXPECT_EQ(r.pulsos.size(), 1);
    EXPECT_TRUE(r.respostas.isEmpty());
    ASSERT_GE(r.fimMs, 0) << "o assinador seguiu depois de a ligação fechar";
    // Two seconds is less than the spacing between heartbeats, so the signer has to notice the
    // closed link without waiting for its next one.
    EXPECT_LE(r.fimMs - r.pulsos.first(), 2000);
    EXPECT_NE(r.codigo, 0);
}

// Started by hand, with no request at all, the installed signer tells the user what it is for
// and waits for the message to be read, instead of ending unseen with an error code.
TEST_F(KeldorLigacao, IniciadoSozinhoMostraParaQueServe)
{
    // Driven directly instead of through rodaKeldor, as there is no request and no link to answer
    // on.
    QProcess p;
    QProcessEnvironment env = ambiente;
    // Qt's offscreen platform lets the message window open on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVIR_HOME"), pasta);
    env.insert(QStringLiteral("TMPDIR"), pasta);
    p.setProcessEnvironment(env);
    p.start(kPrograma, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray erros;
    QElapsedTimer relogio;
    relogio.start();
    // Output may arrive in pieces, so it is gathered until the phrase is complete. The loop also
    // ends after 15 seconds or when the process dies, and the 200 ms waits keep both conditions
    // checked.
    while (!erros.contains("Gerar Documento") && relogio.elapsed() < 15000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        erros += p.readAllStandardError();
    }
    EXPECT_TRUE(erros.contains("O KELDOR assina os documentos do TAVIR")) << erros.toStdString();
    // Still there: the message waits for the user.
    EXPECT_FALSE(p.waitForFinished(1500)) << "terminou com " << p.exitCode() << ": " << erros.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    // Nobody will close the message, so the process is killed, then waited for so that it is gone
    // before QProcess is destroyed.
    p.kill();
    p.waitForFinished(5000);
}

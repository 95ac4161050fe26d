/*
 * Runs the signing client against a fake signer program that is steered through environment
 * variables, and checks its answers, its wait counts and the files it leaves. The fixture makes a
 * throwaway certificate once, then gives each test a fresh client with the short waiting step and
 * the fake program set. A test picks the fake's mode, makes a request and compares the thrown
 * message or the client's final state; signatures are verified by the openssl command. Where the
 * request itself matters, the fake leaves a copy of it, which is compared key by key. The last
 * tests need no program: they cover answer parsing, the single instance, the choice of program and
 * the Base64 line layout.
 */
#include "media/assinador.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/zip/zip_archive.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using tavir::TdmAssinador;

namespace {

// The client's waiting step. Six steps without news end a request, so a step must leave the fake
// signer time to start and to run openssl on a loaded machine; the counts checked are per step.
constexpr int kTick = 250;

// The certificate and key written once for the suite are found again through this path, so it
// relies on tempDir() naming the same folder throughout the run.
QString tmp(const QString &name)
{
    return QDir(tavir::test::tempDir()).filePath(name);
}

// Replaces whatever an earlier test left in the file. The ASSERT needs a void function and returns
// from this helper only, so after a failed open the calling test still goes on.
void writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A file that cannot be opened reads as empty, the same as an empty one, so a caller that needs a
// first line has to check for it.
QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only for a program that started, ended by itself within 60 seconds and returned 0. Its
// standard output is dropped, while its errors still reach the test log.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

//! A detached PKCS#7 signature of the file, checked by the openssl command.
bool signatureVerifies(const QString &file, const QString &signature)
{
    // The signature holds no text, so -content supplies it, and -binary keeps its bytes from being
    // converted as mail text. -noverify skips only the certificate's chain, which a self-signed
    // test certificate does not have; changed content still fails.
    return run(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                           QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                                           signature, QStringLiteral("-content"), file, QStringLiteral("-noverify")});
}

//! Folders the requests leave in the private folder (the link sockets come and go with them).
QStringList leftInPrivateFolder()
{
    // Hidden entries count too. QDir lists sockets only when asked for QDir::System, so an empty
    // list speaks for folders and files.
    return QDir(tavir::AppPaths::privateScratchDir())
        .entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Shares one certificate among its tests but gives each a new client. The fake signer's settings
// are variables of the whole process, so what one test sets stays until SetUp() puts it back.
class Assinador : public ::testing::Test
{
protected:
    // The key is written without a passphrase (-nodes), so openssl can sign with it without asking
    // for one.
    static void SetUpTestSuite()
    {
        // A certificate of this test run only.
        ASSERT_TRUE(
            run(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), tmp(QStringLiteral("chave.pem")), QStringLiteral("-out"),
                 tmp(QStringLiteral("certificado.pem")), QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=Assinante de Teste")}));
        // The signer runs as a child process and learns its settings from the environment it
        // inherits. It gets the same step as the client, so that the timing of its modes follows
        // kTick.
        qputenv("TAVIR_ASSINADOR_FALSO_CERT", QFile::encodeName(tmp(QStringLiteral("certificado.pem"))));
        qputenv("TAVIR_ASSINADOR_FALSO_CHAVE", QFile::encodeName(tmp(QStringLiteral("chave.pem"))));
        qputenv("TAVIR_ASSINADOR_FALSO_PASSO_MS", QByteArray::number(kTick));
    }

    void SetUp() override
    {
        // The default is a signer that signs, with its own verdict and no copy of the request.
        // Tests that want something else set it after this point.
        mode(QStringLiteral("assina"));
        qunsetenv("TAVIR_ASSINADOR_FALSO_VEREDITO");
        qunsetenv("TAVIR_ASSINADOR_FALSO_COPIA");
        // obtemInstancia() hands back an existing instance with its old state and program, so that
        // one must be freed first.
        TdmAssinador::liberaInstancia();
        signer = TdmAssinador::obtemInstancia(QStringLiteral("TAVIR"));
        signer->setIntervaloEspera(kTick);
        signer->setProgramaAssinador(QStringLiteral(TAVIR_ASSINADOR_FALSO));
        // Written anew for each test because one of them alters arquivo1.txt to make a signature
        // fail.
        writeFile(tmp(QStringLiteral("arquivo1.txt")), "|0000|LINHA UM|\r\n");
        writeFile(tmp(QStringLiteral("arquivo2.txt")), "|9999|LINHA DOIS|\r\n");
    }

    // The instance belongs to TdmAssinador; the fixture's pointer is only borrowed and must not be
    // used after this.
    void TearDown() override { TdmAssinador::liberaInstancia(); }

    static void mode(const QString &m) { qputenv("TAVIR_ASSINADOR_FALSO_MODO", m.toUtf8()); }

    // One request entry: five fields joined by bars, in the order of the keys in the request's
    // [ARQnn] section. entry(1) gives arquivo1.txt, .assinado, .p7s and .info with their full
    // paths, then Capsula1.zip without a folder.
    static QString entry(int n)
    {
        const QString base = tmp(QStringLiteral("arquivo%1").arg(n));
        return QStringList{base + QStringLiteral(".txt"), base + QStringLiteral(".assinado"),
                           base + QStringLiteral(".p7s"), base + QStringLiteral(".info"),
                           QStringLiteral("Capsula%1.zip").arg(n)}
            .join(QLatin1Char('|'));
    }

    //! Signs arquivo1.txt; the thrown message, or empty.
    QString signOne(bool &ok)
    {
        // The flag is cleared before the call, so a throw leaves it false. Callers often pass it
        // in as true to show that it was really written. The PKCS#7 path is checked only when the
        // request returns.
        QString pkcs7;
        ok = false;
        try {
            ok = signer->assinarArquivos({entry(1)}, pkcs7);
        } catch (const tavir::TavirError &e) {
            return e.message();
        }
        EXPECT_EQ(pkcs7, signer->DirTmp() + QStringLiteral("Assinatura.P7B"));
        return QString();
    }

    TdmAssinador *signer = nullptr;
};

// One request and its expected outcome. Either thrown or final is set, never both, and an empty
// check means there is nothing more to look at.
struct Scenario
{
    const char *name;
    const char *mode;
    // Passed to the fake as it stands, spaces included; nullptr leaves the variable unset.
    const char *verdict;
    const char *thrown; //!< the exception's message, or nullptr
    bool ok;
    const char *final; //!< MensagemFinal when nothing is thrown
    std::function<void(const TdmAssinador &)> check;
};

// The scenarios run one after another on the same instance, so each also shows that the verdict,
// message, certificate and counts of the request before it do not carry over.
TEST_F(Assinador, Scenarios)
{
    // The wait counts tell the failures apart. A signer that never links is given up at the 7th
    // step, about 7 * 250 = 1750 ms; one that links and goes silent, after six. One that exits or
    // closes its link must end the request in fewer than six. With heartbeats the request outlives
    // more than 8 steps in all and still succeeds.
    const Scenario scenarios[] = {
        {"signs; the message upper-cased, accents included", "assina", nullptr, nullptr, true, "ASSINATURA CONCLUÍDA COM AÇÃO VÁLIDA",
         [](const TdmAssinador &s) {
             EXPECT_TRUE(signatureVerifies(tmp(QStringLiteral("arquivo1.txt")), tmp(QStringLiteral("arquivo1.p7s"))));
             // A DER certificate of this size begins with the bytes 30 82, which Base64 writes as
             // "MII".
             EXPECT_TRUE(s.CertificadoBase64().startsWith(QStringLiteral("MII")));
             EXPECT_TRUE(s.CertificadoBase64().endsWith(QStringLiteral("\r\n")));
             EXPECT_TRUE(QFileInfo::exists(s.DirTmp() + QStringLiteral("Assinatura.P7B")));
         }},
        {"a lower-case verdict counts", "assina", " true ", nullptr, true, "ASSINATURA CONCLUÍDA COM AÇÃO VÁLIDA", {}},
        {"another verdict fails", "assina", "TRUE!", nullptr, false, "ASSINATURA CONCLUÍDA COM AÇÃO VÁLIDA",
         [](const TdmAssinador &s) { EXPECT_EQ(s.CertificadoBase64(), QString()); }},
        {"refused", "recusa", nullptr, nullptr, false, "CERTIFICADO NÃO SELECIONADO PELO USUÁRIO", {}},
        {"never linked: the 7th wait fails", "nunca", nullptr, "Módulo assinador não pode ser carregado", false,
         nullptr, [](const TdmAssinador &s) { EXPECT_EQ(s.TotalEsperas(), 7); }},
        {"silent after linking: six waits", "silencia", nullptr, "Módulo assinador não está respondendo", false,
         nullptr, [](const TdmAssinador &s) { EXPECT_EQ(s.QtdTimePass(), 6); }},
        {"heartbeats keep it waiting", "lento", nullptr, nullptr, true, "ASSINATURA CONCLUÍDA COM AÇÃO VÁLIDA",
         [](const TdmAssinador &s) { EXPECT_GT(s.TotalEsperas(), 8); }},
        {"an answer before the link is ignored", "antes", nullptr, "Módulo assinador não está respondendo", false,
         nullptr, [](const TdmAssinador &s) { EXPECT_EQ(s.QtdTimePass(), 6); }},
        {"a foreign peer's TRUE is ignored", "intruso", nullptr, nullptr, false, "INTRUSO RECUSADO", {}},
        {"a wrong check value", "adultera", nullptr, nullptr, false, "ARQUIVO DE CONFIGURAÇÃO CORROMPIDO", {}},
        {"exits without answering: fails at once", "sai", nullptr, "Módulo assinador não está respondendo", false,
         nullptr, [](const TdmAssinador &s) { EXPECT_LT(s.QtdTimePass(), 6); }},
        {"closes the link without answering: fails at once", "fecha", nullptr, "Módulo assinador não está respondendo",
         false, nullptr, [](const TdmAssinador &s) { EXPECT_LT(s.QtdTimePass(), 6); }},
    };
    for (const Scenario &c : scenarios) {
        SCOPED_TRACE(c.name);
        mode(QString::fromUtf8(c.mode));
        if (c.verdict)
            qputenv("TAVIR_ASSINADOR_FALSO_VEREDITO", c.verdict);
        else
            qunsetenv("TAVIR_ASSINADOR_FALSO_VEREDITO");
        // Without this, the signature of an earlier scenario could pass for one made by this
        // request.
        QFile::remove(tmp(QStringLiteral("arquivo1.p7s")));
        bool ok = true;
        const QString thrown = signOne(ok);
        // The final message is compared only when the request returned; after a throw it is the
        // exception's text that counts.
        if (c.thrown) {
            EXPECT_EQ(thrown, QString::fromUtf8(c.thrown));
        } else {
            EXPECT_EQ(thrown, QString());
            EXPECT_EQ(signer->MensagemFinal(), QString::fromUtf8(c.final));
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(signer->AssinaturaOk(), c.ok);
        // A request that threw need not have finished, so the flag is required of the others only.
        EXPECT_TRUE(signer->ProcessoFinalizado() || c.thrown);
        if (c.check)
            c.check(*signer);
        // Holds for every outcome: signed, refused, timed out or cut short, the request's folder
        // is gone by the time the call returns.
        EXPECT_TRUE(leftInPrivateFolder().isEmpty()) << leftInPrivateFolder().join(u' ').toStdString();
    }
}

TEST_F(Assinador, AProgramThatCannotStartFailsAtOnce)
{
    // The folder does not exist, so the start itself fails. The message is that of a signer that
    // never linked, but no waiting step may be spent on it.
    signer->setProgramaAssinador(tmp(QStringLiteral("nao_existe/keldor")));
    bool ok = true;
    EXPECT_EQ(signOne(ok), QStringLiteral("Módulo assinador não pode ser carregado"));
    EXPECT_FALSE(signer->AssinaturaOk());
    EXPECT_EQ(signer->TotalEsperas(), 0);
    EXPECT_TRUE(leftInPrivateFolder().isEmpty());
}

// Had the first request's link carried over, the second would fail as a signer that stopped
// responding. The loading message and the full 7 steps show that it started unlinked.
TEST_F(Assinador, EachRequestHasItsOwnLink)
{
    bool ok = false;
    EXPECT_EQ(signOne(ok), QString());
    EXPECT_TRUE(ok);
    // The signer of the first request announced itself; the second one's never does.
    mode(QStringLiteral("nunca"));
    EXPECT_EQ(signOne(ok), QStringLiteral("Módulo assinador não pode ser carregado"));
    EXPECT_EQ(signer->TotalEsperas(), 7);
}

TEST_F(Assinador, MoreThan99FilesAreRefused)
{
    QStringList entries;
    // The same file may be repeated; only the number of entries is tested here.
    for (int i = 0; i < 100; ++i)
        entries << entry(1);
    QString pkcs7;
    try {
        signer->assinarArquivos(entries, pkcs7);
        FAIL() << "accepted";
    } catch (const tavir::TavirError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("O módulo assinador aceita no máximo 99 arquivos por pedido; foram pedidos 100."));
    }
    // Still zero: the refusal comes before any wait. With one entry removed, the 99 that remain
    // are accepted, which pins the limit from both sides.
    EXPECT_EQ(signer->TotalEsperas(), 0);
    entries.removeLast();
    EXPECT_TRUE(signer->assinarArquivos(entries, pkcs7));
}

TEST_F(Assinador, ARequestWhileAnotherWaitsIsRefused)
{
    mode(QStringLiteral("lento"));
    QString second;
    // signOne() below blocks until its answer arrives, so this can fire only if the waiting step
    // runs the event loop. It comes after 2 * 250 = 500 ms, while the slow signer is still at
    // work. The exception is caught inside the lambda because it must not travel through Qt's
    // event loop.
    QTimer::singleShot(2 * kTick, signer, [this, &second] {
        try {
            QString pkcs7;
            signer->assinarArquivos({entry(2)}, pkcs7);
            second = QStringLiteral("(accepted)");
        } catch (const tavir::TavirError &e) {
            second = e.message();
        }
    });
    bool ok = false;
    EXPECT_EQ(signOne(ok), QString());
    EXPECT_TRUE(ok);
    // Were the timer never to fire, the text would still be empty and this would fail. The first
    // request has to succeed undisturbed by the refused one.
    EXPECT_EQ(second, QStringLiteral("Já existe um pedido ao módulo assinador em andamento; aguarde o seu término."));
    // Only the second request names arquivo2, so its signature would show that the request was
    // carried out after all.
    EXPECT_FALSE(QFileInfo::exists(tmp(QStringLiteral("arquivo2.p7s"))));
}

TEST_F(Assinador, TheRequestHoldsItsKeysInOrderAndGoesAway)
{
    const QString copy = tmp(QStringLiteral("pedido.txt"));
    qputenv("TAVIR_ASSINADOR_FALSO_COPIA", QFile::encodeName(copy));
    QString pkcs7;
    ASSERT_TRUE(signer->assinarArquivos({entry(1), entry(2)}, pkcs7));
    EXPECT_TRUE(signatureVerifies(tmp(QStringLiteral("arquivo2.txt")), tmp(QStringLiteral("arquivo2.p7s"))));
    // Blank lines are dropped and either line ending is accepted, so the comparison covers the
    // keys and their order and not the spacing.
    QStringList lines =
        QString::fromUtf8(readFile(copy)).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    // takeFirst() needs a line to take. The first line of the copy is the path of the request
    // file; the request's own lines follow it.
    ASSERT_FALSE(lines.isEmpty());
    const QString request = lines.takeFirst();
    EXPECT_EQ(QFileInfo(request).fileName(), QStringLiteral("ParametroAssinador.INI"));
    // Both the file and the folder made for it must be gone, though the copy shows that they were
    // there while the signer ran.
    EXPECT_FALSE(QFileInfo::exists(request));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(request).absolutePath()));
    const QString base1 = tmp(QStringLiteral("arquivo1")), base2 = tmp(QStringLiteral("arquivo2"));
    // The general section comes first and holds the number of files; then each file has a section
    // numbered from 01 in the order of the entries.
    const QStringList expected = {
        QStringLiteral("[ASSINADOR]"),
        QStringLiteral("TIPOCHAMADA=ASSINAR"),
        QStringLiteral("SISTEMA=TAVIR"),
        QStringLiteral("PKCS7=") + signer->DirTmp() + QStringLiteral("Assinatura.P7B"),
        QStringLiteral("QTD_ARQUIVOS_ASSINAR=2"),
        QStringLiteral("[ARQ01]"),
        QStringLiteral("ARQUIVO_ASSINAR=") + base1 + QStringLiteral(".txt"),
        QStringLiteral("ARQUIVO_ASSINADO=") + base1 + QStringLiteral(".assinado"),
        QStringLiteral("ARQUIVO_ASSINATURA=") + base1 + QStringLiteral(".p7s"),
        QStringLiteral("ARQUIVO_INFORMACOES_ASSINATURA=") + base1 + QStringLiteral(".info"),
        QStringLiteral("ARQUIVO_CAPSULA=Capsula1.zip"),
        QStringLiteral("[ARQ02]"),
        QStringLiteral("ARQUIVO_ASSINAR=") + base2 + QStringLiteral(".txt"),
        QStringLiteral("ARQUIVO_ASSINADO=") + base2 + QStringLiteral(".assinado"),
        QStringLiteral("ARQUIVO_ASSINATURA=") + base2 + QStringLiteral(".p7s"),
        QStringLiteral("ARQUIVO_INFORMACOES_ASSINATURA=") + base2 + QStringLiteral(".info"),
        QStringLiteral("ARQUIVO_CAPSULA=Capsula2.zip"),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(leftInPrivateFolder().isEmpty());
}

TEST_F(Assinador, TheOtherRequestsWriteTheirKeys)
{
    const QString copy = tmp(QStringLiteral("pedido.txt"));
    qputenv("TAVIR_ASSINADOR_FALSO_COPIA", QFile::encodeName(copy));
    // Reads the copy again at each call, so it must be called after the request it is meant to
    // show and before the next one.
    const auto keys = [&copy] {
        QStringList lines =
            QString::fromUtf8(readFile(copy)).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        lines.removeFirst();
        return lines;
    };
    const QString tmpDir = signer->DirTmp();
    // No copy in the data folder: the installation's certificate.
    const QString pfx = tavir::AppPaths::installDir() + QStringLiteral("/RegrasValidacao/TAVIR.PFX");

    QString pkcs7;
    // This request hands over no file, so its count is 0 and no [ARQnn] section follows. The path
    // it gives back must hold a PKCS#7 file that openssl can read.
    ASSERT_TRUE(signer->obterCertificadoApp(pkcs7));
    EXPECT_EQ(pkcs7, tmpDir + QStringLiteral("TAVIR.P7B"));
    EXPECT_TRUE(
        run(QStringLiteral("openssl"), {QStringLiteral("pkcs7"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                        QStringLiteral("-in"), pkcs7, QStringLiteral("-print_certs")}));
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("[ASSINADOR]"), QStringLiteral("TIPOCHAMADA=OBTERCERT64"),
                                   QStringLiteral("SISTEMA=TAVIR"), QStringLiteral("PKCS7=") + pkcs7,
                                   QStringLiteral("PFXAPP=") + pfx, QStringLiteral("QTD_ARQUIVOS_ASSINAR=0")}));
    EXPECT_TRUE(signer->RetornaCertificado());

    const QString file = tmp(QStringLiteral("arquivo1.txt")), sig = tmp(QStringLiteral("app.p7s"));
    // No signed file, information file or capsule is asked for here, yet their keys are still
    // written, with empty values.
    ASSERT_TRUE(signer->assinarArquivoApp(file, sig, pkcs7));
    EXPECT_EQ(keys(),
              (QStringList{QStringLiteral("[ASSINADOR]"), QStringLiteral("TIPOCHAMADA=ASSINAR"),
                           QStringLiteral("SISTEMA=TAVIR"), QStringLiteral("PKCS7=") + pkcs7,
                           QStringLiteral("PFXAPP=") + pfx, QStringLiteral("QTD_ARQUIVOS_ASSINAR=1"),
                           QStringLiteral("[ARQ01]"), QStringLiteral("ARQUIVO_ASSINAR=") + file,
                           QStringLiteral("ARQUIVO_ASSINADO="), QStringLiteral("ARQUIVO_ASSINATURA=") + sig,
                           QStringLiteral("ARQUIVO_INFORMACOES_ASSINATURA="), QStringLiteral("ARQUIVO_CAPSULA=")}));

    // Checking a signature names neither a PKCS7 nor a PFXAPP key, and RetornaCertificado() turns
    // false again after the certificate request set it.
    EXPECT_TRUE(signer->validarAssinaturaHash(file, sig));
    EXPECT_FALSE(signer->RetornaCertificado());
    EXPECT_EQ(keys(),
              (QStringList{QStringLiteral("[ASSINADOR]"), QStringLiteral("TIPOCHAMADA=VALIDARASSINATURAHASH"),
                           QStringLiteral("SISTEMA=TAVIR"), QStringLiteral("QTD_ARQUIVOS_ASSINAR=0"),
                           QStringLiteral("ARQUIVO_VALIDAR=") + file, QStringLiteral("ARQUIVO_ASSINATURA=") + sig}));
    // The signature stays the same while the text under it changes, so the same call must now
    // fail.
    writeFile(tmp(QStringLiteral("arquivo1.txt")), "|0000|ALTERADO|\r\n");
    EXPECT_FALSE(signer->validarAssinaturaHash(file, sig));
    EXPECT_TRUE(leftInPrivateFolder().isEmpty());
}

// The application's certificate a request names: the one the installation ships beside its
// rules, unless the data folder holds one of its own (an update's).
TEST_F(Assinador, TheApplicationCertificateIsTheInstallationsUnlessTheDataFolderHasOne)
{
    const QString copy = tmp(QStringLiteral("pedido_app.txt"));
    qputenv("TAVIR_ASSINADOR_FALSO_COPIA", QFile::encodeName(copy));
    const QString installation = tmp(QStringLiteral("instalacao_app"));
    ASSERT_TRUE(QDir().mkpath(installation + QStringLiteral("/RegrasValidacao")));
    writeFile(installation + QStringLiteral("/RegrasValidacao/TAVIR.PFX"), "pfx da instalação");
    // The call returns the folder it replaces. The guard puts that one back even when an ASSERT
    // leaves the test early, since later tests build their paths from the installation folder.
    const QString before = tavir::AppPaths::defineInstallDir(installation);
    const auto restore = qScopeGuard([&] { tavir::AppPaths::defineInstallDir(before); });
    const QString inData = tavir::AppPaths::rulesDir() + QStringLiteral("/TAVIR.PFX");
    // A certificate left in the data folder would win over the installation's and spoil the first
    // comparison.
    QFile::remove(inData);
    // Makes a request and returns the path after "PFXAPP=", which is 7 characters long, or an
    // empty string when the key is absent. The certificates here are plain text, as only the path
    // named is compared.
    const auto named = [&] {
        QString pkcs7;
        EXPECT_TRUE(signer->obterCertificadoApp(pkcs7));
        for (const QString &l : QString::fromUtf8(readFile(copy)).split(QRegularExpression(QStringLiteral("\r?\n"))))
            if (l.startsWith(QLatin1String("PFXAPP=")))
                return l.mid(7);
        return QString();
    };
    EXPECT_EQ(named(), installation + QStringLiteral("/RegrasValidacao/TAVIR.PFX"));
    ASSERT_TRUE(QDir().mkpath(tavir::AppPaths::rulesDir()));
    writeFile(inData, "pfx da atualização");
    EXPECT_EQ(named(), inData);
    // The test of the other requests expects no certificate here.
    QFile::remove(inData);
}

TEST_F(Assinador, AssinarStringGivesAZipOfTheTextAndItsSignature)
{
    // The text mixes bare \n with \r\n on purpose: in the zip every line must end in \r\n, and the
    // accented letters must be single Latin-1 bytes (ç as E7, ã as E3, ú as FA).
    const QString b64 = signer->assinarString(QStringLiteral("linha um\nação\r\núltima\n"));
    ASSERT_FALSE(b64.isEmpty());
    const QStringList lines = b64.split(QStringLiteral("\r\n"));
    // Every line is exactly 76 characters long except the last, which may be shorter.
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(i + 1 == lines.size() ? lines[i].size() <= 76 : lines[i].size() == 76) << i;
    const QString zipFile = tmp(QStringLiteral("devolvido.zip"));
    writeFile(zipFile, QByteArray::fromBase64(b64.toLatin1()));
    tavir::zip::ZipReader zip(zipFile);
    EXPECT_EQ(zip.entryNames(), (QStringList{QStringLiteral("Arq01.txt"), QStringLiteral("Assinatura.txt")}));
    const QByteArray text = zip.readEntry(QStringLiteral("Arq01.txt"));
    EXPECT_EQ(text, QByteArray("linha um\r\na\xe7\xe3o\r\n\xfaltima\r\n"));
    // openssl works on files, so the entries are unpacked before the signature is checked against
    // the text.
    const QString out = tmp(QStringLiteral("devolvido"));
    zip.extractTo(out);
    EXPECT_TRUE(signatureVerifies(out + QStringLiteral("/Arq01.txt"), out + QStringLiteral("/Assinatura.txt")));
    EXPECT_TRUE(leftInPrivateFolder().isEmpty()) << leftInPrivateFolder().join(u' ').toStdString();

    // A refusal gives an empty string while a silent signer throws, and neither may leave anything
    // in the private folder.
    mode(QStringLiteral("recusa"));
    EXPECT_EQ(signer->assinarString(QStringLiteral("texto")), QString());
    EXPECT_TRUE(leftInPrivateFolder().isEmpty());
    mode(QStringLiteral("silencia"));
    EXPECT_THROW(signer->assinarString(QStringLiteral("texto")), tavir::TavirError);
    EXPECT_TRUE(leftInPrivateFolder().isEmpty());
}

TEST(AssinadorRetorno, AnswersAreReadLineByLine)
{
    TdmAssinador::liberaInstancia();
    TdmAssinador *s = TdmAssinador::obtemInstancia(QStringLiteral("TAVIR"));
    // A lone \r, a lone \n and \r\n each end a line. The first line, trimmed, is the verdict; the
    // second, upper-cased, the message; the rest is the certificate, joined again with \r\n.
    s->processaRetorno(QStringLiteral(" true \rArquivo de configuração corrompido\nMIIB\r\nAAAA\r\n"));
    EXPECT_TRUE(s->AssinaturaOk());
    EXPECT_TRUE(s->ProcessoFinalizado());
    EXPECT_EQ(s->MensagemFinal(), QStringLiteral("ARQUIVO DE CONFIGURAÇÃO CORROMPIDO"));
    EXPECT_EQ(s->CertificadoBase64(), QStringLiteral("MIIB\r\nAAAA\r\n"));
    // The certificate line is present but the verdict is not TRUE, so it is not kept. Tabs around
    // the message are trimmed as spaces are.
    s->processaRetorno(QStringLiteral("FALSE\r\n\tFalhou\t\r\nMIIB"));
    EXPECT_FALSE(s->AssinaturaOk());
    EXPECT_EQ(s->MensagemFinal(), QStringLiteral("FALHOU"));
    EXPECT_EQ(s->CertificadoBase64(), QString());
    // An empty answer counts as a failure and clears the message of the one before.
    s->processaRetorno(QString());
    EXPECT_FALSE(s->AssinaturaOk());
    EXPECT_EQ(s->MensagemFinal(), QString());
    TdmAssinador::liberaInstancia();
}

TEST(AssinadorRetorno, OneInstanceUntilFreed)
{
    TdmAssinador::liberaInstancia();
    TdmAssinador *a = TdmAssinador::obtemInstancia(QStringLiteral("TAVIR"));
    // While an instance exists the name passed is ignored; OUTRO takes effect only after the
    // instance is freed. Freeing twice in a row is allowed.
    EXPECT_EQ(TdmAssinador::obtemInstancia(QStringLiteral("OUTRO")), a);
    EXPECT_EQ(a->Sistema(), QStringLiteral("TAVIR"));
    EXPECT_EQ(a->ProgramaAssinador(), tavir::AppPaths::installDir() + QStringLiteral("/keldor"));
    TdmAssinador::liberaInstancia();
    TdmAssinador::liberaInstancia();
    EXPECT_EQ(TdmAssinador::obtemInstancia(QStringLiteral("OUTRO"))->Sistema(), QStringLiteral("OUTRO"));
    TdmAssinador::liberaInstancia();
}

TEST(AssinadorRetorno, TheSignerAnUpdateInstalledInTheDataFolderIsTheOneStarted)
{
    // An empty file is enough, as only the choice of path is tested and nothing is started. It has
    // to exist before the instance is obtained.
    const QString atualizado = tavir::AppPaths::userDataDir() + QStringLiteral("/keldor");
    QFile f(atualizado);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TdmAssinador::liberaInstancia();
    EXPECT_EQ(TdmAssinador::obtemInstancia(QStringLiteral("TAVIR"))->ProgramaAssinador(), atualizado);
    TdmAssinador::liberaInstancia();
    // Left in place, it would be chosen over the installation's program by instances made later.
    QFile::remove(atualizado);
}

TEST(CodificaBase64, LinesOf76Characters)
{
    // An input size and the expected length of each line, without its line break.
    struct Case
    {
        qsizetype size;
        QList<int> lengths;
    };
    // A line of 76 characters carries 57 bytes, so 57 and 58 lie on either side of the first
    // break. For 200 bytes, three lines take 171 and the 29 left make 10 groups of 4, hence 40.
    // Empty input gives one empty line.
    for (const Case &c : {Case{0, {0}}, Case{1, {4}}, Case{57, {76}}, Case{58, {76, 4}}, Case{114, {76, 76}},
                          Case{200, {76, 76, 76, 40}}}) {
        QByteArray data(c.size, '\0');
        for (qsizetype i = 0; i < c.size; ++i)
            data[i] = char(i * 7);
        const QByteArray text = tavir::codificaBase64(data.constData(), data.size());
        QList<int> lengths;
        for (const QByteArray &line : text.split('\n'))
            lengths << int(line.endsWith('\r') ? line.size() - 1 : line.size());
        EXPECT_EQ(lengths, c.lengths) << c.size;
        // Breaks stand between lines and never after the last, even when it is full, as with 57 or
        // 114 bytes.
        EXPECT_FALSE(text.endsWith("\r\n"));
        EXPECT_EQ(QByteArray::fromBase64(text), data);
    }
    EXPECT_EQ(tavir::codificaBase64("abc", 3), QByteArray("YWJj"));
}

} // namespace

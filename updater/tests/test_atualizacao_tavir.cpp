/*
 * Runs the updater on real files and processes. The fixture gives each set-up its own program name
 * and folders; a test installs one test program, packs another, runs executa() and checks the
 * result, the messages, the bytes on the disk and the program that was started. The started
 * program is detached, so it is found through the file named in TAVIR_FALSO_REGISTRO, which
 * iniciou() polls. Where the updater must be killed or run as another user, the separate
 * TAVIR_ATUALIZADOR_TESTE executable does the run, and its exit state is checked instead.
 */
#include "updater/atualizacao_tavir.h"

#include "tools/tavir_falso/tavir_falso_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "updater/tests/apoio_teste.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

using tavir::TResultadoAtualizacao;
using tavir::test::FalsoEmExecucao;

namespace {

const QString kFalha = QString::fromUtf16(tavir::kMensagemFalhaAtualizacao);

QString caminho(const char *programa)
{
    return QString::fromLocal8Bit(programa);
}

using tavir::test::leArquivo;

// One installation with its data folder, under a program name no other test uses, so that
// parallel runs never stop each other's copies. The copies it started are killed at the end.
class AtualizacaoTAVIR : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Static because some tests call SetUp() again for each case: the process id separates
        // parallel runs, the counter separates set-ups, as in "TAVIR_4321_2".
        static int conta = 0;
        nome = QStringLiteral("TAVIR_%1_%2").arg(::getpid()).arg(++conta);
        raiz = tavir::test::tempDir() + QLatin1Char('/') + nome;
        instalacao = raiz + QStringLiteral("/instalacao");
        dados = raiz + QStringLiteral("/dados");
        registro = raiz + QStringLiteral("/inicios.txt");
        QDir().mkpath(instalacao);
        QDir().mkpath(dados);
        mensagens.clear();
        // Set in the environment so that it is inherited both by copies a test starts and by the
        // program the updater starts detached.
        qputenv("TAVIR_FALSO_REGISTRO", QFile::encodeName(registro));
    }
    void TearDown() override
    {
        // The program the updater started is detached, with no handle to it here, so it is found
        // by its executable's path.
        tavir::MatarExecutavel(executavel());
        qunsetenv("TAVIR_FALSO_REGISTRO");
    }

    QString executavel() const { return instalacao + QLatin1Char('/') + nome; }

    //! Installs the stand-in as the program; its bytes.
    QByteArray instala(const char *programa)
    {
        EXPECT_TRUE(tavir::test::copiaFalso(caminho(programa), executavel()));
        // Read back from the installed file, so later comparisons are with what was really there
        // before the update.
        return leArquivo(executavel());
    }

    //! Leaves a package of the stand-in with its manifest, as TAVIR's side does; its bytes.
    QByteArray empacota(const char *programa, const char *versao)
    {
        const QByteArray conteudo = leArquivo(caminho(programa));
        // `versao` is only what the manifest claims. It may differ from what the program prints,
        // and some refusal cases depend on that.
        tavir::gravaPacoteAtualizacao(dados, caminho(programa), QString::fromLatin1(versao), tavir::sha256Arquivo(caminho(programa)), nome);
        return conteudo;
    }

    tavir::TOpcoesAtualizacao opcoes()
    {
        // No notice callback is set here; tests that check the waiting text add their own.
        tavir::TOpcoesAtualizacao o = tavir::test::opcoesDeTeste(instalacao, dados, nome);
        o.mensagem = [this](const QString &m) { mensagens << m; };
        return o;
    }

    TResultadoAtualizacao atualiza() { return tavir::TAtualizacaoTAVIR(opcoes()).executa(); }

    //! Waits until a copy of the given version has started from the installation; its lines.
    bool iniciou(const char *versao)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            for (const QByteArray &linha : leArquivo(registro).split('\n'))
                if (linha.startsWith(QByteArray(versao) + ' ')) {
                    // The note alone is not enough: exactly one process must be running from the
                    // installed path. The first matching line decides, without another try.
                    const auto processos = tavir::processosDoExecutavel(executavel());
                    return processos.size() == 1 && processos.front().executavel == executavel();
                }
            QThread::msleep(20);
        }
        return false;
    }

    bool pacoteRemovido() const
    {
        return !QFile::exists(tavir::arquivoPacote(dados, nome)) && !QFile::exists(tavir::arquivoManifesto(dados, nome));
    }

    QString nome, raiz, instalacao, dados, registro;
    QStringList mensagens;
};

} // namespace

TEST_F(AtualizacaoTAVIR, WithoutAPackageNothingIsDoneAndNothingStarts)
{
    const QByteArray antigo = instala(TAVIR_FALSO_ANTIGO);
    EXPECT_EQ(TResultadoAtualizacao::Nada, atualiza());
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_EQ(antigo, leArquivo(executavel()));
    // The name belongs to this set-up alone, so a process found under it could only have come from
    // the updater.
    EXPECT_FALSE(tavir::ExisteProcesso(nome));
    EXPECT_FALSE(QFile::exists(executavel() + QStringLiteral(".anterior")));
}

TEST_F(AtualizacaoTAVIR, AGoodPackageReplacesTheProgramAndStartsIt)
{
    const QByteArray antigo = instala(TAVIR_FALSO_ANTIGO);
    FalsoEmExecucao rodando(executavel());
    ASSERT_TRUE(rodando.pronto());
    const QByteArray novo = empacota(TAVIR_FALSO_NOVO, "2.0.0");

    EXPECT_EQ(TResultadoAtualizacao::Atualizada, atualiza());
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('\n')).toStdString();
    // The running copy was asked to end and ended by itself.
    ASSERT_TRUE(rodando.terminou(5000));
    EXPECT_TRUE(rodando.terminouNormalmente());
    EXPECT_EQ(novo, leArquivo(executavel()));
    EXPECT_EQ(antigo, leArquivo(executavel() + QStringLiteral(".anterior")));
    EXPECT_TRUE(QFileInfo(executavel()).isExecutable());
    EXPECT_TRUE(pacoteRemovido());
    // Hidden files are listed too, so a leftover ".<name>.novo" or ".<name>.anterior" would fail
    // the comparison.
    EXPECT_EQ(QStringList{nome} << nome + QStringLiteral(".anterior"),
              QDir(instalacao).entryList(QDir::Files | QDir::Hidden, QDir::Name));
    EXPECT_TRUE(iniciou("2.0.0"));
}

TEST_F(AtualizacaoTAVIR, ARefusedPackageLeavesTheOldProgramAndStartsIt)
{
    struct Caso
    {
        const char *nome;
        // Receives the fixture because its folders and name change with each case. An ASSERT
        // inside leaves only the lambda, so the loop checks for the package itself.
        std::function<void(AtualizacaoTAVIR &)> prepara;
    };
    // The last two cases have a matching digest and a newer version, so they are refused only when
    // the copy is run with "--versao": it prints 2.0.0 where the manifest says 2.0.1, for
    // instance.
    const Caso casos[] = {
        {"tampered file",
         [](AtualizacaoTAVIR &t) {
             t.empacota(TAVIR_FALSO_NOVO, "2.0.0");
             QFile f(tavir::arquivoPacote(t.dados, t.nome));
             // One byte more changes the file's digest, while the manifest still holds the one
             // taken before.
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("x");
         }},
        {"file other than its manifest's",
         [](AtualizacaoTAVIR &t) {
             t.empacota(TAVIR_FALSO_NOVO, "2.0.0");
             // QFile::copy() does not overwrite, so the packed file has to go first.
             QFile::remove(tavir::arquivoPacote(t.dados, t.nome));
             QFile::copy(caminho(TAVIR_FALSO_QUEBRADO), tavir::arquivoPacote(t.dados, t.nome));
         }},
        {"older version",
         [](AtualizacaoTAVIR &t) { t.empacota(TAVIR_FALSO_VELHO, "0.9.0"); }},
        {"same version", [](AtualizacaoTAVIR &t) { t.empacota(TAVIR_FALSO_NOVO, "1.0.0"); }},
        {"missing manifest",
         [](AtualizacaoTAVIR &t) {
             t.empacota(TAVIR_FALSO_NOVO, "2.0.0");
             // Opening the manifest then fails, and the package is refused without being hashed.
             QFile::remove(tavir::arquivoManifesto(t.dados, t.nome));
         }},
        {"manifest of another program",
         [](AtualizacaoTAVIR &t) {
             t.empacota(TAVIR_FALSO_NOVO, "2.0.0");
             const QByteArray texto = leArquivo(tavir::arquivoManifesto(t.dados, t.nome));
             // Only the "programa" line changes, as the name occurs nowhere else in the text;
             // digest and version still match, so the name alone causes the refusal.
             tavir::test::gravaArquivo(tavir::arquivoManifesto(t.dados, t.nome), QByteArray(texto).replace(t.nome.toUtf8(), "KELDOR"));
         }},
        {"new program fails its health check", [](AtualizacaoTAVIR &t) { t.empacota(TAVIR_FALSO_QUEBRADO, "3.0.0"); }},
        {"new program prints another version", [](AtualizacaoTAVIR &t) { t.empacota(TAVIR_FALSO_NOVO, "2.0.1"); }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // By hand, since the framework does this once per test: the copy started by the previous
        // case is killed, then a new name and empty folders are made. The framework's own
        // TearDown() ends the last case.
        TearDown();
        SetUp();
        const QByteArray antigo = instala(TAVIR_FALSO_ANTIGO);
        c.prepara(*this);
        ASSERT_TRUE(QFile::exists(tavir::arquivoPacote(dados, nome)));

        EXPECT_EQ(TResultadoAtualizacao::Falhou, atualiza());
        EXPECT_EQ(QStringList{kFalha}, mensagens);
        EXPECT_EQ(antigo, leArquivo(executavel()));
        EXPECT_TRUE(pacoteRemovido());
        // No ".anterior" either: these cases are all refused before the old program is set aside.
        EXPECT_EQ(QStringList{nome}, QDir(instalacao).entryList(QDir::Files | QDir::Hidden));
        EXPECT_TRUE(iniciou("1.0.0"));
    }
}

TEST_F(AtualizacaoTAVIR, BothCopiesOfThisInstallationAreStoppedAndAnotherInstallationKeepsRunning)
{
    instala(TAVIR_FALSO_ANTIGO);
    // A second installation of the same program in another folder, running, under the same name
    // and under the name in other letters.
    const QString outraPasta = raiz + QStringLiteral("/outra");
    QDir().mkpath(outraPasta);
    const QString outro = outraPasta + QLatin1Char('/') + nome;
    const QString outroMinusculo = outraPasta + QLatin1Char('/') + nome.toLower();
    ASSERT_TRUE(tavir::test::copiaFalso(caminho(TAVIR_FALSO_ANTIGO), outro));
    ASSERT_TRUE(tavir::test::copiaFalso(caminho(TAVIR_FALSO_ANTIGO), outroMinusculo));
    FalsoEmExecucao um(executavel());
    FalsoEmExecucao dois(executavel());
    FalsoEmExecucao daOutra(outro);
    FalsoEmExecucao daOutraMinusculo(outroMinusculo);
    ASSERT_TRUE(um.pronto() && dois.pronto() && daOutra.pronto() && daOutraMinusculo.pronto());
    const QByteArray novo = empacota(TAVIR_FALSO_NOVO, "2.0.0");

    tavir::TOpcoesAtualizacao o = opcoes();
    QStringList avisos;
    o.aviso = [&avisos](const QString &texto) { avisos << texto; };
    EXPECT_EQ(TResultadoAtualizacao::Atualizada, tavir::TAtualizacaoTAVIR(o).executa());
    EXPECT_TRUE(um.terminou(5000) && um.terminouNormalmente());
    EXPECT_TRUE(dois.terminou(5000) && dois.terminouNormalmente());
    EXPECT_EQ(novo, leArquivo(executavel()));
    EXPECT_TRUE(iniciou("2.0.0"));
    EXPECT_TRUE(daOutra.rodando());
    EXPECT_TRUE(daOutraMinusculo.rodando());
    // Signal 0 delivers nothing; it only asks whether the process exists.
    EXPECT_EQ(0, ::kill(daOutra.pid(), 0));
    // How many notices come depends on how fast the copies end, so only their content is checked.
    for (const QString &a : avisos) {
        EXPECT_TRUE(a.startsWith(QStringLiteral("Aguardando o encerramento do TAVIR em execução: ") + executavel())) << a.toStdString();
        EXPECT_FALSE(a.contains(outraPasta)) << a.toStdString();
    }
}

TEST_F(AtualizacaoTAVIR, TheWaitNamesTheProgramItWaitsFor)
{
    instala(TAVIR_FALSO_TEIMOSO);
    FalsoEmExecucao teimoso(executavel());
    ASSERT_TRUE(teimoso.pronto());
    empacota(TAVIR_FALSO_NOVO, "2.0.0");
    tavir::TOpcoesAtualizacao o = opcoes();
    QStringList avisos;
    o.aviso = [&avisos](const QString &texto) { avisos << texto; };
    // This program ignores the request to end, so both waits are used up and the same text is
    // expected twice, once before each wait.
    o.espera.esperas = 2;
    EXPECT_EQ(TResultadoAtualizacao::Atualizada, tavir::TAtualizacaoTAVIR(o).executa());
    EXPECT_EQ(QStringList(2, QStringLiteral("Aguardando o encerramento do TAVIR em execução: %1 (processo %2)")
                                 .arg(executavel()).arg(teimoso.pid())),
              avisos);
}

TEST_F(AtualizacaoTAVIR, ACopyThatIgnoresTheRequestIsKilledAfterTheGrace)
{
    instala(TAVIR_FALSO_TEIMOSO);
    FalsoEmExecucao teimoso(executavel());
    ASSERT_TRUE(teimoso.pronto());
    const QByteArray novo = empacota(TAVIR_FALSO_NOVO, "2.0.0");

    tavir::TOpcoesAtualizacao o = opcoes();
    o.espera.esperas = 4;
    o.espera.intervaloMs = 30;
    int esperas = 0;
    bool vivoNaUltimaEspera = false;
    // Replaces the updater's own wait. The state is taken after each sleep, so the last value
    // describes the end of the fourth wait, 4 x 30 ms after the first began: the kill may come
    // only later.
    o.espera.esperar = [&](int ms) {
        ++esperas;
        QThread::msleep(ms);
        vivoNaUltimaEspera = teimoso.rodando() && ::kill(teimoso.pid(), 0) == 0;
    };
    EXPECT_EQ(TResultadoAtualizacao::Atualizada, tavir::TAtualizacaoTAVIR(o).executa());
    EXPECT_EQ(4, esperas);
    EXPECT_TRUE(vivoNaUltimaEspera);
    ASSERT_TRUE(teimoso.terminou(5000));
    // Ended by the signal, not by its own exit, unlike the copies that obey the request.
    EXPECT_FALSE(teimoso.terminouNormalmente());
    EXPECT_EQ(novo, leArquivo(executavel()));
    EXPECT_TRUE(iniciou("2.0.0"));
}

TEST_F(AtualizacaoTAVIR, AnotherUsersCopyStaysAlive)
{
    const QStringList outroUsuario = tavir::test::comoOutroUsuario();
    if (outroUsuario.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to start a process of another user";
    const tavir::test::PastaCompartilhada pasta;
    ASSERT_FALSE(pasta.caminho().isEmpty());
    // Same file name as the installed program, but another folder and another user.
    ASSERT_TRUE(tavir::test::copiaFalso(caminho(TAVIR_FALSO_TEIMOSO), pasta.caminho() + QLatin1Char('/') + nome));
    FalsoEmExecucao alheio(pasta.caminho() + QLatin1Char('/') + nome, outroUsuario);
    ASSERT_TRUE(alheio.pronto());
    instala(TAVIR_FALSO_ANTIGO);
    empacota(TAVIR_FALSO_NOVO, "2.0.0");
    EXPECT_EQ(TResultadoAtualizacao::Atualizada, atualiza());
    EXPECT_TRUE(alheio.rodando());
    EXPECT_EQ(0, ::kill(alheio.pid(), 0));
    EXPECT_TRUE(iniciou("2.0.0"));
}

TEST_F(AtualizacaoTAVIR, AnInstallationFolderTheUserCannotWriteIsSaidSo)
{
    QByteArray antigo = instala(TAVIR_FALSO_ANTIGO);
    const QStringList outroUsuario = tavir::test::comoOutroUsuario();
    const tavir::test::PastaCompartilhada pasta;
    QString saida;
    int codigo = -1;
    // Root is not held back by mode bits, so chmod alone would prove nothing: the updater then
    // runs as another user in a process of its own. Otherwise it runs here on a folder made
    // read-only.
    if (::getuid() == 0) {
        if (outroUsuario.isEmpty())
            GTEST_SKIP() << "as root the folder is always writable; setpriv runs the updater as another user";
        // Another user's updater: the installation stays root's, the data folder is that user's.
        ASSERT_FALSE(pasta.caminho().isEmpty());
        // The fixture's fields are pointed at the shared folder so that executavel(), instala()
        // and empacota() work there. The start notes move into the data folder, where the other
        // user can create them.
        instalacao = pasta.caminho() + QStringLiteral("/instalacao");
        dados = pasta.caminho() + QStringLiteral("/dados");
        registro = dados + QStringLiteral("/inicios.txt");
        qputenv("TAVIR_FALSO_REGISTRO", QFile::encodeName(registro));
        ASSERT_TRUE(QDir().mkpath(instalacao) && QDir().mkpath(dados));
        ::chmod(QFile::encodeName(instalacao).constData(), 0755);
        antigo = instala(TAVIR_FALSO_ANTIGO);
        empacota(TAVIR_FALSO_NOVO, "2.0.0");
        // Only ".." is left out, so "." is listed and the data folder itself changes owner too.
        // The updater needs that to delete the package from it.
        for (const QString &f : QDir(dados).entryList(QDir::Files | QDir::Dirs | QDir::NoDotDot))
            ASSERT_EQ(0, ::chown(QFile::encodeName(dados + QLatin1Char('/') + f).constData(), 65534, 65534));
        QProcess p;
        QStringList argumentos = outroUsuario;
        argumentos << caminho(TAVIR_ATUALIZADOR_TESTE) << nome << instalacao << dados;
        // start() takes the list by reference and so sees it after takeFirst(): the first entry is
        // the program, the rest its arguments.
        p.start(argumentos.takeFirst(), argumentos);
        ASSERT_TRUE(p.waitForFinished(30000));
        saida = QString::fromUtf8(p.readAllStandardOutput());
        codigo = p.exitCode();
        // The old program was started by that user; it is found by what it noted.
        QElapsedTimer t;
        t.start();
        while (!leArquivo(registro).startsWith("1.0.0 ") && t.elapsed() < 10000)
            QThread::msleep(20);
        // The line is "1.0.0 <process id>"; the id is needed below to stop a program that this
        // test did not start itself.
        const QList<QByteArray> linha = leArquivo(registro).trimmed().split(' ');
        ASSERT_EQ(2, linha.size());
        EXPECT_EQ("1.0.0", linha[0]);
        ::kill(pid_t(linha[1].toInt()), SIGKILL);
        EXPECT_EQ(antigo, leArquivo(executavel()));
        EXPECT_TRUE(pacoteRemovido());
    } else {
        empacota(TAVIR_FALSO_NOVO, "2.0.0");
        ::chmod(QFile::encodeName(instalacao).constData(), 0555);
        // Mapped to the exit codes of the test executable, and the message gets its prefix below,
        // so both branches share the checks at the end.
        codigo = atualiza() == TResultadoAtualizacao::Falhou ? 2 : 0;
        ::chmod(QFile::encodeName(instalacao).constData(), 0755);
        saida = QStringLiteral("mensagem: ") + mensagens.join(QLatin1Char('\n'));
        EXPECT_EQ(antigo, leArquivo(executavel()));
        EXPECT_TRUE(pacoteRemovido());
        EXPECT_TRUE(iniciou("1.0.0"));
    }
    EXPECT_EQ(2, codigo);
    EXPECT_TRUE(saida.contains(QStringLiteral("não permite gravação"))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("gerenciador de pacotes"))) << saida.toStdString();
}

TEST_F(AtualizacaoTAVIR, AnUpdaterKilledAtAnyStepLeavesAWholeProgramAndASecondRunFinishes)
{
    // These must match the names executa() passes to passo(). With an unknown one the updater
    // would run to its end, and the CrashExit check below would fail.
    for (const char *passo : {"copiado", "anterior_guardado", "renomeado", "antes_de_iniciar"}) {
        SCOPED_TRACE(passo);
        TearDown();
        SetUp();
        const QByteArray antigo = instala(TAVIR_FALSO_ANTIGO);
        const QByteArray novo = empacota(TAVIR_FALSO_NOVO, "2.0.0");
        QProcess p;
        // A process of its own, because the SIGKILL at the step would otherwise end the tests as
        // well.
        p.start(caminho(TAVIR_ATUALIZADOR_TESTE), {nome, instalacao, dados, QString::fromLatin1(passo)});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(QProcess::CrashExit, p.exitStatus());
        const QByteArray depoisDaQueda = leArquivo(executavel());
        // The first two steps come before the rename and leave the old bytes, the last two come
        // after it and leave the new ones; a mixture would match neither.
        EXPECT_TRUE(depoisDaQueda == antigo || depoisDaQueda == novo);
        EXPECT_FALSE(tavir::ExisteProcesso(nome));

        // After the first two steps this run copies again from the start. After the last two it
        // finds the installed hash equal to the manifest's and only starts the program.
        EXPECT_EQ(TResultadoAtualizacao::Atualizada, atualiza());
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(novo, leArquivo(executavel()));
        EXPECT_TRUE(pacoteRemovido());
        // Nothing of the interrupted run is left beside the program.
        EXPECT_EQ(QStringList{nome} << nome + QStringLiteral(".anterior"),
                  QDir(instalacao).entryList(QDir::Files | QDir::Hidden, QDir::Name));
        // Also holds when the second run only starts the program, since the first had kept the old
        // one before its rename.
        EXPECT_EQ(antigo, leArquivo(executavel() + QStringLiteral(".anterior")));
        EXPECT_TRUE(iniciou("2.0.0"));
    }
}

TEST(OpcoesAtualizacao, TheProgramWaitsAtMost61SecondsForTAVIRBeforeKillingIt)
{
    const tavir::TOpcoesAtualizacao o;
    EXPECT_EQ(QStringLiteral("TAVIR"), o.programa);
    // 61 waits of 1000 ms make the 61 seconds; both numbers are defaults of the wait options,
    // which TOpcoesAtualizacao leaves unchanged.
    EXPECT_EQ(61, o.espera.esperas);
    EXPECT_EQ(1000, o.espera.intervaloMs);
}

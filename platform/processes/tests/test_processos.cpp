/*
 * Runs copies of small helper programs and checks that the process functions find, signal and stop
 * the right ones, by file name or by resolved path. Each copy's name carries the test program's
 * own pid, because the searches read the whole of /proc and would otherwise meet copies from a
 * parallel run. A test waits until its copies are ready before it searches, and tells them apart
 * by pid, since two may run the same file. The graceful stop is followed through its waits to the
 * final kill.
 */
#include "platform/processes/processos.h"
#include "tools/tavir_falso/tavir_falso_teste.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

using tavir::test::FalsoEmExecucao;

namespace {

// A name no other test of the machine uses, so that parallel runs do not see each other's copies.
QString nomeUnico(const char *base)
{
    // The pid differs between test programs running at once: in process 4312, TAVIRT becomes
    // TAVIRT_4312.
    return QStringLiteral("%1_%2").arg(QString::fromLatin1(base)).arg(::getpid());
}

QString copia(const char *programa, const QString &pasta, const QString &nome)
{
    QDir().mkpath(pasta);
    const QString destino = pasta + QLatin1Char('/') + nome;
    // An ASSERT would not compile in a function that returns a value, so a failed copy is recorded
    // and the path is still returned.
    EXPECT_TRUE(tavir::test::copiaFalso(QString::fromLocal8Bit(programa), destino));
    return destino;
}

bool listado(const std::vector<tavir::TProcessoEncontrado> &lista, pid_t pid)
{
    return std::any_of(lista.begin(), lista.end(), [pid](const auto &p) { return p.pid == pid; });
}

} // namespace

TEST(Processos, NameMatchesTheFileNameOrTheWholePathWithoutRegardToCase)
{
    struct Caso
    {
        const char *nome;
        const char *executavel;
        const char *procurado;
        bool corresponde;
    };
    // The whole-path row matches only through the second comparison, as the file name TAVIR
    // differs from /OPT/TAVIR/tavir. The suffix and prefix rows fail because both comparisons want
    // equality, not containment.
    const Caso casos[] = {
        {"same name", "/opt/tavir/TAVIR", "TAVIR", true},
        {"other case", "/opt/tavir/Tavir", "TAVIR", true},
        {"another folder", "/home/u/outra/TAVIR", "tavir", true},
        {"whole path", "/opt/tavir/TAVIR", "/OPT/TAVIR/tavir", true},
        {"suffix differs", "/opt/tavir/TAVIR.anterior", "TAVIR", false},
        {"name inside another", "/opt/tavir/NOVO_TAVIR", "TAVIR", false},
        {"folder of the name", "/opt/TAVIR/outro", "TAVIR", false},
        {"empty name", "/opt/tavir/TAVIR", "", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(c.corresponde, tavir::executavelCorresponde(QString::fromLatin1(c.executavel), QString::fromLatin1(c.procurado)));
    }
}

TEST(Processos, ListsThisUsersCopiesFromAnyFolderInAnyCase)
{
    const QString nome = nomeUnico("TAVIRT");
    const QString pasta = tavir::test::tempDir();
    FalsoEmExecucao um(copia(TAVIR_FALSO_ANTIGO, pasta + QStringLiteral("/um"), nome));
    FalsoEmExecucao dois(copia(TAVIR_FALSO_ANTIGO, pasta + QStringLiteral("/dois"), nome.toLower()));
    FalsoEmExecucao outro(copia(TAVIR_FALSO_ANTIGO, pasta + QStringLiteral("/um"), nome + QStringLiteral(".anterior")));
    ASSERT_TRUE(um.pronto() && dois.pronto() && outro.pronto());

    const auto lista = tavir::processosDoUsuario(nome);
    EXPECT_EQ(2u, lista.size());
    EXPECT_TRUE(listado(lista, um.pid()));
    EXPECT_TRUE(listado(lista, dois.pid()));
    EXPECT_FALSE(listado(lista, outro.pid()));
    // The paths come from /proc with links resolved, so this holds only while the temporary
    // folder's own path has no symbolic link in it.
    for (const auto &p : lista)
        EXPECT_TRUE(p.executavel.startsWith(pasta)) << p.executavel.toStdString();
    EXPECT_TRUE(tavir::ExisteProcesso(nome.toLower()));
    EXPECT_FALSE(tavir::ExisteProcesso(nomeUnico("NINGUEM")));
}

TEST(Processos, AskedToEndAProcessEndsByItself)
{
    const QString nome = nomeUnico("TAVIRE");
    FalsoEmExecucao a(copia(TAVIR_FALSO_ANTIGO, tavir::test::tempDir(), nome));
    ASSERT_TRUE(a.pronto());
    EXPECT_EQ(1, tavir::EncerrarProcessos(nome));
    ASSERT_TRUE(a.terminou(10000));
    EXPECT_TRUE(a.terminouNormalmente());
    // An ended process (even one not yet collected by its parent) is no longer there.
    EXPECT_FALSE(tavir::ExisteProcesso(nome));
    EXPECT_EQ(0, tavir::EncerrarProcessos(nome));
}

TEST(Processos, AnExecutableIsFoundByItsResolvedPathNeverByItsName)
{
    const QString nome = nomeUnico("TAVIRP");
    const QString pasta = tavir::test::tempDir() + QStringLiteral("/caminho");
    const QString a = copia(TAVIR_FALSO_ANTIGO, pasta + QStringLiteral("/a"), nome);
    const QString b = copia(TAVIR_FALSO_ANTIGO, pasta + QStringLiteral("/b"), nome);
    // The link stands for the folder, not the file, so a match needs every part of the path
    // resolved, not just its last one.
    ASSERT_TRUE(QFile::link(pasta + QStringLiteral("/a"), pasta + QStringLiteral("/ligacao")));
    FalsoEmExecucao umA(a), doisA(a), umB(b);
    ASSERT_TRUE(umA.pronto() && doisA.pronto() && umB.pronto());

    // All three spellings resolve to the path of a: the link is followed, and b/../a is reduced to
    // a.
    for (const QString &caminho : {a, pasta + QStringLiteral("/ligacao/") + nome, pasta + QStringLiteral("/b/../a/") + nome}) {
        SCOPED_TRACE(caminho.toStdString());
        const auto lista = tavir::processosDoExecutavel(caminho);
        EXPECT_EQ(2u, lista.size());
        EXPECT_TRUE(listado(lista, umA.pid()) && listado(lista, doisA.pid()));
        EXPECT_FALSE(listado(lista, umB.pid()));
    }
    // Neither the file nor its folder c exists, so the absolute path is compared as written and
    // equals no executable.
    EXPECT_TRUE(tavir::processosDoExecutavel(pasta + QStringLiteral("/c/") + nome).empty());
    EXPECT_TRUE(tavir::processosDoExecutavel(QString()).empty());

    // A program whose file was replaced while it runs is still the program of that path.
    ASSERT_TRUE(QFile::remove(b));
    // The new file is not running. The old process now shows its path with " (deleted)" at the
    // end, which is cut off before comparing, so exactly one process is found.
    ASSERT_TRUE(tavir::test::copiaFalso(QString::fromLocal8Bit(TAVIR_FALSO_NOVO), b));
    const auto substituido = tavir::processosDoExecutavel(b);
    ASSERT_EQ(1u, substituido.size());
    EXPECT_EQ(umB.pid(), substituido.front().pid);
    EXPECT_EQ(1, tavir::sinalizaExecutavel(b, SIGTERM));
    ASSERT_TRUE(umB.terminou(10000));
    // These share the file name of b but not its folder, so the signal must have passed them by.
    EXPECT_TRUE(umA.rodando() && doisA.rodando());
}

TEST(Processos, GracefulStopEndsOnlyTheGivenExecutableAndKillsAfterTheLastWait)
{
    const QString nome = nomeUnico("TAVIRG");
    const QString pasta = tavir::test::tempDir();
    const QString caminhoEducado = copia(TAVIR_FALSO_ANTIGO, pasta + QStringLiteral("/a"), nome);
    const QString caminhoTeimoso = copia(TAVIR_FALSO_TEIMOSO, pasta + QStringLiteral("/b"), nome);
    FalsoEmExecucao educado(caminhoEducado);
    FalsoEmExecucao teimoso(caminhoTeimoso);
    ASSERT_TRUE(educado.pronto() && teimoso.pronto());

    tavir::TEsperaEncerramento espera;
    // Three waits: the count goes 0, 1, 2 with a wait each time, and the look that finds it at 3
    // kills instead of waiting.
    espera.esperas = 3;
    espera.intervaloMs = 50;
    int esperas = 0;
    bool teimosoVivoNaUltima = false;
    std::vector<pid_t> aguardados;
    QString esperado = caminhoEducado;
    espera.esperar = [&](int ms) {
        EXPECT_EQ(50, ms);
        ++esperas;
        ::usleep(ms * 1000);
        // Signal 0 sends nothing and only tests that the pid exists. Each wait overwrites the
        // value, so the last wait's answer remains.
        teimosoVivoNaUltima = ::kill(teimoso.pid(), 0) == 0;
    };
    espera.aoAguardar = [&](const std::vector<tavir::TProcessoEncontrado> &lista) {
        for (const auto &p : lista) {
            EXPECT_EQ(esperado, p.executavel);
            aguardados.push_back(p.pid);
        }
    };
    // The copy of the same name in another folder is neither asked nor waited for; the polite one
    // may still be on its way out at the first look (a busy machine), and only it is waited for.
    EXPECT_TRUE(tavir::encerraComEspera(caminhoEducado, espera));
    ASSERT_TRUE(educado.terminou(10000));
    EXPECT_TRUE(educado.terminouNormalmente());
    EXPECT_FALSE(teimoso.terminou(300));
    for (const pid_t pid : aguardados)
        EXPECT_EQ(educado.pid(), pid);
    // Each wait reports at most the one polite copy, and there are at most three waits.
    EXPECT_LE(aguardados.size(), 3u);

    // The callbacks hold these variables by reference, so resetting them here is enough to reuse
    // the same espera for the second program.
    aguardados.clear();
    esperado = caminhoTeimoso;
    esperas = 0;
    EXPECT_TRUE(tavir::encerraComEspera(caminhoTeimoso, espera));
    EXPECT_EQ(3, esperas);
    EXPECT_EQ(std::vector<pid_t>(3, teimoso.pid()), aguardados);
    // The third wait ended with the program still there, so SIGKILL was not sent before the grace
    // ran out.
    EXPECT_TRUE(teimosoVivoNaUltima);
    ASSERT_TRUE(teimoso.terminou(10000));
    EXPECT_FALSE(teimoso.terminouNormalmente());
}

// The list is already empty after the first SIGTERM round, so the loop with its waits is never
// entered.
TEST(Processos, GracefulStopWithoutProcessesDoesNotWait)
{
    tavir::TEsperaEncerramento espera;
    int esperas = 0;
    espera.esperar = [&](int) { ++esperas; };
    EXPECT_TRUE(tavir::encerraComEspera(tavir::test::tempDir() + QLatin1Char('/') + nomeUnico("NINGUEM"), espera));
    EXPECT_EQ(0, esperas);
}

TEST(Processos, AnotherUsersProcessIsNeverListedNorSignalled)
{
    const QStringList outroUsuario = tavir::test::comoOutroUsuario();
    if (outroUsuario.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to start a process of another user";
    const tavir::test::PastaCompartilhada pasta;
    ASSERT_FALSE(pasta.caminho().isEmpty());
    const QString nome = nomeUnico("TAVIRU");
    const QString executavel = copia(TAVIR_FALSO_TEIMOSO, pasta.caminho(), nome);
    FalsoEmExecucao alheio(executavel, outroUsuario);
    ASSERT_TRUE(alheio.pronto());
    EXPECT_TRUE(tavir::processosDoUsuario(nome).empty());
    EXPECT_TRUE(tavir::processosDoExecutavel(executavel).empty());
    // Root could signal this process, so the zero comes from the comparison of user ids and not
    // from a refusal by the kernel.
    EXPECT_EQ(0, tavir::MatarProcessos(nome));
    EXPECT_EQ(0, tavir::MatarExecutavel(executavel));
    tavir::TEsperaEncerramento espera;
    espera.esperas = 1;
    espera.intervaloMs = 10;
    // True although the program still runs: only this user's processes count as remaining.
    EXPECT_TRUE(tavir::encerraComEspera(executavel, espera));
    EXPECT_FALSE(alheio.terminou(300));
    // An ended process not yet collected would pass this too; the check before it is the one that
    // shows it did not end.
    EXPECT_EQ(0, ::kill(alheio.pid(), 0));
}

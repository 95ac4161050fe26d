// The installed program, started as a user starts it, imports the files the record generator
// writes as they are: "TAVIR --sem-janela --importar ARQUIVO" on a fresh data folder ends with
// the period in the database, of the kind of document the file's block 9 names. "TAVIR --versao"
// prints the version and touches nothing; SIGTERM ends the program with its window in order.

#include "apps/tavir/tests/consulta_banco_teste.h"
#include "apps/tavir/tests/programa_instalado.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavir::test {
namespace {

//! The temporary folder is the program's own only when given.
Saida executa(const QString &programa, const QStringList &argumentos, const QString &dados, const QString &temporaria = {})
{
    return executaPrograma(programa, argumentos, ambientePrograma(dados, temporaria));
}

TEST(ProgramaTavir, ImportaSemJanelaOsArquivosDoGeradorComoEstao)
{
    const QString dados = tempDir() + s("/dados_programa");
    ASSERT_TRUE(QDir().mkpath(dados));
    const struct
    {
        const char *nome;
        QStringList opcoes;
        const char *periodo;
        //! What the import lists as not incorporated (G610 and G615 never are; no generated file
        //! carries them: the file of every record holds no DeSTDA totals).
        const char *naoIncorporados;
    } casos[] = {
        {"a DeSTDA do leiaute público", {s("--mes"), s("5")}, "052024", ""},
        {"os blocos de sempre", {s("--linhas"), s("400"), s("--mes"), s("3")}, "032024", ""},
        {"todos os registros", {s("--linhas"), s("600"), s("--mes"), s("4"), s("--todos")}, "042024", ""},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = tempDir() + QStringLiteral("/registros_%1.txt").arg(s(c.periodo));
        const Saida g = executa(s(TAVIR_GERA_REGISTROS), c.opcoes + QStringList{arquivo}, dados);
        ASSERT_EQ(g.codigo, 0) << g.erros.toStdString();
        const QRegularExpressionMatch documentos = QRegularExpression(s("(\\d+) documentos")).match(g.saida);
        ASSERT_TRUE(documentos.hasMatch()) << g.saida.toStdString();

        const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo}, dados);
        ASSERT_EQ(r.codigo, 0) << r.saida.toStdString() << r.erros.toStdString();
        const QRegularExpressionMatch concluido =
            QRegularExpression(s("Processo de importação concluído: movimento (\\d+)\\.")).match(r.saida);
        ASSERT_TRUE(concluido.hasMatch()) << r.saida.toStdString() << r.erros.toStdString();
        const QString lista = s("Não foram incorporados porque não pertence a esse tipo de Documento:");
        if (*c.naoIncorporados)
            EXPECT_TRUE(r.erros.contains(lista + s(c.naoIncorporados) + QLatin1Char('\n'))) << r.erros.toStdString();
        else
            EXPECT_FALSE(r.erros.contains(lista)) << r.erros.toStdString();
        const QString m = concluido.captured(1);

        const QString banco = dados + s("/TAVIR.fdb");
        // The period of the file's month, whole, of the kind block 9 names (blocks G and 8: DeSTDA).
        EXPECT_EQ(
            consulta(banco, QStringLiteral(
                                "select PERIODO_FISCAL, OBRIGATORIEDADE, STATUS from MOVIMENTO where MOVIMENTO = %1")
                                .arg(m)),
            QStringList{s(c.periodo) + s("|S|F")});
        EXPECT_EQ(consulta(banco, QStringLiteral("select count(*) from MOVIMENTOPENDENTE where MOVIMENTO = %1").arg(m)),
                  QStringList{s("0")});
        EXPECT_EQ(consulta(banco, QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m)),
                  QStringList{documentos.captured(1)});
    }
}

TEST(ProgramaTavir, VersaoImprimeAVersaoESemTocarEmNada)
{
    const QString dados = tempDir() + s("/dados_versao");
    ASSERT_TRUE(QDir().mkpath(dados));
    const Saida r = executa(s(TAVIR_PROGRAMA), {s("--versao")}, dados);
    ASSERT_EQ(r.codigo, 0) << r.erros.toStdString();
    const QString versao = r.saida.trimmed();
    EXPECT_TRUE(QRegularExpression(s("^[0-9]+(\\.[0-9]+)+$")).match(versao).hasMatch()) << versao.toStdString();
    EXPECT_TRUE(versao.startsWith(s(TAVIR_VERSAO_PROJETO))) << versao.toStdString();
    EXPECT_TRUE(QDir(dados).isEmpty());
}

TEST(ProgramaTavir, SigtermFechaAJanelaSemPerguntarEABaseContinuaBoa)
{
    const QString dados = tempDir() + s("/dados_sigterm");
    ASSERT_TRUE(QDir().mkpath(dados));
    // The database is made first by a start without a window, which asks nothing.
    const Saida primeira = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dados);
    ASSERT_EQ(primeira.codigo, 0) << primeira.erros.toStdString();

    QProcess p;
    p.setProcessEnvironment(ambientePrograma(dados, {}, true));
    p.start(s(TAVIR_PROGRAMA), {});
    ASSERT_TRUE(p.waitForStarted(30000));
    QThread::sleep(3);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString erros = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << erros.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << erros.toStdString();

    // The database was left detached: the next start opens it.
    const Saida depois = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dados);
    EXPECT_EQ(depois.codigo, 0) << depois.erros.toStdString();
    EXPECT_TRUE(depois.saida.contains(s("TAVIR iniciado."))) << depois.saida.toStdString();
}

// A TAVIR with a window on a data folder of its own and a temporary folder of its own; on a new
// data folder it waits at the question that offers to create the database, holding its start.
class ProgramaAberto
{
public:
    ProgramaAberto(const QString &pDados, const QString &pTemporaria)
    {
        m_processo.setProcessEnvironment(ambientePrograma(pDados, pTemporaria, true));
        m_processo.start(s(TAVIR_PROGRAMA), {});
        m_trava = pDados + s("/TAVIR - TAVIR.lock");
    }
    ~ProgramaAberto()
    {
        if (m_processo.state() != QProcess::NotRunning) {
            m_processo.kill();
            m_processo.waitForFinished(30000);
        }
    }
    //! Waits until the program holds its data folder's lock.
    bool segura()
    {
        for (int i = 0; i < 600 && m_processo.state() != QProcess::NotRunning; ++i) {
            const int fd = ::open(QFile::encodeName(m_trava).constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                const bool livre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
                ::close(fd);
                if (!livre)
                    return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    bool rodando() const { return m_processo.state() != QProcess::NotRunning; }

private:
    QProcess m_processo;
    QString m_trava;
};

// One running program per database whatever the temporary folder says, and two data folders of
// one user run side by side even with one temporary folder.
TEST(ProgramaTavir, UmProgramaPorBaseQualquerQueSejaATemporariaEDuasPastasDeDadosLadoALado)
{
    const QString raiz = tempDir() + s("/uma_base");
    const QString dadosA = raiz + s("/dados_a"), dadosB = raiz + s("/dados_b");
    const QString tmp1 = raiz + s("/tmp1"), tmp2 = raiz + s("/tmp2");
    for (const QString &d : {dadosA, dadosB, tmp1, tmp2})
        ASSERT_TRUE(QDir().mkpath(d));
    ProgramaAberto primeiro(dadosA, tmp1);
    ASSERT_TRUE(primeiro.segura());

    const Saida segundo = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dadosA, tmp2);
    EXPECT_EQ(segundo.codigo, 1) << segundo.saida.toStdString() << segundo.erros.toStdString();
    EXPECT_TRUE((segundo.saida + segundo.erros).contains(s("Você está tentando iniciar o TAVIR, mas o programa está aberto.")))
        << segundo.saida.toStdString() << segundo.erros.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dadosA + s("/TAVIR.fdb")));

    const Saida outraPasta = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dadosB, tmp1);
    EXPECT_EQ(outraPasta.codigo, 0) << outraPasta.saida.toStdString() << outraPasta.erros.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dadosB + s("/TAVIR.fdb")));
    // The engine's lock table is not in the temporary folder, nor on the data disk.
    EXPECT_FALSE(QFileInfo::exists(dadosB + s("/.firebird_lock")));
    EXPECT_FALSE(QFileInfo::exists(tmp1 + s("/tavir-%1/firebird/lock").arg(::getuid())));
    EXPECT_TRUE(primeiro.rodando());
}

// An installation whose program is renamed keeps the data files under the application's name,
// and they are the user's alone.
TEST(ProgramaTavir, OProgramaRenomeadoGuardaOsArquivosDeDadosComOsMesmosNomes)
{
    const QString raiz = tempDir() + s("/renomeado");
    const QString instalacao = raiz + s("/instalacao");
    const QString dados = raiz + s("/dados");
    ASSERT_TRUE(QDir().mkpath(dados));
    QProcess cp;
    cp.start(s("cp"), {s("-a"), QFileInfo(s(TAVIR_PROGRAMA)).absolutePath(), instalacao});
    ASSERT_TRUE(cp.waitForFinished(60000));
    ASSERT_EQ(cp.exitCode(), 0) << cp.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::rename(instalacao + s("/TAVIR"), instalacao + s("/TAVIRw")));

    const Saida r = executa(instalacao + s("/TAVIRw"), {s("--sem-janela")}, dados);
    ASSERT_EQ(r.codigo, 0) << r.saida.toStdString() << r.erros.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dados + s("/TAVIR.fdb")));
    EXPECT_TRUE(QFileInfo::exists(dados + s("/TAVIR.ini")));
    EXPECT_TRUE(QDir(dados).entryList({s("TAVIRw*")}, QDir::Files | QDir::Hidden).isEmpty());
    for (const char *arquivo : {"/TAVIR.fdb", "/TAVIR.ini"})
        EXPECT_EQ(QFile::permissions(dados + s(arquivo)),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser)
            << arquivo;
}

} // namespace
} // namespace tavir::test

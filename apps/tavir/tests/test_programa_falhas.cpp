// The installed program meets the faults of a user's machine as they come: a data disk that is
// full at the start or fills during an import (a small tmpfs of the test's own, or where it cannot
// mount one the full-disk shim preloaded into the program), the same with /tmp on that disk and no
// runtime folder, SIGTERM, SIGINT and SIGHUP at each step of a start and of an import, SIGTERM and
// SIGINT at each step of an export and of a restore, what a killed run left in the temporary
// folder, and bytes no record file may carry.

#include "apps/tavir/tests/consulta_banco_teste.h"
#include "apps/tavir/tests/programa_instalado.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavir::test {
namespace falhas {

std::string texto(const Saida &r) { return (r.saida + r.erros).toStdString(); }

//! A data folder on a disk that can be filled: a tmpfs of its own when the test may mount one,
//! else a plain folder with the full-disk shim preloaded into the program once it is "filled".
class DiscoDeDados
{
public:
    DiscoDeDados(const QString &pasta, int megabytes) : m_pasta(pasta)
    {
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        const QByteArray opcoes = QByteArray("size=") + QByteArray::number(megabytes) + "m,mode=0700";
        // TAVIR_TESTE_SEM_TMPFS=1 takes the shim's road where a mount would succeed.
        m_montado = qgetenv("TAVIR_TESTE_SEM_TMPFS") != "1"
                    && ::mount("tmpfs", QFile::encodeName(pasta).constData(), "tmpfs", 0, opcoes.constData()) == 0;
    }
    ~DiscoDeDados()
    {
        if (m_montado)
            ::umount2(QFile::encodeName(m_pasta).constData(), MNT_DETACH);
    }
    bool montado() const { return m_montado; }

    //! Leaves `livre` bytes of room on the disk (the shim: for the programs started from now).
    void enche(qint64 livre)
    {
        m_livre = livre;
        m_cheio = true;
        if (!m_montado)
            return;
        const QByteArray enchimento = QFile::encodeName(m_pasta + s("/enchimento"));
        const int fd = ::open(enchimento.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        static const QByteArray bloco(64 * 1024, 'x');
        while (::write(fd, bloco.constData(), bloco.size()) > 0) {
        }
        ::close(fd);
        // Some room given back, whole pages of it.
        if (livre > 0) {
            struct stat st {};
            ::stat(enchimento.constData(), &st);
            ASSERT_EQ(::truncate(enchimento.constData(), std::max<off_t>(st.st_size - livre, 0)), 0);
        }
    }
    //! Room again.
    void esvazia()
    {
        m_cheio = false;
        QFile::remove(m_pasta + s("/enchimento"));
    }

    QProcessEnvironment ambiente() const
    {
        QProcessEnvironment env = ambientePrograma(m_pasta, tempDir() + s("/tmp_falhas"));
        if (m_cheio && !m_montado) {
            env.insert(s("LD_PRELOAD"), s(TAVIR_DISCO_CHEIO));
            env.insert(s("TAVIR_TESTE_DISCO_PASTA"), m_pasta);
            env.insert(s("TAVIR_TESTE_DISCO_LIVRE"), QString::number(m_livre));
        }
        return env;
    }
    Saida executa(const QStringList &argumentos) const { return executaPrograma(s(TAVIR_PROGRAMA), argumentos, ambiente()); }

private:
    QString m_pasta;
    bool m_montado = false;
    bool m_cheio = false;
    qint64 m_livre = 0;
};

QString geraArquivo(const QString &nome, const QStringList &opcoes)
{
    const QString arquivo = tempDir() + QLatin1Char('/') + nome;
    if (QFileInfo::exists(arquivo))
        return arquivo;
    const Saida g = executaPrograma(s(TAVIR_GERA_REGISTROS), opcoes + QStringList{arquivo}, ambientePrograma(tempDir() + s("/gerador")));
    EXPECT_EQ(g.codigo, 0) << texto(g);
    return arquivo;
}

//! The number of rows of every table of the database, one "TABLE=n" each.
QStringList contagens(const QString &banco)
{
    FbAttachment a;
    abreBanco(a, banco);
    QStringList out;
    for (const QString &t : consulta(a, s("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                          "and RDB$VIEW_BLR is null order by 1")))
        out << t + QLatin1Char('=') + consulta(a, s("select count(*) from ") + t).value(0);
    return out;
}

QStringList arquivosTemp(const QString &dados)
{
    return QDir(dados + s("/Temp")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A start on a full data disk says so and ends with code 1, never with a signal; with room
// again it starts.
TEST(ProgramaTavirFalhas, InicioComODiscoDeDadosCheioAvisaETerminaComCodigo1)
{
    DiscoDeDados disco(tempDir() + s("/disco_inicio"), 48);
    const Saida primeira = disco.executa({s("--sem-janela")});
    ASSERT_EQ(primeira.codigo, 0) << texto(primeira);
    disco.enche(0);
    for (int i = 0; i < 2; ++i) {
        const Saida r = disco.executa({s("--sem-janela")});
        EXPECT_TRUE(r.normal) << "terminou por um sinal: " << texto(r);
        EXPECT_EQ(r.codigo, 1) << texto(r);
        EXPECT_TRUE(r.erros.contains(s("Não há espaço em disco na pasta de dados"))) << texto(r);
        EXPECT_FALSE(r.saida.contains(s("TAVIR iniciado."))) << texto(r);
    }
    disco.esvazia();
    const Saida depois = disco.executa({s("--sem-janela")});
    EXPECT_EQ(depois.codigo, 0) << texto(depois);
}

// A disk that fills during an import: the user is told why and what to do, the half period is
// removed at once (nothing of the file stays), and with room again the next start works.
TEST(ProgramaTavirFalhas, ImportacaoQueEncheODiscoDizPorqueERemoveOMovimento)
{
    const QString arquivo = geraArquivo(s("disco_cheio.txt"), {s("--linhas"), s("40000"), s("--semente"), s("5"), s("--mes"), s("5")});
    DiscoDeDados disco(tempDir() + s("/disco_importacao"), 64);
    const Saida primeira = disco.executa({s("--sem-janela")});
    ASSERT_EQ(primeira.codigo, 0) << texto(primeira);
    const QString banco = disco.ambiente().value(s("TAVIR_HOME")) + s("/TAVIR.fdb");
    const QStringList antes = contagens(banco);
    disco.enche(3 * 1024 * 1024);
    const Saida r = disco.executa({s("--sem-janela"), s("--importar"), arquivo});
    EXPECT_TRUE(r.normal) << texto(r);
    EXPECT_EQ(r.codigo, 1) << texto(r);
    EXPECT_TRUE(r.erros.contains(s("Não há espaço em disco para gravar as informações do arquivo. Libere espaço no disco da pasta "
                                   "de dados e importe o arquivo novamente.")))
        << texto(r);
    EXPECT_FALSE(r.erros.contains(s("Erro na gravação das informações"))) << texto(r);
    disco.esvazia();
    EXPECT_EQ(consulta(banco, s("select count(*) from MOVIMENTOPENDENTE")), QStringList{s("0")}) << texto(r);
    EXPECT_EQ(contagens(banco), antes);
    EXPECT_EQ(arquivosTemp(disco.ambiente().value(s("TAVIR_HOME"))), QStringList{});
    const Saida depois = disco.executa({s("--sem-janela")});
    EXPECT_EQ(depois.codigo, 0) << texto(depois);
    EXPECT_EQ(contagens(banco), antes);
}

// What a killed run left of a taxpayer's files in the temporary folder goes at the next start,
// before anything writes there, and the folder is the user's alone.
TEST(ProgramaTavirFalhas, InicioRemoveOsArquivosTemporariosDeUmaExecucaoMorta)
{
    const QString dados = tempDir() + s("/temporarios");
    QDir(dados).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dados + s("/Temp")));
    ::chmod(QFile::encodeName(dados + s("/Temp")).constData(), 0755);
    const QStringList deixados = {s("SP123456789012_202405.txt"), s(".SP123456789012_202405.txt.999999.tmp"), s("OUTRO.TXT")};
    for (const QString &n : deixados) {
        QFile f(dados + s("/Temp/") + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("|0000|dados do contribuinte|\r\n");
    }
    QFile outro(dados + s("/Temp/TAVIR"));
    ASSERT_TRUE(outro.open(QIODevice::WriteOnly));
    outro.close();
    const Saida r = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela")}, ambientePrograma(dados));
    ASSERT_EQ(r.codigo, 0) << texto(r);
    // An update's download is no taxpayer file: it stays.
    EXPECT_EQ(arquivosTemp(dados), QStringList{s("TAVIR")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dados + s("/Temp")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

//! The signals a user or the system sends to end a program, by name for the traces.
struct Sinal
{
    int numero;
    const char *nome;
};
const Sinal kSinais[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

//! Starts the program, waits for `quando` in what it writes (a step it reports) and sends it the
//! signal there; what it wrote (both outputs, in order) is the result's saida.
Saida sinalizaEm(const QStringList &argumentos, const QProcessEnvironment &env, const char *quando, int sinal)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(s(TAVIR_PROGRAMA), argumentos);
    if (!p.waitForStarted(30000))
        return {};
    QByteArray saida;
    while (!saida.contains(quando) && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        saida += p.readAll();
    }
    const bool chegou = saida.contains(quando);
    if (chegou && p.state() == QProcess::Running)
        ::kill(pid_t(p.processId()), sinal);
    Saida r = esperaPrograma(p, s(TAVIR_PROGRAMA));
    r.saida.prepend(QString::fromLocal8Bit(saida + p.readAll()));
    if (!chegou)
        r.erros.prepend(s("o programa não chegou a \"") + s(quando) + s("\"\n"));
    return r;
}

//! What no ending in order may show: an abort, the engine's own English, a write error.
void semAbortoNemTextoDoBanco(const Saida &r)
{
    EXPECT_TRUE(r.normal) << "terminou por um sinal: " << texto(r);
    for (const char *proibido : {"terminate called", "connection shutdown", "Bus error", "Erro na gravação", "Falha no processo"})
        EXPECT_FALSE((r.saida + r.erros).contains(s(proibido))) << proibido << "\n" << texto(r);
}

// With no runtime folder of the session (no XDG_RUNTIME_DIR nor /run/user) and /tmp on the small
// data disk, as under su, cron or a container: a start and an import on that disk, full or filling,
// end with a sentence and a code, never with a bus error of the engine's mapped files. Run in a
// private mount namespace of its own, where /tmp and the data folder are one small tmpfs.
TEST(ProgramaTavirFalhas, DiscoCheioSemPastaDeExecucaoDaSessaoNuncaTerminaPorSinal)
{
    const QString arquivo = geraArquivo(s("disco_sem_sessao.txt"), {s("--linhas"), s("40000"), s("--semente"), s("5"), s("--mes"), s("5")});
    const struct
    {
        const char *caso;
        qint64 livre;
        bool importa;
        QStringList aceitos;
    } casos[] = {
        {"início sem espaço", 0, false, {s("Não há espaço em disco")}},
        {"início com 1,1 MB", 1100 * 1024, false, {s("TAVIR iniciado."), s("Não há espaço em disco")}},
        {"importação com 3 MB", 3 * 1024 * 1024, true,
         {s("Não há espaço em disco para gravar as informações do arquivo. Libere espaço no disco da pasta de dados e importe o "
            "arquivo novamente.")}},
    };
    // The namespace's mounts vanish with it: the script says how each program ended.
    const QString roteiro = s(
        "set -u\n"
        "mount -t tmpfs -o size=64m,mode=0755 tmpfs /mnt || exit 77\n"
        "mkdir -p /mnt/tmp /mnt/dados && chmod 1777 /mnt/tmp\n"
        "cp \"$ARQUIVO\" /mnt/entrada.txt\n"
        // A build under /tmp (a clone in a temporary folder) stays reachable once /tmp is the small disk.
        "case \"$PROGRAMA\" in /tmp/*) mkdir -p /mnt/origem && mount --bind /tmp /mnt/origem || exit 77; "
        "PROGRAMA=\"/mnt/origem/${PROGRAMA#/tmp/}\";; esac\n"
        "mount --bind /mnt/tmp /tmp || exit 77\n"
        "if [ -d /run/user ]; then mount -t tmpfs -o size=1m tmpfs /run/user || exit 77; fi\n"
        "unset XDG_RUNTIME_DIR\n"
        "export TAVIR_HOME=/mnt/dados TMPDIR=/tmp\n"
        "\"$PROGRAMA\" --sem-janela >/dev/null 2>&1; echo \"preparo=$?\"\n"
        "dd if=/dev/zero of=/mnt/enchimento bs=64k 2>/dev/null\n"
        "[ \"$LIVRE\" -gt 0 ] && truncate -s \"-$LIVRE\" /mnt/enchimento\n"
        "if [ \"$IMPORTA\" = 1 ]; then \"$PROGRAMA\" --sem-janela --importar /mnt/entrada.txt; else \"$PROGRAMA\" --sem-janela; fi\n"
        "echo \"cheio=$?\"\n"
        "rm -f /mnt/enchimento\n"
        "\"$PROGRAMA\" --sem-janela >/dev/null 2>&1; echo \"depois=$?\"\n"
        "ls /mnt/tmp | grep -c '^tavir-run-' | sed 's/^/travas_no_disco=/'\n");
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(s("PROGRAMA"), s(TAVIR_PROGRAMA));
        env.insert(s("ARQUIVO"), arquivo);
        env.insert(s("LIVRE"), QString::number(c.livre));
        env.insert(s("IMPORTA"), c.importa ? s("1") : s("0"));
        env.insert(s("TAVIR_ESCRITA_FORCADA"), s("0"));
        const Saida r = executaPrograma(s("unshare"), {s("-m"), s("--propagation"), s("private"), s("sh"), s("-c"), roteiro}, env);
        if (r.codigo == 77 || (r.codigo != 0 && r.erros.contains(s("unshare"))))
            GTEST_SKIP() << "sem um espaço de montagens próprio: " << texto(r);
        ASSERT_TRUE(r.saida.contains(s("preparo=0"))) << texto(r);
        // Code 1 and a sentence, or (with room enough for the start) a start.
        const QRegularExpression cheio(s("cheio=(\\d+)"));
        const QRegularExpressionMatch m = cheio.match(r.saida);
        ASSERT_TRUE(m.hasMatch()) << texto(r);
        const int codigo = m.captured(1).toInt();
        EXPECT_TRUE(codigo == 0 || codigo == 1) << "código " << codigo << "\n" << texto(r);
        bool dito = false;
        for (const QString &aceito : c.aceitos)
            dito = dito || (r.saida + r.erros).contains(aceito);
        EXPECT_TRUE(dito) << texto(r);
        if (!c.importa)
            EXPECT_EQ(codigo == 0, r.saida.contains(s("TAVIR iniciado."))) << texto(r);
        else
            EXPECT_EQ(codigo, 1) << texto(r);
        EXPECT_FALSE(r.erros.contains(s("Bus error"))) << texto(r);
        EXPECT_TRUE(r.saida.contains(s("depois=0"))) << texto(r);
        // The engine's lock folder was never on that disk.
        EXPECT_TRUE(r.saida.contains(s("travas_no_disco=0"))) << texto(r);
    }
}

// A request to end at each step of a start, the first (the database is made) and a later one:
// the step finishes, the program says it did not start and ends with its own code; one that comes
// after the start ends it as a start does. The next start finds the database whole.
TEST(ProgramaTavirFalhas, SinalDuranteOInicioTerminaEmOrdem)
{
    const struct
    {
        const char *quando;
        bool primeiro;
        int codigo;
    } casos[] = {
        {"Inicializando...", true, 1},
        {"Carregando contexto...", true, 1},
        {"Inicializando...", false, 1},
        {"Carregando contexto...", false, 1},
        {"TAVIR iniciado.", false, 0},
    };
    for (const Sinal &sinal : kSinais)
        for (const auto &c : casos) {
            SCOPED_TRACE(std::string(sinal.nome) + " em " + c.quando + (c.primeiro ? " (primeiro início)" : ""));
            const QString dados = tempDir() + QStringLiteral("/sinal_inicio_%1_%2").arg(sinal.numero).arg(qHash(QString::fromUtf8(c.quando)) ^ c.primeiro);
            QDir(dados).removeRecursively();
            const QProcessEnvironment env = ambientePrograma(dados, tempDir() + s("/tmp_falhas"));
            QStringList antes;
            if (!c.primeiro) {
                pastaDeDadosCopiada(s("iniciada_falhas"), dados, [](const QString &pasta) {
                    const Saida inicio = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela")}, ambientePrograma(pasta, tempDir() + s("/tmp_falhas")));
                    ASSERT_EQ(inicio.codigo, 0) << texto(inicio);
                });
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                antes = contagens(dados + s("/TAVIR.fdb"));
            }
            const Saida r = sinalizaEm({s("--sem-janela")}, env, c.quando, sinal.numero);
            semAbortoNemTextoDoBanco(r);
            EXPECT_EQ(r.codigo, c.codigo) << texto(r);
            EXPECT_EQ(r.saida.contains(s("O início do TAVIR foi interrompido: o sistema pediu o encerramento do TAVIR.")), c.codigo == 1)
                << texto(r);
            EXPECT_EQ(arquivosTemp(dados), QStringList{});
            const Saida depois = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela")}, env);
            EXPECT_EQ(depois.codigo, 0) << texto(depois);
            if (!c.primeiro)
                EXPECT_EQ(contagens(dados + s("/TAVIR.fdb")), antes);
        }
}

// With the window, a request to end as the first start makes the database (the engine has just
// taken its own handlers): the start gives way and the program ends with its code, never an abort.
TEST(ProgramaTavirFalhas, SinalDuranteOInicioComJanelaTerminaEmOrdem)
{
    for (const Sinal &sinal : kSinais) {
        SCOPED_TRACE(sinal.nome);
        const QString dados = tempDir() + QStringLiteral("/sinal_janela_%1").arg(sinal.numero);
        QDir(dados).removeRecursively();
        const QString captura = tempDir() + QStringLiteral("/sinal_janela_%1.png").arg(sinal.numero);
        QProcess p;
        p.setProcessEnvironment(ambientePrograma(dados, tempDir() + s("/tmp_falhas"), true));
        p.start(s(TAVIR_PROGRAMA), {s("--captura-tela"), captura});
        ASSERT_TRUE(p.waitForStarted(30000));
        // The database file appears as the engine makes it.
        QElapsedTimer relogio;
        relogio.start();
        while (!QFileInfo::exists(dados + s("/TAVIR.fdb")) && p.state() == QProcess::Running && relogio.elapsed() < 120000)
            p.waitForFinished(5);
        ASSERT_TRUE(QFileInfo::exists(dados + s("/TAVIR.fdb")));
        if (p.state() == QProcess::Running)
            ::kill(pid_t(p.processId()), sinal.numero);
        const Saida r = esperaPrograma(p, s(TAVIR_PROGRAMA));
        semAbortoNemTextoDoBanco(r);
        EXPECT_EQ(r.codigo, 0) << texto(r);
        const Saida depois = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela")}, ambientePrograma(dados, tempDir() + s("/tmp_falhas")));
        EXPECT_EQ(depois.codigo, 0) << texto(depois);
    }
}

// A request to end in each pass of an import over a database that already holds a period: the
// import is undone as a failure would be, the program says so and ends with code 1, nothing of the
// file stays, and the next start finds the database as it was.
TEST(ProgramaTavirFalhas, SinalDuranteAImportacaoDesfazEAvisa)
{
    const QString primeiro = geraArquivo(s("sinal_base.txt"), {s("--linhas"), s("300"), s("--semente"), s("2"), s("--mes"), s("3")});
    const QString arquivo = geraArquivo(s("sinal_importacao.txt"), {s("--linhas"), s("60000"), s("--semente"), s("9"), s("--mes"), s("7")});
    for (const Sinal &sinal : kSinais)
        for (const char *quando : {"Lendo arquivo...", "Importando..."}) {
            SCOPED_TRACE(std::string(sinal.nome) + " em " + quando);
            const QString dados = tempDir() + QStringLiteral("/sinal_importacao_%1_%2").arg(sinal.numero).arg(qHash(QString::fromUtf8(quando)));
            QDir(dados).removeRecursively();
            const QProcessEnvironment env = ambientePrograma(dados, tempDir() + s("/tmp_falhas"));
            pastaDeDadosCopiada(s("importada_falhas"), dados, [&primeiro](const QString &pasta) {
                const Saida base =
                    executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), primeiro}, ambientePrograma(pasta, tempDir() + s("/tmp_falhas")));
                ASSERT_EQ(base.codigo, 0) << texto(base);
            });
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            const QString banco = dados + s("/TAVIR.fdb");
            const QStringList antes = contagens(banco);
            const Saida r = sinalizaEm({s("--sem-janela"), s("--importar"), arquivo}, env, quando, sinal.numero);
            semAbortoNemTextoDoBanco(r);
            EXPECT_EQ(r.codigo, 1) << texto(r);
            EXPECT_TRUE(r.saida.contains(s("A importação foi interrompida: o sistema pediu o encerramento do TAVIR."))) << texto(r);
            EXPECT_FALSE(r.saida.contains(s("Processo de importação concluído"))) << texto(r);
            EXPECT_EQ(consulta(banco, s("select count(*) from MOVIMENTOPENDENTE")), QStringList{s("0")}) << texto(r);
            EXPECT_EQ(contagens(banco), antes);
            EXPECT_EQ(arquivosTemp(dados), QStringList{});
            const Saida depois = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela")}, env);
            EXPECT_EQ(depois.codigo, 0) << texto(depois);
            EXPECT_EQ(contagens(banco), antes);
        }
}

//! The period a headless import reported, 0 when it did not.
int movimentoImportado(const Saida &r)
{
    const QRegularExpressionMatch m = QRegularExpression(s("Processo de importação concluído: movimento (\\d+)\\.")).match(r.saida);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

//! Every file of a folder, hidden ones too, with its bytes' digest.
QStringList arquivosCom(const QString &pasta)
{
    QStringList out;
    const QDir d(pasta);
    for (const QString &n : d.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile f(d.filePath(n));
        out << n + QLatin1Char('=') + (f.open(QIODevice::ReadOnly) ? QString::number(qHash(f.readAll())) : s("?"));
    }
    return out;
}

//! As contagens, in a few queries: the counts of a hundred tables side by side in each.
QStringList contagensDeUmaVez(const QString &banco)
{
    FbAttachment a;
    abreBanco(a, banco);
    const QStringList tabelas = consulta(a, s("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                              "and RDB$VIEW_BLR is null order by 1"));
    QStringList out;
    for (qsizetype inicio = 0; inicio < tabelas.size(); inicio += 100) {
        const QStringList parte = tabelas.mid(inicio, 100);
        QStringList colunas;
        for (const QString &t : parte)
            colunas << s("(select count(*) from %1)").arg(t);
        const QStringList n = consulta(a, s("select ") + colunas.join(u',') + s(" from RDB$DATABASE")).value(0).split(u'|');
        for (qsizetype i = 0; i < parte.size(); ++i)
            out << parte[i] + QLatin1Char('=') + n.value(i);
    }
    return out;
}

//! The key counters, as rows: a stopped run gives back every key it drew.
QStringList contadores(const QString &banco)
{
    return consulta(banco, s("select trim(TABELA) || '|' || trim(CAMPO) || '|' || VALOR from CONTROLEAUTOINCREMENTO order by 1"));
}

// A request to end as an export starts and between its files, into a folder that already holds
// the period's files from an earlier export: the export stops, says so and ends with code 1; the
// earlier files are as they were, no partial stays beside them, the database is as before, and
// the next export writes every file. The period has fourteen substitute states: fifteen files.
TEST(ProgramaTavirFalhas, SinalDuranteAExportacaoNaoDeixaNadaEGuardaOsArquivosAnteriores)
{
    QStringList opcoes{s("--semente"), s("9"), s("--mes"), s("7")};
    for (const char *uf : {"SP", "RJ", "MG", "PR", "SC", "RS", "BA", "CE", "GO", "PA", "MS", "MT", "ES", "DF"})
        opcoes << s("--uf-substituta") << s(uf);
    const QString arquivo = geraArquivo(s("sinal_exportacao.txt"), opcoes);
    const QString dados = tempDir() + s("/sinal_exportacao");
    QDir(dados).removeRecursively();
    const QProcessEnvironment env = ambientePrograma(dados, tempDir() + s("/tmp_falhas"));
    const Saida importacao = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo}, env);
    const int m = movimentoImportado(importacao);
    ASSERT_GT(m, 0) << texto(importacao);
    const QString pasta = dados + s("/Exportados");
    const QStringList exporta{s("--sem-janela"), s("--exportar"), QString::number(m), pasta};
    const Saida primeira = executaPrograma(s(TAVIR_PROGRAMA), exporta, env);
    ASSERT_EQ(primeira.codigo, 0) << texto(primeira);
    ASSERT_EQ(primeira.saida.count(s("Arquivo exportado: ")), 15) << texto(primeira);
    const QStringList anteriores = arquivosCom(pasta);
    ASSERT_EQ(anteriores.size(), 15) << anteriores.join(u' ').toStdString();
    const QString banco = dados + s("/TAVIR.fdb");
    const QStringList antes = contagensDeUmaVez(banco);
    const Sinal sinais[] = {kSinais[0], kSinais[1]};
    // Before the first step; as the first file is written; once it is written and validated.
    for (const Sinal &sinal : sinais)
        for (const char *quando : {"Listas de consulta", "Processando", "Arquivo validado."}) {
            SCOPED_TRACE(std::string(sinal.nome) + " em " + quando);
            const Saida r = sinalizaEm(exporta, env, quando, sinal.numero);
            semAbortoNemTextoDoBanco(r);
            EXPECT_EQ(r.codigo, 1) << texto(r);
            EXPECT_TRUE(r.saida.contains(s("A exportação foi interrompida: o sistema pediu o encerramento do TAVIR."))) << texto(r);
            EXPECT_FALSE(r.saida.contains(s("Arquivo exportado: "))) << texto(r);
            EXPECT_FALSE(r.saida.contains(s("Não foi possível exportar"))) << texto(r);
            EXPECT_EQ(arquivosCom(pasta).join(u' ').toStdString(), anteriores.join(u' ').toStdString());
            EXPECT_EQ(contagensDeUmaVez(banco), antes);
            EXPECT_EQ(arquivosTemp(dados), QStringList{});
        }
    const Saida depois = executaPrograma(s(TAVIR_PROGRAMA), exporta, env);
    EXPECT_EQ(depois.codigo, 0) << texto(depois);
    EXPECT_EQ(depois.saida.count(s("Arquivo exportado: ")), 15) << texto(depois);
}

// A request to end at each step of a restore of a new taxpayer's period: the restore is undone,
// says so and ends with code 1; the database is as before, every key it drew given back, nothing
// of it left in the data folder, and the next start restores the archive whole.
TEST(ProgramaTavirFalhas, SinalDuranteARestauracaoDesfazEDevolveAsChaves)
{
    const QString base = geraArquivo(s("sinal_base.txt"), {s("--linhas"), s("300"), s("--semente"), s("2"), s("--mes"), s("3")});
    const QString arquivo = geraArquivo(s("sinal_restauracao.txt"), {s("--linhas"), s("60000"), s("--semente"), s("9"), s("--mes"), s("7")});
    // The archive, made by the program from the period it imported in a data folder of its own.
    const QString origem = tempDir() + s("/sinal_restauracao_origem");
    QDir(origem).removeRecursively();
    const QProcessEnvironment envOrigem = ambientePrograma(origem, tempDir() + s("/tmp_falhas"));
    const int m = movimentoImportado(executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo}, envOrigem));
    ASSERT_GT(m, 0);
    const Saida copia = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--copiar"), QString::number(m), origem + s("/Copias")}, envOrigem);
    ASSERT_EQ(copia.codigo, 0) << texto(copia);
    const QRegularExpressionMatch gravada = QRegularExpression(s("Cópia de segurança gravada: (.+\\.bkp)")).match(copia.saida);
    ASSERT_TRUE(gravada.hasMatch()) << texto(copia);
    const QString bkp = gravada.captured(1).trimmed();

    const QString dados = tempDir() + s("/sinal_restauracao");
    QDir(dados).removeRecursively();
    const QProcessEnvironment env = ambientePrograma(dados, tempDir() + s("/tmp_falhas"));
    const Saida inicio = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), base}, env);
    ASSERT_GT(movimentoImportado(inicio), 0) << texto(inicio);
    const QString banco = dados + s("/TAVIR.fdb");
    const QStringList antes = contagensDeUmaVez(banco), chaves = contadores(banco);
    const QStringList pastas = QDir(dados + s("/Dados")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QStringList restaura{s("--sem-janela"), s("--restaurar"), bkp};
    const Sinal sinais[] = {kSinais[0], kSinais[1]};
    for (const Sinal &sinal : sinais)
        for (const char *quando : {"Restaurando cópia de segurança das tabelas internas", "Restaurando dados de MOVIMENTO",
                                   "Restaurando dados de T309_DOCNFITEM"}) {
            SCOPED_TRACE(std::string(sinal.nome) + " em " + quando);
            const Saida r = sinalizaEm(restaura, env, quando, sinal.numero);
            semAbortoNemTextoDoBanco(r);
            EXPECT_EQ(r.codigo, 1) << texto(r);
            EXPECT_TRUE(r.saida.contains(s("A restauração foi interrompida: o sistema pediu o encerramento do TAVIR."))) << texto(r);
            EXPECT_FALSE(r.saida.contains(s("Restaurado com sucesso"))) << texto(r);
            EXPECT_EQ(consulta(banco, s("select count(*) from MOVIMENTOPENDENTE")), QStringList{s("0")}) << texto(r);
            EXPECT_EQ(contagensDeUmaVez(banco), antes);
            EXPECT_EQ(contadores(banco), chaves);
            EXPECT_EQ(QDir(dados + s("/Dados")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), pastas);
            EXPECT_EQ(arquivosTemp(dados), QStringList{});
        }
    const Saida depois = executaPrograma(s(TAVIR_PROGRAMA), restaura, env);
    EXPECT_EQ(depois.codigo, 0) << texto(depois);
    EXPECT_TRUE(depois.saida.contains(s("Restaurado com sucesso: movimento"))) << texto(depois);
    EXPECT_EQ(consulta(banco, s("select count(*) from MOVIMENTO")), QStringList{s("2")});
}

// A byte no record file may carry is refused with the critique of its line, record, field and
// byte, and nothing is imported.
TEST(ProgramaTavirFalhas, BytesQueNenhumArquivoDeRegistrosTrazSaoRecusados)
{
    const QString arquivo = geraArquivo(s("bytes.txt"), {s("--linhas"), s("300"), s("--semente"), s("3"), s("--mes"), s("2")});
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> linhas = f.readAll().split('\n');
    f.close();
    qsizetype n150 = -1;
    for (qsizetype i = 0; i < linhas.size() && n150 < 0; ++i)
        if (linhas[i].startsWith("|0150|"))
            n150 = i;
    ASSERT_GE(n150, 0);
    const QString dados = tempDir() + s("/bytes");
    QDir(dados).removeRecursively();
    const Saida inicio = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela")}, ambientePrograma(dados));
    ASSERT_EQ(inicio.codigo, 0) << texto(inicio);
    const QString banco = dados + s("/TAVIR.fdb");
    const QStringList antes = contagens(banco);
    // One of each kind through the program; the validator's own test takes every byte.
    const unsigned char bytes[] = {0x00, 0x09, 0x7F, 0x8D};
    for (const unsigned char b : bytes) {
        const QString hex = QString::number(b, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        SCOPED_TRACE(hex.toStdString());
        QList<QByteArray> mudadas = linhas;
        // The participant's code, field 2 of 0150: "PART000001" + the byte.
        QList<QByteArray> campos = mudadas[n150].split('|');
        campos[2] += char(b);
        mudadas[n150] = campos.join('|');
        const QString copia = tempDir() + s("/bytes_%1.txt").arg(hex);
        QFile c(copia);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
        c.write(mudadas.join('\n'));
        c.close();
        const Saida r = executaPrograma(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), copia}, ambientePrograma(dados));
        EXPECT_EQ(r.codigo, 1) << texto(r);
        const QString critica = s("Linha %1, registro 0150, campo COD_PART: E- Este campo contém um caractere que não é permitido no "
                                  "arquivo (byte 0x%2, campo 2 - COD_PART).")
                                    .arg(n150 + 1)
                                    .arg(hex);
        EXPECT_TRUE(r.erros.contains(critica)) << critica.toStdString() << "\n" << texto(r);
        EXPECT_EQ(contagens(banco), antes);
    }
}

} // namespace falhas
} // namespace tavir::test

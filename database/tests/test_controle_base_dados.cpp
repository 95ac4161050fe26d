/*
 * Drives the controller that opens a database, creates it when it is missing and brings it up to
 * the executable's version, using real Firebird files in the test folder. The fixture supplies
 * small scripts that write to a LOG table, so the order and the completeness of the executed
 * commands can be read back as rows. Most tests put a file into a chosen state with baseNoEstado,
 * call Executar and compare log() and estado(). Changes are made on a copy, so a run that fails
 * must leave the original file and its folder as they were. The last tests cover version numbers,
 * connection texts and local credentials on their own.
 */
#include "database/controle_base_dados.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "database/tests/metadados_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tavir;

namespace {

// Packs a version and its commands into one script; the other members keep their defaults.
TScriptSQL script(int versao, int release, const QStringList &comandos)
{
    TScriptSQL s;
    s.Versao = versao;
    s.ReleaseVersao = release;
    s.ComandosSQL = comandos;
    return s;
}

// Four commands that each log the item and their number.
QStringList comandosDoItem(const QString &item)
{
    QStringList out;
    for (int i = 1; i <= 4; ++i)
        out.append(QStringLiteral("insert into LOG values ('%1', %2);").arg(item).arg(i));
    return out;
}

// Holds a controller for an executable at 1.13 that accepts databases from 1.00 on, together with
// one connection and the recorded questions. log() and estado() read through that connection, so
// they need it attached.
class ControleBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dados.Name = QStringLiteral("Local");
        // Ends in a slash on purpose: the question to the user joins folder and file with another
        // one, which gives the "//tavir.fdb" expected further down.
        dados.ServerName = test::tempDir() + QLatin1Char('/');
        dados.DataBaseName = QStringLiteral("tavir.fdb");
        caminho = test::tempDir() + QStringLiteral("/tavir.fdb");
        controle.setConexao(&conexao);
        controle.setDadosConexao(dados);
        TControleCriacaoDados &criacao = controle.ControleCriacao();
        criacao.Versao = 1;
        criacao.ReleaseVersao = 13;
        criacao.VersaoMinima = 1;
        criacao.ReleaseVersaoMinima = 0;
        criacao.ComandosSQL = QStringList{QStringLiteral("create table LOG (ITEM varchar(5), CMD integer);")};
        // Stands in for the dialog: it keeps the text of each question and returns the answer the
        // test has chosen.
        controle.OnPergunta = [this](const QString &p) {
            perguntas.append(p);
            return resposta;
        };
        // The items end at 1.10 although the executable is at 1.13. An upgraded database therefore
        // stops at 1.10, and 1.13 appears only where a database is newly stamped or was there
        // already.
        for (int r = 1; r <= 10; ++r) {
            const QString v = TScriptSQL::textoVersao(1, r);
            controle.ControleVersao().Add(script(1, r, comandosDoItem(v)));
        }
    }

    // A database at a given state, as an earlier run would have left it.
    void baseNoEstado(int versao, int release, const char *situacao, int seq)
    {
        // Works through an attachment of its own that ends with this method, so the file is free
        // again when the controller starts.
        FbConnectParams p;
        p.database = caminho;
        FbAttachment::createDatabase(p);
        FbAttachment a;
        a.attach(p);
        a.executeImmediate(QStringLiteral("create table LOG (ITEM varchar(5), CMD integer)"));
        TTabelaVersaoDados t;
        t.setConexao(&a);
        // Open has to come before the update: it is what provides the control table and its row in
        // the new database.
        t.Open();
        // In these tests situation "0" stands for a finished state, "1" for an interrupted upgrade
        // item and "2" for an interrupted creation script. The sequence is the number of the last
        // command that was done.
        a.executeImmediate(QStringLiteral("update ControleVersao set Versao = %1, ReleaseVersao = %2, Situacao = '%3', "
                                          "SeqUltCmdExec = %4")
                               .arg(versao)
                               .arg(release)
                               .arg(QLatin1String(situacao))
                               .arg(seq));
    }

    // Gives the executed commands as texts such as "1.08:4", sorted by item and number. A command
    // that ran twice appears twice.
    QStringList log()
    {
        FbTransaction tr(conexao, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, QStringLiteral("select ITEM || ':' || CMD from LOG order by ITEM, CMD"));
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.asText(0));
        return out;
    }

    // Sums up the control row as version, situation and last command, for example "1.07 [0] 4".
    // The refresh comes first because the row may have changed since the table object last read
    // it.
    QString estado()
    {
        TTabelaVersaoDados &t = controle.ControleCriacao().TabelaVersaoDados();
        t.Refresh();
        return QStringLiteral("%1 [%2] %3")
            .arg(TScriptSQL::textoVersao(t.Versao(), t.ReleaseVersao()),
                 TTabelaVersaoDados::caractereSituacao(t.Situacao()))
            .arg(t.SeqUltCmdExec());
    }

    void executa(const QString &sql)
    {
        FbTransaction tr(conexao);
        tr.execute(sql);
        tr.commit();
    }

    //! The files of the database's folder, but the engine's own settings file.
    QStringList arquivosDaPasta() const
    {
        // Hidden files are listed too, so a copy left behind under any name would make the
        // comparison fail.
        QStringList out = QDir(test::tempDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        out.removeAll(QStringLiteral("BaseDados.ini"));
        return out;
    }

    // Gives an empty result when the file cannot be opened. Two such results would compare equal,
    // so the caller asserts first that the digest is not empty.
    static QByteArray resumoDoArquivo(const QString &arquivo)
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(&f);
        return h.result();
    }

    // The counterpart of comandosDoItem: the four texts that log() returns when all commands of an
    // item ran exactly once.
    static QStringList itemCompleto(const QString &item)
    {
        QStringList out;
        for (int i = 1; i <= 4; ++i)
            out.append(QStringLiteral("%1:%2").arg(item).arg(i));
        return out;
    }

    TDadosConexao dados;
    QString caminho;
    // Declared before the controller, which is given its address. Members are destroyed in reverse
    // order, so the connection outlives the object that uses it.
    FbAttachment conexao;
    TControleBaseDados controle;
    QStringList perguntas;
    bool resposta = true;
};

} // namespace

TEST_F(ControleBase, MissingLocalDatabaseIsCreatedAndStamped)
{
    ASSERT_TRUE(controle.Executar()) << controle.Mensagem().toStdString() << " " << controle.Erro().toStdString();
    EXPECT_EQ(perguntas, QStringList({QStringLiteral("A base de dados local \"") + test::tempDir()
                                      + QStringLiteral("//tavir.fdb\" não existe. Deseja criá-la?")}));
    EXPECT_TRUE(QFileInfo::exists(caminho));
    // The sequence is 1 because the creation script has a single command.
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] 1"));
    // The creation script ran; no upgrade item runs on a new database.
    EXPECT_TRUE(conexao.relationExists(QStringLiteral("LOG")));
    // Ten upgrade items are registered, yet none may write here: a new database is stamped
    // directly with the executable's version.
    EXPECT_TRUE(log().isEmpty());
    EXPECT_TRUE(conexao.relationExists(QStringLiteral("ControleAutoIncremento")));

    FbTransaction tr(conexao);
    FbStatement stmt(tr, QStringLiteral("select MON$PAGE_SIZE, MON$SQL_DIALECT, r.RDB$CHARACTER_SET_NAME, "
                                        "CURRENT_USER from MON$DATABASE cross join RDB$DATABASE r"));
    FbResultSet rs = stmt.openCursor(tr);
    ASSERT_TRUE(rs.next());
    // The controller's own creation settings show here: page size, dialect 3 and the character set
    // of the database.
    EXPECT_EQ(rs.asInteger(0), 16384);
    EXPECT_EQ(rs.asInteger(1), 3);
    EXPECT_EQ(rs.asText(2).trimmed(), QStringLiteral("ISO8859_1"));
    EXPECT_EQ(rs.asText(3).trimmed(), QStringLiteral("SYSDBA"));
}

TEST_F(ControleBase, AnswerNoCreatesNothing)
{
    resposta = false;
    EXPECT_FALSE(controle.Executar());
    EXPECT_EQ(controle.Mensagem(), QStringLiteral("Base de dados não foi criada"));
    // A refusal by the user gives a message but no error text, which tells it apart from a
    // failure.
    EXPECT_EQ(controle.Erro(), QString());
    EXPECT_FALSE(QFileInfo::exists(caminho));
    EXPECT_FALSE(conexao.isConnected());
}

TEST_F(ControleBase, DatabaseWithoutControlTableGetsItAndIsStamped)
{
    FbConnectParams p;
    p.database = caminho;
    FbAttachment::createDatabase(p);
    // With an empty creation script the only thing left to do is to add the control table and
    // stamp it, hence sequence 0 below.
    controle.ControleCriacao().ComandosSQL.clear();
    ASSERT_TRUE(controle.Executar()) << controle.Erro().toStdString();
    // The file exists, so there is nothing to ask.
    EXPECT_TRUE(perguntas.isEmpty());
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] 0"));
    EXPECT_FALSE(conexao.relationExists(QStringLiteral("LOG")));
}

// Each case starts from a stored state and states which commands may still run. A finished item is
// skipped as a whole; an interrupted one goes on after its last recorded command.
TEST_F(ControleBase, UpgradeItemsByStateAndResumePoint)
{
    struct Case
    {
        const char *what;
        int release;
        const char *situacao;
        int seq;
        QStringList log;
        const char *final;
    };
    // In the second case item 1.08 stands at sequence 3 with situation "1", so only its command 4
    // runs, followed by all of 1.09 and 1.10. With sequence 0, as in the third case, all four
    // commands of the item run. The case at 1.13 keeps its odd sequence 9, which shows that the
    // row is not rewritten when nothing is pending.
    const Case cases[] = {
        {"finished at 1.07", 7, "0", 4,
         itemCompleto(QStringLiteral("1.08")) + itemCompleto(QStringLiteral("1.09")) + itemCompleto(QStringLiteral("1.10")),
         "1.10 [0] 4"},
        {"1.08 interrupted after its third command", 8, "1", 3,
         QStringList{QStringLiteral("1.08:4")} + itemCompleto(QStringLiteral("1.09")) + itemCompleto(QStringLiteral("1.10")),
         "1.10 [0] 4"},
        {"1.10 interrupted before its first command", 10, "1", 0, itemCompleto(QStringLiteral("1.10")), "1.10 [0] 4"},
        {"at the executable's version", 13, "0", 9, {}, "1.13 [0] 9"},
        {"at 1.10, the last item", 10, "0", 4, {}, "1.10 [0] 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The connection of the previous case still has the file open; it must be closed before
        // the file is removed and made again under the same name.
        conexao.detach();
        QFile::remove(caminho);
        baseNoEstado(1, c.release, c.situacao, c.seq);
        ASSERT_TRUE(controle.Executar()) << controle.Mensagem().toStdString() << " " << controle.Erro().toStdString();
        EXPECT_EQ(log(), c.log);
        EXPECT_EQ(estado(), QString::fromLatin1(c.final));
    }
    EXPECT_TRUE(perguntas.isEmpty());
}

// Checks both ends of the accepted range: 1.14 is above the executable's 1.13, and 0.99 is below
// the minimum of 1.00. Both runs return false with a message and change nothing.
TEST_F(ControleBase, TooNewAndTooOldDatabasesAreRefused)
{
    baseNoEstado(1, 14, "0", 1);
    EXPECT_FALSE(controle.Executar());
    EXPECT_EQ(controle.Mensagem(), QStringLiteral("Este executável está incompatível com a base de dados \"Local (")
                                       + caminho + QStringLiteral(")\""));
    EXPECT_EQ(controle.Erro(), QStringLiteral("Versão do executável: 1.13 menor que a Versão da base: 1.14"));
    // The refused run left the connection closed, and log() needs it open.
    conexao.attach(controle.ParametrosConexao);
    EXPECT_TRUE(log().isEmpty());

    conexao.detach();
    QFile::remove(caminho);
    baseNoEstado(0, 99, "0", 1);
    EXPECT_FALSE(controle.Executar());
    EXPECT_EQ(controle.Mensagem(), QStringLiteral("Este executável não suporta a versão do banco instalado."));
    EXPECT_EQ(controle.Erro(), QStringLiteral("Versão mínima da base suportada: 1.00\nVersão da base: 0.99"));
    // The refused database lacked its key table: that was made on a copy, thrown away with it.
    conexao.attach(controle.ParametrosConexao);
    EXPECT_EQ(estado(), QStringLiteral("0.99 [0] 1"));
    EXPECT_FALSE(conexao.relationExists(QStringLiteral("ControleAutoIncremento")));
}

// Item 1.08 succeeds and 1.09 fails at its second command, so the test can show that even a
// completed item is discarded when a later one fails.
TEST_F(ControleBase, FailedItemLeavesTheDatabaseAsItWasAndRunsAgainAtTheNextStart)
{
    baseNoEstado(1, 7, "0", 4);
    TControleVersaoDados itens;
    itens.Add(script(1, 8, comandosDoItem(QStringLiteral("1.08"))));
    const QStringList falho = {QStringLiteral("insert into LOG values ('1.09', 1);"),
                               QStringLiteral("insert into FALTA values ('1.09', 2);"),
                               QStringLiteral("insert into LOG values ('1.09', 3);")};
    itens.Add(script(1, 9, falho));
    itens.Add(script(1, 10, comandosDoItem(QStringLiteral("1.10"))));
    controle.setControleVersao(itens);
    // The database as the upgrade takes it (reading its version, like any attachment, has moved
    // the engine's counters in its header).
    QByteArray antes;
    // Takes the digest at the moment the copy is finished, the last point before the upgrade works
    // on it. The function refers to the local variable, so it is taken off the controller again
    // further down.
    controle.OnEtapaArquivo = [&](TControleBaseDados::TEtapaArquivo e) {
        if (e == TControleBaseDados::TEtapaArquivo::CopiaConcluida)
            antes = resumoDoArquivo(caminho);
    };

    EXPECT_FALSE(controle.Executar());
    EXPECT_EQ(controle.Mensagem(), QStringLiteral("Erro no script: ") + falho.join(u'\n'));
    // The number is the command's position counted from 1, and the text is the command as sent,
    // without its closing semicolon.
    EXPECT_TRUE(controle.Erro().endsWith(QStringLiteral("Comando Convertido: (2) insert into FALTA values ('1.09', 2)")))
        << controle.Erro().toStdString();
    // The upgrade ran on a copy: the database is byte for byte what it was, and nothing else is left.
    conexao.detach();
    ASSERT_FALSE(antes.isEmpty());
    EXPECT_EQ(resumoDoArquivo(caminho), antes);
    EXPECT_EQ(arquivosDaPasta(), QStringList{QStringLiteral("tavir.fdb")});
    controle.OnEtapaArquivo = nullptr;
    conexao.attach(controle.ParametrosConexao);
    // Back at 1.07 although 1.08 ran to its end on the copy.
    EXPECT_EQ(estado(), QStringLiteral("1.07 [0] 4"));
    EXPECT_TRUE(log().isEmpty());

    // Once the cause is gone, the whole upgrade runs at the next start.
    conexao.executeImmediate(QStringLiteral("create table FALTA (ITEM varchar(5), CMD integer)"));
    ASSERT_TRUE(controle.Executar()) << controle.Erro().toStdString();
    // 1.09 shows only commands 1 and 3, since its second command writes to FALTA instead of LOG.
    // The final sequence 4 is that of item 1.10.
    EXPECT_EQ(log(), (itemCompleto(QStringLiteral("1.08")) + QStringList{QStringLiteral("1.09:1"), QStringLiteral("1.09:3")}
                      + itemCompleto(QStringLiteral("1.10"))));
    EXPECT_EQ(estado(), QStringLiteral("1.10 [0] 4"));
    EXPECT_EQ(arquivosDaPasta(), QStringList{QStringLiteral("tavir.fdb")});
}

// Covers both ways a creation can stop: a failure in this run, which must leave no file at all,
// and a half-created database found on disk, which is carried on from the recorded command.
TEST_F(ControleBase, FailedCreationLeavesNoDatabaseAndAStoredInterruptedCreationResumes)
{
    // The third command names a table that does not exist, so the script breaks after two good
    // commands.
    controle.ControleCriacao().ComandosSQL = QStringList{
        QStringLiteral("create table LOG (ITEM varchar(5), CMD integer);"),
        QStringLiteral("insert into LOG values ('c', 2);"), QStringLiteral("insert into FALTA values (1);"),
        QStringLiteral("insert into LOG values ('c', 4);")};
    EXPECT_FALSE(controle.Executar());
    EXPECT_EQ(controle.Mensagem(), QStringLiteral("Não foi possivel executar o script de criação da base de dados"));
    EXPECT_TRUE(controle.Erro().contains(QStringLiteral("Comando Convertido: (3)"))) << controle.Erro().toStdString();
    EXPECT_TRUE(arquivosDaPasta().isEmpty());

    // A database an earlier program left in the middle of its creation script, after command 2.
    baseNoEstado(1, 13, "2", 2);
    conexao.attach(controle.ParametrosConexao);
    executa(QStringLiteral("insert into LOG values ('c', 2)"));
    executa(QStringLiteral("create table FALTA (X integer)"));
    conexao.detach();
    ASSERT_TRUE(controle.Executar()) << controle.Erro().toStdString();
    // Row c:2 appears once, which shows that the script resumed at command 3 and did not repeat
    // the earlier ones.
    EXPECT_EQ(log(), QStringList({QStringLiteral("c:2"), QStringLiteral("c:4")}));
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] 4"));
    // The single question comes from the first run, when there was no file; resuming does not ask.
    EXPECT_EQ(perguntas.size(), 1);
    EXPECT_EQ(arquivosDaPasta(), QStringList{QStringLiteral("tavir.fdb")});
}

// The function before an item can hold back its commands, the one after it sees the item already
// recorded, and an exception from either path must not leave a half-recorded version. The items
// are addressed by index from zero: 8 is 1.09 and 9 is 1.10.
TEST_F(ControleBase, ItemHooks)
{
    baseNoEstado(1, 8, "0", 4);
    QStringList chamadas;
    controle.ControleVersao().getItem(8).OnAntesProcessarScript = [&](TScriptVersao &item, bool &executar) {
        chamadas.append(QStringLiteral("antes ") + item.DisplayName());
        // Only the commands of this item are held back; the run goes on to the next one, as the
        // log with nothing but 1.10 shows.
        executar = false;
    };
    controle.ControleVersao().getItem(9).OnAntesProcessarScript = [&](TScriptVersao &item, bool &) {
        chamadas.append(QStringLiteral("antes ") + item.DisplayName());
    };
    controle.ControleVersao().getItem(9).OnAposProcessarScript = [&](TScriptVersao &item) {
        // Reads the state inside the call, to prove that version and sequence are stored before
        // this function is reached.
        chamadas.append(QStringLiteral("depois ") + item.DisplayName() + QLatin1Char(' ') + estado());
    };
    ASSERT_TRUE(controle.Executar());
    EXPECT_EQ(chamadas, QStringList({QStringLiteral("antes 1.09"), QStringLiteral("antes 1.10"),
                                     QStringLiteral("depois 1.10 1.10 [0] 4")}));
    EXPECT_EQ(log(), itemCompleto(QStringLiteral("1.10")));

    // An error of the hook leaves Executar, with nothing recorded for the item.
    conexao.detach();
    QFile::remove(caminho);
    baseNoEstado(1, 9, "0", 4);
    controle.ControleVersao().getItem(9).OnAntesProcessarScript = [](TScriptVersao &, bool &) {
        // A failing SQL command makes Executar return false, but an exception from the program's
        // own function passes through to the caller.
        throw TavirError(QStringLiteral("falhou"));
    };
    EXPECT_THROW(controle.Executar(), TavirError);
    EXPECT_FALSE(conexao.isConnected());
    conexao.attach(controle.ParametrosConexao);
    EXPECT_EQ(estado(), QStringLiteral("1.09 [0] 4"));
}

// Goes through the ways a connection can fail or be set up, always with the same controller, so
// each part first puts back the settings that the one before changed.
TEST_F(ControleBase, ConnectionFailuresAndOwnConfiguration)
{
    TDadosConexao mssql = dados;
    // A kind of database this controller does not connect to: it must fail without falling back to
    // creating a local file.
    mssql.TipoBanco = TTipoBanco::tbMSSQL;
    controle.setDadosConexao(mssql);
    EXPECT_FALSE(controle.Executar());
    EXPECT_EQ(controle.Mensagem(), QStringLiteral("Não foi possivel conectar com a base de dados"));
    EXPECT_FALSE(QFileInfo::exists(caminho));

    // A handler that configures the connection itself.
    baseNoEstado(1, 13, "0", 1);
    controle.setDadosConexao(dados);
    bool chamado = false;
    // Replaces the parameters completely and reports them as handled, so that the controller takes
    // them as they are. The user name read from the connection afterwards confirms it.
    controle.OnConfiguraConexao = [&](TControleBaseDados &c, bool &handled) {
        chamado = true;
        c.ParametrosConexao = FbConnectParams{};
        c.ParametrosConexao.database = caminho;
        c.ParametrosConexao.userName = QStringLiteral("SYSDBA");
        handled = true;
    };
    ASSERT_TRUE(controle.Executar()) << controle.Erro().toStdString();
    EXPECT_TRUE(chamado);
    EXPECT_EQ(conexao.params().userName, QStringLiteral("SYSDBA"));
    // A second run on the same connection starts by closing it.
    ASSERT_TRUE(controle.Executar());
    EXPECT_TRUE(conexao.isConnected());

    // A file that exists but cannot be opened is neither recreated nor removed, whatever it
    // holds; the reason names it.
    conexao.detach();
    // Without the function, the controller again works out the parameters from the connection
    // data.
    controle.OnConfiguraConexao = nullptr;
    // Three kinds of content: plain text, no bytes at all, and 49152 zero bytes, which is three
    // times the page size of 16384 that new databases get.
    const QByteArray conteudos[] = {QByteArray("isto não é uma base de dados"), QByteArray(),
                                    QByteArray(16384 * 3, '\0')};
    for (const QByteArray &conteudo : conteudos) {
        SCOPED_TRACE(conteudo.size());
        QFile::remove(caminho);
        QFile lixo(caminho);
        ASSERT_TRUE(lixo.open(QIODevice::WriteOnly));
        lixo.write(conteudo);
        lixo.close();
        EXPECT_FALSE(controle.Executar());
        EXPECT_EQ(controle.Mensagem(), QStringLiteral("Não foi possivel conectar com a base de dados"));
        EXPECT_TRUE(controle.Erro().startsWith(QStringLiteral("O arquivo \"") + caminho
                                               + QStringLiteral("\" existe, mas não pôde ser aberto como base de dados; "
                                                                "ele foi mantido como está.")))
            << controle.Erro().toStdString();
        QFile depois(caminho);
        ASSERT_TRUE(depois.open(QIODevice::ReadOnly));
        // The content must come back unchanged, and the folder listing that follows shows that no
        // copy was left beside it.
        EXPECT_EQ(depois.readAll(), conteudo);
        EXPECT_EQ(arquivosDaPasta(), QStringList{QStringLiteral("tavir.fdb")});
    }
    // In no part of this test may the offer to create a database appear, not even for the empty
    // file: that the file exists is enough.
    EXPECT_TRUE(perguntas.isEmpty());
}

TEST(ScriptVersao, VersionsAndDuplicates)
{
    EXPECT_EQ(TScriptSQL::textoVersao(1, 5), QStringLiteral("1.05"));
    // The release is padded to two digits, the version is not.
    EXPECT_EQ(TScriptSQL::textoVersao(12, 13), QStringLiteral("12.13"));
    // The key is Versao × 100 + ReleaseVersao: release 100 of version 1 equals 2.00.
    EXPECT_EQ(TScriptSQL::chaveVersao(1, 100), TScriptSQL::chaveVersao(2, 0));

    TScriptSQL s;
    s.Versao = 3;
    s.ComandosSQL = QStringList{QStringLiteral("x")};
    s.Clear();
    // Clearing goes back to version 1.00, not to zero, and empties the commands.
    EXPECT_EQ(s.textoVersao(), QStringLiteral("1.00"));
    EXPECT_TRUE(s.ComandosSQL.isEmpty());

    TControleVersaoDados itens;
    itens.Add(script(1, 5, {}));
    // The reference is kept to change this item later, after another Add has been refused.
    TScriptVersao &outro = itens.Add(script(1, 6, {}));
    try {
        itens.Add(script(1, 5, {}));
        FAIL() << "no error";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Versao: \"1.05\" já existe"));
    }
    // Giving an item the version of another one is refused in the same way as adding it twice.
    EXPECT_THROW(outro.setScript(script(1, 5, {})), TavirError);
    // An item may keep its own version when its script is replaced, so the search for duplicates
    // must not count the item itself.
    outro.setScript(script(1, 6, {QStringLiteral("y")}));
    // The refused Add left no entry behind.
    EXPECT_EQ(itens.Count(), 2);
    EXPECT_EQ(itens.IndexOfVersao(1, 6), 1);
    EXPECT_EQ(itens.IndexOfVersao(1, 7), -1);
    EXPECT_EQ(itens.getItem(1).DisplayName(), QStringLiteral("1.06"));
}

TEST(DadosConexao, TextsAndPaths)
{
    TDadosConexao d;
    d.Name = QStringLiteral("Local");
    d.ServerName = QStringLiteral("/opt/programa/");
    d.DataBaseName = QStringLiteral("TAVIR.fdb");
    EXPECT_EQ(d.DisplayText(), QStringLiteral("Local (/opt/programa/TAVIR.fdb)"));
    // The formed path keeps the doubled slash that comes from joining "/opt/programa/" with the
    // file name; the display text and caminhoLocal() show it cleaned.
    EXPECT_EQ(d.caminhoLocalFormado(), QStringLiteral("/opt/programa//TAVIR.fdb"));
    EXPECT_EQ(d.caminhoLocal(), QStringLiteral("/opt/programa/TAVIR.fdb"));
    EXPECT_EQ(d.DescTipoBanco(), QStringLiteral("Generico"));
    d.ServerName = QStringLiteral("C:\\Programa\\");
    // Backslashes become forward slashes and the doubled separator is reduced, so a Windows folder
    // gives "C:/Programa/TAVIR.fdb".
    EXPECT_EQ(d.caminhoLocal(), QStringLiteral("C:/Programa/TAVIR.fdb"));
    d.TipoBanco = TTipoBanco::tbFirebird;
    d.Name = QStringLiteral("Servidor");
    d.ServerName = QStringLiteral("srv01");
    d.DataBaseName = QStringLiteral("/dados/tavir.fdb");
    // For a Firebird server the location is written as host, colon and path, where the local kind
    // joins folder and file.
    EXPECT_EQ(d.DisplayText(), QStringLiteral("Servidor (srv01:/dados/tavir.fdb)"));
    EXPECT_EQ(d.DescTipoBanco(), QStringLiteral("Firebird"));
    d.Clear();
    EXPECT_EQ(d.TipoBanco, TTipoBanco::tbGenerico);
    EXPECT_TRUE(d.Name.isEmpty() && d.ServerName.isEmpty() && d.Password.isEmpty());
}

TEST(CredenciaisLocais, DefaultsAndSettings)
{
    const LocalDatabaseCredentials padrao = LocalDatabaseCredentials::load();
    EXPECT_EQ(padrao.userName, QStringLiteral("sysdba"));
    EXPECT_EQ(padrao.password, QStringLiteral("plumbvine"));
    EXPECT_TRUE(LocalDatabaseCredentials::settingsFile().startsWith(test::tempDir()));

    QFile ini(LocalDatabaseCredentials::settingsFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Only the user is set here. The password must still come from the default, as each key falls
    // back on its own.
    ini.write("[Local]\nUsuario=ADMIN\n");
    ini.close();
    const LocalDatabaseCredentials lidas = LocalDatabaseCredentials::load();
    EXPECT_EQ(lidas.userName, QStringLiteral("ADMIN"));
    EXPECT_EQ(lidas.password, QStringLiteral("plumbvine"));
    // A new controller reads the credentials when it is built, so it already has the user from the
    // file without a further call.
    TControleBaseDados c;
    EXPECT_EQ(c.CredenciaisLocais.userName, QStringLiteral("ADMIN"));
}

// The upgrade must not start while another connection uses the database, since changes made there
// during the copy would be lost when the copy takes its place. The same run also tidies up
// temporaries left by processes that have ended.
TEST_F(ControleBase, UpgradeNeedsTheDatabaseFreeAndOnlyDeadProcessesTemporariesAreRemoved)
{
    baseNoEstado(1, 7, "0", 4);
    FbConnectParams p;
    p.database = caminho;
    {
        FbAttachment a;
        a.attach(p);
        // The key table is made beforehand, so the pending work is just items 1.08 to 1.10.
        a.executeImmediate(QStringLiteral("create table ControleAutoIncremento (Tabela varchar(50), Campo varchar(50), Valor integer)"));
    }
    // Temporaries of the database: one of a process that has ended, one of a process that runs
    // (this one's parent, say, with another start of its own), and a file that only looks alike.
    const QString morto = caminho + QStringLiteral(".provisorio.999999999.1");
    // The parent process is sure to be running during the test, so its temporary counts as in use
    // and must stay.
    const QString vivo = caminho + QStringLiteral(".provisorio.%1.1").arg(getppid());
    const QString outro = caminho + QStringLiteral(".provisorio.copia");
    for (const QString &f : {morto, vivo, outro}) {
        QFile q(f);
        ASSERT_TRUE(q.open(QIODevice::WriteOnly));
        q.write("meio feito");
    }

    // Another connection has the database open: the upgrade is not made and nothing changes.
    FbAttachment outra;
    outra.attach(p);
    EXPECT_FALSE(controle.Executar());
    EXPECT_EQ(controle.Mensagem(), QStringLiteral("A base de dados \"") + caminho + QStringLiteral("\" está em uso por outro programa"));
    EXPECT_TRUE(controle.Erro().contains(QStringLiteral("feche os outros programas"))) << controle.Erro().toStdString();
    // Read through the other connection, which still has the database open. The text is "1.7" and
    // not "1.07" because SQL joins the bare numbers without padding.
    EXPECT_EQ(test::consultaColuna(outra, QStringLiteral("select Versao || '.' || ReleaseVersao from ControleVersao")),
              QStringList{QStringLiteral("1.7")});
    outra.detach();

    // Once it is closed, the upgrade runs; only the dead process's temporary is removed.
    ASSERT_TRUE(controle.Executar()) << controle.Mensagem().toStdString() << " " << controle.Erro().toStdString();
    EXPECT_EQ(estado(), QStringLiteral("1.10 [0] 4"));
    EXPECT_EQ(log(), itemCompleto(QStringLiteral("1.08")) + itemCompleto(QStringLiteral("1.09")) + itemCompleto(QStringLiteral("1.10")));
    // The listing is sorted by name: the database first, then the live process's file, whose
    // number sorts before the letters of "copia". The third file stays because its name has no
    // process number.
    EXPECT_EQ(arquivosDaPasta(), (QStringList{QStringLiteral("tavir.fdb"), QFileInfo(vivo).fileName(), QFileInfo(outro).fileName()}));
}

/*
 * Creates, upgrades and uses databases through a running Firebird server and checks that the
 * outcome matches the embedded engine's. One server process object serves the whole suite, and
 * each test works on a database file of its own in the server's folder. A test calls
 * conectaAoServidor first, which fills in the connection data and the schema, and then
 * controle.Executar, which creates or upgrades the database. The engine's monitoring tables tell
 * whether a connection really went over TCP.
 */
#include "database/tests/base_antiga.h"
#include "database/tests/base_controlada.h"
#include "database/tests/servidor_firebird.h"
#include "database/restricoes_periodo.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QCryptographicHash>

#include <memory>

using namespace tavir;
using namespace tavir::test;

namespace {

// One server for the whole binary: starting one takes a few seconds.
class ServidorFirebirdTeste : public BaseControlada
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the suite's first test. A failed start is not checked here but in
        // SetUp, through erro().
        servidor = std::make_unique<ServidorFirebird>(tempDir());
    }
    // Ends the server while the test program is still running, not during static destruction.
    static void TearDownTestSuite() { servidor.reset(); }

    void SetUp() override
    {
        BaseControlada::SetUp();
        // The upgrade items' work that the main data module gives; here it only records its turn.
        const auto registra = [this](TScriptVersao &item, bool &) { trabalhos.append(item.DisplayName()); };
        // All four hooks share one recorder, so trabalhos lists the item names in the order of the
        // calls, whichever hook was used. They must be set before conectaAoServidor hands trabalho
        // to configure.
        trabalho.excluiDadosG610 = registra;
        trabalho.limpaCPF = registra;
        trabalho.redefineSubstitutoNaUF = registra;
        trabalho.atualizaIndicadoresPerfil = registra;
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without a server.
        ASSERT_TRUE(servidor->erro().isEmpty()) << servidor->erro().toStdString();
    }

    // The server outlives the test, so the connection to it has to be closed here.
    void TearDown() override { conexao.detach(); }

    //! A connection of the server type to a database of the server's folder.
    void conectaAoServidor(const QString &arquivo, const QString &senha)
    {
        // dados keeps these values after the call; the wrong-password test copies them and changes
        // the password alone.
        dados.Name = QStringLiteral("Escritório");
        dados.TipoBanco = TTipoBanco::tbFirebird;
        dados.ServerName = servidor->servidor();
        dados.DataBaseName = servidor->pastaBases() + QLatin1Char('/') + arquivo;
        dados.UserName = servidor->usuario();
        dados.Password = senha;
        controle.setDadosConexao(dados);
        DatabaseSchema::configure(controle, leiauteExemplo(), trabalho);
    }

    //! How the connection reaches its database, as the engine reports it.
    QString protocolo()
    {
        // CURRENT_CONNECTION picks this attachment's own row. The protocol is null for an embedded
        // attachment, which reads as an empty text.
        return consulta(QStringLiteral("select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
            .value(0)
            .trimmed();
    }

    // SHA-256 of the whole file, to tell whether its content changed; a file that cannot be opened
    // gives an empty array.
    static QByteArray resumo(const QString &arquivo)
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(&f);
        return h.result();
    }

    static inline std::unique_ptr<ServidorFirebird> servidor;
    SchemaUpgradeWork trabalho;
    QStringList trabalhos;
};

} // namespace

TEST_F(ServidorFirebirdTeste, BaseNovaFeitaPeloServidorComoAEmbutida)
{
    conectaAoServidor(QStringLiteral("nova.fdb"), servidor->senha());
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(perguntas, 0) << "a base de um servidor é criada sem pergunta";
    EXPECT_EQ(protocolo(), QStringLiteral("TCPv4"));
    EXPECT_TRUE(QFileInfo::exists(servidor->pastaBases() + QStringLiteral("/nova.fdb")));
    // State and table list are taken while the server connection is open; the local database is
    // compared with them further down.
    const QString noServidor = estado();
    const QStringList tabelasNoServidor = tabelasDoUsuario(conexao);
    for (const SchemaTable &t : DatabaseSchema::fixedTables())
        esperaTabelaComoDescrita(conexao, t);

    // The same creation on the embedded engine gives the same database.
    conexao.detach();
    // A second control with an attachment of its own, so nothing set for the server connection
    // carries over to the embedded run.
    TControleBaseDados local;
    FbAttachment conexaoLocal;
    TDadosConexao dadosLocais;
    dadosLocais.Name = QStringLiteral("Local");
    dadosLocais.ServerName = tempDir();
    dadosLocais.DataBaseName = QStringLiteral("local.fdb");
    local.setConexao(&conexaoLocal);
    local.setDadosConexao(dadosLocais);
    // Answers yes to whatever the local creation asks, whereas the creation on the server had to
    // ask nothing.
    local.OnPergunta = [](const QString &) { return true; };
    DatabaseSchema::configure(local, leiauteExemplo(), trabalho);
    ASSERT_TRUE(local.Executar()) << local.Mensagem().toStdString() << " / " << local.Erro().toStdString();
    EXPECT_EQ(consultaColuna(conexaoLocal, QStringLiteral("select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS "
                                                          "where MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
                  .value(0)
                  .trimmed(),
              QString());
    EXPECT_EQ(tabelasDoUsuario(conexaoLocal), tabelasNoServidor);
    // Builds the same text as estado() from the local control's version table: version, situation
    // and last command, in the form "1.13 [0] 0".
    TTabelaVersaoDados &v = local.ControleCriacao().TabelaVersaoDados();
    v.Refresh();
    EXPECT_EQ(QStringLiteral("%1 [%2] %3")
                  .arg(TScriptSQL::textoVersao(v.Versao(), v.ReleaseVersao()), TTabelaVersaoDados::caractereSituacao(v.Situacao()))
                  .arg(v.SeqUltCmdExec()),
              noServidor);
}

TEST_F(ServidorFirebirdTeste, BaseAntigaAtualizadaPeloServidorGuardaOsDados)
{
    const QString arquivo = servidor->pastaBases() + QStringLiteral("/antiga.fdb");
    // The old database is made directly by its path in the server's folder; only the upgrade goes
    // through the server.
    criaBaseAntiga(arquivo, 0, "0", 0);
    conectaAoServidor(QStringLiteral("antiga.fdb"), servidor->senha());
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(protocolo(), QStringLiteral("TCPv4"));
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] 0"));
    // Only items that call one of the four hooks are recorded, so this is not the full list of
    // upgrade items.
    EXPECT_EQ(trabalhos, nomes({u"1.03", u"1.11", u"1.12", u"1.13"}));
    EXPECT_EQ(consulta(QStringLiteral("select count(*) from TA02_GIEFSTDASTTOTALUF")), QStringList{QStringLiteral("5")});
    // As the program's start does after an upgrade, on the server as on the embedded engine.
    EXPECT_EQ(garanteRestricoesPeriodo(conexao, tabelasUmaLinhaPorPeriodo()), QStringList());
    for (const SchemaTable &t : DatabaseSchema::fixedTables())
        esperaTabelaComoDescrita(conexao, t);
}

TEST_F(ServidorFirebirdTeste, TextosEValoresViajamPelaRedeComoNaBaseLocal)
{
    conectaAoServidor(QStringLiteral("uso.fdb"), servidor->senha());
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    executa(QStringLiteral("create table NOTA (ID integer not null primary key, TEXTO varchar(40), VALOR numeric(15,2))"));
    executa(QStringLiteral("insert into NOTA values (:ID, :TEXTO, :VALOR)"),
            {{QStringLiteral("ID"), FbValue(1)},
             {QStringLiteral("TEXTO"), FbValue(QStringLiteral("Ação – São Paulo"))},
             {QStringLiteral("VALOR"), FbValue::numeric(123456, 2)}});
    // The engine joins the two columns itself: 123456 with scale 2 must have arrived as 1234.56,
    // and the accents and the long dash must survive both directions.
    EXPECT_EQ(consulta(QStringLiteral("select TEXTO || '|' || VALOR from NOTA where ID = :ID"), {{QStringLiteral("ID"), FbValue(1)}}),
              QStringList{QStringLiteral("Ação – São Paulo|1234.56")});
}

TEST_F(ServidorFirebirdTeste, SenhaErradaNaoConectaNemMudaABase)
{
    // The database is first created with the right password, so the later refusal cannot come from
    // a missing file.
    conectaAoServidor(QStringLiteral("guardada.fdb"), servidor->senha());
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    // Detached before the first digest, so that this connection's own writes cannot fall between
    // the two digests.
    conexao.detach();
    const QString arquivo = servidor->pastaBases() + QStringLiteral("/guardada.fdb");
    const QByteArray antes = resumo(arquivo);

    TControleBaseDados outro;
    FbAttachment outraConexao;
    TDadosConexao errado = dados;
    // One character added to the real password makes it wrong whatever the real one is.
    errado.Password = servidor->senha() + QStringLiteral("x");
    outro.setConexao(&outraConexao);
    outro.setDadosConexao(errado);
    DatabaseSchema::configure(outro, leiauteExemplo(), trabalho);
    EXPECT_FALSE(outro.Executar());
    EXPECT_FALSE(outraConexao.isConnected());
    EXPECT_FALSE(outro.Mensagem().isEmpty());
    EXPECT_FALSE(outro.Erro().contains(errado.Password)) << "a senha não aparece na mensagem";
    EXPECT_EQ(resumo(arquivo), antes);
}

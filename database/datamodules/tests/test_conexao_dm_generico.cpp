// The generic data module's default connection start-up and the switch to another stored
// connection, on real database files, with the connection store's dialogs as hooks.

#include "database/controle_base_dados.h"
#include "database/datamodules/dm_generico.h"
#include "database/processa_sql.h"
#include "platform/firebird/fb_attachment.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

using namespace tavir;

namespace {

class ConexaoPadrao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pasta = test::tempDir() + QStringLiteral("/dados");
        QDir().mkpath(pasta);
        FbConnectParams p;
        p.database = test::tempDir() + QStringLiteral("/Banco_Vazio.fdb");
        p.userName = QStringLiteral("SYSDBA");
        FbAttachment::createDatabase(p);
        dm.ArquivoBancoVazio = p.database;
        dm.ControleBaseDados = &controle;
        controle.setConexao(&dm.sqlCon.attachment());
        dm.OnMensagem = [this](TTipoMensagem tipo, const QString &texto) { mensagens.emplace_back(tipo, texto); };
        dm.OnArmazenaConexao = [this](const TDadosConexao &d) { armazenadas.append(d.Name); };
    }

    TDadosConexao local(const QString &nome, const QString &arquivo) const
    {
        TDadosConexao d;
        d.Clear();
        d.Name = nome;
        d.ServerName = pasta;
        d.DataBaseName = arquivo;
        return d;
    }

    // A file in the data folder that is no database.
    void arquivoEstragado(const QString &nome)
    {
        QFile f(pasta + QLatin1Char('/') + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }

    QString pasta;
    TControleBaseDados controle;
    TDMGenerico dm;
    std::vector<std::pair<TTipoMensagem, QString>> mensagens;
    QStringList armazenadas;
};

} // namespace

TEST_F(ConexaoPadrao, WithoutAnActiveConnectionTheProgramEnds)
{
    dm.OnRecuperaConexaoAtiva = [](TDadosConexao &) { return false; };
    EXPECT_THROW(dm.sqlCon.Open(), ETerminarAplicacao);
    EXPECT_TRUE(dm.TerminarAplicacao());
    EXPECT_FALSE(dm.sqlCon.Connected());
    EXPECT_TRUE(mensagens.empty());
}

TEST_F(ConexaoPadrao, AMissingLocalDatabaseIsCopiedFromTheEmptyOne)
{
    dm.OnRecuperaConexaoAtiva = [this](TDadosConexao &d) {
        d = local(QStringLiteral("Local"), QStringLiteral("tavir.fdb"));
        return true;
    };
    dm.sqlCon.Open();
    EXPECT_TRUE(dm.sqlCon.Connected());
    EXPECT_FALSE(dm.TerminarAplicacao());
    EXPECT_TRUE(QFileInfo::exists(pasta + QStringLiteral("/tavir.fdb")));
    EXPECT_FALSE(QFileInfo::exists(pasta + QStringLiteral("/tavir.fdb.copiando")));
    EXPECT_TRUE(QDir(pasta).entryList({QStringLiteral("*.provisorio.*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(dm.SessionName, TProcessaSQL::getTipoBanco(TTipoBanco::tbGenerico));
    EXPECT_EQ(controle.DadosConexao().Name, QStringLiteral("Local"));
    EXPECT_EQ(controle.ControleCriacao().TabelaVersaoDados().chave(), 100);
    EXPECT_TRUE(mensagens.empty());
}

TEST_F(ConexaoPadrao, AFailedConnectionOffersTheListUntilTheUserPicksOneThatWorksOrLeaves)
{
    arquivoEstragado(QStringLiteral("estragado.fdb"));
    dm.OnRecuperaConexaoAtiva = [this](TDadosConexao &d) {
        d = local(QStringLiteral("Estragada"), QStringLiteral("estragado.fdb"));
        return true;
    };
    int listas = 0;
    dm.OnMostraConexoes = [&](TDadosConexao &d) {
        ++listas;
        EXPECT_EQ(d.Name, QStringLiteral("Estragada"));
        d = local(QStringLiteral("Boa"), QStringLiteral("boa.fdb"));
        return true;
    };
    // The picked connection's database is missing and is not copied here: the control creates it.
    dm.sqlCon.Open();
    EXPECT_TRUE(dm.sqlCon.Connected());
    EXPECT_EQ(listas, 1);
    EXPECT_EQ(armazenadas, QStringList{QStringLiteral("Boa")});
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].first, TTipoMensagem::Erro);
    EXPECT_TRUE(mensagens[0].second.startsWith(QStringLiteral("Não foi possivel conectar com a base de dados\r\nMotivo: ")))
        << mensagens[0].second.toStdString();

    // Leaving the list ends the program.
    dm.sqlCon.Close();
    mensagens.clear();
    dm.OnMostraConexoes = [](TDadosConexao &) { return false; };
    EXPECT_THROW(dm.sqlCon.Open(), ETerminarAplicacao);
    EXPECT_TRUE(dm.TerminarAplicacao());
    EXPECT_EQ(mensagens.size(), 1u);
    EXPECT_FALSE(dm.sqlCon.Connected());
}

TEST_F(ConexaoPadrao, SwitchingConnections)
{
    dm.OnRecuperaConexaoAtiva = [this](TDadosConexao &d) {
        d = local(QStringLiteral("Local"), QStringLiteral("tavir.fdb"));
        return true;
    };
    dm.sqlCon.Open();
    ASSERT_TRUE(dm.sqlCon.Connected());

    // Leaving the list changes nothing.
    dm.OnMostraConexoes = [](TDadosConexao &) { return false; };
    EXPECT_FALSE(dm.trocaConexao());
    EXPECT_EQ(controle.DadosConexao().Name, QStringLiteral("Local"));
    EXPECT_TRUE(dm.sqlCon.Connected());

    // A working pick becomes the connection.
    QFile::copy(dm.ArquivoBancoVazio, pasta + QStringLiteral("/outra.fdb"));
    dm.OnMostraConexoes = [this](TDadosConexao &d) {
        d = local(QStringLiteral("Outra"), QStringLiteral("outra.fdb"));
        return true;
    };
    EXPECT_TRUE(dm.trocaConexao());
    EXPECT_EQ(controle.DadosConexao().Name, QStringLiteral("Outra"));
    EXPECT_TRUE(dm.sqlCon.Connected());
    EXPECT_TRUE(mensagens.empty());

    // A failing pick shows why and the list again; leaving it then ends the program.
    arquivoEstragado(QStringLiteral("estragado.fdb"));
    int listas = 0;
    dm.OnMostraConexoes = [&](TDadosConexao &d) {
        if (++listas > 1)
            return false;
        d = local(QStringLiteral("Estragada"), QStringLiteral("estragado.fdb"));
        return true;
    };
    EXPECT_THROW(dm.trocaConexao(), ETerminarAplicacao);
    EXPECT_EQ(listas, 2);
    EXPECT_TRUE(dm.TerminarAplicacao());
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].first, TTipoMensagem::Erro);
}

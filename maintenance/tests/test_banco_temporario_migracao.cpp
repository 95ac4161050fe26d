// The temporary database of a migration over real database files: the copy of the template, the
// template built when the user agrees, and the pass that turns the older system's zeros into nulls.

#include "maintenance/banco_temporario_migracao.h"

#include "database/database_schema.h"
#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "database/tests/banco_vazio_teste.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/sql_connection.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "maintenance/tests/leiaute_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// The layout is loaded on the first call and shared from then on, so treat it as read-only state
// common to the tests. If it does not load, the call throws and the test that made it fails.
const TContextoZET &contexto() { return contextoLeiauteTeste(); }

const std::vector<LayoutTable> &tabelasDoLeiaute() { return tabelasLeiauteTeste(); }

// Sets just the database path and the user name; the other connection parameters keep their
// defaults. Direct attachments and the TSQLConnection below both take their parameters from here.
FbConnectParams parametros(const QString &arquivo)
{
    FbConnectParams p;
    p.database = arquivo;
    p.userName = QStringLiteral("SYSDBA");
    return p;
}

//! Every row of a query as texts ("∅" for null), a row a line.
QStringList linhas(FbAttachment &a, const QString &sql)
{
    // The query runs in a transaction of its own, so it sees what was committed before it started.
    // Rows that a test wrote but left uncommitted would not show up here.
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    FbStatement st(tr, sql);
    FbResultSet rs = st.openCursor(tr);
    QStringList out;
    while (rs.next()) {
        QStringList l;
        // Null gets its own mark because the tests must tell it from zero: a row holding null,
        // 12.5 and 0 reads "∅|12.50|0.00" when the columns have two decimals.
        for (int i = 0; i < rs.columnCount(); ++i)
            l.append(rs.isNull(i) ? s("∅") : rs.value(i).toText());
        out.append(l.join(QLatin1Char('|')));
    }
    tr.commit();
    return out;
}

// Gives a test its own folders and a TBancoTemporarioMigracao whose two outside calls are
// recorded: questions go to perguntas and created templates to criados. A test can therefore check
// what the preparation did and also what it did not do.
class BancoTemporarioMigracao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder carries the running test's name, which keeps the database files of this
        // fixture's tests apart.
        raiz = tempDir() + QLatin1Char('/') +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        pastas.instalacao = raiz + s("/instalacao");
        pastas.dados = raiz + s("/dados");
        // The installation gets its Dados folder, but the data folder stays empty. A test that
        // places a file in Dados or Migracao under the data folder has to make that folder first.
        ASSERT_TRUE(QDir().mkpath(pastas.instalacao + s("/Dados")));
        ASSERT_TRUE(QDir().mkpath(pastas.dados));
        // The callback captures this, which is sound because banco is a member and does not
        // outlive the fixture. The path is recorded before the creation starts, so an attempt that
        // fails is counted too.
        banco = std::make_unique<TBancoTemporarioMigracao>(pastas, [this](const QString &arquivo) {
            criados.append(arquivo);
            criaBancoVazio(arquivo, tabelasDoLeiaute());
        });
        // The answer is read when the question is asked, so a test may set resposta after SetUp
        // has run.
        banco->Pergunta = [this](const QString &p) {
            perguntas.append(p);
            return resposta;
        };
    }

    QString raiz;
    TPastasPrograma pastas;
    std::unique_ptr<TBancoTemporarioMigracao> banco;
    QStringList perguntas;
    QStringList criados;
    bool resposta = false;
};

// The installation's template exists, so the preparation must copy it without asking or creating
// anything, even though a temporary file from an earlier run is in the way.
TEST_F(BancoTemporarioMigracao, ModeloPresenteECopiadoSemPerguntaSobreOTemporarioAnterior)
{
    const QString modelo = pastas.instalacao + s("/Dados/Banco_Vazio.fdb");
    criaBancoVazio(modelo, tabelasDoLeiaute());
    const QString temporario = pastas.dados + s("/Migracao/ZET2_temp.FDB");
    EXPECT_EQ(banco->ArquivoTemporario(), temporario);
    ASSERT_TRUE(QDir().mkpath(pastas.dados + s("/Migracao")));
    {
        QFile velho(temporario);
        ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
        velho.write("restos da execução anterior");
    }
    EXPECT_TRUE(banco->PreparaBancoTemporario());
    EXPECT_TRUE(perguntas.isEmpty());
    EXPECT_TRUE(criados.isEmpty());
    QFile a(modelo), b(temporario);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print two whole databases
    // into the test output.
    EXPECT_TRUE(a.readAll() == b.readAll());
    // The finished folder must hold the temporary database and no other file, so a copy made
    // through an intermediate file would have to remove it.
    EXPECT_EQ(QDir(pastas.dados + s("/Migracao")).entryList(QDir::Files), QStringList{s("ZET2_temp.FDB")});

    // A copy of the data folder's own is preferred to the installation's.
    const QString proprio = pastas.dados + s("/Dados/Banco_Vazio.fdb");
    ASSERT_TRUE(QDir().mkpath(pastas.dados + s("/Dados")));
    {
        QFile f(proprio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("modelo atualizado");
    }
    // Both templates exist now, and the temporary database from the first call is replaced again.
    // The template here is plain text, so this also shows that the preparation succeeds without a
    // valid database in it.
    EXPECT_TRUE(banco->PreparaBancoTemporario());
    QFile c(temporario);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), QByteArray("modelo atualizado"));
}

// Refusing the creation is an ordinary outcome: the call returns false instead of throwing, and
// leaves neither a template nor a temporary database behind.
TEST_F(BancoTemporarioMigracao, ModeloAusenteComNaoNadaECriado)
{
    resposta = false;
    EXPECT_FALSE(banco->PreparaBancoTemporario());
    EXPECT_EQ(perguntas, QStringList{s("O banco de dados vazio não foi encontrado, deseja criá-lo agora?")});
    EXPECT_TRUE(criados.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(banco->ArquivoModeloCriado()));
    EXPECT_FALSE(QFileInfo::exists(banco->ArquivoTemporario()));
}

TEST_F(BancoTemporarioMigracao, ModeloAusenteComSimECriadoECopiadoNaVersaoAtual)
{
    // The program's own creation, as the installation's template is made.
    const auto criacao = TBancoTemporarioMigracao::CriacaoDoModelo(contexto());
    // This replaces the object made in SetUp, and its Pergunta goes with it, which is why the
    // question is set again below. The callback refers to the local criacao, so banco must not
    // create a template after this test body ends.
    banco = std::make_unique<TBancoTemporarioMigracao>(pastas, [&](const QString &arquivo) {
        criados.append(arquivo);
        criacao(arquivo);
    });
    banco->Pergunta = [this](const QString &p) {
        perguntas.append(p);
        return resposta;
    };
    resposta = true;
    EXPECT_TRUE(banco->PreparaBancoTemporario());
    EXPECT_EQ(perguntas.size(), 1);
    // The new template goes to the data folder; the check on the installation folder below
    // confirms that nothing was written there.
    EXPECT_EQ(criados, QStringList{pastas.dados + s("/Dados/Banco_Vazio.fdb")});
    ASSERT_TRUE(QFileInfo::exists(banco->ArquivoTemporario()));
    EXPECT_FALSE(QFileInfo::exists(pastas.instalacao + s("/Dados/Banco_Vazio.fdb")));
    FbAttachment a;
    a.attach(parametros(banco->ArquivoTemporario()));
    EXPECT_EQ(linhas(a, s("select Versao, ReleaseVersao from ControleVersao")),
              QStringList{s("%1|%2").arg(DatabaseSchema::Versao).arg(DatabaseSchema::ReleaseVersao)});
    EXPECT_EQ(linhas(a, s("select count(*) from T370_LANCNF")), QStringList{s("0")});
    // Detach before preparing again, because the next call replaces the very file this attachment
    // has open.
    a.detach();
    // The template stays for the next run, which asks nothing.
    perguntas.clear();
    EXPECT_TRUE(banco->PreparaBancoTemporario());
    EXPECT_TRUE(perguntas.isEmpty());
    EXPECT_EQ(criados.size(), 1);
}

// Covers three failures in turn: the creation throws, the creation returns without a file, and the
// copy has nowhere to go. The exceptions are caught by hand because the message must name the
// cause or the path, and EXPECT_THROW would check just the type.
TEST_F(BancoTemporarioMigracao, FalhasDaCriacaoEDaCopiaSaoInformadasComACausa)
{
    resposta = true;
    TBancoTemporarioMigracao falha(pastas, [](const QString &) {
        throw EDatabaseError(s("disco cheio"), s("teste"));
    });
    falha.Pergunta = [](const QString &) { return true; };
    try {
        falha.PreparaBancoTemporario();
        ADD_FAILURE() << "sem erro";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(s("disco cheio"))) << e.message().toStdString();
    }
    // A creation that says nothing but leaves no file.
    TBancoTemporarioMigracao nada(pastas, [](const QString &) {});
    nada.Pergunta = [](const QString &) { return true; };
    try {
        nada.PreparaBancoTemporario();
        ADD_FAILURE() << "sem erro";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(nada.ArquivoModeloCriado())) << e.message().toStdString();
    }
    // The temporary database's folder cannot be made: a file holds its name.
    ASSERT_TRUE(QDir().mkpath(pastas.dados + s("/Dados")));
    {
        // With a template in place the preparation gets past the question and the creation, so the
        // failure comes from the copy step. Opening the second file for writing creates it empty
        // under the name the folder needs.
        QFile m(pastas.dados + s("/Dados/Banco_Vazio.fdb"));
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        m.write("modelo");
        QFile f(pastas.dados + s("/Migracao"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    try {
        banco->PreparaBancoTemporario();
        ADD_FAILURE() << "sem erro";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(pastas.dados + s("/Migracao"))) << e.message().toStdString();
    }
}

// Rows with zeros, nulls and other values are committed, the pass runs once, and the result is
// read back table by table. A second pass that is made to fail then checks that its changes are
// undone as a whole.
TEST_F(BancoTemporarioMigracao, ZerosDasColunasDeValorViramNulosEOutrasColunasFicamComoEstavam)
{
    const QString arquivo = raiz + s("/limpeza.fdb");
    criaBancoVazio(arquivo, tabelasDoLeiaute());
    TSQLConnection conexao(s("sqlCon"));
    conexao.Params = parametros(arquivo);
    conexao.Open();
    // Commits each statement separately, so the rows are already stored when the pass or a reading
    // query starts its own transaction.
    const auto executa = [&](const QString &sql) {
        FbTransaction tr(conexao.attachment(), FbTransaction::Scope::Autonomous);
        tr.executeImmediate(sql);
        tr.commit();
    };
    const auto chave = s("T000_MOVIMENTO, T001_SEQUENCIAL");
    // %1 becomes the two key columns, so this row has key 1/1 and document number 101. Its values
    // 0, 12.5, null and 0 must come back as null, 12.50, null and null.
    executa(s("insert into T370_LANCNF (%1, T370_NUM_DOC, T370_VL_CONT, T370_VL_ICMS, T370_VL_IPI, T370_VL_OUT_IPI) values (1, 1, 101, 0, 12.5, null, 0)").arg(chave));
    // 0.01 and -3 guard the edges: a pass that rounded, or that tested for "not above zero", would
    // wipe them.
    executa(s("insert into T370_LANCNF (%1, T370_NUM_DOC, T370_VL_CONT, T370_VL_BC_ICMS, T370_VL_ST_E, T370_VL_ISNT_IPI) values (1, 2, 102, 0.01, 0, -3, 0)").arg(chave));
    executa(s("insert into T371_LANCNFVALORPARCIAL (%1, T002_1_INCREMENTO, T371_VL_CONT_P, T371_VL_OUT_IPI_P) values (1, 1, 1, 0, 4)").arg(chave));
    executa(s("insert into T372_LANCNFVC (%1, T372_VL_CONT, T372_VL_OUT_ICMS) values (1, 4, 0, 0)").arg(chave));
    executa(s("insert into T373_LANCNFVCVALORPARCIAL (%1, T002_1_INCREMENTO, T373_VL_ICMS_P) values (1, 4, 1, 0)").arg(chave));
    executa(s("insert into T378_LANCNFFORNECIMENTO (%1, T378_VL_ISNT_ICMS) values (1, 6, 0)").arg(chave));
    executa(s("insert into T379_LANCNFFORNECIMENTOVLPARC (%1, T002_1_INCREMENTO, T379_VL_OP_ISS_P) values (1, 6, 1, 0)").arg(chave));
    executa(s("insert into T380_LANCSERVTRANSP (%1, T380_VL_BC_ICMS) values (1, 8, 0)").arg(chave));
    executa(s("insert into T381_LANCBILHETE (%1, T381_VL_ICMS) values (1, 9, 0)").arg(chave));
    executa(s("insert into T382_ICMSPERIODOAPURACAO (%1) values (1, 20)").arg(chave));
    executa(s("insert into T384_ICMSVALORCFOP (%1, T002_1_INCREMENTO, T384_VL_ICMS_ST) values (1, 20, 1, 0)").arg(chave));
    executa(s("insert into T385_ICMSVALORENTRADASAIDA (%1, T002_1_INCREMENTO, T385_VL_OUT_ICMS, T385_VL_ICMS_ST, T385_VL_AT, T385_VL_OP_ISS, "
              "T385_VL_ST_OE) values (1, 20, 1, 7, 0, 0, 0, 0)").arg(chave));
    executa(s("insert into T388_ICMSAPURACAO (%1, T388_VL_01, T388_VL_02, T388_VL_04, T388_VL_05, T388_VL_22, T388_VL_99) "
              "values (1, 20, 0, 3, 0, 0, 0, 0)").arg(chave));
    // T551_INVENTARIO is outside the pass, so this zero must still read 0.00 afterwards.
    executa(s("insert into T551_INVENTARIO (%1, T551_VL_ESTQ) values (1, 13, 0)").arg(chave));

    TBancoTemporarioMigracao::AnulaValoresZerados(conexao);

    struct Caso
    {
        const char *consulta;
        const char *esperado;
    };
    // The T370 queries pick their row by sequence number because that table holds two; the other
    // tables queried hold one row each.
    const std::vector<Caso> casos = {
        {"select T370_VL_CONT, T370_VL_ICMS, T370_VL_IPI, T370_VL_OUT_IPI from T370_LANCNF where T001_SEQUENCIAL = 1", "∅|12.50|∅|∅"},
        {"select T370_VL_CONT, T370_VL_BC_ICMS, T370_VL_ST_E, T370_VL_ISNT_IPI from T370_LANCNF where T001_SEQUENCIAL = 2", "0.01|∅|-3.00|∅"},
        {"select T371_VL_CONT_P, T371_VL_OUT_IPI_P from T371_LANCNFVALORPARCIAL", "∅|4.00"},
        {"select T372_VL_CONT, T372_VL_OUT_ICMS from T372_LANCNFVC", "∅|∅"},
        {"select T373_VL_ICMS_P from T373_LANCNFVCVALORPARCIAL", "∅"},
        {"select T378_VL_ISNT_ICMS from T378_LANCNFFORNECIMENTO", "∅"},
        {"select T379_VL_OP_ISS_P from T379_LANCNFFORNECIMENTOVLPARC", "∅"},
        {"select T380_VL_BC_ICMS from T380_LANCSERVTRANSP", "∅"},
        {"select T381_VL_ICMS from T381_LANCBILHETE", "∅"},
        {"select T384_VL_ICMS_ST from T384_ICMSVALORCFOP", "∅"},
        // The columns outside the list keep their zeros: T385_VL_AT, T385_VL_OP_ISS, T388_VL_04.
        {"select T385_VL_OUT_ICMS, T385_VL_ICMS_ST, T385_VL_AT, T385_VL_OP_ISS, T385_VL_ST_OE from T385_ICMSVALORENTRADASAIDA",
         "7.00|∅|0.00|0.00|∅"},
        {"select T388_VL_01, T388_VL_02, T388_VL_04, T388_VL_05, T388_VL_22, T388_VL_99 from T388_ICMSAPURACAO",
         "∅|3.00|0.00|∅|∅|∅"},
        {"select T551_VL_ESTQ from T551_INVENTARIO", "0.00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.consulta);
        // Comparing the whole list also fails when a query returns no row or more than one.
        EXPECT_EQ(linhas(conexao.attachment(), s(c.consulta)), QStringList{s(c.esperado)});
    }
    // One statement a table, in order.
    const QStringList comandos = TBancoTemporarioMigracao::ComandosAnulaValoresZerados();
    // Eleven are the tables cleared above: T370 to T373, T378 to T381, T384, T385 and T388.
    ASSERT_EQ(comandos.size(), 11);
    EXPECT_TRUE(comandos.first().startsWith(s("update T370_LANCNF set ")));
    EXPECT_TRUE(comandos.last().startsWith(s("update T388_ICMSAPURACAO set ")));
    EXPECT_FALSE(comandos.last().contains(s("T388_VL_04")));

    // A failing statement leaves nothing of the pass.
    executa(s("update T385_ICMSVALORENTRADASAIDA set T385_VL_ICMS_ST = 0"));
    // The first pass left T388_VL_99 null, and Firebird applies a new check to later writes, not
    // to stored rows, so adding it works. T388 comes last in the pass, so the zero just put back
    // in T385 has already been cleared when the error arises.
    executa(s("alter table T388_ICMSAPURACAO add constraint CK_SEM_NULO check (T388_VL_99 is not null)"));
    EXPECT_THROW(TBancoTemporarioMigracao::AnulaValoresZerados(conexao), TavirError);
    // Reading 0.00 instead of null shows that the earlier update was rolled back together with the
    // failing one.
    EXPECT_EQ(linhas(conexao.attachment(), s("select T385_VL_ICMS_ST from T385_ICMSVALORENTRADASAIDA")), QStringList{s("0.00")});
    conexao.Close();
}

} // namespace
} // namespace tavir::test

/*
 * Builds older databases on disk, runs the real upgrade items over them through the controller and
 * checks the result against table descriptions, stored rows and the recorded version. The work
 * that some items need from the program is replaced by recorders, so a test sees which items asked
 * for it and in what order. Each test makes the database first, then configures the controller,
 * then calls Executar. A failed run leaves the connection closed, so a test attaches again before
 * it reads anything.
 */
#include "database/tests/base_antiga.h"
#include "database/tests/base_controlada.h"
#include "database/restricoes_periodo.h"

using namespace tavir;
using namespace tavir::test;

namespace {

// Fixture whose upgrade work only notes that it was called. The tests can therefore prove that an
// item reached its work, while the effect of that work on the data is outside what they check.
class Atualizacao : public BaseControlada
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; after it, all four members of the work structure get a
        // recorder, because an item that finds its work empty raises an error instead of going on.
        BaseControlada::SetUp();
        trabalho.excluiDadosG610 = registra();
        trabalho.limpaCPF = registra();
        trabalho.redefineSubstitutoNaUF = registra();
        trabalho.atualizaIndicadoresPerfil = registra();
    }

    // Makes a recorder that appends the item's version text, such as "1.03", to the shared list.
    // It leaves the bool argument alone, so the item's own commands still run. The closure holds
    // this fixture's pointer and must not outlive it.
    TScriptVersao::TAntesProcessarScript registra()
    {
        return [this](TScriptVersao &item, bool &) { trabalhos.append(item.DisplayName()); };
    }

    // An older database at the given state, as the program of that version left it.
    void baseAntiga(int release, const char *situacao, int seq, const QStringList &semTabelas = {},
                    const QStringList &extras = {})
    {
        criaBaseAntiga(caminho, release, situacao, seq, semTabelas, extras);
    }

    // Gives one text per column, in the order leTabela returns them, so comparing with a literal
    // list checks order, type and nullability together: a column that moved or lost its NOT NULL
    // fails just like a missing one.
    QStringList colunasDe(const QString &tabela)
    {
        QStringList out;
        for (const SchemaColumn &c : leTabela(conexao, tabela).colunas)
            out.append(descreve(c));
        return out;
    }

    SchemaUpgradeWork trabalho;
    // Grows over all runs of one test and is never cleared, so a second Executar that repeated an
    // item would show up as extra entries.
    QStringList trabalhos;
};

} // namespace

// Takes the longest path, from 1.00 through each item to 1.13, and then looks at the traces of the
// items one by one. The later statements change the data themselves, so their order matters: the
// contents are compared before the cascades delete rows.
TEST_F(Atualizacao, From100EveryItemRunsAndTheDataStays)
{
    baseAntiga(0, "0", 0);
    DatabaseSchema::configure(controle, leiauteExemplo(), trabalho);
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] 0"));
    // Just these four items call out to the program; the others consist of SQL commands alone and
    // leave nothing in this list.
    EXPECT_EQ(trabalhos, nomes({u"1.03", u"1.11", u"1.12", u"1.13"}));
    // The database file exists already, so the question whether to create one must not come up.
    EXPECT_EQ(perguntas, 0);

    // Every fixed table now stands as a new database holds it, once the program's start has
    // added the period constraints, which are no upgrade item.
    EXPECT_EQ(garanteRestricoesPeriodo(conexao, tabelasUmaLinhaPorPeriodo()), QStringList());
    for (const SchemaTable &t : DatabaseSchema::fixedTables())
        esperaTabelaComoDescrita(conexao, t);

    // 1.02: the orphaned inscription is gone, the taxpayer's own stays and now goes with it.
    EXPECT_EQ(consulta(QStringLiteral("select CONTRIBUINTE || UF || IE_ST from INSCRICOESSUBSTITUTAS")), nomes({u"1GO101010100"}));
    // 1.04: the accountant's CRC fields get the new mask, the others keep theirs.
    EXPECT_EQ(consulta(QStringLiteral("select CAMPO || '=' || EDITMASK from MASCARA order by CAMPO")),
              nomes({u"CEP=99999-999;0;", u"CRC=>ll\\-999999\\/l\\-9;0;", u"T108_CRC=>ll\\-999999\\/l\\-9;0;"}));
    // 1.05: the protocol keeps its value in the wider column.
    EXPECT_EQ(consulta(QStringLiteral("select PROTOCOLO_TRANSMISSAO from TRANSMISSAO")), nomes({u"12345678901234567890"}));
    // 1.06: fuel totals of the open periods only; the last row of a state gives its total.
    EXPECT_EQ(consulta(QStringLiteral("select T000_MOVIMENTO || '=' || T544_VL_TOT_ST_COMB from T544_GIEFSTDAST order by 1")),
              nomes({u"1=99.00", u"2=17.50", u"3=42.00"}));
    // In SQL a null operand makes the whole concatenation null. The coalesce turns the missing
    // total of period 3 into the word "nulo", so that the row still shows its period and state.
    EXPECT_EQ(consulta(QStringLiteral("select T000_MOVIMENTO || TA02_UF || '=' || coalesce(cast(TA02_VL_TOT_ST_COMB as varchar(20)), 'nulo') "
                                      "from TA02_GIEFSTDASTTOTALUF order by 1")),
              nomes({u"1GO=1.00", u"2GO=2.00", u"2MG=5.50", u"2SP=50.00", u"3RJ=nulo"}));
    // 1.09: the five profile columns take null; the stored profile is unchanged.
    executa(QStringLiteral("update PERFIL set PRF_RIDF = null, PRF_LMC = null, PRF_RV = null, PRF_RUDF = null, PRF_RI = null "
                           "where CODIGO_PERFIL = 1"));
    EXPECT_EQ(consulta(QStringLiteral("select PERFIL || PRF_ICMS || PRF_ISS from PERFIL")), nomes({u"f29"}));

    // 1.07: the fuel-station tables in their new shape, every stored value kept.
    EXPECT_EQ(colunasDe(QStringLiteral("T405_CADASTROBOMBA")),
              nomes({u"T000_MOVIMENTO INTEGER NOT NULL", u"T001_SEQUENCIAL INTEGER NOT NULL", u"T405_EQP_FAB VARCHAR(20)",
                     u"T405_COD_PART VARCHAR(28)"}));
    EXPECT_EQ(colunasDe(QStringLiteral("T410_COMBUSTIVELMOVIMENTACAO")),
              nomes({u"T000_MOVIMENTO INTEGER NOT NULL", u"T001_SEQUENCIAL INTEGER NOT NULL", u"T410_DT_MOV DATE NOT NULL",
                     u"T410_VL_UNIT NUMERIC(13,3) NOT NULL", u"T410_VOL_DISP_TOT NUMERIC(13,3)",
                     u"T410_VL_ACUM_MES NUMERIC(13,2)", u"T410_COD_INF_OBS VARCHAR(9)"}));
    EXPECT_EQ(colunasDe(QStringLiteral("T407_TANQUEMOVIMENTACAO")),
              nomes({u"T000_MOVIMENTO INTEGER NOT NULL", u"T001_SEQUENCIAL INTEGER NOT NULL", u"T407_VOL_FECH NUMERIC(13,3) NOT NULL",
                     u"T407_VOL_DISP_TANQUE NUMERIC(13,3) NOT NULL", u"T407_ESTQ_FIN_TANQUE NUMERIC(13,3) NOT NULL"}));
    EXPECT_EQ(colunasDe(QStringLiteral("T411_TANQUEENTRADA")),
              nomes({u"T000_MOVIMENTO INTEGER NOT NULL", u"T001_SEQUENCIAL INTEGER NOT NULL", u"T411_COD_PART VARCHAR(28) NOT NULL",
                     u"T411_VAZIO1 VARCHAR(256)", u"T411_VAZIO2 VARCHAR(256)", u"T411_DT_EMIS DATE"}));
    EXPECT_EQ(colunasDe(QStringLiteral("T408_ENCERRANTE")),
              nomes({u"T000_MOVIMENTO INTEGER NOT NULL", u"T001_SEQUENCIAL INTEGER NOT NULL", u"T408_BICO VARCHAR(6)",
                     u"T408_VOL_BICO NUMERIC(13,3)"}));
    EXPECT_EQ(colunasDe(QStringLiteral("T406_COMBUSTIVEL")),
              nomes({u"T000_MOVIMENTO INTEGER NOT NULL", u"T001_SEQUENCIAL INTEGER NOT NULL", u"T406_COD_ITEM VARCHAR(28)",
                     u"T406_VAZIO1 VARCHAR(256)"}));
    // The coalesce keeps a pump without a manufacturer readable: with a null there the whole text
    // would be null, instead of "2||98765432000198".
    EXPECT_EQ(consulta(QStringLiteral("select T001_SEQUENCIAL || '|' || coalesce(T405_EQP_FAB, '') || '|' || T405_COD_PART "
                                      "from T405_CADASTROBOMBA order by 1")),
              nomes({u"1|FAB-01|12345678000195", u"2||98765432000198"}));
    EXPECT_EQ(consulta(QStringLiteral("select T411_COD_PART || '|' || T411_VAZIO1 || '|' || T411_VAZIO2 || '|' || T411_DT_EMIS "
                                      "from T411_TANQUEENTRADA")),
              nomes({u"12345678000195|GO|1234567|2014-02-04"}));
    EXPECT_EQ(consulta(QStringLiteral("select T406_VAZIO1 from T406_COMBUSTIVEL")), nomes({u"OBS1"}));
    EXPECT_EQ(consulta(QStringLiteral("select T410_DT_MOV || '|' || T410_VL_UNIT from T410_COMBUSTIVELMOVIMENTACAO")),
              nomes({u"2014-02-03|2.899"}));

    const MetaTabela tanque = leTabela(conexao, QStringLiteral("T412_CADASTROTANQUE"));
    ASSERT_TRUE(tanque.existe);
    EXPECT_EQ(tanque.chavePrimaria, nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL"}));
    EXPECT_EQ(tanque.indices.at(QStringLiteral("AK_T412")), std::make_pair(true, nomes({u"T000_MOVIMENTO", u"T412_TANQUE", u"T412_COD_ITEM"})));
    const MetaTabela bico = leTabela(conexao, QStringLiteral("T413_BICOBOMBA"));
    ASSERT_TRUE(bico.existe);
    EXPECT_EQ(bico.chavePrimaria, nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL", u"T002_1_INCREMENTO"}));
    // The count is asserted first because at() throws for a key that is not in the map; this way a
    // missing constraint ends the test with a clear message.
    ASSERT_EQ(bico.chavesEstrangeiras.count(QStringLiteral("FK_T405_T413")), 1u);
    EXPECT_EQ(bico.chavesEstrangeiras.at(QStringLiteral("FK_T405_T413")).regraExclusao, QStringLiteral("CASCADE"));
    EXPECT_EQ(leTabela(conexao, QStringLiteral("T405_CADASTROBOMBA")).gatilhos, nomes({u"T405_BU0"}));

    // The cascades now in place.
    executa(QStringLiteral("insert into T413_BicoBomba values (2, 1, 1, 'B1', 'GASOLINA', 'TQ1')"));
    // The row just inserted in T413 points to period 2, number 1 of T405. Deleting that parent
    // must take it along, which the count of 0 then proves.
    executa(QStringLiteral("delete from T405_CADASTROBOMBA where T001_SEQUENCIAL = 1"));
    EXPECT_EQ(consulta(QStringLiteral("select count(*) from T413_BICOBOMBA")), nomes({u"0"}));
    // At this point T544 and TA02 hold rows of period 3, as the queries further up showed.
    executa(QStringLiteral("delete from MOVIMENTO where MOVIMENTO = 3"));
    executa(QStringLiteral("delete from CONTRIBUINTE where CONTRIBUINTE = 1"));
    EXPECT_EQ(consulta(QStringLiteral("select count(*) from INSCRICOESSUBSTITUTAS")), nomes({u"0"}));

    // Nothing more runs on the next start.
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    // Still the four entries of the first run: a database at 1.13 has no pending item, so no
    // recorder is called a second time.
    EXPECT_EQ(trabalhos.size(), 4);
}

// Lets item 1.07 fail late, after many of its commands have succeeded, and shows that none of them
// is kept. A retry therefore starts at the item's first command, not at the one that failed.
TEST_F(Atualizacao, FailingItemLeavesTheDatabaseAsItWasAndTheNextStartRunsTheUpgradeAgain)
{
    // The older database lacks a table item 1.07 changes near its end.
    baseAntiga(6, "0", 0, {QStringLiteral("T406_COMBUSTIVEL")});
    DatabaseSchema::configure(controle, leiauteExemplo(), trabalho);
    // Items count from zero, so index 6 is version 1.07. Its commands are read before the run,
    // since both the expected message and the number of the failing command are worked out from
    // them.
    const QStringList script = controle.ControleVersao().getItem(6).Script().ComandosSQL;
    const int falhado = sequenciaDoComando(script, QStringLiteral("ALTER TABLE T406_COMBUSTIVEL"));
    // Makes sure that the failure comes after more than thirty commands, so that there is real
    // work to be thrown away.
    ASSERT_GT(falhado, 30);

    EXPECT_FALSE(controle.Executar());
    // The message carries the whole script of the item, while the error text names the single
    // command by its number.
    EXPECT_EQ(controle.Mensagem(), QStringLiteral("Erro no script: ") + script.join(u'\n'));
    EXPECT_TRUE(controle.Erro().contains(QStringLiteral("Comando Convertido: (%1)").arg(falhado))) << falha().toStdString();
    // The upgrade ran on a copy: nothing of it reached the database.
    EXPECT_FALSE(conexao.isConnected());
    // A failed Executar leaves the connection closed but its parameters usable, so the test can
    // open the untouched database with them.
    conexao.attach(controle.ParametrosConexao);
    EXPECT_EQ(estado(), QStringLiteral("1.06 [0] 0"));
    EXPECT_FALSE(conexao.relationExists(QStringLiteral("T412_CADASTROTANQUE")));
    EXPECT_FALSE(conexao.relationExists(QStringLiteral("LOTE")));
    // Item 1.09 is what lets this column take null; finding it still mandatory shows that the run
    // did not go past the failed item.
    EXPECT_TRUE(leTabela(conexao, QStringLiteral("PERFIL")).coluna(QStringLiteral("PRF_RIDF"))->notNull);
    // The run begins after 1.06 and stops in 1.07, and the items with recorded work are 1.03
    // before that stretch and 1.11 onwards after it.
    EXPECT_TRUE(trabalhos.isEmpty());

    // Once the table is there, 1.07 runs from its first command and the later items follow.
    executa(QStringLiteral("CREATE TABLE T406_COMBUSTIVEL (T000_MOVIMENTO INTEGER NOT NULL, T001_SEQUENCIAL INTEGER NOT NULL, "
                           "T406_COD_INF_OBS VARCHAR(6), CONSTRAINT PK_T406 PRIMARY KEY (T000_MOVIMENTO, T001_SEQUENCIAL))"));
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] 0"));
    // Item 1.03 is absent because the database was already past it at 1.06.
    EXPECT_EQ(trabalhos, nomes({u"1.11", u"1.12", u"1.13"}));
    EXPECT_NE(leTabela(conexao, QStringLiteral("T406_COMBUSTIVEL")).coluna(QStringLiteral("T406_VAZIO1")), nullptr);
    for (const char16_t *t : {u"LOTE", u"GUIA", u"MOTIVOREJEICAO", u"PERFIL"}) {
        for (const SchemaTable &d : DatabaseSchema::fixedTables()) {
            if (d.name == QString::fromUtf16(t))
                esperaTabelaComoDescrita(conexao, d);
        }
    }
}

// An item whose work is empty must stop the upgrade with an error. Were it skipped and recorded,
// the database would claim version 1.03 without the change ever having been made.
TEST_F(Atualizacao, ItemWhoseWorkIsMissingIsNeverRecordedAsDone)
{
    baseAntiga(0, "0", 0);
    DatabaseSchema::configure(controle, leiauteExemplo(), SchemaUpgradeWork{});
    try {
        controle.Executar();
        // Records the failure without leaving the test, so the state of the database is still
        // checked afterwards.
        ADD_FAILURE() << "item 1.03 ran without its work";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("1.03"))) << e.message().toStdString();
    }
    // Nothing of the run reached the database, not even the items before 1.03.
    EXPECT_FALSE(conexao.isConnected());
    conexao.attach(controle.ParametrosConexao);
    EXPECT_EQ(estado(), QStringLiteral("1.00 [0] 0"));

    // Configuring the same controller again replaces its earlier items. If they were added to the
    // old ones, the list below would not hold exactly one entry per item.
    DatabaseSchema::configure(controle, leiauteExemplo(), trabalho);
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(trabalhos, nomes({u"1.03", u"1.11", u"1.12", u"1.13"}));
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] 0"));
}

// The database at 1.09 already has a LOTE table with a column of its own and one row. The upgrade
// must accept it as it stands, neither failing on the existing name nor recreating it.
TEST_F(Atualizacao, GuideTablesMadeByAnotherRouteAreKept)
{
    baseAntiga(9, "0", 0, {},
               {QStringLiteral("CREATE TABLE LOTE (CODIGO_LOTE INTEGER NOT NULL, MOVIMENTO INTEGER NOT NULL, "
                               "OBSERVACAO VARCHAR(40), CONSTRAINT PK_LOTE PRIMARY KEY (CODIGO_LOTE, MOVIMENTO));"),
                QStringLiteral("insert into LOTE values (1, 2, 'lote de outra origem');")});
    DatabaseSchema::configure(controle, leiauteExemplo(), trabalho);
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(trabalhos, nomes({u"1.11", u"1.12", u"1.13"}));
    EXPECT_EQ(colunasDe(QStringLiteral("LOTE")),
              nomes({u"CODIGO_LOTE INTEGER NOT NULL", u"MOVIMENTO INTEGER NOT NULL", u"OBSERVACAO VARCHAR(40)"}));
    EXPECT_EQ(consulta(QStringLiteral("select OBSERVACAO from LOTE")), nomes({u"lote de outra origem"}));
    // LOTE is left out here because its columns differ on purpose; the other two tables did not
    // exist and are expected in their described form.
    for (const SchemaTable &d : DatabaseSchema::fixedTables()) {
        if (d.name == QLatin1String("GUIA") || d.name == QLatin1String("MOTIVOREJEICAO"))
            esperaTabelaComoDescrita(conexao, d);
    }
}

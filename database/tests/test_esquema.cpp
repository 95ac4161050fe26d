/*
 * Creates databases from a table layout on the real engine and compares the result with the
 * description. A layout goes into DatabaseSchema::configure(), which checks it and prepares the
 * controller; Executar() then creates or opens the file at caminho. After that the tests read the
 * catalogue and rows back through conexao. configure() has to come before Executar(), and an
 * invalid layout is already refused there. Other tests make the creation fail on purpose and look
 * at what remains on disk.
 */
#include "database/tests/base_controlada.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace tavir;
using namespace tavir::test;

namespace {

// Fixture for tests that start from a finished database. Tests about failures or files that
// already exist call configure() and Executar() themselves instead of cria().
class Esquema : public BaseControlada
{
protected:
    // Creates the database from the layout with an empty SchemaUpgradeWork. A failed ASSERT_TRUE
    // leaves only this function, so the calling test goes on after it.
    void cria(const std::vector<LayoutTable> &leiaute = leiauteExemplo())
    {
        DatabaseSchema::configure(controle, leiaute, SchemaUpgradeWork{});
        ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    }

    //! Table names of the schema plus the two control tables, sorted.
    static QStringList tabelasEsperadas(const std::vector<LayoutTable> &leiaute)
    {
        // The two control tables are not among DatabaseSchema::tables(), so they are added by
        // hand.
        QStringList out{QStringLiteral("CONTROLEAUTOINCREMENTO"), QStringLiteral("CONTROLEVERSAO")};
        for (const SchemaTable &t : DatabaseSchema::tables(leiaute))
            out.append(t.name);
        // Lists are compared element by element, so the expected names need a fixed order.
        out.sort();
        return out;
    }
};

} // namespace

// A layout name must pass a stricter test than a schema name: every row accepted for the layout is
// also accepted for the schema, but not the reverse.
TEST(Identificadores, OnlyPlainUpperCaseNamesTheRewriteLeavesAloneEnterTheSchema)
{
    struct Caso
    {
        const char16_t *nome;
        bool esquema;
        bool leiaute;
    };
    // The limit is 31 characters; one more is refused. T101_VALIDATE fails because it contains
    // DATE, which the SQL rewrite would change inside the word. A layout name also needs the table
    // prefix with text behind it: T101_ has nothing after it, T10_NOME is a character short, and
    // X101_NOME starts with another letter.
    const Caso casos[] = {
        {u"MOVIMENTO", true, false},
        {u"T101_IDENTIFICACAO", true, true},
        {u"TA02_GIEFSTDASTTOTALUF", true, true},
        {u"T002_1_INCREMENTO", true, true},
        {u"T379_LANCNFFORNECIMENTOVLPARC12", true, true}, // 31 characters
        {u"T379_LANCNFFORNECIMENTOVLPARC123", false, false},
        {u"T101_X; DROP TABLE MOVIMENTO", false, false},
        {u"T101_NOME\"", false, false},
        {u"t101_nome", false, false},
        {u"T101_AÇÃO", false, false},
        {u"T101_VALIDATE", false, false},
        {u"T101_", true, false},
        {u"T10_NOME", true, false},
        {u"X101_NOME", true, false},
        {u"1ABC", false, false},
        {u"", false, false},
    };
    for (const Caso &c : casos) {
        const QString nome = QString::fromUtf16(c.nome);
        SCOPED_TRACE(nome.toStdString());
        EXPECT_EQ(isSchemaIdentifier(nome), c.esquema);
        EXPECT_EQ(isLayoutIdentifier(nome), c.leiaute);
    }
}

// Compares the whole catalogue with the description, then pins selected columns, keys, indexes and
// triggers to literal values, so that an error shared by description and reader still shows.
TEST_F(Esquema, NewDatabaseHoldsEveryFixedAndLayoutTableAsDescribed)
{
    cria();
    const std::vector<LayoutTable> leiaute = leiauteExemplo();
    // Creating a missing file asks the user once. The tests that begin with an existing file
    // expect no question.
    EXPECT_EQ(perguntas, 1);
    // The last figure of the state is the number of commands in the creation script. It is counted
    // from the script, so a larger example layout does not break the test.
    const int comandos = int(comandosDoScript(DatabaseSchema::creationScript(leiaute)).size());
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] %1").arg(comandos));

    EXPECT_EQ(tabelasDoUsuario(conexao), tabelasEsperadas(leiaute));
    for (const SchemaTable &t : DatabaseSchema::tables(leiaute))
        esperaTabelaComoDescrita(conexao, t);

    // What the layout's types become, read back from the catalogue.
    struct Coluna
    {
        const char16_t *tabela;
        const char16_t *coluna;
        const char16_t *definicao;
    };
    // Mixes layout tables with fixed ones such as MOVIMENTO, LOTE and GUIA. Key columns come back
    // as NOT NULL, and the others listed here accept null.
    const Coluna colunas[] = {
        {u"T101_IDENTIFICACAO", u"T000_MOVIMENTO", u"T000_MOVIMENTO INTEGER NOT NULL"},
        {u"T101_IDENTIFICACAO", u"T101_DT_INI", u"T101_DT_INI DATE"},
        {u"T101_IDENTIFICACAO", u"T101_VAZIO1", u"T101_VAZIO1 VARCHAR(256)"},
        {u"T101_IDENTIFICACAO", u"T101_IND_ED", u"T101_IND_ED SMALLINT"},
        {u"T101_IDENTIFICACAO", u"T101_COD_MUN", u"T101_COD_MUN INTEGER"},
        {u"T101_IDENTIFICACAO", u"T101_UF", u"T101_UF VARCHAR(2)"},
        {u"T301_DOCNF", u"T301_VL_DOC", u"T301_VL_DOC NUMERIC(15,2)"},
        {u"T301_DOCNF", u"T301_QTD", u"T301_QTD BIGINT"},
        {u"T301_DOCNF", u"T301_TXT_COMPL", u"T301_TXT_COMPL BLOB SUB_TYPE 1 SEGMENT SIZE 80"},
        {u"T301_DOCNF", u"T301_ALIQ", u"T301_ALIQ NUMERIC(18,2)"},
        {u"T303_DOCNFFATURAPARCELA", u"T002_2_INCREMENTO", u"T002_2_INCREMENTO INTEGER NOT NULL"},
        {u"MOVIMENTO", u"SALDO_CREDOR_ANTERIOR", u"SALDO_CREDOR_ANTERIOR NUMERIC(18,6)"},
        {u"MOVIMENTO", u"STATUS", u"STATUS CHAR(1)"},
        {u"TRANSMISSAO", u"PROTOCOLO_TRANSMISSAO", u"PROTOCOLO_TRANSMISSAO VARCHAR(22)"},
        {u"LOTE", u"NUMERO_RECIBO", u"NUMERO_RECIBO NUMERIC(10,0)"},
        {u"LOTE", u"RESULTADO", u"RESULTADO BLOB SUB_TYPE 1 SEGMENT SIZE 80"},
        {u"PERFIL", u"PRF_RIDF", u"PRF_RIDF INTEGER"},
        {u"GUIA", u"DATA_TRANSMISSAO", u"DATA_TRANSMISSAO TIMESTAMP"},
    };
    for (const Coluna &c : colunas) {
        SCOPED_TRACE(QString::fromUtf16(c.coluna).toStdString());
        const MetaTabela m = leTabela(conexao, QString::fromUtf16(c.tabela));
        const SchemaColumn *lida = m.coluna(QString::fromUtf16(c.coluna));
        // Stops before the dereference below if the column was not found.
        ASSERT_NE(lida, nullptr);
        EXPECT_EQ(descreve(*lida), QString::fromUtf16(c.definicao));
    }

    // The key grows by one column per level: T303 repeats the three key columns of T302 and adds
    // T002_2_INCREMENTO. Its foreign key therefore refers to the first three only. The constraint
    // name has the parent's alias first, then the child's.
    const MetaTabela parcela = leTabela(conexao, QStringLiteral("T303_DOCNFFATURAPARCELA"));
    EXPECT_EQ(parcela.chavePrimaria,
              nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL", u"T002_1_INCREMENTO", u"T002_2_INCREMENTO"}));
    // at() throws on a missing name, so the presence of the key is asserted first.
    ASSERT_EQ(parcela.chavesEstrangeiras.count(QStringLiteral("FK_T302_T303")), 1u);
    EXPECT_EQ(parcela.chavesEstrangeiras.at(QStringLiteral("FK_T302_T303")).colunasReferidas,
              nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL", u"T002_1_INCREMENTO"}));
    // The first member of the pair says that the index is unique. T000_MOVIMENTO leads the
    // columns, so a participant code may occur again in another period.
    const MetaTabela participante = leTabela(conexao, QStringLiteral("T110_PARTICIPANTE"));
    EXPECT_EQ(participante.indices.at(QStringLiteral("AK_T110")),
              std::make_pair(true, nomes({u"T000_MOVIMENTO", u"T110_COD_PART"})));
    // The identification holds one row per period.
    const auto identificacao = leTabela(conexao, QStringLiteral("T101_IDENTIFICACAO")).indices;
    ASSERT_EQ(identificacao.size(), 1u);
    EXPECT_EQ(identificacao.at(QStringLiteral("UNQ_T101_MOVIMENTO")), std::make_pair(true, nomes({u"T000_MOVIMENTO"})));
    // In the chain T301, T302, T303 the middle table carries a trigger and the last one none.
    EXPECT_EQ(leTabela(conexao, QStringLiteral("T302_DOCNFFATURA")).gatilhos, nomes({u"T302_BU0"}));
    EXPECT_TRUE(leTabela(conexao, QStringLiteral("T303_DOCNFFATURAPARCELA")).gatilhos.isEmpty());
}

// Works on one chain of rows: document (7, 1), its invoice (7, 1, 1) and two instalments, plus a
// T304 row directly under the document. Parents go in first, since the foreign keys refuse a child
// without one.
TEST_F(Esquema, RowsFollowTheirKeys)
{
    cria();
    const QDate dia(2014, 3, 5);
    executa(QStringLiteral("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_COD_PART, T301_DT_DOC) "
                           "values (7, 1, 'P1', :D)"),
            {{QStringLiteral("D"), dia}});
    executa(QStringLiteral("insert into T302_DOCNFFATURA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO) values (7, 1, 1)"));
    // arg(i) fills both %1 places, so the row number and the instalment number are equal.
    for (int i = 1; i <= 2; ++i)
        executa(QStringLiteral("insert into T303_DOCNFFATURAPARCELA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                               "T002_2_INCREMENTO, T303_NUM_PARC) values (7, 1, 1, %1, %1)")
                    .arg(i));
    executa(QStringLiteral("insert into T304_DOCNFNOTACONJUGADA (T000_MOVIMENTO, T001_SEQUENCIAL) values (7, 1)"));

    {
        // The block ends the cursor, the statement and the transaction, in that order, before the
        // statements below change the same table.
        FbTransaction tr(conexao);
        FbStatement st(tr, QStringLiteral("select T301_DT_DOC from T301_DOCNF"));
        FbResultSet rs = st.openCursor(tr);
        ASSERT_TRUE(rs.next());
        EXPECT_EQ(rs.asDate(0), dia);
    }

    // A child row without its parent is refused; a parent keeps the row numbers its children name.
    try {
        executa(QStringLiteral("insert into T302_DOCNFFATURA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO) values (7, 9, 1)"));
        // Reached only when the insert did not throw.
        ADD_FAILURE() << "orphan row accepted";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.isForeignKeyViolation()) << e.message().toStdString();
    }
    // The update raises no error, but only part of it takes effect. The row number stays 1, which
    // the children refer to, while the participant code changes: 1 joined to P2 gives "1P2".
    executa(QStringLiteral("update T301_DOCNF set T001_SEQUENCIAL = 5, T301_COD_PART = 'P2'"));
    EXPECT_EQ(consulta(QStringLiteral("select T001_SEQUENCIAL || T301_COD_PART from T301_DOCNF")), nomes({u"1P2"}));

    // The alternate key is unique within a period.
    executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (7, 1, 'P1')"));
    // The same code in period 8 is accepted.
    executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (8, 1, 'P1')"));
    try {
        // The row number is 2, so the primary key (7, 2) is free and only the alternate key (7,
        // P1) can be violated.
        executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (7, 2, 'P1')"));
        ADD_FAILURE() << "duplicate alternate key accepted";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
    }

    // Deleting the period's top-level rows takes every child and grandchild with them.
    executa(QStringLiteral("delete from T301_DOCNF where T000_MOVIMENTO = 7"));
    // T302 and T304 hang directly on the deleted document, while T303 is reached through T302.
    // count(*) returns a row even for an empty table, so "0" is expected and not an empty list.
    for (const char16_t *t : {u"T302_DOCNFFATURA", u"T303_DOCNFFATURAPARCELA", u"T304_DOCNFNOTACONJUGADA"}) {
        SCOPED_TRACE(QString::fromUtf16(t).toStdString());
        EXPECT_EQ(consulta(QStringLiteral("select count(*) from %1").arg(QString::fromUtf16(t))), nomes({u"0"}));
    }
}

// Two trees of fixed tables: CONTRIBUINTE owns PERFIL, CONTADOR and INSCRICOESSUBSTITUTAS;
// MOVIMENTO leads to GERACAO with its signature and transmission, and to LOTE with its guide and
// rejection reason. The inserts run from parent to child.
TEST_F(Esquema, FixedRowsGoWithTheirPeriodAndTaxpayer)
{
    cria();
    executa(QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF) values (1, 'Comércio Ltda', '0734567800155', 'DF')"));
    executa(QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL) values (1, 1, 'f')"));
    executa(QStringLiteral("insert into CONTADOR (CONTRIBUINTE, NOME) values (1, 'Contador')"));
    executa(QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (1, 'GO', '101010100')"));
    executa(QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, STATUS) values (3, 1, '032014', 'F')"));
    executa(QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (10, 3, 'DF')"));
    executa(QStringLiteral("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO) values (20, 10)"));
    // The protocol has 22 digits and fills the VARCHAR(22) column completely.
    executa(QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO) "
                           "values (30, 10, '1234567890123456789012')"));
    executa(QStringLiteral("insert into LOTE (CODIGO_LOTE, MOVIMENTO) values (1, 3)"));
    executa(QStringLiteral("insert into GUIA (CODIGO_GUIA, CODIGO_LOTE, MOVIMENTO) values (1, 1, 3)"));
    executa(QStringLiteral("insert into MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, CODIGO_GUIA, MOVIMENTO) values (5, 1, 1, 3)"));

    // The period is deleted while its taxpayer still exists, so the empty tables below can only
    // come from the period's own cascade.
    executa(QStringLiteral("delete from MOVIMENTO where MOVIMENTO = 3"));
    for (const char16_t *t : {u"GERACAO", u"ASSINATURA", u"TRANSMISSAO", u"LOTE", u"GUIA", u"MOTIVOREJEICAO"}) {
        SCOPED_TRACE(QString::fromUtf16(t).toStdString());
        EXPECT_EQ(consulta(QStringLiteral("select count(*) from %1").arg(QString::fromUtf16(t))), nomes({u"0"}));
    }
    // Only the taxpayer is deleted here; its profile, accountant and substitute registrations must
    // follow.
    executa(QStringLiteral("delete from CONTRIBUINTE"));
    for (const char16_t *t : {u"PERFIL", u"CONTADOR", u"INSCRICOESSUBSTITUTAS"}) {
        SCOPED_TRACE(QString::fromUtf16(t).toStdString());
        EXPECT_EQ(consulta(QStringLiteral("select count(*) from %1").arg(QString::fromUtf16(t))), nomes({u"0"}));
    }
}

// The creation must be all or nothing: a command failing midway leaves the existing file
// unchanged, and a later run can start from the beginning.
TEST_F(Esquema, FailedCreationLeavesTheStoredDatabaseAsItWasAndRunsAgain)
{
    // A database whose file already holds one of the layout's tables.
    FbConnectParams p;
    p.database = caminho;
    FbAttachment::createDatabase(p);
    {
        // The inner scope ends this attachment before Executar() works on the same file.
        FbAttachment a;
        a.attach(p);
        a.executeImmediate(QStringLiteral("create table T301_DOCNF (X integer)"));
    }
    const std::vector<LayoutTable> leiaute = leiauteExemplo();
    const QStringList script = DatabaseSchema::creationScript(leiaute);
    // Position of the command that must fail, because its table already exists.
    const int falhada = sequenciaDoComando(script, QStringLiteral("CREATE TABLE T301_DOCNF"));
    // At least one command must succeed before the failing one; otherwise the test could not show
    // that finished work is discarded.
    ASSERT_GT(falhada, 1);

    DatabaseSchema::configure(controle, leiaute, SchemaUpgradeWork{});
    // A failing script is reported through the return value, not by an exception. Mensagem() gives
    // the general text, and Erro() adds the number of the failed command.
    EXPECT_FALSE(controle.Executar());
    EXPECT_EQ(controle.Mensagem(), QStringLiteral("Não foi possivel executar o script de criação da base de dados"));
    EXPECT_TRUE(controle.Erro().contains(QStringLiteral("Comando Convertido: (%1)").arg(falhada))) << falha().toStdString();
    // The script ran on a copy: the database has neither the control tables nor the first tables.
    EXPECT_FALSE(conexao.isConnected());
    // The controller leaves the connection closed after a failure, so the test attaches by itself
    // with the controller's parameters.
    conexao.attach(controle.ParametrosConexao);
    EXPECT_EQ(tabelasDoUsuario(conexao), nomes({u"T301_DOCNF"}));

    // The same database, the cause removed: the whole creation runs at the next start.
    executa(QStringLiteral("drop table T301_DOCNF"));
    // The same controller runs again without a new configure(): the prepared schema survives the
    // failed attempt.
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] %1").arg(comandosDoScript(script).size()));
    EXPECT_EQ(tabelasDoUsuario(conexao), tabelasEsperadas(leiaute));
    for (const SchemaTable &t : DatabaseSchema::tables(leiaute))
        esperaTabelaComoDescrita(conexao, t);
    // Neither run asked anything, because the file was there from the start.
    EXPECT_EQ(perguntas, 0);
}

// Each case damages one detail of a valid layout and expects configure() to throw; Executar() is
// not called at all.
TEST_F(Esquema, DescriptionsTheDatabaseCannotHoldAreRefusedBeforeAnyStatement)
{
    using Ajuste = void (*)(std::vector<LayoutTable> &);
    // A plain function pointer is enough, since the lambdas capture nothing.
    struct Caso
    {
        const char *o_que;
        Ajuste ajuste;
        const char16_t *mensagem;
    };
    // The indexes depend on the order of leiauteExemplo(): t[0] is the identification, t[1] the
    // participant, t[3] the document T301 and t[4] the invoice T302. Reordering that example
    // changes what the cases damage. The overlong column name has 32 characters, one above the
    // limit.
    const Caso casos[] = {
        {"command in a table name",
         [](std::vector<LayoutTable> &t) { t[0].name = QStringLiteral("T101_X; DROP TABLE MOVIMENTO"); }, u"Nome inválido"},
        {"column the rewrite would change",
         [](std::vector<LayoutTable> &t) { t[0].columns[3].name = QStringLiteral("T101_VALIDATE"); }, u"Nome inválido"},
        {"column name too long",
         [](std::vector<LayoutTable> &t) { t[0].columns[3].name = QStringLiteral("T101_NOME_EMPRESARIAL_DO_CONTRIB"); },
         u"Nome inválido"},
        {"alias of another table", [](std::vector<LayoutTable> &t) { t[1].alias = QStringLiteral("T101"); }, u"Apelido"},
        {"table without key", [](std::vector<LayoutTable> &t) { t[1].key.clear(); }, u"sem chave"},
        {"key column missing", [](std::vector<LayoutTable> &t) { t[1].key.append(QStringLiteral("T110_FALTA")); },
         u"T110_FALTA"},
        {"unknown type", [](std::vector<LayoutTable> &t) { t[0].columns[2].type = u'X'; }, u"Tipo \"X\""},
        {"more decimals than digits", [](std::vector<LayoutTable> &t) { t[3].columns[7].decimals = 16; }, u"Casas decimais"},
        {"repeated column", [](std::vector<LayoutTable> &t) { t[0].columns.push_back(t[0].columns[3]); }, u"repetida"},
        {"repeated table", [](std::vector<LayoutTable> &t) { t.push_back(t[0]); }, u"Tabela repetida"},
        {"unknown parent", [](std::vector<LayoutTable> &t) { t[2].parent = QStringLiteral("T199_NADA"); }, u"inexistente T199_NADA"},
        {"child without the parent's key",
         [](std::vector<LayoutTable> &t) { t[6].parent = QStringLiteral("T302_DOCNFFATURA"); }, u"não traz a coluna T002_1_INCREMENTO"},
        {"parents in a circle",
         [](std::vector<LayoutTable> &t) {
             // T302 is already the parent of T303, so this closes a loop of two tables.
             t[4].parent = QStringLiteral("T303_DOCNFFATURAPARCELA");
         },
         u"ciclo"},
        {"long text in the alternate key",
         [](std::vector<LayoutTable> &t) { t[3].alternateKey.append(QStringLiteral("T301_TXT_COMPL")); }, u"texto longo"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.o_que);
        // A fresh copy for each case keeps one damage from reaching the next.
        std::vector<LayoutTable> leiaute = leiauteExemplo();
        c.ajuste(leiaute);
        try {
            DatabaseSchema::configure(controle, leiaute, SchemaUpgradeWork{});
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError &e) {
            // Compares only a fragment, since the full message may also name the table or column.
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.mensagem))) << e.message().toStdString();
        }
    }
    // The refusals came before any database was created, so there is still no file.
    EXPECT_FALSE(QFileInfo::exists(caminho));
}

// The template must match what the controller would create itself; both are therefore held against
// the same script count, table list and descriptions.
TEST_F(Esquema, EmptyDatabaseIsMadeByTheSameCodeAndOpensAtTheCurrentVersion)
{
    const std::vector<LayoutTable> leiaute = leiauteExemplo();
    const QString modelo = DatabaseSchema::emptyDatabasePath();
    EXPECT_EQ(modelo, tempDir() + QStringLiteral("/Dados/Banco_Vazio.fdb"));
    DatabaseSchema::createEmptyDatabase(modelo, leiaute);
    EXPECT_TRUE(QFileInfo::exists(modelo));
    // The template is the only file in its folder, so creating it leaves no working copy behind.
    EXPECT_EQ(QDir(tempDir() + QStringLiteral("/Dados")).entryList(QDir::Files), nomes({u"Banco_Vazio.fdb"}));
    try {
        // A second call must throw and not replace the existing template.
        DatabaseSchema::createEmptyDatabase(modelo, leiaute);
        ADD_FAILURE() << "an existing template was overwritten";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("já existe"))) << e.message().toStdString();
    }

    // The program's database starts as a copy of the template: nothing is asked, nothing runs.
    ASSERT_TRUE(QFile::copy(modelo, caminho));
    // The controller gets the full layout even though the copy is already complete; it has to
    // recognise the stored version and open the file as it is.
    DatabaseSchema::configure(controle, leiaute, SchemaUpgradeWork{});
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(perguntas, 0);
    const int comandos = int(comandosDoScript(DatabaseSchema::creationScript(leiaute)).size());
    // The copy carries the same version and command count as a database created directly, which is
    // why no command has to run.
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] %1").arg(comandos));
    EXPECT_EQ(tabelasDoUsuario(conexao), tabelasEsperadas(leiaute));
    for (const SchemaTable &t : DatabaseSchema::tables(leiaute))
        esperaTabelaComoDescrita(conexao, t);
}

// The layout passes the checks on the description and fails only in the engine, when part of the
// database already exists.
TEST_F(Esquema, EmptyDatabaseThatCannotBeMadeLeavesNoFile)
{
    const QString modelo = tempDir() + QStringLiteral("/Dados/Banco_Vazio.fdb");
    // An alternate key longer than the engine indexes: the tables are made, the index is not.
    std::vector<LayoutTable> leiaute = leiauteExemplo();
    // Twenty text columns of 256 characters add 5120 characters to the alternate key, far beyond
    // what one index entry can hold. Each column is valid by itself, and so are the names
    // T110_TEXTO_0 to T110_TEXTO_19.
    for (int i = 0; i < 20; ++i) {
        const QString nome = QStringLiteral("T110_TEXTO_%1").arg(i);
        leiaute[1].columns.push_back(LayoutColumn{nome, u'C', 256, 0, false});
        leiaute[1].alternateKey.append(nome);
    }
    try {
        DatabaseSchema::createEmptyDatabase(modelo, leiaute);
        ADD_FAILURE() << "made";
    } catch (const EDatabaseError &e) {
        // The error has the general text first and the engine's reason after "Motivo: " on a
        // second line.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possivel executar o script de criação da base de dados\nMotivo: ")))
            << e.message().toStdString();
        // The reason names the index, which proves that the failure came at AK_T110 and not at an
        // earlier command.
        EXPECT_TRUE(e.message().contains(QStringLiteral("AK_T110"))) << e.message().toStdString();
    }
    // No file may remain: a half-made template would block the next attempt, since an existing one
    // is refused.
    EXPECT_TRUE(QDir(tempDir() + QStringLiteral("/Dados")).entryList(QDir::Files).isEmpty());
}

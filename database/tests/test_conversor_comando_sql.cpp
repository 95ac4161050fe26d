/*
 * Checks how a SQL script is cut into commands and how each command is rewritten for a database
 * product. TConversorComandoSQL works as a cursor: the product and the script are set first, then
 * each proximoComando() that returns true makes one command's number, tag, table name and text
 * available. TProcessaSQL is run over a whole script, and its product names, display texts and
 * keywords are checked as well. Expected strings are compared exactly, so the uneven spaces and
 * mixed letter case in them belong to the contract.
 */
#include "database/conversor_comando_sql.h"
#include "database/processa_sql.h"
#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavir;

namespace {

// Snapshot of one command. The converter's getters speak of the current command, so the values are
// copied out before the next proximoComando() moves on.
struct Lido
{
    int sequencia;
    TTipoBanco tag;
    QStringList padrao;
    QStringList convertido;
};

// Product and script are set before the first step, and the loop stops at the first false. A
// script that yields no command gives an empty vector. The converter is local, so numbering starts
// afresh with each call.
std::vector<Lido> leTudo(const QStringList &script, TTipoBanco tipo = TTipoBanco::tbGenerico)
{
    TConversorComandoSQL c;
    c.setTipoBanco(tipo);
    c.setScript(script);
    std::vector<Lido> out;
    while (c.proximoComando())
        out.push_back({c.sequencia(), c.tipoBancoComando(), c.comandoPadrao(), c.comandoConvertido()});
    return out;
}

// Builds the lists from UTF-16 literals, so accented text such as "índice" does not depend on an
// 8-bit encoding. Nothing is trimmed here: the indentation in a script reaches the converter as
// written.
QStringList L(std::initializer_list<const char16_t *> linhas)
{
    QStringList out;
    for (const char16_t *l : linhas)
        out.append(QString::fromUtf16(l));
    return out;
}

} // namespace

TEST(ConversorComandoSQL, CutsCommandsAtTerminatorsOutsideQuotesAndComments)
{
    struct Case
    {
        const char *what;
        QStringList script;
        // One list of lines per expected command, in script order; a piece of script that must not
        // count as a command has no entry.
        std::vector<QStringList> convertidos;
    };
    // The rows fix where lines go. A blank line between two commands opens the second one, so B
    // starts with "". Lines lose their indentation, and a line of spaces becomes "". Blank lines
    // or a comment after the last terminator make no command, yet blank lines after an
    // unterminated command stay with it. SET TERM lines are consumed: with "^" in force, the
    // semicolons in the trigger body no longer cut, and "end^" closes the command as "end".
    const Case cases[] = {
        {"two commands with a blank line between",
         L({u"create table A (X integer);", u"", u"create table B (Y integer);"}),
         {L({u"create table A (X integer)"}), L({u"", u"create table B (Y integer)"})}},
        {"one command over five lines",
         L({u"create table C (", u"  A integer,", u"  B integer,", u"  C integer", u");"}),
         {L({u"create table C (", u"A integer,", u"B integer,", u"C integer", u")"})}},
        {"semicolon inside quotes does not end a command",
         L({u"insert into T values ('a;b');", u"insert into T values ('c');"}),
         {L({u"insert into T values ('a;b')"}), L({u"insert into T values ('c')"})}},
        {"quoted text over two lines",
         L({u"insert into T values ('a;", u"b');"}),
         {L({u"insert into T values ('a;", u"b')"})}},
        {"semicolon in comments",
         L({u"-- cria a tabela; depois o índice", u"create table D (/* x; */ Z integer);"}),
         {L({u"-- cria a tabela; depois o índice", u"create table D (/* x; */ Z integer)"})}},
        {"two commands on one line",
         L({u"insert into T values (1); insert into T values (2);"}),
         {L({u"insert into T values (1)"}), L({u"insert into T values (2)"})}},
        {"last command without terminator, blank lines after the last one",
         L({u"insert into T values (1);", u"insert into T values (2)", u"", u"   "}),
         {L({u"insert into T values (1)"}), L({u"insert into T values (2)", u"", u""})}},
        {"blank lines after the last terminator",
         L({u"insert into T values (1);", u"", u"  ", u"-- fim"}),
         {L({u"insert into T values (1)"})}},
        {"procedure body with SET TERM",
         L({u"SET TERM ^ ;", u"create trigger TG for T before insert as", u"begin", u"  new.X = 1;",
            u"  new.Y = ';';", u"end^", u"SET TERM ; ^", u"insert into T values (3);"}),
         {L({u"create trigger TG for T before insert as", u"begin", u"new.X = 1;", u"new.Y = ';';", u"end"}),
          L({u"insert into T values (3)"})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Lido> lidos = leTudo(c.script);
        // Stops here on a wrong count, because the loop below indexes both vectors with the same
        // i.
        ASSERT_EQ(lidos.size(), c.convertidos.size());
        for (size_t i = 0; i < lidos.size(); ++i) {
            EXPECT_EQ(lidos[i].sequencia, int(i) + 1);
            EXPECT_EQ(lidos[i].convertido, c.convertidos[i]);
        }
    }
}

// A product tag may stand on its own line before the command or open the command's line. It holds
// for one command: the table after the MSSQL one is generic again.
TEST(ConversorComandoSQL, TaggedCommandsKeepTheirTextAndUseTheirNumber)
{
    const QStringList script = L({u"create table A (X integer);", u"/* INTRBASE */", u"CREATE GENERATOR G_DATE;",
                                  u"/* MSSQL */ create table M (D DATE);", u"create table B (D DATE);"});
    const std::vector<Lido> lidos = leTudo(script);
    // The reader is generic, yet the two tagged commands are still returned and numbered. The last
    // table is therefore number 4, not 2.
    ASSERT_EQ(lidos.size(), 4u);
    EXPECT_EQ(lidos[1].tag, TTipoBanco::tbFirebird);
    // Kept as read: no dialect rewrite (G_DATE stays), only the terminator is gone.
    EXPECT_EQ(lidos[1].convertido, L({u"/* INTRBASE */", u"CREATE GENERATOR G_DATE"}));
    EXPECT_EQ(lidos[2].tag, TTipoBanco::tbMSSQL);
    EXPECT_EQ(lidos[3].sequencia, 4);
    EXPECT_EQ(lidos[3].tag, TTipoBanco::tbGenerico);

    // With no product set, Converter() leaves out both tagged commands and writes the two generic
    // ones, rewritten: "D DATE)" becomes "D Date )".
    TProcessaSQL local;
    local.SQLPadrao = script;
    local.Converter();
    EXPECT_EQ(local.SQLConvertido, L({u"create table A (X integer)", u"create table B (D Date )"}));

    TProcessaSQL remoto;
    remoto.setTipoBanco(TTipoBanco::tbFirebird);
    // The line put in beforehand shows that Converter() appends to SQLConvertido and does not
    // clear it. For Firebird the INTRBASE command goes through with its tag line, while the MSSQL
    // one is dropped.
    remoto.SQLConvertido = L({u"-- antes"});
    remoto.SQLPadrao = script;
    remoto.Converter();
    EXPECT_EQ(remoto.SQLConvertido, L({u"-- antes", u"create table A (X integer)", u"/* INTRBASE */",
                                       u"CREATE GENERATOR G_DATE", u"create table B (D Date )"}));
}

// Keywords are found in either letter case and inside longer words too: "update" holds "date" and
// comes out as "upDate ". A replacement may bring its own trailing space, so "BLOB SUB_TYPE 1
// SEGMENT" ends with two spaces before SEGMENT.
TEST(ConversorComandoSQL, DialectRewriteOfOneLine)
{
    struct Case
    {
        TTipoBanco tipo;
        const char16_t *linha;
        const char16_t *convertida;
    };
    // In the SQL Server row the two SUB_TYPE forms have to be recognised before plain BLOB.
    // Otherwise "blob sub_type 1" would turn into "Binary sub_type 1" instead of "Text".
    const Case cases[] = {
        {TTipoBanco::tbGenerico, u"ALTER TABLE X ADD D DATE", u"ALTER TABLE X ADD D Date"},
        {TTipoBanco::tbGenerico, u"update T set D = SYSDATE", u"upDate  T set D = CURRENT_Date"},
        {TTipoBanco::tbGenerico, u"  M BLOB SUB_TYPE 1 SEGMENT SIZE 80,", u"M BLOB SUB_TYPE 1  SEGMENT SIZE 80,"},
        {TTipoBanco::tbMSSQL, u"M blob sub_type 1, B blob sub_type 0, C BLOB , D date, E now",
         u"M Text , B Varbinary , C Binary , D DateTime , E GetDate ()"},
        {TTipoBanco::tbOracle, u"D DATE DEFAULT 'NOW', U VARCHAR(10) DEFAULT USER, M BLOB SUB_TYPE 1",
         u"D Date  DEFAULT SYSDATE , U VARCHAR(10) DEFAULT 'MASTER' , M Long Varchar"},
        {TTipoBanco::tbAccess, u"V DECIMAL(15,2) DEFAULT 0 NOT NULL,", u"V MONEY  NOT NULLL,"},
        {TTipoBanco::tbAccess, u"Q INTEGER CHECK (Q > 0),", u"Q INTEGER ),"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.linha).toStdString());
        // converteLinha() needs only the product; no script is set and no command is read.
        TConversorComandoSQL conv;
        conv.setTipoBanco(c.tipo);
        EXPECT_EQ(conv.converteLinha(QString::fromUtf16(c.linha)), QString::fromUtf16(c.convertida));
    }
}

TEST(ConversorComandoSQL, TableNameAndConstraintNames)
{
    // A generated name is CK_, the table name cut here to 15 characters, and a three-digit number.
    // On the IE line the % placeholder takes 002 and the _ placeholder 003, although the latter
    // comes first in the text: the % form is replaced first.
    const QStringList script = L({u"create table T010_CONTRIBUINTE (", u"  UF char(2) constraint %AttTableField% check (UF <> ''),",
                                  u"  IE varchar(14) constraint _AttTableField_ check (IE <> ''), X integer constraint %AttTableField% check (X > 0)",
                                  u");", u"create table t2 (a integer constraint %AttTableField% check (a > 0));"});
    TConversorComandoSQL c;
    c.setScript(script);
    ASSERT_TRUE(c.proximoComando());
    EXPECT_EQ(c.nomeTabela(), QStringLiteral("T010_CONTRIBUINTE"));
    EXPECT_EQ(c.comandoConvertido()[1], QStringLiteral("UF char(2) constraint CK_T010_CONTRIBUIN_001 check (UF <> ''),"));
    // One name per placeholder and line, counted on within the command.
    EXPECT_EQ(c.comandoConvertido()[2], QStringLiteral("IE varchar(14) constraint CK_T010_CONTRIBUIN_003 check (IE <> ''), "
                                                       "X integer constraint CK_T010_CONTRIBUIN_002 check (X > 0)"));
    ASSERT_TRUE(c.proximoComando());
    EXPECT_EQ(c.nomeTabela(), QStringLiteral("t2"));
    // The count starts again at 001 with the new command, and a short table name is used whole.
    EXPECT_EQ(c.comandoConvertido()[0], QStringLiteral("create table t2 (a integer constraint CK_t2_001 check (a > 0))"));

    // For Oracle the name after "create table" is put in upper case, while the column keeps its
    // own case.
    TConversorComandoSQL oracle;
    oracle.setTipoBanco(TTipoBanco::tbOracle);
    oracle.setScript(L({u"create table Minha (x integer);", u"insert into Minha values (1);"}));
    ASSERT_TRUE(oracle.proximoComando());
    EXPECT_EQ(oracle.comandoConvertido(), L({u"create table MINHA (x integer)"}));
    ASSERT_TRUE(oracle.proximoComando());
    // A command that creates no table leaves the name empty, so the name of the previous command
    // is not carried over.
    EXPECT_EQ(oracle.nomeTabela(), QString());
}

// Runs through a whole script, because a single line given to converteLinha() does not tell
// whether it is the command's last.
TEST(ConversorComandoSQL, AccessDefaultOnTheLastLine)
{
    TConversorComandoSQL c;
    c.setTipoBanco(TTipoBanco::tbAccess);
    c.setScript(L({u"create table A (", u"X integer DEFAULT 1,", u"Y integer DEFAULT 0);"}));
    ASSERT_TRUE(c.proximoComando());
    // The cut keeps the line's last two characters; on the command's last line ")" is added.
    EXPECT_EQ(c.comandoConvertido(), L({u"create table A (", u"X integer 1,", u"Y integer 0))"}));
}

// getTipoBanco() converts in both directions, and getDisplayText() takes either the value or its
// name.
TEST(ProcessaSQL, ProductNamesAndTexts)
{
    struct Case
    {
        TTipoBanco tipo;
        const char16_t *nome;
        const char16_t *texto;
    };
    const Case cases[] = {
        {TTipoBanco::tbGenerico, u"tbGenerico", u"Local"},
        {TTipoBanco::tbFirebird, u"tbFireBird", u"Remoto (FireBird/Interbase)"},
        {TTipoBanco::tbMSSQL, u"tbMSSQL", u"Remoto (SQL Server)"},
        {TTipoBanco::tbOracle, u"tbOracle", u"Remoto (Oracle)"},
        {TTipoBanco::tbAccess, u"tbAccess", u"Remoto (Access)"},
    };
    for (const Case &c : cases) {
        const QString nome = QString::fromUtf16(c.nome);
        SCOPED_TRACE(nome.toStdString());
        EXPECT_EQ(TProcessaSQL::getTipoBanco(c.tipo), nome);
        EXPECT_EQ(TProcessaSQL::getTipoBanco(nome), c.tipo);
        // Names are looked up without regard to letter case.
        EXPECT_EQ(TProcessaSQL::getTipoBanco(nome.toLower()), c.tipo);
        EXPECT_EQ(TProcessaSQL::getDisplayText(c.tipo), QString::fromUtf16(c.texto));
        EXPECT_EQ(TProcessaSQL::getDisplayText(nome), QString::fromUtf16(c.texto));
    }
    // An unknown name falls back to the generic product and raises no error.
    EXPECT_EQ(TProcessaSQL::getTipoBanco(QStringLiteral("Postgres")), TTipoBanco::tbGenerico);

    // KeyWords() follows the latest setTipoBanco(): going back to generic replaces the Oracle
    // words. The trailing spaces are part of the values and explain gaps such as "'MASTER' ," in
    // converted lines.
    TProcessaSQL p;
    p.setTipoBanco(TTipoBanco::tbOracle);
    EXPECT_EQ(p.KeyWords().BlobType1, QStringLiteral("Long Varchar"));
    EXPECT_EQ(p.KeyWords().UserType, QStringLiteral("'MASTER' "));
    p.setTipoBanco(TTipoBanco::tbGenerico);
    EXPECT_EQ(p.KeyWords().BlobType1, QStringLiteral("BLOB SUB_TYPE 1 "));
}

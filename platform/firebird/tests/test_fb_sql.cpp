/*
 * Checks the SQL scanning helpers on plain strings, with no database attached. The parser has to
 * turn named parameters into question marks and list their names, while a colon inside quotes or a
 * comment stays text. The skipping helper is checked by the position it returns, and the
 * identifier check in both its forms, the one that answers and the one that throws.
 */
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_sql.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

struct ParamCase
{
    const char16_t *sql;
    const char16_t *expected;
    // One entry for each question mark in the result, in order and in upper case: a repeated name
    // is listed twice, and a bare ? gives an empty name, so list positions match parameter
    // positions.
    QStringList names;
};

} // namespace

TEST(FbSql, NamedParametersOutsideQuotesAndComments)
{
    const ParamCase cases[] = {
        {u"select * from T where A = :A and B = :b", u"select * from T where A = ? and B = ?", {u"A"_qs, u"B"_qs}},
        {u"update T set X = :VAL where Y = :VAL", u"update T set X = ? where Y = ?", {u"VAL"_qs, u"VAL"_qs}},
        {u"insert into T values (':NAO', :SIM)", u"insert into T values (':NAO', ?)", {u"SIM"_qs}},
        {u"select 'it''s :no' from T where A = :a1", u"select 'it''s :no' from T where A = ?", {u"A1"_qs}},
        {u"select \"Col:X\" from T where A=:P_1$", u"select \"Col:X\" from T where A=?", {u"P_1$"_qs}},
        {u"select 1 -- :comentario\nfrom T where A = :A", u"select 1 -- :comentario\nfrom T where A = ?", {u"A"_qs}},
        {u"select /* :x \n :y */ :z from RDB$DATABASE", u"select /* :x \n :y */ ? from RDB$DATABASE", {u"Z"_qs}},
        {u"select q'{:a 'b'}' from T where c = :C", u"select q'{:a 'b'}' from T where c = ?", {u"C"_qs}},
        {u"select * from T where A = ? and B = :B", u"select * from T where A = ? and B = ?", {QString(), u"B"_qs}},
        {u"select a:1 from T", u"select a:1 from T", {}},
        {u"select ':unclosed", u"select ':unclosed", {}},
    };
    for (const ParamCase &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.sql).toStdString());
        const FbParsedSql parsed = parseNamedParameters(QString::fromUtf16(c.sql));
        EXPECT_EQ(parsed.sql, QString::fromUtf16(c.expected));
        EXPECT_EQ(parsed.names, c.names);
    }
}

TEST(FbSql, SkipQuotedOrComment)
{
    // The literal at 2 ends at 7 and the quoted name at 8 ends at 14, its doubled quote not
    // closing it. The semicolons sit where a statement splitter must not cut.
    const QString sql = u"a 'x;y' \"q\"\"z\" -- c;\n/* d; */ e"_qs;
    // Where nothing quoted starts, the position comes back unchanged, so a caller has to step on
    // by itself.
    EXPECT_EQ(sqlSkipQuotedOrComment(sql, 0), 0);
    EXPECT_EQ(sql.mid(2, sqlSkipQuotedOrComment(sql, 2) - 2), u"'x;y'"_qs);
    EXPECT_EQ(sql.mid(8, sqlSkipQuotedOrComment(sql, 8) - 8), u"\"q\"\"z\""_qs);
    const qsizetype dash = sql.indexOf(u"--");
    // The line comment ends before its newline, which is left to the caller.
    EXPECT_EQ(sql.mid(dash, sqlSkipQuotedOrComment(sql, dash) - dash), u"-- c;"_qs);
    const qsizetype block = sql.indexOf(u"/*");
    EXPECT_EQ(sql.mid(block, sqlSkipQuotedOrComment(sql, block) - block), u"/* d; */"_qs);
    // An unclosed comment runs to the end of the text, here its length of 7.
    EXPECT_EQ(sqlSkipQuotedOrComment(u"/* open"_qs, 0), 7);
}

TEST(FbSql, Identifiers)
{
    struct Case
    {
        const char16_t *name;
        bool valid;
    };
    // The last two names mark the length limit: 31 characters pass and 32 do not.
    const Case cases[] = {
        {u"ControleAutoIncremento", true},
        {u"T001_SEQUENCIAL", true},
        {u"RDB$RELATIONS", true},
        {u"A", true},
        {u"", false},
        {u"1TABELA", false},
        {u"_X", false},
        {u"TAB ELA", false},
        {u"T;DROP", false},
        {u"T'X", false},
        {u"Tabela\"", false},
        {u"ÇAO", false},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", true},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(isValidSqlIdentifier(name), c.valid);
        if (c.valid)
            EXPECT_EQ(checkSqlIdentifier(name), name);
        else
            EXPECT_THROW(checkSqlIdentifier(name), EDatabaseError);
    }
}

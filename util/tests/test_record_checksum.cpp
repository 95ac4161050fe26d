/*
 * Pins down the text from which the check value of a record is made. CalcCheck turns the fields
 * into text according to their kind, joins them in row order with no separator, and returns the
 * CRC of the result as eight characters. The expected values are written here as canonical text
 * and sent through the same TChecksum, so a failure points at the rules for the text, not at the
 * CRC. Stored check values depend on these rules, so changing one makes old records fail.
 */
#include "util/record_checksum.h"

#include "platform/format/date_time.h"
#include "util/checksum.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace tavir;
using K = CheckFieldKind;

namespace {

// Takes the CRC itself for granted; only the text handed to it is under test.
QString crcOf(const QString &canonical)
{
    return TChecksum().CRCString(canonical);
}

} // namespace

TEST(RecordChecksum, CanonicalTextOfARow)
{
    // Traced: " x " is trimmed to "x", 1.239 is cut to "1,23" and the date becomes "05/03/2024".
    // CHECKREG is left out, since it is the column of the check value itself. Joined, that is
    // "x1,2305/03/2024".
    const QList<CheckField> row = {
        {QStringLiteral("A"), K::Text, QStringLiteral(" x ")},
        {QStringLiteral("B"), K::Float, 1.239},
        {QStringLiteral("C"), K::Date, QDate(2024, 3, 5)},
        {QStringLiteral("CHECKREG"), K::Text, QStringLiteral("0BADF00D")},
    };
    const QString check = CalcCheck(QStringLiteral("cdsContribuinte"), row);
    EXPECT_EQ(check, crcOf(QStringLiteral("x1,2305/03/2024")));
    EXPECT_EQ(check.size(), 8);
    // For this row the third argument makes no difference.
    EXPECT_EQ(CalcCheck(QStringLiteral("cdsContribuinte"), row, true), check);
}

TEST(RecordChecksum, EachKindContributesItsText)
{
    struct Row { const char *name; CheckField field; const char *text; };
    // The kind, not the type inside the QVariant, picks the rule. As Float a number is cut to two
    // decimals and loses trailing zeros, so 2.999 gives "2,99"; as Text the double 1234.5678 keeps
    // all four. Nulls differ as well: a Float gives "0", a Text gives nothing, and a Date gives
    // day 0 of the day count, 30/12/1899.
    const Row rows[] = {
        {"float 12.5", {QStringLiteral("V"), K::Float, 12.5}, "12,5"},
        {"float 12", {QStringLiteral("V"), K::Float, 12.0}, "12"},
        {"float -0.5", {QStringLiteral("V"), K::Float, -0.5}, "-0,5"},
        {"float cut, not rounded", {QStringLiteral("V"), K::Float, 2.999}, "2,99"},
        {"float null", {QStringLiteral("V"), K::Float, QVariant()}, "0"},
        {"date null is day 0", {QStringLiteral("D"), K::Date, QVariant()}, "30/12/1899"},
        {"date as day count", {QStringLiteral("D"), K::Date, format::encodeDate(2024, 3, 5) + 0.75}, "05/03/2024"},
        {"date-time", {QStringLiteral("D"), K::Date, QDateTime(QDate(1999, 12, 31), QTime(23, 59))}, "31/12/1999"},
        {"text null", {QStringLiteral("T"), K::Text, QVariant()}, ""},
        {"text trimmed", {QStringLiteral("T"), K::Text, QStringLiteral("  Ação  ")}, "Ação"},
        {"integer", {QStringLiteral("I"), K::Text, 42}, "42"},
        {"boolean", {QStringLiteral("L"), K::Text, true}, "True"},
        {"currency keeps its decimals", {QStringLiteral("M"), K::Text, 1234.5678}, "1234,5678"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // One field per call, so the CRC covers that field's text and nothing else.
        EXPECT_EQ(CalcCheck(QStringLiteral("cds"), {r.field}), crcOf(QString::fromUtf8(r.text)));
    }
}

TEST(RecordChecksum, SkippedColumns)
{
    const CheckField a{QStringLiteral("NOME"), K::Text, QStringLiteral("Empresa")};
    const CheckField total{QStringLiteral("t551_Total"), K::Float, 10.0};
    const QString onlyA = CalcCheck(QStringLiteral("cds"), {a});

    // The check column is recognised in any letter case.
    EXPECT_EQ(CalcCheck(QStringLiteral("cds"), {a, {QStringLiteral("checkreg"), K::Text, QStringLiteral("X")}}), onlyA);
    // t551_Total is left out for the data set cdsMovimento only, wherever the column stands and
    // whatever the case of the data set's name.
    EXPECT_EQ(CalcCheck(QStringLiteral("cdsMovimento"), {a, total}), onlyA);
    EXPECT_EQ(CalcCheck(QStringLiteral("CDSMOVIMENTO"), {total, a}), onlyA);
    // The data set's name must match as a whole: cdsMovimentoItem begins the same way, yet its
    // total counts and adds "10".
    EXPECT_EQ(CalcCheck(QStringLiteral("cdsMovimentoItem"), {a, total}), crcOf(QStringLiteral("Empresa10")));
    EXPECT_EQ(CalcCheck(QStringLiteral("cdsPeriodo"), {a, total}), crcOf(QStringLiteral("Empresa10")));
}

TEST(RecordChecksum, TimeOfDayAndThirdDecimalDoNotCount)
{
    auto row = [](QVariant when, double value) {
        return QList<CheckField>{{QStringLiteral("DATA"), K::Date, when}, {QStringLiteral("VALOR"), K::Float, value}};
    };
    const QDate day(2023, 11, 30);
    // Both amounts are cut to "10,12" and both moments fall on the same day, so the canonical
    // texts are equal.
    EXPECT_EQ(CalcCheck(QStringLiteral("cds"), row(QDateTime(day, QTime(8, 0)), 10.121)),
              CalcCheck(QStringLiteral("cds"), row(QDateTime(day, QTime(17, 45, 30)), 10.129)));
    // The second decimal does count: "10,12" against "10,13".
    EXPECT_NE(CalcCheck(QStringLiteral("cds"), row(QDateTime(day, QTime(8, 0)), 10.12)),
              CalcCheck(QStringLiteral("cds"), row(QDateTime(day, QTime(8, 0)), 10.13)));
    EXPECT_NE(CalcCheck(QStringLiteral("cds"), row(QDate(2023, 11, 30), 1.0)),
              CalcCheck(QStringLiteral("cds"), row(QDate(2023, 12, 1), 1.0)));
}

TEST(RecordChecksum, OnlyTheFirstLengthModulo65536Characters)
{
    // 65536 + 1 characters in total: only the first one enters the CRC.
    const QList<CheckField> row = {
        {QStringLiteral("MEMO"), K::Text, QString(65536, QLatin1Char('y'))},
        {QStringLiteral("Z"), K::Text, QStringLiteral("z")},
    };
    // The length is 65537, and 65537 modulo 65536 is 1. The "z" of the second field is dropped
    // along with the other 65535 "y", so hashing the whole text would fail here.
    EXPECT_EQ(CalcCheck(QStringLiteral("cds"), row), crcOf(QStringLiteral("y")));
}

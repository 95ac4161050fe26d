/*
 * Pins down the edge cases of the text helpers: trimming, filling, replacing, splitting, and
 * turning numbers, truth values, variants and dates into text or back. Most tests are tables of
 * rows, and in some of them the routine already runs while the table is being built, with the loop
 * only comparing. Several routines look interchangeable and differ just at the edges, such as the
 * two splitters, the two trimmers and the left fillers. Read the rows of both before replacing one
 * with the other.
 */
#include "util/text_routines.h"

#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "tools/testsupport/texto_teste.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavir;
using format::encodeDate;

TEST(TextRoutines, TrimRemovesOnlyBlanks)
{
    EXPECT_EQ(tiraEspacos(s("  a b  ")), s("a b"));
    // The tab at the front stays and the blank at the end goes, so neither tabs nor line ends
    // count as blanks here.
    EXPECT_EQ(tiraEspacos(s("\ta ")), s("\ta"));
    EXPECT_EQ(tiraEspacos(QStringLiteral("a\u00A0")), QStringLiteral("a\u00A0"));
    EXPECT_EQ(tiraEspacos(s("a\r\n")), s("a\r\n"));
    EXPECT_EQ(tiraEspacos(s("   ")), QString());
    EXPECT_EQ(tiraEspacosNovo(s(" x ")), s("x"));
    EXPECT_TRUE(textoVazio(QString()));
    EXPECT_TRUE(textoVazio(s("   ")));
    // The same rule: a tab is content, so this text is not empty.
    EXPECT_FALSE(textoVazio(s(" \t ")));
}

TEST(TextRoutines, FillingToAWidth)
{
    struct Row { const char *name; QString got; const char *want; };
    // A fill of several characters is repeated and cut on its outer side: "ab" over three places
    // gives "bab" on the left, while "xy" gives "xyx" on the right. The left fillers cut long text
    // differently: completaEsquerda keeps the end, "123456" to "3456", but completaBrancosEsquerda
    // keeps the start, "1234". An empty fill stands for a blank, and a width of 0 or a negative
    // count gives an empty text.
    const Row rows[] = {
        {"left zeros", completaEsquerda(s("123"), s("0"), 5), "00123"},
        {"left cut keeps the right", completaEsquerda(s("123456"), s("0"), 4), "3456"},
        {"left fill of two characters", completaEsquerda(s("7"), s("ab"), 4), "bab7"},
        {"left empty fill is a blank", completaEsquerda(s("7"), QString(), 3), "  7"},
        {"left width 0", completaEsquerda(s("7"), s("0"), 0), ""},
        {"left alias", completaEsquerdaNovo(s("1"), s("0"), 3), "001"},
        {"right fill", completaDireita(s("ab"), s("xy"), 5), "abxyx"},
        {"right cut keeps the left", completaDireita(s("abcdef"), s("x"), 3), "abc"},
        {"right empty fill", completaDireita(s("a"), QString(), 3), "a  "},
        {"blanks right", completaBrancosDireita(s("ab"), 4), "ab  "},
        {"blanks right cut", completaBrancosDireita(s("abcdef"), 2), "ab"},
        {"blanks left", completaBrancosEsquerda(s("12"), 4), "  12"},
        {"blanks left cut keeps the left", completaBrancosEsquerda(s("123456"), 4), "1234"},
        {"replicate", replicaTexto(s("ab"), 3), "ababab"},
        {"replicate none", replicaTexto(s("ab"), -1), ""},
        {"right part", textoDireita(s("abcdef"), 2), "ef"},
        {"right part of short", textoDireita(s("ab"), 5), "ab"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.got, s(r.want));
    }
}

TEST(TextRoutines, ReplaceLooksAgainFromTheStart)
{
    EXPECT_EQ(substituiTexto(s("a-b-c"), s("-"), s("+")), s("a+b+c"));
    // A replacement that forms a new match with what stands before it is replaced too.
    EXPECT_EQ(substituiTexto(s("aab"), s("ab"), s("b")), s("b"));
    // Each result is searched again: "xxxx" becomes "xxx", then "xx", then "x". A single pass
    // would stop at "xx".
    EXPECT_EQ(substituiTexto(s("xxxx"), s("xx"), s("x")), s("x"));
    // An empty search text changes nothing.
    EXPECT_EQ(substituiTexto(s("abc"), QString(), s("z")), s("abc"));
    // Would never end if the search started over; it goes on after the inserted text instead.
    EXPECT_EQ(substituiTexto(s("a.b"), s("."), s("..")), s("a..b"));
    // The text looked for comes first and the text searched second. Case counts, and an empty text
    // is not found.
    EXPECT_TRUE(contemTexto(s("b"), s("abc")));
    EXPECT_FALSE(contemTexto(s("B"), s("abc")));
    EXPECT_FALSE(contemTexto(QString(), s("abc")));
}

TEST(TextRoutines, CharacterFilters)
{
    // Letters become capitals, and accented ones are dropped, not replaced by their plain form:
    // "ação" leaves "AO".
    EXPECT_EQ(somenteAlfanumericos(s(" ação-12/b ")), s("AO12B"));
    EXPECT_EQ(somenteAlfanumericosNovo(s("x.y")), s("XY"));
    EXPECT_EQ(limpaNumero(s("12.345.678/0001-90")), s("12345678000190"));
    // The points that group thousands go and the decimal comma becomes a point. The order matters:
    // were the comma changed first, the new point would be dropped with the others. Blanks go too,
    // but "R$" stays.
    EXPECT_EQ(limpaNumero(s("1.234,56 R$")), s("1234.56R$"));
}

TEST(TextRoutines, SplitAtASeparator)
{
    struct Row { const char *text; QChar sep; QStringList want; };
    // An empty piece at the start or in the middle is kept, but an empty or blank one at the very
    // end is dropped, as in "a;b; ". Blanks around other pieces stay. A blank or null separator
    // stands for the semicolon.
    const Row rows[] = {
        {"a;;b", QLatin1Char(';'), {s("a"), QString(), s("b")}},
        {"a;b;", QLatin1Char(';'), {s("a"), s("b")}},
        {"a;b; ", QLatin1Char(';'), {s("a"), s("b")}},
        {";a", QLatin1Char(';'), {QString(), s("a")}},
        {" a ; b", QLatin1Char(';'), {s(" a "), s(" b")}},
        {"a;b", QLatin1Char(' '), {s("a"), s("b")}},
        {"a;b", QChar(), {s("a"), s("b")}},
        {"a|b", QLatin1Char('|'), {s("a"), s("b")}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        // Starts filled, to show that the pieces replace what the list held and are not added to
        // it.
        QStringList list{s("old")};
        EXPECT_EQ(separaTexto(s(r.text), list, r.sep), r.want.size());
        EXPECT_EQ(list, r.want);
    }
    QStringList kept{s("stays")};
    // A blank text returns 0 and leaves the list untouched, so a caller that reuses a list must
    // look at the count.
    EXPECT_EQ(separaTexto(s("   "), kept, QLatin1Char(';')), 0);
    EXPECT_EQ(kept, QStringList{s("stays")});
}

TEST(TextRoutines, BreakAtDelimiters)
{
    struct Row { const char *text; const char *delims; QStringList want; };
    // With one delimiter, an empty piece between two of them is kept. With a comma and a blank,
    // runs merge, and " ,a,,  b" gives just "a" and "b". The end differs from the start: "a;b;"
    // yields no last empty piece, but "a, b, " does. An empty text gives an empty list.
    const Row rows[] = {
        {"a;;b", ";", {s("a"), QString(), s("b")}},
        {";a", ";", {QString(), s("a")}},
        {"a;b;", ";", {s("a"), s("b")}},
        {"", ";", {}},
        {"a, b", ", ", {s("a"), s("b")}},
        {" ,a,,  b", ", ", {s("a"), s("b")}},
        {"a, b, ", ", ", {s("a"), s("b"), QString()}},
        {"abc", ", ", {s("abc")}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(quebraTextoDelimitadores(s(r.text), s(r.delims)), r.want);
    }
}

TEST(TextRoutines, WordsAfterALabel)
{
    EXPECT_EQ(extraiPalavras(s("Tamanho:"), s("Tamanho: 12 KB"), 2), s("12 KB"));
    // Blanks before the first word are dropped, those between the words wanted are kept as they
    // stand.
    EXPECT_EQ(extraiPalavras(s("Tamanho:"), s("Tamanho: 12   KB livres"), 2), s("12   KB"));
    // Asking for more words than there are gives those there are. A count of 0, an absent label or
    // an empty label gives an empty text.
    EXPECT_EQ(extraiPalavras(s("Tamanho:"), s("Tamanho: 12 KB"), 5), s("12 KB"));
    EXPECT_EQ(extraiPalavras(s("Tamanho:"), s("Tamanho: 12 KB"), 0), QString());
    EXPECT_EQ(extraiPalavras(s("Peso:"), s("Tamanho: 12 KB"), 1), QString());
    EXPECT_EQ(extraiPalavras(s("X:"), s("X:   7"), 1), s("7"));
    EXPECT_EQ(extraiPalavras(s("X:"), s("X:   "), 1), QString());
    EXPECT_EQ(extraiPalavras(QString(), s("a b"), 1), QString());
}

TEST(TextRoutines, TruncateToDecimals)
{
    struct Row { long double value; int decimals; long double want; };
    // The cut goes toward zero, so -1.239 gives -1.23, but it allows for values a hair below the
    // next step: 1.23999 scaled by 100 is 123.999 and counts as 124, while 1.239 gives 123.9 and
    // counts as 123. Without that allowance a decimal which binary cannot hold exactly, such as
    // 0.0012, could lose its last digit. Infinity and NaN give 0.
    const Row rows[] = {
        {1.239L, 2, 1.23L}, {1.23999L, 2, 1.24L}, {-1.239L, 2, -1.23L}, {0.00009L, 2, 0},
        {2.999L, 2, 2.99L}, {-0.001234L, 4, -0.0012L}, {123.456L, 0, 123}, {-0.05L, 2, -0.05L},
        {0.0012L, 4, 0.0012L}, {-0.005L, 3, -0.005L}, {1234567.891L, 2, 1234567.89L}, {0, 2, 0},
        {2.00995, 2, 2.00L}, {10.12995, 2, 10.12L}, // doubles just below the half stay below it
        {std::numeric_limits<long double>::infinity(), 2, 0}, {std::nanl(""), 2, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(static_cast<double>(r.value));
        // Compared exactly: the result must be the very number the literal stands for, not merely
        // one close to it.
        EXPECT_EQ(truncaValor(r.value, r.decimals), r.want);
    }
    // Beyond 15 significant digits the scaled value is still written in fixed notation, so the
    // result stays near the value instead of collapsing to the first digit of an exponent form.
    EXPECT_EQ(truncaValor(12345678901234.5678L, 2), 12345678901234.6L);
}

TEST(TextRoutines, NumberTexts)
{
    // Zeros go in front of the sign: "-12.50" has six characters, so two zeros make eight. The
    // decimal mark is a point here.
    EXPECT_EQ(formataNumeroZeros(-12.5L, 8, 2), s("00-12.50"));
    // Decimals are rounded, 3.14159 to 3.142, where truncaValor would cut them.
    EXPECT_EQ(formataNumeroZeros(3.14159L, 6, 3), s("03.142"));
    // The width is a limit as well: a longer number loses its leading digits.
    EXPECT_EQ(formataNumeroZeros(123456, 3, 0), s("456"));

    // A character that is no digit counts as 0 but still takes a place: "1G" is 1 * 16 + 0 = 16.
    // Only capitals are digits, so "ff" gives 0.
    EXPECT_EQ(hexaParaNumero(s("1G")), 16);
    EXPECT_EQ(hexaParaNumero(s("FF")), 255);
    EXPECT_EQ(hexaParaNumero(s("ff")), 0);
    EXPECT_EQ(hexaParaNumero(s("  ")), 0);

    EXPECT_EQ(potencia(0, 0), 1);
    EXPECT_EQ(potencia(0, 3), 0);
    EXPECT_EQ(potencia(2, 10), 1024);
    EXPECT_EQ(potencia(2, -2), 0.25L);
    // A fractional exponent gives a result that may be off in the last bits, hence the tolerance.
    EXPECT_NEAR(static_cast<double>(potencia(9, 0.5L)), 3.0, 1e-15);
    EXPECT_TRUE(std::isinf(potencia(0, -1)));
}

TEST(TextRoutines, LogicalTexts)
{
    // Besides the letters and the word in either case, a number counts as true when it is not 0,
    // negative ones included.
    for (const char *t : {"V", "T", "v", "t", "true", "TRUE", "1", "-2"}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(textoParaLogico(s(t)));
    }
    for (const char *t : {"F", "f", "False", "0"}) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(textoParaLogico(s(t)));
    }
    // Any other text, the empty one included, raises and does not pass for false.
    EXPECT_THROW(textoParaLogico(s("S")), EConvertError);
    EXPECT_THROW(textoParaLogico(QString()), EConvertError);
}

TEST(TextRoutines, VariantsAsText)
{
    EXPECT_EQ(variantParaTexto(QVariant(42)), s("42"));
    EXPECT_EQ(variantParaTexto(QVariant::fromValue<short>(-7)), s("-7"));
    // Doubles take a decimal comma, dates the order year-month-day, and truth values the letters T
    // and F.
    EXPECT_EQ(variantParaTexto(QVariant(1.5)), s("1,5"));
    EXPECT_EQ(variantParaTexto(QVariant(QDate(2024, 3, 9))), s("2024-03-09"));
    EXPECT_EQ(variantParaTexto(QVariant(s("texto"))), s("texto"));
    EXPECT_EQ(variantParaTexto(QVariant(true)), s("T"));
    EXPECT_EQ(variantParaTexto(QVariant(false)), s("F"));
    EXPECT_EQ(variantParaTexto(QVariant()), QString());
    // The type held decides, not whether the value could be written: a qlonglong gives an empty
    // text just like a null, so it must be turned into an int or a text first.
    EXPECT_EQ(variantParaTexto(QVariant::fromValue<qlonglong>(5)), QString());
    EXPECT_EQ(variantParaTexto(QVariant(QByteArray("x"))), QString());
    EXPECT_EQ(iif(true, 1, 2).toInt(), 1);
    EXPECT_EQ(iifNovo(false, 1, 2).toInt(), 2);
}

TEST(TextRoutines, DatesFromText)
{
    EXPECT_EQ(textoParaData(s("29/02/2024")), encodeDate(2024, 2, 29));
    EXPECT_EQ(textoParaData(s("29-02-2024")), encodeDate(2024, 2, 29));
    // The form is right but the day does not exist; dates are checked against the calendar and do
    // not roll over into March.
    EXPECT_THROW(textoParaData(s("30/02/2024")), EConvertError);
    EXPECT_THROW(textoParaData(s("ab/02/2024")), EConvertError);
    EXPECT_THROW(textoParaData(s("01/02")), EConvertError);
    EXPECT_THROW(textoParaData(QString()), EConvertError);

    // A date is a count of days and the time a fraction of a day, so adding the two gives the
    // moment.
    const TDateTime when = encodeDate(2024, 2, 28) + format::encodeTime(10, 5, 30, 0);
    // Layout 0 reads year-month-day and layout 1 day/month/year; the second text also shows a "T"
    // between date and time.
    EXPECT_DOUBLE_EQ(textoParaDataHora(s("2024-02-28 10:05:30"), 0), when);
    EXPECT_DOUBLE_EQ(textoParaDataHora(s("28/02/2024T10:05:30"), 1), when);
    // Each row breaks one rule: a day that does not exist, hour 24, an unknown layout, a missing
    // time, and no text at all.
    for (const auto &[text, layout] : {std::pair{"2024-02-30 10:00:00", 0}, std::pair{"2024-02-28 24:00:00", 0},
                                       std::pair{"28/02/2024 10:00:00", 2}, std::pair{"2024-02-28", 0},
                                       std::pair{"", 1}}) {
        SCOPED_TRACE(text);
        try {
            textoParaDataHora(s(text), layout);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError &e) {
            // All these failures share one message, which ends with the text as it was given.
            EXPECT_EQ(e.message(), s("Data no formato inválido : ") + s(text));
        }
    }
}

TEST(TextRoutines, MonthsAndDayCounts)
{
    EXPECT_EQ(dataComBarrasInvertidas(encodeDate(2024, 3, 5)), s("05\\03\\2024"));
    // The text is two digits of month followed by four of year.
    EXPECT_EQ(primeiroDiaMesAno(s("022024")), encodeDate(2024, 2, 1));
    EXPECT_EQ(ultimoDiaMesAno(s("022024")), encodeDate(2024, 2, 29));
    // 1900 divides by 100 but not by 400, so its February has 28 days.
    EXPECT_EQ(ultimoDiaMesAno(s("021900")), encodeDate(1900, 2, 28));
    EXPECT_EQ(ultimoDiaMesAno(s("122023")), encodeDate(2023, 12, 31));
    EXPECT_THROW(primeiroDiaMesAno(s("132024")), EConvertError);
    EXPECT_THROW(ultimoDiaMesAno(s("0x")), EConvertError);

    // The count runs from the first date to the second and passes 29 February; it turns negative
    // when the first date is the later one.
    EXPECT_EQ(diferencaDias(encodeDate(2024, 2, 28), encodeDate(2024, 3, 1)), 2);
    EXPECT_EQ(diferencaDias(encodeDate(2023, 2, 28), encodeDate(2023, 3, 1)), 1);
    EXPECT_EQ(diferencaDias(encodeDate(2024, 3, 1), encodeDate(2024, 2, 28)), -2);
    EXPECT_EQ(diferencaDias(encodeDate(2023, 1, 1), encodeDate(2024, 1, 1)), 365);
    // The Julian day number of 1 January 2000 is 2451545.
    EXPECT_EQ(diaJuliano(encodeDate(2000, 1, 1)), 2451545);
}

TEST(TextRoutines, MediaTextHelpers)
{
    struct Row { const char *name; QString got; QString want; };
    // aparaBrancos also removes tabs, line breaks and other control characters, which tiraEspacos
    // leaves; a no-break space stays in both. completaBrancos returns exactly the width asked for,
    // filling at the end or cutting there.
    const Row rows[] = {
        {"trim blanks", aparaBrancos(s("  ab c  ")), s("ab c")},
        {"trim tabs and line breaks", aparaBrancos(s("\t\r\n ab\t\r\n")), s("ab")},
        {"trim control characters", aparaBrancos(QStringLiteral("\u0001a\u001F")), s("a")},
        {"no-break space stays", aparaBrancos(QStringLiteral("\u00A0a")), QStringLiteral("\u00A0a")},
        {"only controls", aparaBrancos(s(" \t\r\n")), QString()},
        {"fill with blanks", completaBrancos(s("ab"), 5), s("ab   ")},
        {"cut keeps the start", completaBrancos(s("0123456789"), 8), s("01234567")},
        {"zero width", completaBrancos(s("ab"), 0), QString()},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.got, r.want) << r.name;
}

TEST(TextRoutines, HexaParaReal)
{
    struct Row { const char *text; double value; const char *tenDigits; };
    // The digit rules are those of hexaParaNumero, but the result is a double, so FFFFFFFF comes
    // out as 4294967295, past the range of a signed 32-bit number. A double holds whole numbers of
    // this size exactly, so the plain comparison below is sound.
    const Row rows[] = {
        {"FF", 255, "0000000255"},
        {"ff", 0, "0000000000"},
        {"", 0, "0000000000"},
        {" \t ", 0, "0000000000"},
        {"FFFFFFFF", 4294967295.0, "4294967295"},
        {"0000001A", 26, "0000000026"},
        {"CBF43926", 3421780262.0, "3421780262"},
        {"1G", 16, "0000000016"},
    };
    for (const Row &r : rows) {
        const double v = hexaParaReal(s(r.text));
        EXPECT_EQ(v, r.value) << r.text;
        // The media check writes the value in decimal with 10 digits.
        EXPECT_EQ(QStringLiteral("%1").arg(qint64(v), 10, 10, QLatin1Char('0')), s(r.tenDigits)) << r.text;
    }
}

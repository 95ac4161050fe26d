/*
 * Fixes the text and the integer arithmetic of money. Number pictures are checked on long double
 * values and on integer cents, and date pictures on encoded day numbers. The remaining cases
 * derive one amount from another in whole cents, where a rounding step comes before the cut and so
 * decides the result near a whole cent.
 */
#include "platform/format/date_time.h"
#include "platform/format/money.h"
#include "platform/format/numbers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavir::format;

TEST(Money, ThePicturesOfTheReports)
{
    struct Caso { const char *formato; long double valor; const char *texto; };
    // Rounding comes before padding and grouping: 999.6 under "00,000" becomes 1000, then
    // "01.000". A picture sets a minimum width, so 1234567890 keeps its tenth digit under nine
    // zeros.
    const Caso casos[] = {
        {"###,###,##0.00", 1234567.891L, "1.234.567,89"}, {"###,###,##0.00", 0, "0,00"},
        {"###,###,##0.00", 0.5L, "0,50"}, {"###,###,##0.00", -98765.4L, "-98.765,40"},
        {"###,###,##0.00", 99999999.99L, "99.999.999,99"}, {"###,###,##0.00", 1234567890.12L, "1.234.567.890,12"},
        {"000,000,000", 50, "000.000.050"}, {"000,000,000", 0, "000.000.000"},
        {"000,000,000", 123456789, "123.456.789"}, {"000,000,000", 1234567890, "1.234.567.890"},
        {"00,000", 7, "00.007"}, {"00,000", 12345, "12.345"}, {"00,000", 999.6L, "01.000"},
        {",000.000", 5, "005,000"}, {",000.000", 1234.5L, "1.234,500"}, {",000.000", 0.0005L, "000,001"},
        {"#0.00", 0, "0,00"}, {"#0.00", 7.005L, "7,01"}, {"#0.00", 1234.5L, "1234,50"}, {"#0.00", -0.5L, "-0,50"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.formato) + " " + std::to_string(double(c.valor)));
        EXPECT_EQ(formatFloat(QString::fromLatin1(c.formato), c.valor), QString::fromUtf8(c.texto));
    }
    EXPECT_EQ(formatCentavos(u"###,###,##0.00", 123456789012LL), QStringLiteral("1.234.567.890,12"));
    EXPECT_EQ(formatCentavos(u"###,###,##0.00", -5), QStringLiteral("-0,05"));
    // Eighteen digits are more than a double can hold exactly; the last cent must still be right.
    EXPECT_EQ(formatCentavos(u"#0.00", 999999999999999999LL), QStringLiteral("9999999999999999,99"));
}

TEST(Money, DatePictures)
{
    const TDateTime d = encodeDate(2024, 1, 1) + encodeTime(9, 5, 7, 42);
    struct Caso { const char *formato; TDateTime data; const char *texto; };
    // "mm" depends on its place: in "dd/mm/yyyy HH:mm:ss" the first gives month 01, the one after
    // the hour gives minute 05. "nn" gives minutes, and quoted text is copied as it stands.
    const Caso casos[] = {
        {"dd/mm/yy", d, "01/01/24"}, {"dd/mm/yyyy", d, "01/01/2024"}, {"dd/mmm", d, "01/jan"},
        {"dd/mmm", encodeDate(2015, 3, 9), "09/mar"}, {"dd/mmm", encodeDate(2015, 12, 31), "31/dez"},
        {"dd/mm", encodeDate(2015, 2, 28), "28/02"}, {"ddmmyyyy", encodeDate(2015, 2, 8), "08022015"},
        {"dd/mm/yyyy hh:nn:ss", d, "01/01/2024 09:05:07"}, {"dd/mm/yyyy HH:mm:ss", d, "01/01/2024 09:05:07"},
        {"hhnnss", d, "090507"}, {"dd/mm/yyyy hh:nn:ss:zzz", d, "01/01/2024 09:05:07:042"},
        {"d/m/yyyy", encodeDate(2015, 2, 8), "8/2/2015"}, {"mmmm 'de' yyyy", encodeDate(2015, 3, 1), "março de 2015"},
        {"dddd, dd", encodeDate(2024, 1, 1), "segunda-feira, 01"}, {"yyyy", encodeDate(1999, 5, 5), "1999"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.formato);
        EXPECT_EQ(formatDateTime(QString::fromLatin1(c.formato), c.data), QString::fromUtf8(c.texto));
    }
}

// The cut on integers: rounded at two decimals of a cent (and 15 significant digits), then cut.
TEST(Money, DerivedAmountsAreCutOnIntegers)
{
    struct Caso { qint64 centavos; qint64 porMil; };
    // 994 is 0,994, rounded to 0,99 and cut to 0; 995 rounds to 1,00 and stays 1. Negatives mirror
    // this. In the last row the 15-digit limit acts first: 123456789012345,678 becomes
    // 123456789012346, where two decimals alone would have cut to ...345.
    const Caso casos[] = {
        {0, 0}, {9, 0}, {999, 1}, {994, 0}, {995, 1}, {1000, 1}, {1994, 1}, {1995, 2}, {-995, -1}, {-1994, -1},
        {9999999999LL, 10000000}, {9999999994LL, 9999999}, {123456789012345678LL, 123456789012346LL},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.centavos);
        EXPECT_EQ(centavosPorMil(c.centavos), c.porMil);
    }
    // The rate over the base, in cents with four decimals: 17% of 0,29 is 4,93 cents.
    EXPECT_EQ(centavosDaAliquota(1700, 10000), 1700);
    EXPECT_EQ(centavosDaAliquota(1700, 29), 4);
    EXPECT_EQ(centavosDaAliquota(1200, 8333), 999);   // 999,96 cents
    EXPECT_EQ(centavosDaAliquota(1999, 50), 10);      // 9,995 cents rounds to 10,00 first
    EXPECT_EQ(centavosDaAliquota(1999, 49), 9);       // 9,7951
    // The cut goes toward zero, so the half cent is dropped and not rounded away to -995.
    EXPECT_EQ(centavosDaAliquota(-1800, 5525), -994); // -994,5 cents
    EXPECT_EQ(cortaCentavos(0, 0), 0);
    // The argument is in currency units: 1.23999 is 123,999 cents, which rounds to 124,00 before
    // the cut, while -1.239 is -123,9 and loses its fraction. Infinity gives 0.
    EXPECT_EQ(centavosCortados(1.23999L), 124);
    EXPECT_EQ(centavosCortados(-1.239L), -123);
    EXPECT_EQ(centavosCortados(std::numeric_limits<long double>::infinity()), 0);
    EXPECT_EQ(centavosCortados(0.00009L), 0);
}

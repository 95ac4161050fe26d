/*
 * Pins down how number texts with a decimal comma are read into integers, long doubles, currency
 * units and booleans, and how numbers are written back as text. Most tests walk a local table of
 * rows and put the row's text into SCOPED_TRACE, so a failure names the input that broke. Two
 * tests compare functions with each other instead: formatFixedEm with formatFixed, and formatFixed
 * with formatFixedDigitos. The expected texts themselves are fixed by the literal tables, so a
 * change of rounding has to agree with both kinds of test.
 */
#include "platform/format/numbers.h"
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>

using namespace tavir::format;

// A code of 0 means success; otherwise it is the 1-based position where reading stopped. "12a"
// gives 3, and a text that ends too early gives one past its end, so "" gives 1 and "-" gives 2.
// On overflow it is the digit that no longer fits: the tenth of "2147483648". Leading blanks are
// skipped, but a trailing one is an error.
TEST(Numbers, ValIntReportsThePositionOfTheFirstBadCharacter)
{
    struct Row { const char *text; int value; int code; };
    const Row rows[] = {
        {"123", 123, 0}, {"  -42", -42, 0}, {"+7", 7, 0}, {"$1F", 31, 0}, {"0x10", 16, 0},
        {"", 0, 1}, {" ", 0, 2}, {"-", 0, 2}, {"12a", 0, 3}, {"1 ", 0, 2}, {"1,5", 0, 2},
        {"2147483647", 2147483647, 0}, {"-2147483648", std::numeric_limits<int>::min(), 0},
        {"2147483648", 0, 10},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        // No row expects -1, so valInt must also write the code when it succeeds.
        int code = -1;
        const int v = valInt(QString::fromLatin1(r.text), code);
        EXPECT_EQ(code, r.code);
        if (r.code == 0) {
            EXPECT_EQ(v, r.value);
        }
    }
    // The two wrappers differ only in how they fail: one throws, the other hands back the caller's
    // default.
    EXPECT_THROW(strToInt(u"1x"), tavir::EConvertError);
    EXPECT_EQ(strToIntDef(u"x", -9), -9);
}

// A dot is refused even as a thousands separator, so "1.234,56" fails instead of being read as
// some other number. Digits may be missing on one side of the comma but not on both. Blanks are
// accepted at both ends, unlike in valInt, and a value beyond the range of long double is a
// failure, not infinity.
TEST(Numbers, StrToFloatUsesTheDecimalComma)
{
    struct Row { const char *text; bool ok; long double value; };
    const Row rows[] = {
        {"1,5", true, 1.5L}, {" -2,25 ", true, -2.25L}, {",5", true, 0.5L}, {"-,05", true, -0.05L},
        {"123,", true, 123.0L}, {"1E3", true, 1000.0L}, {"1,5e-2", true, 0.015L},
        {"1.5", false, 0}, {"1.234,56", false, 0}, {"", false, 0}, {",", false, 0}, {"-", false, 0},
        {"1e", false, 0}, {"abc", false, 0}, {"1e99999", false, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        long double v = -99;
        EXPECT_EQ(tryStrToFloat(QString::fromLatin1(r.text), v), r.ok);
        if (r.ok) {
            // Exact equality is meant: the parser must reach the same long double as the compiler
            // does for the literal.
            EXPECT_EQ(v, r.value);
        }
    }
    EXPECT_THROW(strToFloat(u"1.5"), tavir::EConvertError);
}

// The value is a whole count of ten-thousandths, so "12,5" is 125000 and "+0,0001" is 1. The
// largest text accepted is the qint64 maximum with four decimals; one unit more is refused and
// does not wrap.
TEST(Numbers, StrToCurrReadsTenThousandthsExactly)
{
    struct Row { const char *text; bool ok; qint64 value; };
    const Row rows[] = {
        {"0", true, 0}, {"12,5", true, 125000}, {" -3 ", true, -30000}, {"+0,0001", true, 1},
        {",5", true, 5000}, {"7,", true, 70000}, {"1000,00", true, 10000000},
        // Beyond four decimals: halves away from zero, on both signs.
        {"0,00005", true, 1}, {"0,000049", true, 0}, {"-0,00005", true, -1}, {"2,99995", true, 29999 + 1},
        {"922337203685477,5807", true, std::numeric_limits<qint64>::max()},
        {"922337203685477,5808", false, 0}, {"99999999999999999999", false, 0},
        {"", false, 0}, {"-", false, 0}, {",", false, 0}, {"1.000,00", false, 0}, {"1.5", false, 0},
        {"1E3", false, 0}, {"1,2,3", false, 0}, {"abc", false, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        qint64 v = -777;
        EXPECT_EQ(tryStrToCurr(QString::fromLatin1(r.text), v), r.ok);
        // A refused text must leave the caller's variable untouched, which the -777 put there
        // beforehand shows.
        EXPECT_EQ(v, r.ok ? r.value : -777);
    }
}

// Words match in either case. A number is false only when it is zero, so "-3,5" is true.
TEST(Numbers, StrToBoolTakesWordsAndNumbers)
{
    bool v = false;
    EXPECT_TRUE(tryStrToBool(u"TRUE", v) && v);
    EXPECT_TRUE(tryStrToBool(u"false", v) && !v);
    EXPECT_TRUE(tryStrToBool(u"0", v) && !v);
    EXPECT_TRUE(tryStrToBool(u"-3,5", v) && v);
    EXPECT_FALSE(tryStrToBool(u"sim", v));
    // A plain EXPECT_THROW could not look at the message, which must quote the refused text.
    try {
        strToBool(u"abc");
        FAIL();
    } catch (const tavir::EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' não é um valor lógico válido"));
    }
}

// Rounding works on the decimal digits of the value, not on its binary form: 1.005L reads
// 1.00500000000000000 at 18 digits, a half, and goes up to 1.01. A negative value that rounds to
// zero loses its sign, as -0.004L does.
TEST(Numbers, FormatFixedRoundsHalvesAwayFromZeroOnDecimalDigits)
{
    struct Row { long double value; int decimals; const char *text; };
    const Row rows[] = {
        {1.005L, 2, "1.01"}, {2.675, 2, "2.67"}, // the double 2.675 is 2.674999999999999822...
        {-1.5L, 0, "-2"}, {0.5L, 0, "1"}, {-0.004L, 2, "0.00"}, {123.456L, 1, "123.5"},
        {0, 3, "0.000"}, {1e20L, 0, "100000000000000000000"}, {999.995L, 2, "1000.00"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(formatFixed(r.value, r.decimals), QString::fromLatin1(r.text));
    }
    // The 18-digit form is rounded once: ...74999999999999982 stays below the half.
    EXPECT_EQ(formatFixed(2.675, 2, 15), QStringLiteral("2.67"));
    // Cut to 15 digits first, this value would read 200.995000000000 and go up to 201.00; the
    // expected 200.99 shows that the decimals are not rounded from that shortened form.
    EXPECT_EQ(formatFixed(200.99499999999999L, 2, 15), QStringLiteral("200.99"));
    // Here the precision is what limits the result: 15 significant digits end at the tens, so
    // 1234567890123456.78 becomes ...3460 and zeros fill the rest.
    EXPECT_EQ(formatFixed(1234567890123456.78L, 2, 15), QStringLiteral("1234567890123460.00"));
    EXPECT_EQ(formatFixed(123.999L, 2, 15, QChar(u',')), QStringLiteral("124,00"));
}

// Written into a text that held another number (longer, shorter, zero, not a number), the text
// is formatFixed's, and a storage with room is kept.
TEST(Numbers, FormatFixedEmWritesFormatFixedsTextOverWhatTheTextHeld)
{
    struct Caso { long double valor; int casas; int precisao; };
    const Caso casos[] = {
        {123456789.125L, 2, 18}, {0, 2, 18}, {-0.004L, 2, 18}, {7, 0, 18}, {0, 0, 18}, {1e20L, 2, 18},
        {12.5L, 6, 18}, {std::numeric_limits<long double>::quiet_NaN(), 2, 18}, {-1.5L, 0, 18},
        {0.015L, 2, 18}, {std::numeric_limits<long double>::infinity(), 4, 18}, {99999.995L, 2, 4},
        {-0.0L, 3, 18}, {1e16L + 0.5L, 1, 18},
    };
    // The same text goes through the whole loop, so each case overwrites the result of the one
    // before; the order of the rows decides which leftovers are tried.
    QString texto = QStringLiteral("texto anterior mais longo que todos os números");
    for (const Caso &c : casos) {
        formatFixedEm(texto, c.valor, c.casas, c.precisao, QChar(u','));
        EXPECT_EQ(texto, formatFixed(c.valor, c.casas, c.precisao, QChar(u','))) << double(c.valor) << " " << c.casas;
    }
    QString reservado;
    reservado.reserve(64);
    // constData does not detach, so an equal pointer afterwards means that the reserved storage
    // was written in place.
    const QChar *antes = reservado.constData();
    formatFixedEm(reservado, 1234.5L, 2, 18, QChar(u','));
    EXPECT_EQ(reservado, QStringLiteral("1234,50"));
    EXPECT_EQ(reservado.constData(), antes);
}

// formatFixed computes money and quantities with integers; its text must be that of the decimal
// digits of the value for every value, decimals count and precision.
TEST(Numbers, FormatFixedEqualsTheDigitFormForEveryValue)
{
    // The fixed seed gives the same values on each run, so a reported difference can be
    // reproduced.
    std::mt19937_64 aleatorio(20241216);
    std::vector<long double> valores = {
        0.0L, -0.0L, 0.01L, -0.01L, 0.00999999L, 0.015L, 0.025L, 0.125L, 0.375L, 1.005L, 2.675L, 2.675, 9.995L,
        0.995L, 999.995L, 99.995L, 0.5L, 1.5L, 2.5L, -2.5L, 1e17L, 1e17L - 1, 99999999999999999.0L, 9.999999999999999999L,
        123456789012345.678L, 1e16L + 0.5L, 0.1L, 0.2L, 0.3L, 0.7L, 1.15L, 1.25L, 0.45L, 200.99499999999999L,
        1234567890123456.78L, 5e-3L, 0.0999999999999999999L, 0.09999999999999999L, 1e-5L, 1e20L, 12345.6789L,
    };
    // Around the powers of ten and the halves of the decimals used.
    for (int p = -2; p <= 17; ++p) {
        const long double x = std::pow(10.0L, p);
        valores.push_back(x);
        // The nearest representable neighbours on both sides of a power of ten, where the number
        // of integer digits changes.
        valores.push_back(std::nextafter(x, 0.0L));
        valores.push_back(std::nextafter(x, 1e30L));
    }
    for (int d = 0; d <= 6; ++d)
        for (long long n : {1LL, 3LL, 7LL, 12345LL, 99999LL, 123456789LL}) {
            // Halves, and the quarters either side of a unit of the last decimal.
            for (const long double fracao : {0.5L, 0.25L, 0.75L}) {
                // With n = 12345 and d = 2 the three fractions give 123.455, 123.4525 and
                // 123.4575: a tie at two decimals, one value that must go down and one that must
                // go up.
                const long double x = (n + fracao) / std::pow(10.0L, d);
                valores.push_back(x);
                valores.push_back(std::nextafter(x, 0.0L));
                valores.push_back(std::nextafter(x, 1e30L));
            }
        }
    // Values read from decimal texts, as field values are, and arbitrary binary values.
    for (int i = 0; i < 100000; ++i) {
        const long long inteiro = static_cast<long long>(aleatorio() % 100000000000LL);
        const int casas = static_cast<int>(aleatorio() % 7);
        valores.push_back(static_cast<long double>(inteiro) / std::pow(10.0L, casas));
        // A 64-bit draw over 2^64 gives a fraction from 0 to 1, which the exponent, from -12 to
        // 57, spreads between tiny values and about 1.4e17.
        const long double mantissa = static_cast<long double>(aleatorio()) / 18446744073709551616.0L;
        const int expoente = static_cast<int>(aleatorio() % 70) - 12;
        valores.push_back(std::ldexp(mantissa, expoente));
        // The value just pushed, rounded to double, as it would arrive from code that works in
        // double.
        valores.push_back(static_cast<long double>(static_cast<double>(valores.back())));
    }
    // Also under the rounding mode of a validation run, which the digit form does not follow.
    int diferentes = 0;
    for (const int modo : {FE_TONEAREST, FE_TOWARDZERO}) {
        const int anterior = std::fegetround();
        std::fesetround(modo);
        for (size_t i = 0; i < valores.size(); ++i) {
            // Odd positions are negated, which covers both signs without doubling the run.
            const long double v = (i % 2 == 0) ? valores[i] : -valores[i];
            for (int casas : {0, 1, 2, 3, 4, 5, 6, 8, 18}) {
                for (int precisao : {18, 15, 4}) {
                    // The shorter precisions are tried on one value in sixteen to keep the run
                    // short.
                    if (precisao != 18 && i % 16 != 0)
                        continue;
                    const QString rapido = formatFixed(v, casas, precisao, QChar(u','));
                    const QString digitos = formatFixedDigitos(v, casas, precisao, QChar(u','));
                    // Each difference is counted, but only the first ten are printed.
                    if (rapido != digitos && ++diferentes <= 10)
                        ADD_FAILURE() << std::setprecision(21) << v << " casas " << casas << " precisão " << precisao
                                      << " modo " << modo << ": " << rapido.toStdString() << " em vez de "
                                      << digitos.toStdString();
                }
            }
        }
        // The rounding mode belongs to the thread and would otherwise carry over into later tests.
        std::fesetround(anterior);
    }
    EXPECT_EQ(diferentes, 0);
}

// Plain notation holds up to 15 integer digits and down to 0,00001; beyond that comes the exponent
// form, as in "1E15" and "1E-6". The double 0.1 is really 0.1000000000000000055..., so "0,1" also
// shows that such far digits are dropped.
TEST(Numbers, FormatGeneralIsShortest)
{
    struct Row { long double value; const char *text; };
    const Row rows[] = {
        {1.5L, "1,5"}, {2, "2"}, {-0.25L, "-0,25"}, {0.1, "0,1"}, {123456789012345.0L, "123456789012345"},
        {1e15L, "1E15"}, {0.00001L, "0,00001"}, {0.000001L, "1E-6"}, {0.0001L, "0,0001"}, {0, "0"},
        {std::numeric_limits<long double>::infinity(), "INF"}, {std::nanl(""), "NAN"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(formatGeneral(r.value), QString::fromLatin1(r.text));
    }
}

// Pictures are written with a dot for decimals and a comma for grouping, while the result uses the
// opposite signs. A comma switches grouping on wherever it stands, even in "0,". Sections
// separated by ";" serve positive, negative and zero values; the negative one supplies its own
// sign, so -5 gives "(5,00)" without a minus.
TEST(Numbers, FormatFloatPictures)
{
    struct Row { const char *pattern; long double value; const char *text; };
    const Row rows[] = {
        {"#,##0.00", 1234.56L, "1.234,56"}, {"#,##0.00", 1234, "1.234,00"}, {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -1234567.891L, "-1.234.567,89"}, {"#,##0.00", 0.005L, "0,01"}, {"0.00", 12.3L, "12,30"},
        {"000", 7, "007"}, {"#,##0", 999999.5L, "1.000.000"}, {"#.##", 1.5L, "1,5"},
        {"#,##0.00;(#,##0.00)", -5, "(5,00)"}, {"0.00;-0.00;'zero'", 0, "zero"}, {"R$ #,##0.00", 10, "R$ 10,00"},
        {",0.00", 1234.5L, "1.234,50"}, {",0.00", 17, "17,00"}, {"0,", 1234567, "1.234.567"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.pattern);
        EXPECT_EQ(formatFloat(QString::fromLatin1(r.pattern), r.value), QString::fromUtf8(r.text));
    }
}

/*
 * Checks the decimal type, a 64-bit unscaled integer with a count of decimals, and the value type
 * that carries it among other kinds. Text and scale changes must be exact or refused, whereas
 * reading a value as an integer may round. The scale changes are also compared with 128-bit
 * arithmetic around the limits of 64 bits.
 */
#include "platform/firebird/fb_value.h"
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace tavir;

TEST(FbNumeric, TextBothWays)
{
    struct Case
    {
        const char16_t *text;
        qint64 unscaled;
        int decimals;
        const char16_t *plain;
    };
    // Comma and point both separate decimals on input, but the text written back has a point.
    // Trailing zeros count: +3.000 is 3000 with 3 decimals, not 3 with none.
    const Case cases[] = {
        {u"12,50", 1250, 2, u"12.50"},
        {u"-0.05", -5, 2, u"-0.05"},
        {u"  7 ", 7, 0, u"7"},
        {u"+3.000", 3000, 3, u"3.000"},
        {u"999999999999999999", 999999999999999999LL, 0, u"999999999999999999"},
        {u"0,0001", 1, 4, u"0.0001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        FbNumeric n;
        ASSERT_TRUE(FbNumeric::fromText(QString::fromUtf16(c.text), n));
        EXPECT_EQ(n.unscaled, c.unscaled);
        EXPECT_EQ(n.decimals, c.decimals);
        EXPECT_EQ(n.toText(), QString::fromUtf16(c.plain));
    }
    FbNumeric n;
    // The last text has 19 digits and is refused although its number would fit in 64 bits; the 18
    // nines above pass.
    for (const char16_t *bad : {u"", u"-", u"1,2,3", u"1e5", u"12a", u"1234567890123456789"})
        EXPECT_FALSE(FbNumeric::fromText(QString::fromUtf16(bad), n)) << QString::fromUtf16(bad).toStdString();
    // The least value has no positive counterpart in 64 bits, so its text can't be made by simply
    // negating it.
    EXPECT_EQ((FbNumeric{std::numeric_limits<qint64>::min(), 4}).toText(), u"-922337203685477.5808"_qs);
}

TEST(FbNumeric, RescaleIsExactOrRefused)
{
    qint64 out = 0;
    EXPECT_TRUE((FbNumeric{1250, 2}).rescale(4, out));
    EXPECT_EQ(out, 125000);
    // 12.50 goes to one decimal because the digit dropped is zero; 12.55 below would lose its 5
    // and is refused.
    EXPECT_TRUE((FbNumeric{1250, 2}).rescale(1, out));
    EXPECT_EQ(out, 125);
    EXPECT_FALSE((FbNumeric{1255, 2}).rescale(1, out));
    // The greatest value divided by 10, plus 1, is 922337203685477581; times 10 it passes the
    // greatest by 3.
    EXPECT_FALSE((FbNumeric{std::numeric_limits<qint64>::max() / 10 + 1, 0}).rescale(1, out));
    // Equality goes by the number, not the scale: 1.0 equals 1.00.
    EXPECT_TRUE((FbNumeric{10, 1}) == (FbNumeric{100, 2}));
    EXPECT_FALSE((FbNumeric{10, 1}) == (FbNumeric{101, 2}));
}

TEST(FbNumeric, RescaleAtTheEdgesOf64BitsAgreesWithWideArithmetic)
{
    // Every step up from 0 to 18 decimals, at and around the greatest and least values that fit,
    // and a few steps down: what fits in 64 bits comes out exact, anything else is refused.
    const qint64 maior = std::numeric_limits<qint64>::max(), menor = std::numeric_limits<qint64>::min();
    for (int de = 0; de <= 18; ++de)
        for (int para = 0; para <= 18; ++para) {
            // The widest product, about 9.2e18 times 1e18, still fits in 128 bits, so the expected
            // result can't overflow itself.
            __int128 fator = 1;
            for (int i = 0; i < std::abs(para - de); ++i)
                fator *= 10;
            std::vector<qint64> valores{0, 1, -1, 7, -1250, maior, menor, maior - 1, menor + 1};
            // Division truncates toward zero, so each limit is the last value that still fits
            // after scaling, and its neighbours fall on both sides of the edge. For a factor of 10
            // the upper one is 922337203685477580.
            if (para > de)
                for (const qint64 limite : {qint64(maior / fator), qint64(menor / fator)})
                    for (const qint64 d : {-1, 0, 1})
                        valores.push_back(limite + d);
            for (const qint64 v : valores) {
                SCOPED_TRACE(std::to_string(v) + " de " + std::to_string(de) + " para " + std::to_string(para));
                __int128 esperado = 0;
                bool cabe = true;
                if (para >= de)
                    esperado = __int128(v) * fator;
                else {
                    // Going down, a remainder means digits would be lost, so the value must be
                    // refused.
                    cabe = __int128(v) % fator == 0;
                    esperado = __int128(v) / fator;
                }
                cabe = cabe && esperado <= maior && esperado >= menor;
                qint64 out = 0;
                ASSERT_EQ((FbNumeric{v, de}).rescale(para, out), cabe);
                if (cabe)
                    EXPECT_EQ(out, qint64(esperado));
            }
        }
    qint64 out = 0;
    // Scales outside the range are refused even for a small number: 19 decimals at the source, a
    // negative count at the target.
    EXPECT_FALSE((FbNumeric{1, 19}).rescale(2, out));
    EXPECT_FALSE((FbNumeric{1, 2}).rescale(-1, out));
}

TEST(FbValue, Conversions)
{
    EXPECT_TRUE(FbValue().isNull());
    EXPECT_EQ(FbValue(42).toInt64(), 42);
    // Halves round away from zero: 12.50 gives 13 and -12.50 gives -13, while 12.49 gives 12.
    EXPECT_EQ(FbValue::numeric(1250, 2).toInt64(), 13);
    EXPECT_EQ(FbValue::numeric(-1250, 2).toInt64(), -13);
    EXPECT_EQ(FbValue::numeric(1249, 2).toInt64(), 12);
    EXPECT_EQ(FbValue(u"  17 "_qs).toInt(), 17);
    EXPECT_THROW(FbValue(u"x"_qs).toInt64(), EConvertError);
    // 2 to the 40th is a good 64-bit integer but too wide for an int, hence a range error and not
    // a conversion error.
    EXPECT_THROW(FbValue(qint64(1) << 40).toInt(), ERangeError);
    EXPECT_EQ(FbValue(u"10,25"_qs).toNumeric(), (FbNumeric{1025, 2}));
    EXPECT_EQ(FbValue::numeric(1, 1).toDouble(), 0.1);
    EXPECT_EQ(FbValue(QDate(2015, 3, 31)).toText(), u"2015-03-31"_qs);
    EXPECT_EQ(FbValue(true).toText(), u"T"_qs);
    // The euro sign as byte 0x80 is Windows-1252; Latin-1 has no euro sign.
    EXPECT_EQ(FbValue(u"ação €"_qs).toBytes(), QByteArray("a\xe7\xe3o \x80"));
    // An invalid date becomes a null value, not a date that fails later.
    EXPECT_TRUE(FbValue(QDate()).isNull());
    EXPECT_THROW(FbValue(5).toDate(), EConvertError);
    const FbValue ts = FbValue::timestamp(QDate(2018, 11, 4), QTime(0, 30));
    // A naive timestamp, even at an hour that a daylight-saving change skips somewhere.
    EXPECT_EQ(ts.toDateTime().time(), QTime(0, 30));
    EXPECT_EQ(ts.toDate(), QDate(2018, 11, 4));
}

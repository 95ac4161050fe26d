// The exact-decimal routines of the amounts: halves away from zero on both signs, ratios that
// do not fit 64 bits in their products, and amounts of more or fewer decimals than kept.

#include "platform/format/decimal_exato.h"

#include <gtest/gtest.h>

namespace tavir::format {
namespace {

TEST(DecimalExato, DivisaoArredondaMeiosParaLongeDoZero)
{
    const struct
    {
        qint64 n, d, q;
    } casos[] = {
        {5, 2, 3}, {-5, 2, -3}, {5, -2, -3}, {-5, -2, 3}, {4, 3, 1}, {5, 3, 2}, {-4, 3, -1}, {0, 7, 0}, {1, 3, 0}, {-1, 2, -1},
    };
    for (const auto &c : casos)
        EXPECT_EQ(qint64(divideArredondando(c.n, c.d)), c.q) << c.n << " / " << c.d;
}

TEST(DecimalExato, RazaoNasCasasPedidas)
{
    // In millionths: 10,00 split in three at two decimals, a half cent on both signs, four
    // decimals, and a product beyond 64 bits (9.000.000.000,00 x 7.000.000.000,00 / 9.000.000.000,00).
    EXPECT_EQ(arredondaRazao(10000000, 3, 2, 6), 3330000);
    EXPECT_EQ(arredondaRazao(20000000, 3, 2, 6), 6670000);
    EXPECT_EQ(arredondaRazao(5000, 1, 2, 6), 10000);
    EXPECT_EQ(arredondaRazao(-5000, 1, 2, 6), -10000);
    EXPECT_EQ(arredondaRazao(-4999, 1, 2, 6), 0);
    EXPECT_EQ(arredondaRazao(1234550, 1, 4, 6), 1234600);
    const Int128 grande = Int128(Q_INT64_C(9000000000000000)) * Q_INT64_C(7000000000000000);
    EXPECT_EQ(arredondaRazao(grande, Q_INT64_C(9000000000000000), 2, 6), Q_INT64_C(7000000000000000));
}

TEST(DecimalExato, NaEscala)
{
    EXPECT_EQ(naEscala(1250, 2, 6), 12500000);
    EXPECT_EQ(naEscala(-1250, 2, 6), -12500000);
    EXPECT_EQ(naEscala(7, 0, 6), 7000000);
    EXPECT_EQ(naEscala(12345675, 7, 6), 1234568);
    EXPECT_EQ(naEscala(-12345675, 7, 6), -1234568);
    EXPECT_EQ(naEscala(12345674, 7, 6), 1234567);
}

} // namespace
} // namespace tavir::format

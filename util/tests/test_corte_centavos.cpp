#include "platform/format/money.h"
#include "platform/format/numbers.h"
#include "util/text_routines.h"

#include <gtest/gtest.h>

#include <random>

namespace tavir {
namespace {

// The cut of a floating-point amount, as cents: truncaValor's text read as an integer.
qint64 centavosDoCorte(long double pValor)
{
    QString s = format::formatFixed(truncaValor(pValor, 2), 2, 18);
    s.remove(QLatin1Char('.'));
    return s.toLongLong();
}

// The integer cuts give what truncaValor gives on the same amounts computed in floating point,
// as the reports compute them: the amount over a thousand and a rate over a base.
TEST(CorteCentavos, EqualsTruncaValor)
{
    std::vector<qint64> valores = {0, 1, 5, 9, 10, 99, 100, 994, 995, 996, 999, 1000, 1994, 1995, 9995, 99995,
                                   999995, 9999999994LL, 9999999995LL, 9999999999LL, 10000000000LL, 123456789012345LL,
                                   4999999999999LL, 5000000000005LL, 99999999999995LL};
    std::vector<qint64> aliquotas = {0, 1, 7, 100, 1200, 1250, 1700, 1800, 1999, 2500, 3333, 9999, 10000};
    std::mt19937_64 aleatorio(20261217);
    for (int i = 0; i < 100000; ++i) {
        // Amounts up to a hundred million and a few very large ones; at times ending near a half.
        const int faixa = static_cast<int>(aleatorio() % 10);
        qint64 v = static_cast<qint64>(aleatorio() % (faixa == 0 ? 100000000000000LL : 10000000000LL));
        if (aleatorio() % 4 == 0)
            v = v / 1000 * 1000 + 994 + static_cast<qint64>(aleatorio() % 3);
        valores.push_back(aleatorio() % 5 == 0 ? -v : v);
    }
    int diferentes = 0;
    for (size_t i = 0; i < valores.size(); ++i) {
        const qint64 v = valores[i];
        const long double reais = static_cast<long double>(v) / 100;
        const qint64 porMil = format::centavosPorMil(v);
        if (porMil != centavosDoCorte(reais / 1000) && ++diferentes <= 10)
            ADD_FAILURE() << v << " / 1000: " << porMil << " em vez de " << centavosDoCorte(reais / 1000);
        const qint64 a = i < aliquotas.size() ? aliquotas[i] : static_cast<qint64>(aleatorio() % 10001);
        const qint64 base = v % 100000000000LL;
        const long double imposto = static_cast<long double>(a) / 100 * (static_cast<long double>(base) / 100) / 100;
        const qint64 daAliquota = format::centavosDaAliquota(a, base);
        if (daAliquota != centavosDoCorte(imposto) && ++diferentes <= 10)
            ADD_FAILURE() << a << " x " << base << " / 100: " << daAliquota << " em vez de " << centavosDoCorte(imposto);
        if (format::centavosCortados(reais) != centavosDoCorte(reais) && ++diferentes <= 10)
            ADD_FAILURE() << v << ": " << format::centavosCortados(reais);
    }
    EXPECT_EQ(diferentes, 0);
}

} // namespace
} // namespace tavir

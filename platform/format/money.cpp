#include "platform/format/money.h"

#include "platform/format/numbers.h"

#include <cmath>

namespace tavir::format {

namespace {

using i128 = Inteiro128;

i128 potencia10(int n)
{
    i128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

int digitos(i128 a)
{
    int n = 0;
    do {
        ++n;
        a /= 10;
    } while (a != 0);
    return n;
}

// a / 10^casas rounded, halves away from zero (a >= 0), at `manter` decimals.
void arredonda(i128 &a, int &casas, int manter)
{
    if (casas <= manter)
        return;
    const int corte = casas - manter;
    if (corte > 38) {
        a = 0;
    } else {
        const i128 d = potencia10(corte);
        a = (a + d / 2) / d;
    }
    casas = manter;
}

} // namespace

qint64 centavosCortados(long double pValor)
{
    if (!std::isfinite(pValor) || std::fabs(pValor) < 0.0001L)
        return 0;
    const long double escalado = pValor * 100;
    if (!std::isfinite(escalado))
        return 0;
    // The scaled value to 15 significant digits and 2 decimals; everything after the mark dropped.
    QString s = formatFixed(escalado, 2, 15);
    s.truncate(s.indexOf(QLatin1Char('.')));
    return s.toLongLong();
}

qint64 cortaCentavos(Inteiro128 pNumerador, int pCasas)
{
    if (pNumerador == 0)
        return 0;
    const bool negativo = pNumerador < 0;
    i128 a = negativo ? -pNumerador : pNumerador;
    int casas = pCasas;
    // Below 0.0001 (0.01 cent) the amount is 0.
    if (a * 100 < potencia10(casas))
        return 0;
    // The 18 significant digits of the floating-point form, then the one rounding at two decimals
    // or at 15 significant digits, whichever comes first.
    arredonda(a, casas, 18 - (digitos(a) - casas));
    const int inteiros = digitos(a) - casas;
    arredonda(a, casas, std::min(2, 15 - inteiros));
    const i128 inteiro = casas >= 0 ? a / potencia10(casas) : a * potencia10(-casas);
    return static_cast<qint64>(negativo ? -inteiro : inteiro);
}

qint64 centavosPorMil(qint64 pCentavos) { return cortaCentavos(pCentavos, 3); }

qint64 centavosDaAliquota(qint64 pAliquotaCentesimos, qint64 pBaseCentavos)
{
    // Hundredths of a percent times cents: cents with four decimals.
    return cortaCentavos(static_cast<i128>(pAliquotaCentesimos) * pBaseCentavos, 4);
}

QString formatCentavos(QStringView pFormato, qint64 pCentavos)
{
    // The nearest long double to a number of cents over 100 reads back as its exact decimals.
    return formatFloat(pFormato, static_cast<long double>(pCentavos) / 100);
}

} // namespace tavir::format

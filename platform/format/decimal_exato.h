#pragma once

#include "platform/format/numbers.h"

#include <QtGlobal>

// Amounts worked as exact decimals: integers scaled by a power of ten, their products and ratios
// in 128 bits, every rounding half away from zero.

namespace tavir::format {

__extension__ typedef __int128 Int128;

//! n / d rounded half away from zero; d is not 0.
constexpr Int128 divideArredondando(Int128 n, Int128 d) noexcept
{
    const bool negativo = (n < 0) != (d < 0);
    const Int128 an = n < 0 ? -n : n;
    const Int128 ad = d < 0 ? -d : d;
    const Int128 q = (an * 2 + ad) / (ad * 2);
    return negativo ? -q : q;
}

//! The ratio n / d of amounts held with pCasasValor decimals, rounded half away from zero at
//! pCasas decimals (at most pCasasValor) and given with pCasasValor decimals: (1234567, 1, 2, 6)
//! is 1230000.
constexpr qint64 arredondaRazao(Int128 n, Int128 d, int pCasas, int pCasasValor) noexcept
{
    const qint64 passo = power10(pCasasValor - pCasas);
    return qint64(divideArredondando(n, d * passo)) * passo;
}

//! An amount of pDecimais decimals held with pCasas decimals, rounded half away from zero when
//! it has more.
constexpr qint64 naEscala(qint64 pValor, int pDecimais, int pCasas) noexcept
{
    if (pDecimais <= pCasas)
        return pValor * power10(pCasas - pDecimais);
    return qint64(divideArredondando(pValor, power10(pDecimais - pCasas)));
}

} // namespace tavir::format

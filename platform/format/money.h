#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// Money as a whole number of cents. Every amount a report stores or prints is cut, not rounded,
// to two decimals: the value in cents is first rounded at two decimals (and at 15 significant
// digits, beyond 13 integral digits), then its decimals are dropped. Amounts derived from others
// (a thousandth, a rate over a base) are cut on integers here, never through binary floating point.

namespace tavir::format {

//! A product of two amounts does not fit 64 bits.
__extension__ typedef __int128 Inteiro128;

//! A floating-point amount cut to cents (its text form at 15 significant digits); infinities,
//! NaN and amounts below 0.0001 give 0.
qint64 centavosCortados(long double pValor);

//! The cut of the amount pNumerador / 10^pCasas cents (pCasas 0..18): rounded at two decimals
//! of a cent and 15 significant digits (after the 18 digits the floating-point form keeps), then
//! the decimals dropped; the sign is kept.
qint64 cortaCentavos(Inteiro128 pNumerador, int pCasas);

//! The amount divided by a thousand, cut.
qint64 centavosPorMil(qint64 pCentavos);

//! pAliquota percent (in hundredths: 1700 is 17%) of pBase cents, cut.
qint64 centavosDaAliquota(qint64 pAliquotaCentesimos, qint64 pBaseCentavos);

//! The amount through a picture of formatFloat ("###,###,##0.00" of 123456 is "1.234,56").
QString formatCentavos(QStringView pFormato, qint64 pCentavos);

} // namespace tavir::format

#pragma once

#include <QChar>
#include <QString>

namespace tavir {

//! The value of a rule expression node: 'C' text, 'N' number, 'D' date text (DDMMYYYY, MMYYYY,
//! YYYYMM...). Logical results are 'C' values "T" or "F".
struct TValor
{
    QChar Tipo = QLatin1Char('C');
    QString ValueS;
    long double ValueN = 0;
};

//! The check-digit kind of a field.
enum class TTipoDigitoCampoZET { tdcsNone, tdcsCNPJ, tdcsCPF, tdcsIE, tdcsCRC, tdcsCFDF, tdcsINSCIMOVELDF };

} // namespace tavir

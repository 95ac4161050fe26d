#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringView>

// The program's fixed number format, whatever the system locale says: "," is the decimal mark,
// "." the thousands separator. Values are long double (the extended type of the original);
// rounding to a number of decimals happens on the decimal digits of the value taken to 18
// significant digits, halves away from zero, as the original runtime did.

namespace tavir::format {

inline constexpr char16_t kDecimalSeparator = u',';
inline constexpr char16_t kThousandSeparator = u'.';

//! 10^n for n in 0..18 (every power a signed 64-bit integer holds); 0 outside that range.
constexpr qint64 power10(int n) noexcept
{
    constexpr qint64 kPowers[] = {1LL,
                                  10LL,
                                  100LL,
                                  1000LL,
                                  10000LL,
                                  100000LL,
                                  1000000LL,
                                  10000000LL,
                                  100000000LL,
                                  1000000000LL,
                                  10000000000LL,
                                  100000000000LL,
                                  1000000000000LL,
                                  10000000000000LL,
                                  100000000000000LL,
                                  1000000000000000LL,
                                  10000000000000000LL,
                                  100000000000000000LL,
                                  1000000000000000000LL};
    return n < 0 || n > 18 ? 0 : kPowers[n];
}

//! The runtime's Val over a 32-bit integer: leading blanks, a sign, decimal digits or a hexadecimal
//! number after "$" or "0x". `code` is 0 when the whole text was read, otherwise the 1-based
//! position of the first character not accepted (1 for the empty text); an overflow stops there too.
int valInt(QStringView text, int &code) noexcept;
//! The same over a 64-bit integer.
qint64 valInt64(QStringView text, int &code) noexcept;

//! valInt, raising EConvertError with the standard invalid-integer message.
int strToInt(QStringView text);
int strToIntDef(QStringView text, int def) noexcept;
bool tryStrToInt(QStringView text, int &value) noexcept;
qint64 strToInt64(QStringView text);
bool tryStrToInt64(QStringView text, qint64 &value) noexcept;

//! A number in the program's format: optional blanks around, a sign, digits with at most one ","
//! (no thousands separators), an optional exponent "E±n". At least one digit.
bool tryStrToFloat(QStringView text, long double &value) noexcept;
//! tryStrToFloat, raising EConvertError with the standard invalid-number message.
long double strToFloat(QStringView text);
long double strToFloatDef(QStringView text, long double def) noexcept;

//! An amount in the program's format read exactly into ten-thousandths (12,3456 is 123456):
//! optional blanks around, a sign, digits with at most one "," (no thousands separators, no
//! exponent), at least one digit; more than four decimals are rounded half away from zero.
//! False for anything else or an amount beyond the 64-bit range.
bool tryStrToCurr(QStringView text, qint64 &value) noexcept;

//! "True"/"False" in any case, or a number (zero false, anything else true).
bool tryStrToBool(QStringView text, bool &value) noexcept;
//! tryStrToBool, raising EConvertError with the standard invalid-Boolean message.
bool strToBool(QStringView text);

//! Fixed-point text: the value rounded once, at `decimals` decimals or at `precision` significant
//! digits, whichever comes first, written with `decimalMark` and no thousands separators. A negative
//! value that rounds to zero loses its sign.
QString formatFixed(long double value, int decimals, int precision = 18, QChar decimalMark = QChar(u'.'));
//! formatFixed's text written into out, whatever out held; out's storage is reused when it has room.
void formatFixedEm(QString &out, long double value, int decimals, int precision = 18,
                   QChar decimalMark = QChar(u'.'));
//! formatFixed through the decimal digits of the value, for every value; formatFixed gives the
//! same text, computed with integers for the values of money and quantities.
QString formatFixedDigitos(long double value, int decimals, int precision = 18, QChar decimalMark = QChar(u'.'));
//! The shortest general text of a value with at most `precision` significant digits: fixed
//! notation when it fits, scientific ("1,5E-7") otherwise; "," as decimal mark.
//! Infinities and NaN give "INF", "-INF" and "NAN".
QString formatGeneral(long double value, int precision = 15);
//! A picture format: "0" digit, "#" optional digit, "." decimal mark (written ","), "," anywhere
//! in the integral part turns on thousands grouping (written "."), quoted text and other
//! characters as they stand, up to three sections "positive;negative;zero".
QString formatFloat(QStringView pattern, long double value);

QString invalidIntegerMessage(const QString &text);
QString invalidFloatMessage(const QString &text);
QString invalidBooleanMessage(const QString &text);

} // namespace tavir::format

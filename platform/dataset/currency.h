#pragma once

#include "platform/firebird/fb_value.h"

#include <QString>

#include <compare>

namespace tavir {

//! A money amount as the program keeps it: a 64-bit integer of ten-thousandths, so sums and
//! comparisons are exact.
struct Currency
{
    //! Ten-thousandths of the unit (12,3456 is 123456).
    qint64 scaled = 0;

    //! Ten-thousandths in a scaled integer.
    static constexpr qint64 kScale = 10000;

    //! The amount of `value` ten-thousandths.
    static constexpr Currency fromScaled(qint64 value) noexcept { return Currency{value}; }
    //! An exact decimal rounded half away from zero to four decimals; false when it does not fit.
    static bool fromNumeric(const FbNumeric &value, Currency &out) noexcept;
    //! A double taken to 15 significant digits, then rounded half away from zero to four
    //! decimals; false when it does not fit.
    static bool fromDouble(double value, Currency &out) noexcept;
    //! "-12,5" or "-12.5" with at most four decimals after rounding; false for anything else.
    static bool fromText(const QString &text, Currency &out) noexcept;

    //! The exact decimal with four decimals.
    FbNumeric toNumeric() const noexcept { return FbNumeric{scaled, 4}; }
    //! The nearest double.
    double toDouble() const noexcept;
    //! The shortest text with "," as decimal mark ("12,5", "-3", "0,0001").
    QString toText() const;

    //! Ordered by value.
    friend constexpr auto operator<=>(const Currency &, const Currency &) = default;
};

} // namespace tavir

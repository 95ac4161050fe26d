#pragma once

// Value helpers shared by the dataset sources: exact decimals, ordering and equality of the
// values a field holds. Not part of the interface.

#include "platform/firebird/fb_value.h"

#include <QString>

namespace tavir::dataset_internal {

//! The decimal rounded half away from zero (or extended) to `decimals`; false on overflow.
bool roundNumeric(const FbNumeric &in, int decimals, FbNumeric &out) noexcept;
//! A double taken to 15 significant digits (as the runtime turns a double into a decimal), then
//! rounded half away from zero to `decimals`; false for infinities, NaN and overflow.
bool numericFromDouble(double value, int decimals, FbNumeric &out) noexcept;
//! A double taken to 15 significant digits as an exact decimal with as many decimals as fit
//! in 18 digits; false for infinities, NaN and magnitudes beyond 18 digits.
bool numericFromDoubleAny(double value, FbNumeric &out) noexcept;
//! Plain decimal text ("-12,5", "12.5", "1E3" with an exponent) as an exact decimal rounded to
//! `decimals` (negative: as many as written); false for anything else.
bool numericFromText(const QString &text, int decimals, FbNumeric &out) noexcept;
//! The value as long double.
long double numericToLongDouble(const FbNumeric &n) noexcept;
//! The shortest decimal text of an exact decimal with `mark`: trailing zeros and a bare mark go.
QString numericShortText(const FbNumeric &n, QChar mark);
//! -1, 0 or 1 for two exact decimals of any scale.
int compareNumeric(const FbNumeric &a, const FbNumeric &b) noexcept;

//! True for integers, exact decimals, doubles and Booleans.
bool isNumber(const FbValue &v) noexcept;
//! Ordering used by indexes, master links, Locate and filters: null first; numbers by value
//! whatever their kind; texts by code unit (or ignoring case); dates and timestamps by moment;
//! otherwise by the kind. Returns <0, 0 or >0.
int compareValues(const FbValue &a, const FbValue &b, bool caseInsensitive = false);

} // namespace tavir::dataset_internal

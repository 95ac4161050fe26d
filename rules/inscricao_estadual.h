#pragma once

#include <QString>

namespace tavir {

//! Whether a state registration (IE) is well formed for the state code: length, fixed prefix
//! and check digits by that state's rule. The code must be one of the 27 in upper case; the
//! registration is taken as it stands (digits only; a blank anywhere fails).
bool validaInscricaoEstadual(const QString &uf, const QString &ie);
//! Whether validaInscricaoEstadual has a rule for the state code.
bool temRegraInscricaoEstadual(const QString &uf);

// The digit routines the state rules share; each gives one digit as text. Weights are counted
// from the right, starting at the last character of the base; a non-digit counts 0.

//! Weights 2..maxWeight repeating; 0 for remainders 0 and 1, otherwise 11 - r.
QString digitoIEModulo11(const QString &base, int maxWeight);
//! As digitoIEModulo11, but remainder 1 gives 5.
QString digitoIEModulo11Cinco(const QString &base, int maxWeight);
//! As digitoIEModulo11, but remainder 0 gives 1 and remainder 1 gives 0.
QString digitoIEModulo11Um(const QString &base, int maxWeight);
//! Weights 1..8 repeating from the left; the digit is the sum mod 9.
QString digitoIEModulo9(const QString &base);

} // namespace tavir

#pragma once

#include "platform/format/date_time.h"
#include "platform/text/blanks.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// The plain text, number and date routines every part of the program calls. Positions are
// 1-based; an empty text and a missing text are the same. Numbers use the program's fixed
// format ("," decimal mark, "." thousands), never the locale. Only the conversions raise.

namespace tavir {

using format::TDateTime;

// --- Text -----------------------------------------------------------------------------------

//! Removes leading and trailing blanks (U+0020 only: tabs, line breaks and no-break spaces stay).
QString tiraEspacos(const QString &text);
inline QString tiraEspacosNovo(const QString &text) { return tiraEspacos(text); }
// textoVazio (true when the text is empty after tiraEspacos) comes from platform/text/blanks.h.
//! Prefixes the whole fill (empty = one blank) until the width is reached, then keeps the
//! rightmost `width` characters: a longer text loses its left part.
QString completaEsquerda(const QString &text, const QString &fill, int width);
inline QString completaEsquerdaNovo(const QString &text, const QString &fill, int width) { return completaEsquerda(text, fill, width); }
//! Appends the fill (empty = one blank) until the width is reached, then keeps the first `width`.
QString completaDireita(const QString &text, const QString &fill, int width);
//! Appends blanks up to the width, then keeps the first `width` characters.
QString completaBrancosDireita(const QString &text, int width);
//! Prefixes blanks up to the width, then keeps the first `width` characters (unlike completaEsquerda).
QString completaBrancosEsquerda(const QString &text, int width);
//! completaBrancosDireita under the media code's name.
inline QString completaBrancos(const QString &text, int width) { return completaBrancosDireita(text, width); }
//! Removes every leading and trailing character below code 33 (blanks, tabs, line breaks...).
QString aparaBrancos(const QString &text);
//! The text repeated `count` times; empty for a count of 0 or less.
QString replicaTexto(const QString &text, int count);
//! The rightmost `count` characters, or the whole text when shorter.
QString textoDireita(const QString &text, int count);
//! Replaces every occurrence, looking again from the start after each replacement.
QString substituiTexto(const QString &text, const QString &searched, const QString &replacement);
//! True when `searched` occurs in `text` (case-sensitive).
bool contemTexto(const QString &searched, const QString &text);
//! Upper-cases ASCII letters, trims, then keeps only 0-9 and A-Z.
QString somenteAlfanumericos(const QString &text);
inline QString somenteAlfanumericosNovo(const QString &text) { return somenteAlfanumericos(text); }
//! Drops blanks, "-", "." and "/"; each "," becomes ".".
QString limpaNumero(const QString &text);
//! Splits at `separator` (blank or NUL = ";") into `list`; see the source for the edge rules.
int separaTexto(const QString &text, QStringList &list, QChar separator);
//! The parts of the text between any of the delimiter characters.
QStringList quebraTextoDelimitadores(const QString &text, const QString &delimiters);
//! The first `count` blank-separated words after the first occurrence of `label`.
QString extraiPalavras(const QString &label, const QString &text, int count);

// --- Numbers --------------------------------------------------------------------------------

//! Cuts a value to `decimals` decimals (the scaled value is first taken to 2 decimals, so
//! 1.23999 gives 1.24); infinities, NaN and magnitudes below 0.0001 give 0.
long double truncaValor(long double value, int decimals);
//! Fixed-point with "." and `decimals`, zeros prefixed, the rightmost `width` characters.
QString formataNumeroZeros(long double value, int width, int decimals);
//! The value of an upper-case hexadecimal text; other characters count as positions only.
long double hexaParaNumero(const QString &text);
//! hexaParaNumero as a double; a text empty after aparaBrancos gives 0.
double hexaParaReal(const QString &text);
//! base raised to exponent (integral exponents by repeated squaring).
long double potencia(long double base, long double exponent);
//! "V"/"T" (any case) true, "F" (any case) false, otherwise the standard Boolean conversion.
bool textoParaLogico(const QString &text);
//! A variant as text: integers, floats (general format), dates "yyyy-mm-dd", strings,
//! Booleans "T"/"F"; every other type the empty text.
QString variantParaTexto(const QVariant &value);
//! A copy of `first` when `flag`, else of `second`.
QVariant iif(bool flag, const QVariant &first, const QVariant &second);
inline QVariant iifNovo(bool flag, const QVariant &first, const QVariant &second) { return iif(flag, first, second); }

// --- Dates ----------------------------------------------------------------------------------

//! Day from characters 1-2, month 4-5, year 7-10.
TDateTime textoParaData(const QString &text);
//! Layout 0 "yyyy-mm-dd hh:nn:ss", layout 1 "dd/mm/yyyy hh:nn:ss" (separators not looked at).
TDateTime textoParaDataHora(const QString &text, int layout);
//! "dd\mm\yyyy".
QString dataComBarrasInvertidas(TDateTime date);
//! First day of the month of an "MMYYYY" text.
TDateTime primeiroDiaMesAno(const QString &mesAno);
//! Last day of the month of an "MMYYYY" text.
TDateTime ultimoDiaMesAno(const QString &mesAno);
//! The day number of a date (Julian day count of the formula the books use).
int diaJuliano(TDateTime date);
//! Days from the first date to the second.
int diferencaDias(TDateTime first, TDateTime second);

} // namespace tavir

#pragma once

#include <QString>

// The program's blank is U+0020 alone: tabs, line breaks and no-break spaces are text.

namespace tavir {

//! True when the text holds nothing but blanks, or nothing at all.
bool textoVazio(const QString &text);

} // namespace tavir

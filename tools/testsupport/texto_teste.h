#pragma once

#include <QString>

namespace tavir::test {

//! The text of a literal of a test source (the sources are UTF-8).
inline QString s(const char *t) { return QString::fromUtf8(t); }

} // namespace tavir::test

// The tests outside that namespace read their literals the same way.
using tavir::test::s;

#pragma once

#include "rules/hash_texto.h"

#include <QByteArray>

namespace tavir::test {

//! The bytes b as a reader's block holds a field: between separators, followed by the slack the
//! block keeps past its end. The slack is not zeros here, as after a last block shorter than the
//! one before it: a field that read past its own bytes would see them.
inline QByteArray linhaDoBloco(const QByteArray &b) { return '|' + b + '|' + QByteArray(kFolgaPalavra, '9'); }

} // namespace tavir::test

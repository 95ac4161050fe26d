#pragma once

// What a validation keeps of the file it checks for its delivery: the lines of the media index
// and the delivery receipt of the generated file (media/arquivo_gerado.h), filled record by
// record as the validator reads the file.

#include "media/arquivo_gerado.h"

#include <QString>

namespace tavir {

//! True for the record ids whose lines go into a capsule's index: 0000, 0001, 0005, 0007, 0020,
//! 0025, 0030, 0035, 0040, 0045, 0100, 0120, 9020, H020 and any id holding "B4", "E3" or "E5".
bool registroEhDoIndice(const QString &pIdRegistro);

} // namespace tavir

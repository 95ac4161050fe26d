#pragma once

#include <QtGlobal>

namespace tavir::crc {

//! The standard CRC-32 (zip, PNG) of the bytes; pass the result of the previous part as `crc`
//! to go on over data that comes in parts (0 to start).
quint32 ofBytes(const char *data, qsizetype size, quint32 crc = 0);

} // namespace tavir::crc

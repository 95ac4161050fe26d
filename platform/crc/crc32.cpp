#include "platform/crc/crc32.h"

#include <zlib.h>

#include <algorithm>

namespace tavir::crc {

quint32 ofBytes(const char *data, qsizetype size, quint32 crc)
{
    // zlib's crc32 is the ISO-HDLC CRC-32: reflected EDB88320, started at all ones, complemented.
    // It takes at most an unsigned int of bytes at a time.
    uLong c = crc;
    while (size > 0) {
        const uInt chunk = static_cast<uInt>(std::min<qsizetype>(size, 1 << 30));
        c = ::crc32(c, reinterpret_cast<const Bytef *>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<quint32>(c);
}

} // namespace tavir::crc

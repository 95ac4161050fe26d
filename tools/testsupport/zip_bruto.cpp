/*
 * Builds zip archives in memory, field by field, so that headers can disagree with the data they
 * describe. One pass over the entries fills two buffers, the local entries and the central
 * directory, which are then joined and closed with the end record.
 */
#include "tools/testsupport/zip_bruto.h"

#include <zlib.h>

namespace tavir::test {

namespace {

// Low byte first, as zip requires: 0x586F is written as 6F 58.
void put16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

QByteArray deflateRaw(const QByteArray &data)
{
    z_stream zs{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, the form
    // a zip entry holds.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace

QByteArray rawZip(const std::vector<RawEntry> &entries)
{
    QByteArray body, central;
    for (const RawEntry &e : entries) {
        const QByteArray stored = e.deflate ? deflateRaw(e.data) : e.data;
        // Taken over the uncompressed data, so it stays true even when declaredSize is not.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size())));
        const quint32 size = quint32(e.declaredSize >= 0 ? e.declaredSize : e.data.size());
        // Must be read before this entry is appended, since the central directory points at the
        // start of its local header.
        const quint32 offset = quint32(body.size());
        const auto common = [&](QByteArray &b) {
            put16(b, 20); // version needed
            put16(b, e.encrypted ? 1 : 0);
            put16(b, e.deflate ? 8 : 0);
            put16(b, 0x5000); // 10:00:00
            put16(b, 0x586F); // 2024-03-15
            put32(b, crc);
            put32(b, quint32(stored.size()));
            put32(b, size);
            put16(b, quint32(e.name.size()));
            put16(b, 0); // extra
        };
        put32(body, 0x04034b50);
        common(body);
        body.append(e.name).append(stored);
        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20); // made by Unix
        common(central);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        // The Unix mode fills the upper half: 0100644 is 0x81A4 and becomes 0x81A40000.
        put32(central, e.mode << 16);
        put32(central, offset);
        central.append(e.name);
    }
    QByteArray zip = body + central;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, quint32(entries.size()));
    put16(zip, quint32(entries.size()));
    put32(zip, quint32(central.size()));
    // The central directory follows the body, so the body's size is its offset.
    put32(zip, quint32(body.size()));
    put16(zip, 0);
    return zip;
}

} // namespace tavir::test

#pragma once

// A zip writer of our own for the tests, for archives libzip would refuse to write: any entry
// name, links and devices, a size the headers lie about, the encryption flag without a cipher.

#include <QByteArray>

#include <vector>

namespace tavir::test {

struct RawEntry
{
    QByteArray name;
    QByteArray data;
    bool deflate = false;
    quint32 mode = 0100644;
    qint64 declaredSize = -1; //!< the uncompressed size the headers claim; -1 = the true one
    bool encrypted = false;   //!< only the flag: the bytes stay as they are
};

//! The bytes of a zip archive of the entries, in their order.
QByteArray rawZip(const std::vector<RawEntry> &entries);

} // namespace tavir::test

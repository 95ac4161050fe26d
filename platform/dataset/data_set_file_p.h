#pragma once

// The program's dataset file: the fields and the rows of a client dataset with every value
// kept exactly (texts, integers, exact decimals with their scale, doubles bit for bit, dates,
// times, timestamps, Booleans, bytes and nulls), versioned and closed by a CRC-32.
//
//   "TAVIRDS" NUL, format version (16 bits), field count (32 bits),
//   per field: name (32-bit length + UTF-8), kind code (8 bits), size, precision (32 bits each),
//   flags (8 bits: 1 = required),
//   row count (64 bits), per row and field: a tag (8 bits) and the value,
//   CRC-32 of everything before it (32 bits). Numbers are big-endian.
//
// Not part of the interface.

#include "platform/firebird/fb_value.h"
#include "platform/dataset/field.h"

#include <QString>

#include <vector>

class QIODevice;

namespace tavir::dataset_internal {

//! The version this build writes; it reads this one and older ones.
inline constexpr quint16 kDataSetFileVersion = 1;

//! What a dataset file holds.
struct DataSetFileContents
{
    std::vector<TFieldDef> fields;
    std::vector<std::vector<FbValue>> rows;
};

//! Writes fields and rows; raises EInOutError when the device refuses the bytes.
void writeDataSetFile(QIODevice &device, const std::vector<TFieldDef> &fields,
                      const std::vector<const std::vector<FbValue> *> &rows, const QString &name);
//! Reads a whole file; raises EInOutError for a file that is not one, a newer version, or a
//! damaged one (a wrong checksum, a value that does not suit its field, a cut-off file).
DataSetFileContents readDataSetFile(QIODevice &device, const QString &name);

} // namespace tavir::dataset_internal

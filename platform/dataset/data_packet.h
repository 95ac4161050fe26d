#pragma once

// The older platform's binary data packet: the file its client datasets saved (".cds"). The
// program only reads it, to take over the tables of the older system; nothing here writes one.
//
//   header (24 bytes, little-endian): signature 96 19 E0 BD, a 32-bit word (1), a 32-bit word
//     (24), field count (16 bits), record count (32 bits), a 32-bit word (3), header size
//     (16 bits: where the records begin);
//   per field: name (8-bit length + bytes), size (16 bits), type (16 bits: the kind in the low
//     six bits, 0x40 for a varying value), attributes (16 bits), property count (16 bits) and
//     the properties;
//   the packet's property count (16 bits) and properties; a property is its name (8-bit length
//     + bytes), its size and type (16 bits each) and its size's bytes;
//   per record: the status (8 bits), two bits per field (0 value, 1 null, 2 unchanged), four
//     fields a byte from the low bits, then the value of every field that has one: a fixed
//     value in the field's size, a varying one as a length in the field's size followed by that
//     many bytes.

#include "platform/dataset/field.h"
#include "platform/firebird/fb_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace tavir {

namespace datapacket {

//! The first four bytes of every packet.
inline constexpr char kSignature[4] = {char(0x96), char(0x19), char(0xE0), char(0xBD)};
//! The size of the fixed header.
inline constexpr int kHeaderSize = 24;

//! Kinds of a field (the low six bits of its type).
enum Kind : quint16 {
    kInt = 1,        //!< signed integer of 1, 2, 4 or 8 bytes
    kUInt = 2,       //!< unsigned integer of 1, 2 or 4 bytes
    kBool = 3,       //!< Boolean of 1 or 2 bytes, nonzero true
    kFloat = 4,      //!< IEEE double of 8 bytes
    kBcd = 5,        //!< packed decimal: precision, sign and places, 32 bytes of digits
    kDate = 6,       //!< 32-bit day number, 1 for 01/01/0001
    kTime = 7,       //!< 32-bit milliseconds since midnight
    kTimestamp = 8,  //!< double of milliseconds since the day before 01/01/0001
    kZString = 9,    //!< ANSI text (Windows-1252)
    kBytes = 11,     //!< bytes; a memo when the SUBTYPE property is "Text"
};
//! Mask of the kind within a field's type.
inline constexpr quint16 kKindMask = 0x3F;
//! Flag of a field whose values have a length of their own.
inline constexpr quint16 kVarying = 0x40;

//! Field attributes.
enum Attribute : quint16 { kHidden = 1, kReadOnly = 2, kRequired = 4, kLink = 8 };

//! Record status bits.
enum Status : quint8 { kOriginal = 1, kDeleted = 2, kInserted = 4, kModified = 8, kUnused = 0x20 };

//! The two bits of a field in a record.
enum FieldState : quint8 { kHasValue = 0, kNull = 1, kNotChanged = 2 };

//! Bytes of a BCD value.
inline constexpr int kBcdSize = 34;

} // namespace datapacket

//! A property of a field or of the packet, its bytes as written.
struct TDataPacketProperty
{
    QByteArray Name;
    quint16 Type = 0;
    QByteArray Data;

    //! The bytes as an unsigned little-endian number (up to 8 bytes), 0 otherwise.
    quint64 asUnsigned() const noexcept;
    //! The bytes as Windows-1252 text, up to a terminating zero.
    QString asText() const;
};

//! A field as the packet describes it, and the field a client dataset gets for it.
struct TDataPacketField
{
    QString Name;
    quint16 Size = 0;
    quint16 Type = 0;
    quint16 Attributes = 0;
    std::vector<TDataPacketProperty> Properties;
    TFieldDef Def;

    //! The property of a name, or null.
    const TDataPacketProperty *property(QByteArrayView name) const noexcept;
};

//! A packet read whole: its fields, its properties and the records it keeps as rows. Deleted
//! and unused records are left out; a changed record replaces its original, taking the values
//! it did not change from it.
struct TDataPacket
{
    std::vector<TDataPacketField> Fields;
    std::vector<TDataPacketProperty> Properties;
    //! The status of every record as written, kept or not.
    std::vector<quint8> RecordStatus;
    //! The rows, one value per field.
    std::vector<std::vector<FbValue>> Rows;
};

//! True when the bytes begin with the packet's signature.
bool isDataPacket(QByteArrayView head) noexcept;

//! Reads a packet; `fileName` names it in messages. Raises EInOutError for bytes that are not a
//! packet, a cut-off or damaged one, and a field of a type the program does not read.
TDataPacket readDataPacket(QByteArrayView bytes, const QString &fileName);

//! Reads the packet in a file. Raises EInOutError as readDataPacket, and for a file that cannot
//! be read.
TDataPacket readDataPacketFile(const QString &fileName);

} // namespace tavir

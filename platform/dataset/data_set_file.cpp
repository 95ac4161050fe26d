/*
 * Writes rows of typed values to a big-endian binary file and reads them back, whole or row by
 * row. The layout is magic, version, field definitions, row count, rows, and a CRC-32 of
 * everything before it. In TDataSetFileWriter the constructor emits the head, addRow fills a
 * pending buffer, finish appends the checksum, and take or consume hands bytes over while summing
 * them. readDataSetFile compares the checksum before decoding; TDataSetFileReader pulls blocks
 * from a source and compares it after the last row. Writer and readers share one set of type codes
 * and tags, so a format change touches all three.
 */
#include "platform/dataset/data_set_file_p.h"
#include "platform/dataset/data_set_file_reader.h"
#include "platform/dataset/data_set_file_writer.h"
#include "platform/dataset/query_p.h"

#include "platform/crc/crc32.h"
#include "platform/errors/errors.h"
#include "platform/text/no_lugar.h"

#include <QDataStream>
#include <QFileDevice>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tavir::dataset_internal {

namespace {

// The closing zero is part of the signature: all 8 bytes are written and compared.
constexpr char kMagic[8] = {'T', 'A', 'V', 'I', 'R', 'D', 'S', '\0'};

// Each value in a row starts with one of these as a single byte. The numbers are stored in files,
// so renumbering them would make existing files unreadable.
enum Tag : quint8 {
    tagNull = 0,
    tagInteger = 1,
    tagNumeric = 2,
    tagDouble = 3,
    tagText = 4,
    tagBytes = 5,
    tagDate = 6,
    tagTime = 7,
    tagTimestamp = 8,
    tagBoolean = 9,
};

// Stable codes of the field kinds in the file, whatever the order of the enumeration.
struct KindCode
{
    TFieldType type;
    quint8 code;
};
// Types that share a tag still get their own code, so a ftWord field comes back as ftWord and not
// as ftInteger. Codes start at 1 because codeOf uses 0 for a type without a code.
constexpr KindCode kKinds[] = {
    {TFieldType::ftString, 1},   {TFieldType::ftMemo, 2},     {TFieldType::ftBlob, 3},
    {TFieldType::ftSmallint, 4}, {TFieldType::ftInteger, 5},  {TFieldType::ftWord, 6},
    {TFieldType::ftLargeint, 7}, {TFieldType::ftBoolean, 8},  {TFieldType::ftFloat, 9},
    {TFieldType::ftCurrency, 10}, {TFieldType::ftBCD, 11},    {TFieldType::ftFMTBcd, 12},
    {TFieldType::ftDate, 13},    {TFieldType::ftTime, 14},    {TFieldType::ftDateTime, 15},
    {TFieldType::ftTimeStamp, 16},
};

// Returns 0 for a type missing from the table, such as ftUnknown; the writer's constructor refuses
// such a field.
quint8 codeOf(TFieldType t)
{
    for (const KindCode &k : kKinds)
        if (k.type == t)
            return k.code;
    return 0;
}

// The reverse of codeOf. An unknown code returns false and leaves `out` as it was, which both
// readers report as an invalid field definition.
bool typeOf(quint8 code, TFieldType &out)
{
    for (const KindCode &k : kKinds)
        if (k.code == code) {
            out = k.type;
            return true;
        }
    return false;
}

// The tag a field's values carry (besides null).
Tag tagFor(const TFieldDef &def)
{
    // Several types share one stored form: the four integer types all go as 64-bit integers.
    // Writer and readers each derive the expected tag from the field type here, so moving a type
    // to another tag makes files already written fail the tag comparison.
    switch (def.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: return tagText;
    case TFieldType::ftBlob: return tagBytes;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint: return tagInteger;
    case TFieldType::ftBoolean: return tagBoolean;
    case TFieldType::ftFloat: return tagDouble;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: return tagNumeric;
    case TFieldType::ftDate: return tagDate;
    case TFieldType::ftTime: return tagTime;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return tagTimestamp;
    case TFieldType::ftUnknown: break;
    }
    return tagNull;
}

// Picks the name shown in messages: the real file name when the device is a file, otherwise the
// name the caller gave.
QString where(const QString &name, const QIODevice &device)
{
    if (const auto *file = qobject_cast<const QFileDevice *>(&device))
        return file->fileName();
    return name;
}

// Never returns, so the checks that call it need no exit of their own.
[[noreturn]] void damaged(const QString &what, const QString &source)
{
    throw EInOutError(QStringLiteral("O arquivo de dados \"%1\" está danificado: %2.").arg(source, what), source);
}


} // namespace

void writeDataSetFile(QIODevice &device, const std::vector<TFieldDef> &fields,
                      const std::vector<const std::vector<FbValue> *> &rows, const QString &name)
{
    // The row count is stored ahead of the rows, so it has to be known here; finish raises if a
    // different number was added.
    TDataSetFileWriter writer(fields, quint64(rows.size()), name);
    // Moves the writer's pending bytes to the device. A short write counts as a failure, because
    // take has already removed those bytes from the writer and they could not be sent again.
    const auto flush = [&] {
        const QByteArray part = writer.take();
        if (device.write(part) != part.size())
            throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo de dados \"%1\": %2.")
                                  .arg(where(name, device), device.errorString()),
                              name);
    };
    for (const std::vector<FbValue> *row : rows) {
        writer.addRow(*row);
        // Keeps memory bounded by handing bytes over at about 1 MiB. The test comes after a whole
        // row, so one part can exceed that by the size of its last row.
        if (writer.pending().size() >= (qsizetype(1) << 20))
            flush();
    }
    // finish adds the checksum to the pending bytes, so one more flush must follow it or the file
    // would end without its last rows and checksum.
    writer.finish();
    flush();
}

DataSetFileContents readDataSetFile(QIODevice &device, const QString &name)
{
    const QString source = where(name, device);
    // The whole file is held in memory, which lets the checksum be compared before any field or
    // row is decoded.
    const QByteArray data = device.readAll();
    if (data.size() < qsizetype(sizeof kMagic) || std::memcmp(data.constData(), kMagic, sizeof kMagic) != 0)
        throw EInOutError(QStringLiteral("O arquivo \"%1\" não é um arquivo de dados do programa.").arg(source), source);
    // 26 bytes is the smallest possible file: magic 8, version 2, field count 4, row count 8 and
    // checksum 4, with no fields and no rows. Passing this also guarantees that the fixed reads
    // below have their bytes.
    if (data.size() < qsizetype(sizeof kMagic) + 2 + 4 + 8 + 4)
        damaged(QStringLiteral("arquivo incompleto"), source);
    // The checksum is the last 4 bytes and does not cover itself, so everything before it is the
    // body.
    const qsizetype body = data.size() - 4;
    QDataStream crcIn(data.mid(body));
    crcIn.setByteOrder(QDataStream::BigEndian);
    quint32 crc = 0;
    crcIn >> crc;

    QDataStream in(data.left(body));
    in.setByteOrder(QDataStream::BigEndian);
    in.skipRawData(sizeof kMagic);
    quint16 version = 0;
    in >> version;
    // Tested before the checksum, so a file of a later format is reported as such and not as
    // damaged.
    if (version == 0 || version > kDataSetFileVersion)
        throw EInOutError(QStringLiteral("O arquivo de dados \"%1\" é da versão %2 do formato; esta versão do programa lê "
                                         "até a versão %3.")
                              .arg(source)
                              .arg(version)
                              .arg(kDataSetFileVersion),
                          source);
    if (crc != tavir::crc::ofBytes(data.constData(), body))
        damaged(QStringLiteral("a soma de verificação não confere"), source);

    // Counts the body bytes not yet claimed; magic and version are already read. For the smallest
    // file of 26 bytes the body is 22 and `left` starts at 12: the field count and the row count.
    qsizetype left = body - qsizetype(sizeof kMagic) - 2;
    // Claims n bytes before they are read. Every read below must be preceded by a matching claim,
    // since `left` also decides at the end whether extra data follows the rows.
    auto need = [&](qsizetype n) {
        if (n < 0 || n > left)
            damaged(QStringLiteral("arquivo incompleto"), source);
        left -= n;
    };
    auto readBytes = [&]() {
        need(4);
        quint32 size = 0;
        in >> size;
        // The length comes from the file, so it is checked against what is left before a buffer of
        // that size is allocated.
        need(qsizetype(size));
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (size > 0)
            in.readRawData(bytes.data(), int(size));
        return bytes;
    };

    DataSetFileContents contents;
    need(4);
    quint32 fieldCount = 0;
    in >> fieldCount;
    // The expected tag of each field, parallel to contents.fields, so the row loop need not derive
    // it for every value.
    std::vector<Tag> tags;
    for (quint32 i = 0; i < fieldCount; ++i) {
        TFieldDef def;
        def.Name = QString::fromUtf8(readBytes());
        need(1 + 4 + 4 + 1);
        quint8 code = 0;
        qint32 size = 0;
        qint32 precision = 0;
        quint8 flags = 0;
        in >> code >> size >> precision >> flags;
        if (def.Name.trimmed().isEmpty() || !typeOf(code, def.DataType) || size < 0 || precision < 0)
            damaged(QStringLiteral("definição de campo inválida"), source);
        for (const TFieldDef &other : contents.fields)
            if (other.Name.compare(def.Name, Qt::CaseInsensitive) == 0)
                damaged(QStringLiteral("campo repetido"), source);
        def.Size = size;
        def.Precision = precision;
        // Bit 0 is the only flag read; the other bits are ignored.
        def.Required = flags & 1;
        contents.fields.push_back(def);
        tags.push_back(tagFor(def));
    }
    need(8);
    quint64 rowCount = 0;
    in >> rowCount;
    // Every value takes at least its tag byte: a count beyond what is left is a damaged file.
    if (fieldCount > 0 && rowCount > quint64(left) / fieldCount)
        damaged(QStringLiteral("número de linhas inválido"), source);
    contents.rows.reserve(size_t(rowCount));
    for (quint64 r = 0; r < rowCount; ++r) {
        std::vector<FbValue> row;
        row.reserve(fieldCount);
        for (quint32 i = 0; i < fieldCount; ++i) {
            need(1);
            quint8 tag = 0;
            in >> tag;
            // A null takes just its tag byte, whatever the field's type, so it is handled before
            // the tag is compared with the field's.
            if (tag == tagNull) {
                row.emplace_back();
                continue;
            }
            if (tag != tags[i])
                damaged(QStringLiteral("valor do campo '%1' não confere com o tipo").arg(contents.fields[i].Name), source);
            switch (Tag(tag)) {
            case tagInteger: {
                need(8);
                qint64 v = 0;
                in >> v;
                row.emplace_back(v);
                break;
            }
            case tagNumeric: {
                need(9);
                qint64 v = 0;
                qint8 decimals = 0;
                in >> v >> decimals;
                // The value is an unscaled integer and its number of decimals: 12345 with 2
                // decimals stands for 123.45.
                if (decimals < 0 || decimals > 18)
                    damaged(QStringLiteral("decimais inválidos"), source);
                row.emplace_back(FbValue::numeric(v, decimals));
                break;
            }
            case tagDouble: {
                need(8);
                quint64 bits = 0;
                in >> bits;
                double d = 0;
                // Copying the bit pattern brings back exactly the double that was written, with no
                // conversion through text or another precision.
                std::memcpy(&d, &bits, sizeof d);
                row.emplace_back(d);
                break;
            }
            case tagText: row.emplace_back(QString::fromUtf8(readBytes())); break;
            case tagBytes: row.emplace_back(readBytes()); break;
            case tagDate: {
                need(8);
                qint64 jd = 0;
                in >> jd;
                const QDate d = QDate::fromJulianDay(jd);
                if (!d.isValid())
                    damaged(QStringLiteral("data inválida"), source);
                row.emplace_back(d);
                break;
            }
            case tagTime: {
                need(4);
                qint32 ms = 0;
                in >> ms;
                // Milliseconds since midnight run from 0 to 86399999, which is 23:59:59.999.
                if (ms < 0 || ms >= 86400000)
                    damaged(QStringLiteral("hora inválida"), source);
                row.emplace_back(QTime::fromMSecsSinceStartOfDay(ms));
                break;
            }
            case tagTimestamp: {
                need(12);
                qint64 jd = 0;
                qint32 ms = 0;
                in >> jd >> ms;
                const QDate d = QDate::fromJulianDay(jd);
                if (!d.isValid() || ms < 0 || ms >= 86400000)
                    damaged(QStringLiteral("data e hora inválidas"), source);
                row.push_back(FbValue::timestamp(d, QTime::fromMSecsSinceStartOfDay(ms)));
                break;
            }
            case tagBoolean: {
                need(1);
                quint8 b = 0;
                in >> b;
                // The writer stores 1 or 0, but any byte other than zero reads as true.
                row.emplace_back(b != 0);
                break;
            }
            case tagNull: break;
            }
        }
        contents.rows.push_back(std::move(row));
    }
    // All announced rows are decoded here, so unclaimed body bytes mean that the row count and the
    // data disagree.
    if (left != 0)
        damaged(QStringLiteral("dados além do fim"), source);
    return contents;
}

} // namespace tavir::dataset_internal

namespace tavir {

using namespace dataset_internal;

namespace {

// Appends big-endian numbers and raw bytes to a part of the file.
class Saida
{
public:
    // Keeps a reference only: the byte array must outlive this object, and successive objects over
    // the same array continue where the last one ended.
    explicit Saida(QByteArray &bytes) : m_bytes(bytes) {}
    template <class T>
    void numero(T v)
    {
        char b[sizeof(T)];
        // The number of bytes written is the size of T, so callers cast to the exact type the
        // format needs. Going through the unsigned type keeps the bits of negative numbers;
        // quint16 0x0102 is stored as 01 02.
        auto u = static_cast<std::make_unsigned_t<T>>(v);
        for (size_t i = 0; i < sizeof(T); ++i)
            b[sizeof(T) - 1 - i] = char((u >> (8 * i)) & 0xff);
        m_bytes.append(b, qsizetype(sizeof(T)));
    }
    void bytes(const QByteArray &b)
    {
        // A 4-byte length goes ahead of the content, so an empty array still takes 4 bytes.
        // readBytes and bytesValue read this form.
        numero(quint32(b.size()));
        m_bytes.append(b);
    }
    void raw(const char *p, qsizetype n) { m_bytes.append(p, n); }

private:
    QByteArray &m_bytes;
};

} // namespace

TDataSetFileWriter::TDataSetFileWriter(std::vector<TFieldDef> fields, quint64 rowCount, QString name)
    : m_fields(std::move(fields)), m_rowCount(rowCount), m_name(std::move(name))
{
    // The head goes into the pending bytes at once, so the first take returns it even before a row
    // is added.
    Saida out(m_pending);
    out.raw(kMagic, sizeof kMagic);
    // The width follows the constant's type, and both readers take exactly 2 bytes here.
    out.numero(kDataSetFileVersion);
    out.numero(quint32(m_fields.size()));
    for (const TFieldDef &f : m_fields) {
        const quint8 code = codeOf(f.DataType);
        if (code == 0)
            throw EInOutError(
                QStringLiteral("O campo '%1' de %2 tem um tipo que não pode ser gravado em arquivo.").arg(f.Name, m_name),
                m_name);
        out.bytes(f.Name.toUtf8());
        out.numero(code);
        out.numero(qint32(f.Size));
        out.numero(qint32(f.Precision));
        out.numero(quint8(f.Required ? 1 : 0));
        m_tags.push_back(tagFor(f));
    }
    out.numero(quint64(m_rowCount));
}

TDataSetFileWriter::~TDataSetFileWriter() = default;

// Gives the bytes a non-null value takes, tag included; a null takes 1. For text and bytes the 5
// is the tag and the length, and the content comes on top. A timestamp is 1 + 8 + 4 = 13. These
// numbers must follow any change in addRow.
TDataSetFileWriter::TValueSize TDataSetFileWriter::valueSize(const TFieldDef &field)
{
    switch (tagFor(field)) {
    case tagInteger:
    case tagDouble:
    case tagDate:
        return {9};
    case tagNumeric:
        return {10};
    case tagTime:
        return {5};
    case tagTimestamp:
        return {13};
    case tagBoolean:
        return {2};
    case tagText:
        return {5, TValueSize::Text};
    case tagBytes:
        return {5, TValueSize::Bytes};
    case tagNull:
        break;
    }
    return {1};
}

// Counts every byte of the file outside the rows, the closing checksum included. A single field
// named ID gives 26 + 14 + 2 = 42. Names are measured in UTF-8, as they are stored, so an accented
// letter counts for more than one byte.
qint64 TDataSetFileWriter::headBytes(const std::vector<TFieldDef> &fields)
{
    // Magic, version and field count; per field its name and description; row count; checksum.
    qint64 n = qint64(sizeof kMagic) + 2 + 4 + 8 + 4;
    for (const TFieldDef &f : fields)
        n += 4 + f.Name.toUtf8().size() + 1 + 4 + 4 + 1;
    return n;
}

// Adds one row to the pending bytes. Values are matched to fields by position, so there must be
// exactly one per field, in the order given to the constructor; each is converted to the stored
// form of its field, not of its own type.
void TDataSetFileWriter::addRow(const std::vector<FbValue> &values)
{
    if (m_finished || m_written >= m_rowCount)
        throw EInOutError(QStringLiteral("O arquivo de dados \"%1\" recebeu mais linhas que as %2 anunciadas.")
                              .arg(m_name)
                              .arg(m_rowCount),
                          m_name);
    if (values.size() != m_fields.size())
        throw EInOutError(QStringLiteral("Uma linha do arquivo de dados \"%1\" tem %2 valores para %3 campos.")
                              .arg(m_name)
                              .arg(values.size())
                              .arg(m_fields.size()),
                          m_name);
    Saida out(m_pending);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const FbValue &v = values[i];
        if (v.isNull()) {
            out.numero(quint8(tagNull));
            continue;
        }
        switch (Tag(m_tags[i])) {
        case tagInteger:
            out.numero(quint8(tagInteger));
            out.numero(qint64(v.toInt64()));
            break;
        case tagNumeric: {
            const FbNumeric n = v.toNumeric();
            out.numero(quint8(tagNumeric));
            out.numero(qint64(n.unscaled));
            out.numero(qint8(n.decimals));
            break;
        }
        case tagDouble: {
            const double d = v.toDouble();
            quint64 bits = 0;
            // The bits travel as an unsigned integer, so they get the same byte order as the other
            // numbers.
            std::memcpy(&bits, &d, sizeof bits);
            out.numero(quint8(tagDouble));
            out.numero(bits);
            break;
        }
        case tagText:
            out.numero(quint8(tagText));
            out.bytes(v.toText().toUtf8());
            break;
        case tagBytes:
            out.numero(quint8(tagBytes));
            out.bytes(v.toBytes());
            break;
        case tagDate:
            out.numero(quint8(tagDate));
            out.numero(qint64(v.toDate().toJulianDay()));
            break;
        case tagTime:
            out.numero(quint8(tagTime));
            out.numero(qint32(v.toTime().msecsSinceStartOfDay()));
            break;
        case tagTimestamp: {
            // Only the calendar date and the clock time are stored; a time zone the value might
            // carry is not.
            const QDateTime dt = v.toDateTime();
            out.numero(quint8(tagTimestamp));
            out.numero(qint64(dt.date().toJulianDay()));
            out.numero(qint32(dt.time().msecsSinceStartOfDay()));
            break;
        }
        case tagBoolean:
            out.numero(quint8(tagBoolean));
            out.numero(quint8(v.toBool() ? 1 : 0));
            break;
        case tagNull: out.numero(quint8(tagNull)); break;
        }
    }
    ++m_written;
}

// Ends the file once the announced number of rows was added; a repeated call does nothing. The
// bytes still have to be fetched with take or consume afterwards.
void TDataSetFileWriter::finish()
{
    if (m_finished)
        return;
    if (m_written != m_rowCount)
        throw EInOutError(QStringLiteral("O arquivo de dados \"%1\" recebeu %2 das %3 linhas anunciadas.")
                              .arg(m_name)
                              .arg(m_written)
                              .arg(m_rowCount),
                          m_name);
    // Bytes already handed over are in m_crc, so only the pending ones are added. This has to
    // happen before the checksum is appended, or it would cover itself.
    m_crc = crc::ofBytes(m_pending.constData(), m_pending.size(), m_crc);
    Saida(m_pending).numero(quint32(m_crc));
    m_finished = true;
}

QByteArray TDataSetFileWriter::take()
{
    // The checksum covers every byte before it: what is handed over is counted first.
    if (!m_finished)
        m_crc = crc::ofBytes(m_pending.constData(), m_pending.size(), m_crc);
    QByteArray part;
    // The swap leaves the pending buffer empty, so no byte is handed over or summed twice.
    part.swap(m_pending);
    return part;
}

// Drops the first `count` pending bytes, for a caller that passes on part of them; the rest stays
// for the next call. The count is clamped to what is pending.
void TDataSetFileWriter::consume(qsizetype count)
{
    count = qBound<qsizetype>(0, count, m_pending.size());
    // After finish() the checksum is in the pending bytes already.
    if (!m_finished)
        m_crc = crc::ofBytes(m_pending.constData(), count, m_crc);
    m_pending.remove(0, count);
}

// The column's own nullability decides Required only when the column belongs to the given table.
// With no table, or for a column of another relation, the value set by fieldDefFor stays.
TFieldDef fieldDefForColumn(const FbColumnInfo &column, const QString &table)
{
    TFieldDef def = fieldDefFor(column);
    if (!table.isEmpty() && column.relation == table)
        def.Required = !column.nullable;
    return def;
}

// --- Reading row by row ------------------------------------------------------------------

namespace {

template <class T>
T bigEndian(const char *p)
{
    // Accumulates in the unsigned type and converts at the end: bytes 01 02 give 258, and FF FF FF
    // FF read as qint32 gives -1. The caller must have made sizeof(T) bytes available at `p`.
    std::make_unsigned_t<T> u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u = std::make_unsigned_t<T>((u << 8) | quint8(p[i]));
    return static_cast<T>(u);
}

// The source is asked for at least 64 KiB at a time, so short values do not cost a call each.
constexpr qint64 kReadChunk = 1 << 16;

// Room a text value is given when it gets a storage of its own, so that the longer texts of the
// rows after it still fit.
constexpr qsizetype kTextRoom = 32;

// The UTF-8 bytes into the text value `v`, in the storage it has when it has one of its own with
// room (a reader walking many rows then allocates nothing for them), as QString::fromUtf8 reads
// them: ASCII and two-byte sequences here, anything else through it.
void assignUtf8(FbValue &v, const char *p, qsizetype n)
{
    QString *t = v.mutableText();
    if (!t || !text::cabeNoLugar(*t, n)) {
        QString novo;
        // A text of 5 bytes gets room for 32 characters, one of 50 gets room for 50.
        novo.reserve(std::max(n, kTextRoom));
        v = FbValue(novo);
        t = v.mutableText();
    }
    // n characters are always enough, since each character decoded here uses at least one byte.
    // The final call cuts the text to the k characters really written.
    char16_t *d = text::redimensionaNoLugar(*t, n);
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    qsizetype k = 0;
    for (qsizetype j = 0; j < n;) {
        const unsigned char c = u[j];
        if (c < 0x80) {
            d[k++] = char16_t(c);
            ++j;
        } else if (c >= 0xC2 && c <= 0xDF && j + 1 < n && (u[j + 1] & 0xC0) == 0x80) {
            // The lead byte gives 5 bits and the next one 6: C3 A7 becomes 0xE7, the letter ç.
            // Lead bytes C0 and C1 are left to fromUtf8, because they could only encode ASCII in
            // an overlong form.
            d[k++] = char16_t(((c & 0x1F) << 6) | (u[j + 1] & 0x3F));
            j += 2;
        } else {
            *t = QString::fromUtf8(p, n);
            // fromUtf8 decoded the text again from its first byte, replacing what the loop had
            // written, so the final resize must be skipped.
            return;
        }
    }
    text::redimensionaNoLugar(*t, k);
}

} // namespace

TDataSetFileReader::TDataSetFileReader(Source source, QString name, qint64 size)
    : m_source(std::move(source)), m_name(std::move(name)), m_size(size)
{
    // The magic first: a file too short for it is no file of the program either.
    while (m_buffer.size() < qsizetype(sizeof kMagic) && !m_sourceEnded) {
        // The buffer grows by a full block, the source writes into the new part, and the second
        // resize cuts it to what arrived. A result of zero or less marks the end of the source.
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + kReadChunk);
        const qint64 got = m_source(m_buffer.data() + had, kReadChunk);
        m_buffer.resize(had + qsizetype(qMax<qint64>(got, 0)));
        m_sourceEnded = got <= 0;
    }
    if (m_buffer.size() < qsizetype(sizeof kMagic) || std::memcmp(m_buffer.constData(), kMagic, sizeof kMagic) != 0)
        throw EInOutError(QStringLiteral("O arquivo \"%1\" não é um arquivo de dados do programa.").arg(m_name), m_name);
    // A negative m_size means that the size is unknown; a cut file then shows only when the source
    // ends too early.
    if (m_size >= 0 && m_size < qint64(sizeof kMagic) + 2 + 4 + 8 + 4)
        damaged(QStringLiteral("arquivo incompleto"));
    consume(sizeof kMagic);
    need(2);
    const quint16 version = bigEndian<quint16>(m_buffer.constData() + m_pos);
    consume(2);
    if (version == 0 || version > kDataSetFileVersion)
        throw EInOutError(QStringLiteral("O arquivo de dados \"%1\" é da versão %2 do formato; esta versão do programa lê "
                                         "até a versão %3.")
                              .arg(m_name)
                              .arg(version)
                              .arg(kDataSetFileVersion),
                          m_name);
    need(4);
    const quint32 fieldCount = bigEndian<quint32>(m_buffer.constData() + m_pos);
    consume(4);
    for (quint32 i = 0; i < fieldCount; ++i) {
        TFieldDef def;
        def.Name = QString::fromUtf8(bytesValue());
        need(1 + 4 + 4 + 1);
        // Taken only after need, which may move the buffer. The offsets are code at 0, size at 1,
        // precision at 5 and flags at 9, 10 bytes in all.
        const char *p = m_buffer.constData() + m_pos;
        const quint8 code = quint8(p[0]);
        const qint32 fieldSize = bigEndian<qint32>(p + 1);
        const qint32 precision = bigEndian<qint32>(p + 5);
        const quint8 flags = quint8(p[9]);
        consume(10);
        if (def.Name.trimmed().isEmpty() || !typeOf(code, def.DataType) || fieldSize < 0 || precision < 0)
            damaged(QStringLiteral("definição de campo inválida"));
        for (const TFieldDef &other : m_fields)
            if (other.Name.compare(def.Name, Qt::CaseInsensitive) == 0)
                damaged(QStringLiteral("campo repetido"));
        def.Size = fieldSize;
        def.Precision = precision;
        def.Required = flags & 1;
        m_fields.push_back(def);
        m_tags.push_back(quint8(tagFor(def)));
    }
    need(8);
    // With a known size the count is tested against the bytes before the checksum: for 1000 bytes,
    // 96 of them consumed, and 9 fields, (1000 - 4 - 96) / 9 allows at most 100 rows.
    m_rowCount = bigEndian<quint64>(m_buffer.constData() + m_pos);
    consume(8);
    // Every value takes at least its tag byte: a count beyond what is left is a damaged file.
    if (m_size >= 0 && fieldCount > 0 && m_rowCount > quint64(m_size - 4 - m_consumed) / fieldCount)
        damaged(QStringLiteral("número de linhas inválido"));
}

TDataSetFileReader::~TDataSetFileReader() = default;

void TDataSetFileReader::damaged(const QString &what) const
{
    throw EInOutError(QStringLiteral("O arquivo de dados \"%1\" está danificado: %2.").arg(m_name, what), m_name);
}

void TDataSetFileReader::need(qint64 n)
{
    // Nearly always the bytes are already in the buffer: that test stays small enough to inline.
    if (n >= 0 && qint64(m_buffer.size() - m_pos) >= n && (m_size < 0 || n <= m_size - 4 - m_consumed)) [[likely]]
        return;
    // Either the buffer must be refilled or the request goes past the data; fill tells the two
    // apart.
    fill(n);
}

// Makes n unread bytes contiguous in the buffer, or raises. It may move or reallocate the buffer,
// so pointers into it taken before the call are no longer valid.
void TDataSetFileReader::fill(qint64 n)
{
    if (n < 0 || (m_size >= 0 && n > m_size - 4 - m_consumed))
        damaged(QStringLiteral("arquivo incompleto"));
    // Loops because the source may return fewer bytes than it was asked for.
    while (qint64(m_buffer.size() - m_pos) < n) {
        if (m_sourceEnded)
            damaged(QStringLiteral("arquivo incompleto"));
        // What was read goes, summed first; what is left moves to the front.
        if (m_pos > 0) {
            // Must come before the removal: once the bytes are gone they could no longer enter the
            // checksum. m_pos and m_summed are offsets into the buffer, so both restart at 0.
            sumConsumed();
            m_buffer.remove(0, m_pos);
            m_pos = 0;
            m_summed = 0;
        }
        const qsizetype had = m_buffer.size();
        // Asks for a whole block or for all that is missing, whichever is larger: with 10000 bytes
        // held and 100000 needed it asks for 90000.
        const qint64 want = qMax<qint64>(kReadChunk, n - had);
        m_buffer.resize(had + qsizetype(want));
        const qint64 got = m_source(m_buffer.data() + had, want);
        m_buffer.resize(had + qsizetype(qMax<qint64>(got, 0)));
        m_sourceEnded = got <= 0;
    }
}

// Steps over bytes that need has already secured; it checks nothing itself. The bytes stay in the
// buffer, so a pointer to them holds until the next need.
void TDataSetFileReader::consume(qint64 n)
{
    m_pos += qsizetype(n);
    m_consumed += n;
}

// Adds the bytes between m_summed and m_pos to the running checksum. Moving m_summed up makes sure
// each byte counts once, however often this is called.
void TDataSetFileReader::sumConsumed()
{
    m_crc = crc::ofBytes(m_buffer.constData() + m_summed, m_pos - m_summed, m_crc);
    m_summed = m_pos;
}

QByteArray TDataSetFileReader::bytesValue()
{
    need(4);
    const quint32 size = bigEndian<quint32>(m_buffer.constData() + m_pos);
    consume(4);
    need(qint64(size));
    QByteArray bytes(m_buffer.constData() + m_pos, qsizetype(size));
    consume(qint64(size));
    return bytes;
}

void TDataSetFileReader::finish()
{
    // Exactly the checksum is left, and it covers every byte before it.
    while (!m_sourceEnded && m_buffer.size() - m_pos <= 4) {
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + kReadChunk);
        const qint64 got = m_source(m_buffer.data() + had, kReadChunk);
        m_buffer.resize(had + qsizetype(qMax<qint64>(got, 0)));
        m_sourceEnded = got <= 0;
    }
    const qsizetype left = m_buffer.size() - m_pos;
    if (left < 4)
        damaged(QStringLiteral("arquivo incompleto"));
    if (left > 4)
        damaged(QStringLiteral("dados além do fim"));
    // Exactly 4 bytes are left at this point, so m_pos stands at the checksum and the sum ends
    // right before it.
    sumConsumed();
    if (bigEndian<quint32>(m_buffer.constData() + m_pos) != m_crc)
        damaged(QStringLiteral("a soma de verificação não confere"));
    m_pos += 4;
    m_finished = true;
}

// Reads the next row into `row`, or returns false after the last one. The checksum is compared
// only on that final call, so a caller that stops earlier has never had the file's checksum
// compared.
bool TDataSetFileReader::next(std::vector<FbValue> &row)
{
    if (m_read >= m_rowCount) {
        if (!m_finished)
            finish();
        return false;
    }
    const size_t fieldCount = m_fields.size();
    // Passing the same vector each time keeps its values, and assignUtf8 can then reuse the
    // storage of the previous row's texts.
    row.resize(fieldCount);
    for (size_t i = 0; i < fieldCount; ++i) {
        need(1);
        const quint8 tag = quint8(m_buffer.at(m_pos));
        consume(1);
        if (tag == tagNull) {
            row[i] = FbValue();
            continue;
        }
        if (tag != m_tags[i])
            damaged(QStringLiteral("valor do campo '%1' não confere com o tipo").arg(m_fields[i].Name));
        // Secures n bytes, steps over them and returns where they start. The pointer is good until
        // the next need, so a case that reads two parts takes both from one call.
        const auto fixed = [&](qint64 n) {
            need(n);
            const char *p = m_buffer.constData() + m_pos;
            consume(n);
            return p;
        };
        switch (Tag(tag)) {
        case tagInteger: row[i] = FbValue(bigEndian<qint64>(fixed(8))); break;
        case tagNumeric: {
            const char *p = fixed(9);
            const qint8 decimals = qint8(p[8]);
            if (decimals < 0 || decimals > 18)
                damaged(QStringLiteral("decimais inválidos"));
            row[i] = FbValue::numeric(bigEndian<qint64>(p), decimals);
            break;
        }
        case tagDouble: {
            const quint64 bits = bigEndian<quint64>(fixed(8));
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            row[i] = FbValue(d);
            break;
        }
        case tagText: {
            need(4);
            const quint32 size = bigEndian<quint32>(m_buffer.constData() + m_pos);
            consume(4);
            need(qint64(size));
            // The text is decoded straight from the buffer before any further need, without the
            // intermediate byte array that bytesValue would create.
            assignUtf8(row[i], m_buffer.constData() + m_pos, qsizetype(size));
            consume(qint64(size));
            break;
        }
        case tagBytes: row[i] = FbValue(bytesValue()); break;
        case tagDate: {
            const QDate d = QDate::fromJulianDay(bigEndian<qint64>(fixed(8)));
            if (!d.isValid())
                damaged(QStringLiteral("data inválida"));
            row[i] = FbValue(d);
            break;
        }
        case tagTime: {
            const qint32 ms = bigEndian<qint32>(fixed(4));
            if (ms < 0 || ms >= 86400000)
                damaged(QStringLiteral("hora inválida"));
            row[i] = FbValue(QTime::fromMSecsSinceStartOfDay(ms));
            break;
        }
        case tagTimestamp: {
            const char *p = fixed(12);
            const QDate d = QDate::fromJulianDay(bigEndian<qint64>(p));
            const qint32 ms = bigEndian<qint32>(p + 8);
            if (!d.isValid() || ms < 0 || ms >= 86400000)
                damaged(QStringLiteral("data e hora inválidas"));
            row[i] = FbValue::timestamp(d, QTime::fromMSecsSinceStartOfDay(ms));
            break;
        }
        case tagBoolean: row[i] = FbValue(quint8(*fixed(1)) != 0); break;
        case tagNull: break;
        }
    }
    ++m_read;
    return true;
}

} // namespace tavir

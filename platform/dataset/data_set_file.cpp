#include "platform/dataset/data_set_file_p.h"

#include "platform/crc/crc32.h"
#include "platform/errors/errors.h"

#include <QDataStream>
#include <QFileDevice>
#include <QIODevice>

#include <cstring>

namespace tavir::dataset_internal {

namespace {

constexpr char kMagic[8] = {'T', 'A', 'V', 'I', 'R', 'D', 'S', '\0'};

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
constexpr KindCode kKinds[] = {
    {TFieldType::ftString, 1},   {TFieldType::ftMemo, 2},     {TFieldType::ftBlob, 3},
    {TFieldType::ftSmallint, 4}, {TFieldType::ftInteger, 5},  {TFieldType::ftWord, 6},
    {TFieldType::ftLargeint, 7}, {TFieldType::ftBoolean, 8},  {TFieldType::ftFloat, 9},
    {TFieldType::ftCurrency, 10}, {TFieldType::ftBCD, 11},    {TFieldType::ftFMTBcd, 12},
    {TFieldType::ftDate, 13},    {TFieldType::ftTime, 14},    {TFieldType::ftDateTime, 15},
    {TFieldType::ftTimeStamp, 16},
};

quint8 codeOf(TFieldType t)
{
    for (const KindCode &k : kKinds)
        if (k.type == t)
            return k.code;
    return 0;
}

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

QString where(const QString &name, const QIODevice &device)
{
    if (const auto *file = qobject_cast<const QFileDevice *>(&device))
        return file->fileName();
    return name;
}

[[noreturn]] void damaged(const QString &what, const QString &source)
{
    throw EInOutError(QStringLiteral("O arquivo de dados \"%1\" está danificado: %2.").arg(source, what), source);
}

void writeBytes(QDataStream &out, const QByteArray &bytes)
{
    out << quint32(bytes.size());
    out.writeRawData(bytes.constData(), int(bytes.size()));
}

} // namespace

void writeDataSetFile(QIODevice &device, const std::vector<TFieldDef> &fields,
                      const std::vector<const std::vector<FbValue> *> &rows, const QString &name)
{
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::BigEndian);
        out.writeRawData(kMagic, sizeof kMagic);
        out << kDataSetFileVersion << quint32(fields.size());
        std::vector<Tag> tags;
        for (const TFieldDef &f : fields) {
            const quint8 code = codeOf(f.DataType);
            if (code == 0)
                throw EInOutError(QStringLiteral("O campo '%1' de %2 tem um tipo que não pode ser gravado em arquivo.")
                                      .arg(f.Name, name),
                                  name);
            writeBytes(out, f.Name.toUtf8());
            out << code << qint32(f.Size) << qint32(f.Precision) << quint8(f.Required ? 1 : 0);
            tags.push_back(tagFor(f));
        }
        out << quint64(rows.size());
        for (const std::vector<FbValue> *row : rows) {
            for (size_t i = 0; i < fields.size(); ++i) {
                const FbValue &v = (*row)[i];
                if (v.isNull()) {
                    out << quint8(tagNull);
                    continue;
                }
                switch (tags[i]) {
                case tagInteger: out << quint8(tagInteger) << qint64(v.toInt64()); break;
                case tagNumeric: {
                    const FbNumeric n = v.toNumeric();
                    out << quint8(tagNumeric) << qint64(n.unscaled) << qint8(n.decimals);
                    break;
                }
                case tagDouble: {
                    const double d = v.toDouble();
                    quint64 bits = 0;
                    std::memcpy(&bits, &d, sizeof bits);
                    out << quint8(tagDouble) << bits;
                    break;
                }
                case tagText:
                    out << quint8(tagText);
                    writeBytes(out, v.toText().toUtf8());
                    break;
                case tagBytes:
                    out << quint8(tagBytes);
                    writeBytes(out, v.toBytes());
                    break;
                case tagDate: out << quint8(tagDate) << qint64(v.toDate().toJulianDay()); break;
                case tagTime: out << quint8(tagTime) << qint32(v.toTime().msecsSinceStartOfDay()); break;
                case tagTimestamp: {
                    const QDateTime dt = v.toDateTime();
                    out << quint8(tagTimestamp) << qint64(dt.date().toJulianDay()) << qint32(dt.time().msecsSinceStartOfDay());
                    break;
                }
                case tagBoolean: out << quint8(tagBoolean) << quint8(v.toBool() ? 1 : 0); break;
                case tagNull: out << quint8(tagNull); break;
                }
            }
        }
        out << quint32(crc::ofBytes(data.constData(), data.size()));
    }
    if (device.write(data) != data.size())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo de dados \"%1\": %2.")
                              .arg(where(name, device), device.errorString()),
                          name);
}

DataSetFileContents readDataSetFile(QIODevice &device, const QString &name)
{
    const QString source = where(name, device);
    const QByteArray data = device.readAll();
    if (data.size() < qsizetype(sizeof kMagic) || std::memcmp(data.constData(), kMagic, sizeof kMagic) != 0)
        throw EInOutError(QStringLiteral("O arquivo \"%1\" não é um arquivo de dados do programa.").arg(source), source);
    if (data.size() < qsizetype(sizeof kMagic) + 2 + 4 + 8 + 4)
        damaged(QStringLiteral("arquivo incompleto"), source);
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
    if (version == 0 || version > kDataSetFileVersion)
        throw EInOutError(QStringLiteral("O arquivo de dados \"%1\" é da versão %2 do formato; esta versão do programa lê "
                                         "até a versão %3.")
                              .arg(source)
                              .arg(version)
                              .arg(kDataSetFileVersion),
                          source);
    if (crc != tavir::crc::ofBytes(data.constData(), body))
        damaged(QStringLiteral("a soma de verificação não confere"), source);

    qsizetype left = body - qsizetype(sizeof kMagic) - 2;
    auto need = [&](qsizetype n) {
        if (n < 0 || n > left)
            damaged(QStringLiteral("arquivo incompleto"), source);
        left -= n;
    };
    auto readBytes = [&]() {
        need(4);
        quint32 size = 0;
        in >> size;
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
                row.emplace_back(b != 0);
                break;
            }
            case tagNull: break;
            }
        }
        contents.rows.push_back(std::move(row));
    }
    if (left != 0)
        damaged(QStringLiteral("dados além do fim"), source);
    return contents;
}

} // namespace tavir::dataset_internal

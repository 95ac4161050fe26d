/*
 * Decodes a binary client dataset packet into fields, properties and rows. readDataPacketFile
 * loads the bytes and readDataPacket goes through them in one forward pass: header, field
 * descriptions, packet properties, records. The helpers share one Leitor, whose position is the
 * only link between them, so each must consume exactly its item's bytes or everything after it is
 * misread. defDoCampo checks a field's kind and size before leValor relies on them. Damage found
 * on the way goes to recusa, which throws, so no partial packet is returned.
 */
#include "platform/dataset/data_packet.h"

#include "platform/dataset/data_values_p.h"
#include "platform/errors/errors.h"
#include "platform/text/win1252.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QTime>

#include <cmath>
#include <cstring>
#include <optional>

namespace tavir {

using namespace datapacket;

namespace {

constexpr qint64 kMsPerDay = 86400000;

// `motivo` continues the sentence begun with the file name, so it starts with a verb and brings
// its own full stop.
[[noreturn]] void recusa(const QString &fileName, const QString &motivo)
{
    throw EInOutError(QStringLiteral("O arquivo \"%1\" %2").arg(fileName, motivo), QStringLiteral("pacote de dados"));
}

//! A cursor over the bytes that refuses to step past their end.
class Leitor
{
public:
    // Keeps a view and a reference, not copies: the bytes and the file name must outlive the
    // reader.
    Leitor(QByteArrayView bytes, const QString &fileName) : m_bytes(bytes), m_fileName(fileName) {}

    qsizetype pos() const noexcept { return m_pos; }
    qsizetype left() const noexcept { return m_bytes.size() - m_pos; }
    // Takes the position as given; the caller keeps it between 0 and the size of the bytes.
    void seek(qsizetype p) { m_pos = p; }

    QByteArrayView take(qsizetype n)
    {
        // Comparing n with what is left, instead of adding it to the position, cannot overflow for
        // a huge n.
        if (n < 0 || n > left())
            recusa(m_fileName, QStringLiteral("está incompleto: termina antes do fim do pacote de dados."));
        const QByteArrayView v = m_bytes.sliced(m_pos, n);
        m_pos += n;
        return v;
    }
    quint64 unsignedOf(qsizetype n)
    {
        const QByteArrayView v = take(n);
        quint64 out = 0;
        // The lowest byte comes first, so the loop runs from the last one down: bytes 39 30 (hex)
        // give 0x30, then 0x3039, which is 12345.
        for (qsizetype i = n - 1; i >= 0; --i)
            out = (out << 8) | quint8(v[i]);
        return out;
    }
    quint8 u8() { return quint8(unsignedOf(1)); }
    quint16 u16() { return quint16(unsignedOf(2)); }
    quint32 u32() { return quint32(unsignedOf(4)); }

private:
    QByteArrayView m_bytes;
    const QString &m_fileName;
    qsizetype m_pos = 0;
};

TDataPacketProperty lePropriedade(Leitor &in)
{
    TDataPacketProperty p;
    const quint8 n = in.u8();
    // toByteArray copies the bytes, so the packet outlives the buffer it was read from, which is a
    // local in readDataPacketFile.
    p.Name = in.take(n).toByteArray();
    // The size precedes the type but counts the bytes after both, so it is held until the type has
    // been read.
    const quint16 size = in.u16();
    p.Type = in.u16();
    p.Data = in.take(size).toByteArray();
    return p;
}

std::vector<TDataPacketProperty> lePropriedades(Leitor &in)
{
    const quint16 count = in.u16();
    std::vector<TDataPacketProperty> out;
    for (quint16 i = 0; i < count; ++i)
        out.push_back(lePropriedade(in));
    return out;
}

// Reads the low `bytes` bytes as two's complement: for one byte 0xFE the bit 0x80 is set, so 254 -
// 256 gives -2. Eight bytes need only the cast.
qint64 comSinal(quint64 v, int bytes) noexcept
{
    if (bytes >= 8)
        return qint64(v);
    const quint64 bit = quint64(1) << (bytes * 8 - 1);
    return (v & bit) ? qint64(v) - qint64(bit << 1) : qint64(v);
}

double comoDouble(quint64 bits) noexcept
{
    double d;
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

//! The field a client dataset gets for a packet field; the width of a varying text without a
//! WIDTH property is taken from its longest value afterwards.
TFieldDef defDoCampo(const TDataPacketField &f, const QString &fileName)
{
    TFieldDef def;
    def.Name = f.Name;
    def.Required = (f.Attributes & kRequired) != 0;
    const quint16 kind = f.Type & kKindMask;
    const bool varying = (f.Type & kVarying) != 0;
    const auto desconhecido = [&] {
        recusa(fileName, QStringLiteral("tem o campo \"%1\" de um tipo desconhecido (tipo %2, tamanho %3).")
                             .arg(f.Name)
                             .arg(f.Type)
                             .arg(f.Size));
    };
    // Other type bits could mean a different layout, and one value read with the wrong length
    // would shift all that follow.
    if ((f.Type & ~(kKindMask | kVarying)) != 0)
        desconhecido();
    const auto largura = [&](QByteArrayView nome) -> int {
        const TDataPacketProperty *p = f.property(nome);
        // A missing property gives 0. The cap of 1048576 is applied before the cast, so a damaged
        // width cannot become a negative int.
        return p ? int(std::min<quint64>(p->asUnsigned(), 1u << 20)) : 0;
    };
    const auto subtipo = [&]() -> QString {
        const TDataPacketProperty *p = f.property("SUBTYPE");
        return p ? p->asText() : QString();
    };
    switch (kind) {
    case kInt:
        if (varying || (f.Size != 1 && f.Size != 2 && f.Size != 4 && f.Size != 8))
            desconhecido();
        def.DataType = f.Size == 8 ? TFieldType::ftLargeint : f.Size == 4 ? TFieldType::ftInteger : TFieldType::ftSmallint;
        break;
    case kUInt:
        if (varying || (f.Size != 1 && f.Size != 2 && f.Size != 4))
            desconhecido();
        // Unsigned values need a type that holds their upper half: 4294967295 does not fit a
        // 32-bit signed integer, hence ftLargeint for four bytes.
        def.DataType = f.Size == 4 ? TFieldType::ftLargeint : f.Size == 2 ? TFieldType::ftWord : TFieldType::ftSmallint;
        break;
    case kBool:
        if (varying || (f.Size != 1 && f.Size != 2))
            desconhecido();
        def.DataType = TFieldType::ftBoolean;
        break;
    case kFloat:
        if (varying || f.Size != 8)
            desconhecido();
        // The subtype is compared with its case; ftCurrency is what makes leValor turn the double
        // into a four-decimal number.
        def.DataType = subtipo() == QLatin1String("Money") ? TFieldType::ftCurrency : TFieldType::ftFloat;
        break;
    case kBcd:
        // At least two bytes are required because leValor reads the precision and the sign byte
        // without checking.
        if (varying || f.Size < 2 || f.Size > kBcdSize)
            desconhecido();
        def.DataType = TFieldType::ftBCD;
        def.Precision = std::clamp(largura("WIDTH"), 0, 18);
        // The number of decimals, to which leValor rounds each value of the field.
        def.Size = std::clamp(largura("DECIMALS"), 0, 18);
        if (def.Precision == 0)
            def.Precision = 18;
        break;
    case kDate:
    case kTime:
        if (varying || f.Size != 4)
            desconhecido();
        def.DataType = kind == kDate ? TFieldType::ftDate : TFieldType::ftTime;
        break;
    case kTimestamp:
        if (varying || f.Size != 8)
            desconhecido();
        def.DataType = TFieldType::ftDateTime;
        break;
    case kZString:
        if (varying && f.Size != 1 && f.Size != 2 && f.Size != 4)
            desconhecido();
        if (!varying && f.Size == 0)
            desconhecido();
        def.DataType = TFieldType::ftString;
        // For a varying text f.Size is the size of the length prefix, not of the text. A width of
        // 0 left here marks the field for measuring at the end of readDataPacket.
        def.Size = varying ? largura("WIDTH") : f.Size;
        break;
    case kBytes:
        if (varying && f.Size != 1 && f.Size != 2 && f.Size != 4)
            desconhecido();
        if (!varying && f.Size == 0)
            desconhecido();
        def.DataType = subtipo().compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0 ? TFieldType::ftMemo
                                                                                         : TFieldType::ftBlob;
        break;
    default:
        desconhecido();
    }
    return def;
}

FbValue leValor(Leitor &in, const TDataPacketField &f, const QString &fileName)
{
    const quint16 kind = f.Type & kKindMask;
    const auto invalido = [&](const QString &oque) {
        recusa(fileName, QStringLiteral("está danificado: o campo \"%1\" tem %2.").arg(f.Name, oque));
    };
    if (f.Type & kVarying) {
        const quint64 n = in.unsignedOf(f.Size);
        // Checked before the cast, since a four-byte length may not fit a qsizetype of 32 bits.
        if (n > quint64(in.left()))
            in.take(in.left() + 1); // cut off: raises
        const QByteArrayView bytes = in.take(qsizetype(n));
        // A memo is decoded whole, while a kZString ends at its first zero; other bytes are kept
        // undecoded.
        if (kind == kZString || f.Def.DataType == TFieldType::ftMemo) {
            // Texts may carry the terminating zero of the older platform.
            const qsizetype zero = kind == kZString ? bytes.indexOf('\0') : -1;
            return FbValue(text::fromWin1252(zero >= 0 ? bytes.first(zero) : bytes));
        }
        return FbValue(bytes.toByteArray());
    }
    switch (kind) {
    case kInt: return FbValue(comSinal(in.unsignedOf(f.Size), f.Size));
    case kUInt: return FbValue(qint64(in.unsignedOf(f.Size)));
    case kBool: return FbValue(in.unsignedOf(f.Size) != 0);
    case kFloat: {
        const double d = comoDouble(in.unsignedOf(8));
        if (!std::isfinite(d))
            invalido(QStringLiteral("um número inválido"));
        if (f.Def.DataType == TFieldType::ftCurrency) {
            FbNumeric n;
            if (!dataset_internal::numericFromDouble(d, 4, n))
                invalido(QStringLiteral("um valor grande demais"));
            return FbValue(n);
        }
        return FbValue(d);
    }
    case kBcd: {
        // Byte 0 is the digit count; byte 1 has the places in its low six bits, 0x40 for blank and
        // 0x80 for negative; then come two digits a byte, high half first. Bytes 05 82 12 34 50
        // (hex) are five digits, two places, negative: -123.45.
        const QByteArrayView b = in.take(f.Size);
        const int precisao = quint8(b[0]);
        const quint8 sinal = quint8(b[1]);
        const int casas = sinal & 0x3F;
        // Tested before the digits, which do not matter in a blank value; its bytes are already
        // taken, so the next field starts in the right place.
        if (sinal & 0x40) // the blank value
            return FbValue();
        // Keeps b[2 + i / 2] inside the value: 34 bytes leave 32 for digits, so at most 64.
        if (precisao > (f.Size - 2) * 2 || casas > precisao)
            invalido(QStringLiteral("um decimal inválido"));
        qint64 digitos = 0;
        int significativos = 0;
        for (int i = 0; i < precisao; ++i) {
            const quint8 byte = quint8(b[2 + i / 2]);
            const int d = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
            if (d > 9)
                invalido(QStringLiteral("um decimal inválido"));
            // Leading zeros do not count, so a long but small number passes. Stopping at 18
            // significant digits keeps `digitos` below 10^18, which fits 64 bits.
            if (significativos > 0 || d != 0)
                ++significativos;
            if (significativos > 18)
                invalido(QStringLiteral("um decimal de mais de 18 dígitos"));
            digitos = digitos * 10 + d;
        }
        FbNumeric n{(sinal & 0x80) ? -digitos : digitos, casas};
        FbNumeric ajustado;
        // A value carries its own number of places, so it is brought to the field's declared one.
        if (!dataset_internal::roundNumeric(n, f.Def.Size, ajustado))
            invalido(QStringLiteral("um decimal grande demais"));
        return FbValue(ajustado);
    }
    case kDate: {
        // Day 1 is 01/01/0001, hence the minus one below. Read as signed, FF FF FF FF becomes -1
        // and fails the range test.
        const qint64 dia = comSinal(in.u32(), 4);
        // Up to 31/12/9999.
        const QDate d = QDate(1, 1, 1).addDays(dia - 1);
        if (dia < 1 || dia > 3652059 || !d.isValid())
            invalido(QStringLiteral("uma data inválida"));
        return FbValue(d);
    }
    case kTime: {
        const qint64 ms = comSinal(in.u32(), 4);
        // The upper bound is exclusive: 86399999 is 23:59:59.999, while 86400000 would already be
        // the next day.
        if (ms < 0 || ms >= kMsPerDay)
            invalido(QStringLiteral("uma hora inválida"));
        return FbValue(QTime::fromMSecsSinceStartOfDay(int(ms)));
    }
    case kTimestamp: {
        const double v = comoDouble(in.unsignedOf(8));
        // Up to the year 9999.
        if (!std::isfinite(v) || v < double(kMsPerDay) || v > 3652060.0 * double(kMsPerDay))
            invalido(QStringLiteral("uma data e hora inválida"));
        // The quotient is the day and the remainder the time: 129600000 ms is day 1 plus 43200000
        // ms, 01/01/0001 at 12:00.
        const qint64 total = qint64(std::llround(v));
        const qint64 dia = total / kMsPerDay;
        const QDate d = QDate(1, 1, 1).addDays(dia - 1);
        return FbValue::timestamp(d, QTime::fromMSecsSinceStartOfDay(int(total % kMsPerDay)));
    }
    case kZString: {
        const QByteArrayView b = in.take(f.Size);
        // A text shorter than its field ends at the first zero; without one it fills the whole
        // size.
        const qsizetype zero = b.indexOf('\0');
        return FbValue(text::fromWin1252(zero >= 0 ? b.first(zero) : b));
    }
    case kBytes: {
        const QByteArrayView b = in.take(f.Size);
        if (f.Def.DataType == TFieldType::ftMemo)
            return FbValue(text::fromWin1252(b));
        return FbValue(b.toByteArray());
    }
    default: break;
    }
    invalido(QStringLiteral("um tipo desconhecido"));
    // defDoCampo has already refused such kinds and invalido throws, but the lambda does not
    // declare that, so the compiler needs a return.
    return {};
}

} // namespace

quint64 TDataPacketProperty::asUnsigned() const noexcept
{
    // For a WIDTH this 0 has the same effect in defDoCampo as a missing property.
    if (Data.isEmpty() || Data.size() > 8)
        return 0;
    quint64 out = 0;
    for (qsizetype i = Data.size() - 1; i >= 0; --i)
        out = (out << 8) | quint8(Data[i]);
    return out;
}

QString TDataPacketProperty::asText() const
{
    const qsizetype zero = Data.indexOf('\0');
    return text::fromWin1252(zero >= 0 ? QByteArrayView(Data).first(zero) : QByteArrayView(Data));
}

// Ignores case and gives the first of several equal names. The pointer goes into Properties, so it
// holds only while that vector is unchanged.
const TDataPacketProperty *TDataPacketField::property(QByteArrayView name) const noexcept
{
    for (const TDataPacketProperty &p : Properties)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

bool isDataPacket(QByteArrayView head) noexcept
{
    return head.size() >= 4 && std::memcmp(head.data(), kSignature, 4) == 0;
}

TDataPacket readDataPacket(QByteArrayView bytes, const QString &fileName)
{
    if (!isDataPacket(bytes))
        recusa(fileName, QStringLiteral("não é um pacote de dados de conjunto de dados cliente (assinatura ausente)."));
    Leitor in(bytes, fileName);
    // The signature was compared above; it and the two words after it are stepped over to reach
    // the field count.
    in.take(4);
    in.u32();
    in.u32();
    const quint16 campos = in.u16();
    const quint32 registros = in.u32();
    in.u32();
    const quint16 tamanhoCabecalho = in.u16();
    if (registros > 0x7FFFFFFFu)
        recusa(fileName, QStringLiteral("está danificado: o número de registros é inválido."));

    TDataPacket packet;
    QSet<QString> nomes;
    for (quint16 i = 0; i < campos; ++i) {
        TDataPacketField f;
        const quint8 n = in.u8();
        f.Name = text::fromWin1252(in.take(n));
        f.Size = in.u16();
        f.Type = in.u16();
        f.Attributes = in.u16();
        f.Properties = lePropriedades(in);
        if (f.Name.trimmed().isEmpty())
            recusa(fileName, QStringLiteral("está danificado: o campo %1 não tem nome.").arg(i + 1));
        // Names are unique regardless of case: "Nome" and "NOME" are the same field.
        if (nomes.contains(f.Name.toUpper()))
            recusa(fileName, QStringLiteral("está danificado: o campo \"%1\" aparece duas vezes.").arg(f.Name));
        nomes.insert(f.Name.toUpper());
        // Has to follow the reading of the properties, because the definition uses WIDTH, DECIMALS
        // and SUBTYPE.
        f.Def = defDoCampo(f, fileName);
        packet.Fields.push_back(std::move(f));
    }
    packet.Properties = lePropriedades(in);
    // The header size says where the records begin; it is never inside what was read.
    if (tamanhoCabecalho > in.pos())
        in.seek(std::min<qsizetype>(tamanhoCabecalho, bytes.size()));

    // Two bits per field, rounded up to whole bytes: five fields take (10 + 7) / 8 = 2.
    const qsizetype bytesNulos = (qsizetype(campos) * 2 + 7) / 8;
    // A record marked kOriginal waits here for the next one to decide: a deleted or unused record
    // drops it, a modified one replaces it, another lets it through as a row.
    std::optional<std::vector<FbValue>> original;
    const auto entrega = [&](std::vector<FbValue> row) { packet.Rows.push_back(std::move(row)); };
    // Every record takes at least its status and its null bits: the count cannot claim more.
    const quint64 cabem = quint64(in.left()) / quint64(1 + bytesNulos);
    // With five fields a record takes at least 3 bytes, so 30 bytes left reserve room for 10
    // records, however many a damaged header claims.
    packet.RecordStatus.reserve(size_t(std::min<quint64>(registros, cabem)));
    packet.Rows.reserve(size_t(std::min<quint64>(registros, cabem)));
    for (quint32 r = 0; r < registros; ++r) {
        const quint8 status = in.u8();
        // Noted before records are dropped or merged, so an index into RecordStatus is not an
        // index into Rows.
        packet.RecordStatus.push_back(status);
        const QByteArrayView nulos = in.take(bytesNulos);
        std::vector<FbValue> row(campos);
        std::vector<bool> inalterado(campos, false);
        for (quint16 i = 0; i < campos; ++i) {
            // Field 5 is in byte 5 / 4 = 1, shifted right by (5 % 4) * 2 = 2 bits.
            const quint8 estado = (quint8(nulos[i / 4]) >> ((i % 4) * 2)) & 3;
            // Values are read before the status is looked at, since even a deleted record's bytes
            // must be consumed to reach the next record.
            if (estado == kHasValue)
                row[i] = leValor(in, packet.Fields[i], fileName);
            else if (estado == kNotChanged)
                inalterado[i] = true;
        }
        if (status & (kDeleted | kUnused)) {
            // A deleted record takes its original with it.
            original.reset();
            continue;
        }
        if (status & kModified) {
            // Without a waiting original, the unchanged fields keep their default FbValue.
            if (original)
                for (quint16 i = 0; i < campos; ++i)
                    if (inalterado[i])
                        row[i] = (*original)[i];
            original.reset();
            entrega(std::move(row));
            continue;
        }
        // The waiting original was neither changed nor deleted, so it goes out first, which keeps
        // the order of the file.
        if (original)
            entrega(std::move(*original));
        original.reset();
        if (status & kOriginal)
            original = std::move(row);
        else
            entrega(std::move(row));
    }
    // An original that ends the packet has no successor to release it.
    if (original)
        entrega(std::move(*original));

    // A varying text without a declared width is as wide as its longest value.
    for (size_t i = 0; i < packet.Fields.size(); ++i) {
        TFieldDef &def = packet.Fields[i].Def;
        if (def.DataType != TFieldType::ftString || def.Size > 0)
            continue;
        // Starting at 1 gives a field with no rows, or with only empty texts, a positive width.
        qsizetype maior = 1;
        for (const auto &row : packet.Rows)
            if (!row[i].isNull())
                maior = std::max(maior, row[i].toText().size());
        def.Size = int(std::min<qsizetype>(maior, 1 << 20));
    }
    return packet;
}

TDataPacket readDataPacketFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2.").arg(fileName, file.errorString()),
                          QStringLiteral("pacote de dados"));
    const QByteArray bytes = file.readAll();
    // readAll also returns the bytes it got before an error, so the error state is what tells a
    // failed read from a short file.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.").arg(fileName, file.errorString()),
                          QStringLiteral("pacote de dados"));
    return readDataPacket(bytes, fileName);
}

} // namespace tavir

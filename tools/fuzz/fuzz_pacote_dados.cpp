// Fuzz target of the reader of the older platform's client-dataset files, in the libFuzzer form.
// Any bytes may be refused, never crash the reader; a packet it accepts has one value per field
// in every row, each of the kind its field holds.

#include "platform/dataset/data_packet.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void falha(const char *porque)
{
    std::fprintf(stderr, "fuzz_pacote_dados: %s\n", porque);
    std::abort();
}

bool combina(tavir::TFieldType t, tavir::FbValue::Type v)
{
    using tavir::TFieldType;
    using V = tavir::FbValue::Type;
    switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: return v == V::Text;
    case TFieldType::ftBlob: return v == V::Bytes;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint: return v == V::Integer;
    case TFieldType::ftBoolean: return v == V::Boolean;
    case TFieldType::ftFloat: return v == V::Double;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: return v == V::Numeric;
    case TFieldType::ftDate: return v == V::Date;
    case TFieldType::ftTime: return v == V::Time;
    case TFieldType::ftDateTime: return v == V::Timestamp;
    default: return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const tavir::TDataPacket p = tavir::readDataPacket(bytes, QStringLiteral("fuzz.cds"));
        for (const auto &row : p.Rows) {
            if (row.size() != p.Fields.size())
                falha("uma linha sem um valor por campo");
            for (size_t i = 0; i < row.size(); ++i)
                if (!row[i].isNull() && !combina(p.Fields[i].Def.DataType, row[i].type()))
                    falha("um valor de um tipo que o campo não guarda");
        }
        if (p.Rows.size() > p.RecordStatus.size())
            falha("mais linhas que registros");
    } catch (const tavir::EInOutError &e) {
        if (!e.message().contains(QStringLiteral("\"fuzz.cds\"")))
            falha("uma recusa que não nomeia o arquivo");
    }
    return 0;
}

/*
 * Keeps a command's named parameters and converts each value to its declared kind when it is
 * bound. ParseSQL or CreateParam fills the list, callers find entries by name in any case and set
 * kind and value, and boundValue then yields a converted copy, leaving the stored value as it was
 * set. Each change to the set of names also renews the list's structure number, while setting a
 * value or a kind does not.
 */
#include "platform/dataset/params.h"

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_sql.h"
#include "platform/dataset/data_values_p.h"
#include "platform/format/numbers.h"

#include <atomic>

namespace tavir {

using namespace dataset_internal;

FbValue TParam::boundValue() const
{
    // Null goes out before the kind is looked at, so it never reaches a conversion that could
    // raise.
    if (m_value.isNull())
        return {};
    switch (m_dataType) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        if (m_value.type() == FbValue::Type::Text)
            return m_value;
        if (m_value.type() == FbValue::Type::Numeric)
            return FbValue(numericShortText(m_value.toNumeric(), QChar(u',')));
        if (m_value.type() == FbValue::Type::Double)
            return FbValue(format::formatGeneral(m_value.toDouble()));
        return FbValue(m_value.toText());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
        // Blanks around the digits are accepted, so " 42 " binds as 42; the error message quotes
        // the text untrimmed.
        if (m_value.type() == FbValue::Type::Text) {
            qint64 v = 0;
            if (!format::tryStrToInt64(m_value.toText().trimmed(), v))
                throw EConvertError(format::invalidIntegerMessage(m_value.toText()));
            return FbValue(v);
        }
        // A date bound to an integer kind becomes the day number that fromQDate gives.
        if (m_value.type() == FbValue::Type::Date)
            return FbValue(qint64(format::fromQDate(m_value.toDate())));
        return FbValue(m_value.toInt64());
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftCurrency: {
        if (m_value.type() == FbValue::Type::Double) {
            FbNumeric n;
            if (!numericFromDoubleAny(m_value.toDouble(), n))
                throw EConvertError(format::invalidFloatMessage(m_value.toText()));
            return FbValue(n);
        }
        if (m_value.type() == FbValue::Type::Text) {
            FbNumeric n;
            if (!numericFromText(m_value.toText(), -1, n))
                throw EConvertError(format::invalidFloatMessage(m_value.toText()));
            return FbValue(n);
        }
        return FbValue(m_value.toNumeric());
    }
    case TFieldType::ftFloat: return FbValue(m_value.toDouble());
    case TFieldType::ftDate: return FbValue(m_value.toDate());
    case TFieldType::ftTime: return FbValue(m_value.toTime());
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return FbValue(m_value.toDateTime());
    case TFieldType::ftBoolean: return FbValue(m_value.toBool());
    case TFieldType::ftBlob: return FbValue(m_value.toBytes());
    case TFieldType::ftUnknown: break;
    }
    // Reached by ftUnknown: the value is bound with the type it was set with.
    return m_value;
}

TParam &TParams::ParamByName(const QString &name)
{
    if (TParam *p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name), QStringLiteral("TParams"));
}

TParam *TParams::FindParam(const QString &name)
{
    for (TParam &p : m_items)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TParam *TParams::FindParam(const QString &name) const
{
    return const_cast<TParams *>(this)->FindParam(name);
}

// The returned reference points into the vector, so a later CreateParam, ParseSQL or Clear can
// leave it dangling.
TParam &TParams::CreateParam(const QString &name, TFieldType type)
{
    if (FindParam(name))
        throw EDatabaseError(QStringLiteral("Parâmetro '%1' repetido.").arg(name), QStringLiteral("TParams"));
    m_items.emplace_back(name);
    m_items.back().setDataType(type);
    renovaEstrutura();
    return m_items.back();
}

void TParams::renovaEstrutura() noexcept
{
    // Taken from one counter of the process, so two lists of different names never share one.
    static std::atomic<quint64> proxima{0};
    // The increment comes first, so the numbers given out start at 1 and 0 remains for a list that
    // was never changed.
    m_estrutura = ++proxima;
}

// Builds the new list aside because FindParam must still search the old one for kinds and values
// to carry over. Old parameters the text no longer names are dropped, and the structure number is
// renewed even when the names come out the same.
void TParams::ParseSQL(const QString &sql)
{
    const FbParsedSql parsed = parseNamedParameters(sql);
    std::vector<TParam> items;
    for (const QString &upper : parsed.names) {
        if (upper.isEmpty())
            continue;
        bool seen = false;
        // A repeated name keeps its first position: names A, B, a give two parameters, A and B.
        for (const TParam &p : items)
            seen = seen || p.Name().compare(upper, Qt::CaseInsensitive) == 0;
        if (seen)
            continue;
        if (const TParam *old = FindParam(upper)) {
            items.push_back(*old);
        } else {
            // The name as the text writes it, for callers that show it.
            items.emplace_back(upper);
        }
    }
    m_items = std::move(items);
    renovaEstrutura();
}

QStringList TParams::names() const
{
    QStringList out;
    for (const TParam &p : m_items)
        out.append(p.Name());
    return out;
}

} // namespace tavir

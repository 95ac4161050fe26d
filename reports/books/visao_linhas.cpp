/*
 * Converts the fields of a print row to text, integers, cents and dates, for rows held in memory
 * or in a dataset. Both sources count rows and fields from zero and send text amounts and dates
 * through the same parsers, so a given text reads alike in either. They differ on numeric amounts:
 * a number in memory is already in cents, while a dataset field is scaled according to its type.
 * Dataset reads also move the shared cursor, so a field reference holds the requested row only
 * until another row is read.
 */
#include "reports/books/visao_linhas.h"

#include "platform/dataset/currency.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/format/numbers.h"
#include "util/text_routines.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace tavir {

namespace visao {

// Accepts one comma or point as the decimal separator and at least one digit before it. "12," is
// valid, while ",5" and texts with thousands separators raise the error.
qint64 centavosDeTexto(const QString &pTexto)
{
    const QString t = tiraEspacos(pTexto);
    if (t.isEmpty())
        return 0;
    // Digits are read as they stand, so no binary fraction creeps into the cut.
    static const QRegularExpression numero(QStringLiteral("^([+-]?)(\\d+)(?:[.,](\\d*))?$"));
    const QRegularExpressionMatch m = numero.match(t);
    if (!m.hasMatch())
        throw EConvertError(format::invalidFloatMessage(pTexto));
    // Padding before cutting gives two digits in each case: "1234,5" becomes 123450 cents, and
    // "-0,999" keeps "99" and gives -99. The sign is applied last, so the cut goes toward zero.
    const QString fracao = (m.captured(3) + QStringLiteral("00")).left(2);
    bool ok = false;
    const qint64 inteiro = m.captured(2).toLongLong(&ok);
    // The limit leaves room for the multiplication by 100 plus up to 99 cents, so the sum below
    // cannot overflow.
    if (!ok || inteiro > (std::numeric_limits<qint64>::max() - 99) / 100)
        throw EConvertError(format::invalidFloatMessage(pTexto));
    const qint64 c = inteiro * 100 + fracao.toLongLong();
    return m.captured(1) == QLatin1String("-") ? -c : c;
}

format::TDateTime dataDeTexto(const QString &pTexto)
{
    const QString t = tiraEspacos(pTexto);
    if (t.isEmpty())
        return 0;
    static const QRegularExpression data(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = data.match(t);
    format::TDateTime out = 0;
    // The pattern checks only the shape. A date such as 31/02/2015 matches it and is refused by
    // the encoding step.
    if (!m.hasMatch() ||
        !format::tryEncodeDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), out))
        throw EConvertError(format::invalidDateMessage(pTexto));
    return out;
}

format::TDateTime horaDeTexto(const QString &pTexto)
{
    const QString t = tiraEspacos(pTexto);
    if (t.isEmpty())
        return 0;
    static const QRegularExpression hora(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = hora.match(t);
    format::TDateTime out = 0;
    // Omitted seconds leave the third capture empty, which converts to 0, so "9:05" reads as
    // 9:05:00.
    if (!m.hasMatch() ||
        !format::tryEncodeTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), 0, out))
        throw EConvertError(format::invalidTimeMessage(pTexto));
    return out;
}

} // namespace visao

// --- TLinhasMemoria ---------------------------------------------------------------------------

const QVariant &TLinhasMemoria::celula(int pLinha, int pCampo) const
{
    // Static because the method returns a reference, which must outlive the call.
    static const QVariant nulo;
    const TLinha &l = m_linhas.at(size_t(pLinha));
    // A row shorter than the field list reads as null in its missing cells, whereas a row number
    // out of range throws from at() above.
    return size_t(pCampo) < l.size() ? l[size_t(pCampo)] : nulo;
}

QString TLinhasMemoria::Texto(int pLinha, int pCampo) const
{
    const QVariant &v = celula(pLinha, pCampo);
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return format::formatDate(format::fromQDate(v.toDate()));
    return v.toString();
}

qint64 TLinhasMemoria::Inteiro(int pLinha, int pCampo) const
{
    const QVariant &v = celula(pLinha, pCampo);
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        const QString t = tiraEspacos(v.toString());
        return t.isEmpty() ? 0 : format::strToInt64(t);
    }
    return v.toLongLong();
}

qint64 TLinhasMemoria::Centavos(int pLinha, int pCampo) const
{
    const QVariant &v = celula(pLinha, pCampo);
    if (!v.isValid() || v.isNull())
        return 0;
    // Text is in currency units and numbers are in cents: "12,50" and the integer 1250 give the
    // same amount.
    if (v.typeId() == QMetaType::QString)
        return visao::centavosDeTexto(v.toString());
    return v.toLongLong();
}

format::TDateTime TLinhasMemoria::Data(int pLinha, int pCampo) const
{
    const QVariant &v = celula(pLinha, pCampo);
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return format::fromQDate(v.toDate());
    case QMetaType::QDateTime:
        return format::fromQDateTime(v.toDateTime());
    case QMetaType::QString:
        return visao::dataDeTexto(v.toString());
    default:
        // Other numeric cells are taken as a date value already in its numeric form.
        return v.toDouble();
    }
}

// --- TVisaoDataSet ----------------------------------------------------------------------------

TVisaoDataSet::TVisaoDataSet(TDataSet &pDataSet, const QStringList &pCampos) : m_dataSet(pDataSet)
{
    m_campos.reserve(size_t(pCampos.size()));
    // The stored pointers belong to the dataset, so this view must not be used after its fields
    // are gone.
    for (const QString &nome : pCampos)
        m_campos.push_back(&m_dataSet.FieldByName(nome));
}

int TVisaoDataSet::RecordCount() const
{
    return m_dataSet.RecordCount();
}

TField &TVisaoDataSet::campo(int pLinha, int pCampo) const
{
    // Record numbers start at 1, so row 0 is record 1. The cursor stays put when it is already
    // there, as when several fields of one row are read.
    if (m_dataSet.RecNo() != pLinha + 1)
        m_dataSet.setRecNo(pLinha + 1);
    return *m_campos.at(size_t(pCampo));
}

namespace {
bool ehTexto(const TField &f)
{
    return f.DataType() == TFieldType::ftString || f.DataType() == TFieldType::ftMemo;
}
} // namespace

QString TVisaoDataSet::Texto(int pLinha, int pCampo) const
{
    return campo(pLinha, pCampo).AsString();
}

qint64 TVisaoDataSet::Inteiro(int pLinha, int pCampo) const
{
    TField &f = campo(pLinha, pCampo);
    if (ehTexto(f)) {
        const QString t = tiraEspacos(f.AsString());
        return t.isEmpty() ? 0 : format::strToInt64(t);
    }
    return f.AsLargeInt();
}

qint64 TVisaoDataSet::Centavos(int pLinha, int pCampo) const
{
    TField &f = campo(pLinha, pCampo);
    if (f.IsNull())
        return 0;
    switch (f.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        return visao::centavosDeTexto(f.AsString());
    case TFieldType::ftFloat:
        // After truncation, 12.34 times 100 may fall just under 1234 in binary; rounding recovers
        // the whole number that a plain cast would lower to 1233.
        return qint64(std::llround(truncaValor(f.AsFloat(), 2) * 100.0L));
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
        // Integer fields hold whole currency units, so 12 becomes 1200 cents.
        return f.AsLargeInt() * 100;
    default:
        // Exact values: money keeps four decimals, of which the last two are cut.
        return f.AsCurrency().scaled / 100;
    }
}

format::TDateTime TVisaoDataSet::Data(int pLinha, int pCampo) const
{
    TField &f = campo(pLinha, pCampo);
    if (ehTexto(f))
        return visao::dataDeTexto(f.AsString());
    return f.AsDateTime();
}

} // namespace tavir

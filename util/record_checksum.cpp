/*
 * Builds one canonical text from a row and returns its CRC. CalcCheck takes the fields in the
 * order given, turns each value into text by its kind and joins the pieces without a separator. A
 * change to the order, the number format or the treatment of nulls changes the result, and rows
 * stored earlier would then seem altered.
 */
#include "util/record_checksum.h"

#include "platform/format/date_time.h"
#include "platform/format/numbers.h"
#include "util/checksum.h"
#include "util/text_routines.h"

#include <QDate>
#include <QDateTime>

namespace tavir {

namespace {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QString dateText(const QVariant &v)
{
    // A null date enters as the text of day 0, whereas a null text adds nothing.
    if (isNull(v))
        return format::formatDate(0);
    switch (v.metaType().id()) {
    case QMetaType::QDate: return format::formatDate(format::fromQDate(v.toDate()));
    case QMetaType::QDateTime: return format::formatDate(format::fromQDate(v.toDateTime().date()));
    default: return format::formatDate(v.toDouble());
    }
}

QString floatText(const QVariant &v)
{
    if (isNull(v))
        return QStringLiteral("0");
    // The value is cut, not rounded: 2.679 enters as 2,67.
    return format::formatGeneral(truncaValor(static_cast<long double>(v.toDouble()), 2));
}

QString plainText(const QVariant &v)
{
    if (isNull(v))
        return QString();
    switch (v.metaType().id()) {
    // QVariant would write these words in lower case, which would give another checksum.
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return format::formatGeneral(static_cast<long double>(v.toDouble()));
    default: return tiraEspacos(v.toString());
    }
}

} // namespace

QString CalcCheck(const QString &dataSetName, const QList<CheckField> &fields, bool /*flag*/)
{
    const bool movimento = dataSetName.compare(QLatin1String("CDSMOVIMENTO"), Qt::CaseInsensitive) == 0;
    QString canonical;
    for (const CheckField &f : fields) {
        // The stored checksum cannot be part of its own input.
        if (f.name.compare(QLatin1String("CHECKREG"), Qt::CaseInsensitive) == 0)
            continue;
        if (movimento && f.name.startsWith(QLatin1String("T551_"), Qt::CaseInsensitive))
            continue;
        switch (f.kind) {
        case CheckFieldKind::Date: canonical += dateText(f.value); break;
        case CheckFieldKind::Float: canonical += floatText(f.value); break;
        case CheckFieldKind::Text: canonical += plainText(f.value); break;
        }
    }
    TChecksum checksum;
    return checksum.CRCString(canonical);
}

} // namespace tavir

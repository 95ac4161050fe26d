/*
 * Turns field values between their stored form and the types, texts and formats callers use. A
 * field holds no value itself: reads ask the dataset for the value at the field's index, while the
 * setAs methods and Clear meet in setValue, which checks the dataset's state, converts to the
 * field's type, tests the limits and hands the result to the dataset. Text and DisplayText go
 * through plainText unless a handler takes over. The helper functions at the top read and write
 * dates, times and plain value texts for both directions.
 */
#include "platform/dataset/field.h"

#include "platform/firebird/fb_error.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/data_values_p.h"
#include "platform/format/numbers.h"
#include "platform/text/win1252.h"

#include <cmath>
#include <limits>

namespace tavir {

using namespace dataset_internal;

namespace {

bool isIntegerType(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord
        || t == TFieldType::ftLargeint;
}

// convert keeps blank text for these types, while number, date and Boolean fields turn it into
// null.
bool isTextType(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftMemo;
}

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString timeText(QTime t)
{
    return two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second());
}

// This is a form parseDateTime reads, so a date shown for editing can be typed back.
QString dateText(QDate d)
{
    return two(d.day()) + u'/' + two(d.month()) + u'/' + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString dateTimeText(const QDateTime &dt)
{
    const QTime t = dt.time();
    // Midnight is shown as a bare date, which parseDateTime reads back as midnight.
    if (t.msecsSinceStartOfDay() == 0)
        return dateText(dt.date());
    return dateText(dt.date()) + u' ' + timeText(t);
}

// A date picture: d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss; quoted text and other
// characters as they stand.
QString formatDatePicture(const QString &picture, const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = picture.indexOf(c, i + 1);
            // A quote without its partner runs to the end of the picture.
            const qsizetype stop = end < 0 ? picture.size() : end;
            out += picture.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        qsizetype n = 1;
        // Repeated letters form one token whatever their case; dd/mm/yy for 5 March 2024 gives
        // 05/03/24.
        while (i + n < picture.size() && picture[i + n].toLower() == c.toLower())
            ++n;
        const QChar l = c.toLower();
        // Two letters or more pad with a zero, so dddd prints the same as dd.
        if (l == u'd')
            out += n >= 2 ? two(d.day()) : QString::number(d.day());
        else if (l == u'm')
            out += n >= 2 ? two(d.month()) : QString::number(d.month());
        else if (l == u'y')
            out += n >= 3 ? QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) : two(d.year() % 100);
        else if (l == u'h')
            out += n >= 2 ? two(t.hour()) : QString::number(t.hour());
        else if (l == u'n')
            out += n >= 2 ? two(t.minute()) : QString::number(t.minute());
        else if (l == u's')
            out += n >= 2 ? two(t.second()) : QString::number(t.second());
        else
            out += picture.mid(i, n);
        i += n;
    }
    return out;
}

// "dd/mm/yyyy", "d/m/yyyy" or "yyyy-mm-dd", optionally followed by " hh:nn[:ss]".
bool parseDateTime(const QString &text, QDate &date, QTime &time, bool &hasTime)
{
    // date and time may already be set when a bad time part makes the result false, so callers
    // must use them only after true.
    const QString s = text.trimmed();
    const qsizetype blank = s.indexOf(u' ');
    const QString datePart = blank < 0 ? s : s.left(blank);
    const QString timePart = blank < 0 ? QString() : s.mid(blank + 1).trimmed();
    hasTime = !timePart.isEmpty();
    int y = 0;
    int m = 0;
    int d = 0;
    QStringList parts = datePart.split(u'/');
    bool ok1 = false;
    bool ok2 = false;
    bool ok3 = false;
    // Slashes mean day first; anything else must split on dashes, with the year first.
    if (parts.size() == 3) {
        d = parts[0].toInt(&ok1);
        m = parts[1].toInt(&ok2);
        y = parts[2].toInt(&ok3);
        // A year typed with one or two digits gets its century here: 49 becomes 2049 and 50
        // becomes 1950.
        if (ok3 && parts[2].size() <= 2)
            y += y < 50 ? 2000 : 1900;
    } else {
        parts = datePart.split(u'-');
        if (parts.size() != 3)
            return false;
        y = parts[0].toInt(&ok1);
        m = parts[1].toInt(&ok2);
        d = parts[2].toInt(&ok3);
    }
    if (!ok1 || !ok2 || !ok3 || !format::isValidDate(y, m, d))
        return false;
    date = QDate(y, m, d);
    time = QTime(0, 0);
    if (hasTime) {
        const QStringList tp = timePart.split(u':');
        if (tp.size() < 2 || tp.size() > 3)
            return false;
        bool okh = false;
        bool okn = false;
        // Starts true because seconds may be left out; hours and minutes must be read
        // successfully.
        bool oks = true;
        const int h = tp[0].toInt(&okh);
        const int n = tp[1].toInt(&okn);
        const int sec = tp.size() == 3 ? tp[2].toInt(&oks) : 0;
        if (!okh || !okn || !oks || !QTime::isValid(h, n, sec))
            return false;
        time = QTime(h, n, sec);
    }
    return true;
}

bool parseTime(const QString &text, QTime &time)
{
    QDate d;
    bool hasTime = false;
    // Borrows the date parser by putting day zero in front. With empty text no time part remains,
    // so hasTime is false and so is the result.
    if (parseDateTime(QStringLiteral("30/12/1899 ") + text.trimmed(), d, time, hasTime))
        return hasTime;
    return false;
}

format::TDateTime toTDateTime(const FbValue &v)
{
    switch (v.type()) {
    case FbValue::Type::Date: return format::fromQDate(v.toDate());
    case FbValue::Type::Time: return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    case FbValue::Type::Timestamp: {
        const QDateTime dt = v.toDateTime();
        const double day = format::fromQDate(dt.date());
        const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
        // The fraction counts forward through the day even before day zero, so it is subtracted
        // there: 29/12/1899 06:00 is day -1 and a quarter, stored as -1.25.
        return day >= 0 ? day + frac : day - frac;
    }
    default: return v.toDouble();
    }
}

FbValue fromTDateTime(format::TDateTime value)
{
    int y = 0;
    int m = 0;
    int d = 0;
    int h = 0;
    int n = 0;
    int s = 0;
    int ms = 0;
    format::decodeDate(value, y, m, d);
    format::decodeTime(value, h, n, s, ms);
    return FbValue::timestamp(QDate(y, m, d), QTime(h, n, s, ms));
}

QString textOfValue(const FbValue &v)
{
    switch (v.type()) {
    case FbValue::Type::Null: return {};
    case FbValue::Type::Integer: return QString::number(v.toInt64());
    case FbValue::Type::Numeric: return numericShortText(v.toNumeric(), QChar(u','));
    case FbValue::Type::Double: return format::formatGeneral(v.toDouble());
    case FbValue::Type::Text: return v.toText();
    case FbValue::Type::Bytes: return text::fromWin1252(v.toBytes());
    case FbValue::Type::Date: return dateText(v.toDate());
    case FbValue::Type::Time: return timeText(v.toTime());
    case FbValue::Type::Timestamp: return dateTimeText(v.toDateTime());
    case FbValue::Type::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}

} // namespace

QString fieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString: return QStringLiteral("texto");
    case TFieldType::ftMemo: return QStringLiteral("memo");
    case TFieldType::ftBlob: return QStringLiteral("binário");
    case TFieldType::ftSmallint: return QStringLiteral("inteiro curto");
    case TFieldType::ftInteger: return QStringLiteral("inteiro");
    case TFieldType::ftWord: return QStringLiteral("inteiro sem sinal");
    case TFieldType::ftLargeint: return QStringLiteral("inteiro longo");
    case TFieldType::ftBoolean: return QStringLiteral("lógico");
    case TFieldType::ftFloat: return QStringLiteral("real");
    case TFieldType::ftCurrency: return QStringLiteral("moeda");
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: return QStringLiteral("decimal");
    case TFieldType::ftDate: return QStringLiteral("data");
    case TFieldType::ftTime: return QStringLiteral("hora");
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return QStringLiteral("data e hora");
    case TFieldType::ftUnknown: break;
    }
    return QStringLiteral("desconhecido");
}

// ---------------------------------------------------------------------------------------------
// TFieldDefs

TFieldDef &TFieldDefs::Add(const QString &name, TFieldType type, int size, bool required)
{
    if (name.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("O nome do campo não pode ficar em branco."), QStringLiteral("TFieldDefs"));
    // Find ignores case, so NOME and nome count as the same field.
    if (Find(name))
        throw EDatabaseError(QStringLiteral("O campo '%1' já foi definido.").arg(name), QStringLiteral("TFieldDefs"));
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    // Money has four fixed decimals in convert, so a size given for it is dropped.
    if (type == TFieldType::ftCurrency)
        def.Size = 0;
    m_defs.push_back(def);
    return m_defs.back();
}

const TFieldDef *TFieldDefs::Find(const QString &name) const
{
    for (const TFieldDef &d : m_defs)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet &dataSet, const TFieldDef &def, int index) : m_dataSet(&dataSet), m_def(def), m_index(index)
{
    // Without a precision these types get 18 digits, so the digit count test in convert applies to
    // them too.
    if ((m_def.DataType == TFieldType::ftBCD || m_def.DataType == TFieldType::ftFMTBcd) && m_def.Precision <= 0)
        m_def.Precision = 18;
}

TField::~TField() = default;

void TField::setOrigin(const QString &table, const QString &field)
{
    m_originTable = table;
    m_originField = field;
}

bool TField::IsNull() const
{
    return m_dataSet->fieldValue(m_index).isNull();
}

void TField::Clear()
{
    // Goes through setValue, so clearing needs edit or insert state and a writable field like any
    // other change.
    setValue(FbValue());
}

FbValue TField::Value() const
{
    return m_dataSet->fieldValue(m_index);
}

void TField::setDisplayFormat(const QString &value)
{
    if (value == m_displayFormat)
        return;
    m_displayFormat = value;
    formatoMudou();
}

void TField::setEditFormat(const QString &value)
{
    if (value == m_editFormat)
        return;
    m_editFormat = value;
    formatoMudou();
}

void TField::formatoMudou()
{
    // A picture given after the dataset opened (its open handler) reaches the boxes already showing it.
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->notify(TDataSet::evLayout, this);
}

void TField::setValue(const FbValue &value)
{
    TDataSet &ds = *m_dataSet;
    if (ds.State() != TDataSetState::dsEdit && ds.State() != TDataSetState::dsInsert)
        ds.fail(QStringLiteral("o conjunto de dados não está em modo de edição ou inserção."));
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("O campo '%1' não pode ser modificado.").arg(DisplayLabel()),
                             ds.Name());
    // Conversion and limit tests finish before the dataset is touched; a refused value leaves the
    // old one in place.
    FbValue stored = convert(value);
    ds.setFieldValue(*this, std::move(stored));
}

// Ends in a throw on both paths; callers count on it not returning.
void TField::rangeError(const QString &value) const
{
    // A missing limit is shown as 0, which is how checkRange reads it for integer, money and float
    // fields.
    auto show = [&](const FbValue &v) { return v.isNull() ? QStringLiteral("0") : textOfValue(v); };
    QString low;
    QString high;
    switch (m_def.DataType) {
    case TFieldType::ftSmallint:
        low = QStringLiteral("-32768");
        high = QStringLiteral("32767");
        break;
    case TFieldType::ftWord:
        low = QStringLiteral("0");
        high = QStringLiteral("65535");
        break;
    case TFieldType::ftInteger:
        low = QString::number(std::numeric_limits<qint32>::min());
        high = QString::number(std::numeric_limits<qint32>::max());
        break;
    default: break;
    }
    // Limits set on the field replace the bounds of the type in the message: an ftSmallint with
    // just a maximum of 100 reports 0 to 100.
    if (!m_minValue.isNull() || !m_maxValue.isNull()) {
        low = show(m_minValue);
        high = show(m_maxValue);
    }
    // No bounds are known, for example for a decimal field without limits, so the message leaves
    // the interval out.
    if (low.isEmpty())
        throw EDatabaseError(QStringLiteral("%1 não é um valor válido para o campo '%2'.").arg(value, DisplayLabel()),
                             m_dataSet->Name());
    throw EDatabaseError(QStringLiteral("%1 não é um valor válido para o campo '%2'. O intervalo permitido é de %3 a %4.")
                             .arg(value, DisplayLabel(), low, high),
                         m_dataSet->Name());
}

// Expects a value convert has already brought to the field's type. Null limits count as zero for
// float, integer and money fields, whereas decimal fields take each limit by itself.
void TField::checkRange(const FbValue &stored) const
{
    const TFieldType t = m_def.DataType;
    if (t == TFieldType::ftFloat) {
        const double low = m_minValue.isNull() ? 0 : m_minValue.toDouble();
        const double high = m_maxValue.isNull() ? 0 : m_maxValue.toDouble();
        const double v = stored.toDouble();
        // Two zero limits mean no range. With just a maximum of 10 the minimum is 0, so -1 is
        // refused.
        if ((low != 0 || high != 0) && (v < low || v > high))
            rangeError(format::formatGeneral(v));
        return;
    }
    // Exact fields compare exactly; a limit given as a double counts as its 15-digit decimal.
    auto limit = [](const FbValue &v, FbNumeric &out) {
        switch (v.type()) {
        // A false result leaves low or high at its starting zero, which the integer and money test
        // below depends on.
        case FbValue::Type::Null: return false;
        case FbValue::Type::Text: return !v.toText().trimmed().isEmpty() && numericFromText(v.toText(), -1, out);
        case FbValue::Type::Double: return numericFromDoubleAny(v.toDouble(), out);
        case FbValue::Type::Integer:
        case FbValue::Type::Numeric: out = v.toNumeric(); return true;
        default: return false;
        }
    };
    const FbNumeric n = stored.toNumeric();
    FbNumeric low{0, 0};
    FbNumeric high{0, 0};
    const bool hasLow = limit(m_minValue, low);
    const bool hasHigh = limit(m_maxValue, high);
    const bool bcd = t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd;
    if (bcd) {
        // For these types a limit of zero still counts: a minimum of 0 alone refuses -1 and leaves
        // the top open.
        if ((hasLow && compareNumeric(n, low) < 0) || (hasHigh && compareNumeric(n, high) > 0))
            rangeError(numericShortText(n, QChar(u',')));
        return;
    }
    // Integer and money fields: a range only when one of the limits is not zero.
    if (low.unscaled == 0 && high.unscaled == 0)
        return;
    if (compareNumeric(n, low) < 0 || compareNumeric(n, high) > 0)
        rangeError(textOfValue(stored));
}

// Brings a value to the type the field stores. With checked false the size, precision and limit
// tests are skipped, but text that cannot be read, kinds that do not fit and decimals that
// overflow still raise.
FbValue TField::convert(const FbValue &value, bool checked) const
{
    if (value.isNull())
        return {};
    const TFieldType t = m_def.DataType;
    const FbValue::Type vt = value.type();
    const bool isText = vt == FbValue::Type::Text;
    // Blank text means no value for numbers, dates, times and Booleans; text and blob fields keep
    // it as typed.
    if (isText && !isTextType(t) && t != TFieldType::ftBlob && value.toText().trimmed().isEmpty())
        return {};
    switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: {
        const QString s = textOfValue(value);
        // The limit counts UTF-16 units, as QString does; a size of 0 means no limit, and memos
        // have none.
        if (checked && t == TFieldType::ftString && m_def.Size > 0 && s.size() > m_def.Size)
            throw EDatabaseError(QStringLiteral("O texto informado para o campo '%1' tem %2 caracteres; o máximo é %3.")
                                     .arg(DisplayLabel())
                                     .arg(s.size())
                                     .arg(m_def.Size),
                                 m_dataSet->Name());
        return FbValue(s);
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint: {
        qint64 x = 0;
        if (isText) {
            if (!format::tryStrToInt64(value.toText().trimmed(), x))
                throw EConvertError(format::invalidIntegerMessage(value.toText()));
        } else if (vt == FbValue::Type::Double) {
            const double d = value.toDouble();
            // llround needs a result that fits in 64 bits. 9.2e18 lies just under the largest
            // qint64, about 9.223e18; the isfinite test catches NaN and infinities.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
                rangeError(format::formatGeneral(d));
            // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
            x = std::llround(d);
        } else if (vt == FbValue::Type::Date || vt == FbValue::Type::Timestamp) {
            // Keeps the day number and drops the time: 31/12/1899 18:00 is 1.75 and gives 1.
            x = qint64(std::floor(toTDateTime(value)));
        } else if (vt == FbValue::Type::Bytes || vt == FbValue::Type::Time) {
            throw EConvertError(QStringLiteral("O valor não pode ser convertido para o campo '%1' (%2).")
                                    .arg(DisplayLabel(), fieldTypeName(t)));
        } else {
            x = value.toInt64();
        }
        // ftLargeint keeps these full bounds, so for it the comparison below cannot fail.
        qint64 low = std::numeric_limits<qint64>::min();
        qint64 high = std::numeric_limits<qint64>::max();
        if (t == TFieldType::ftSmallint) {
            low = -32768;
            high = 32767;
        } else if (t == TFieldType::ftWord) {
            low = 0;
            high = 65535;
        } else if (t == TFieldType::ftInteger) {
            low = std::numeric_limits<qint32>::min();
            high = std::numeric_limits<qint32>::max();
        }
        const FbValue out(x);
        if (!checked)
            return out;
        if (x < low || x > high)
            rangeError(QString::number(x));
        checkRange(out);
        return out;
    }
    case TFieldType::ftFloat: {
        double d = 0;
        if (isText) {
            long double ld = 0;
            FbNumeric n;
            // Text that tryStrToFloat refuses is still taken when numericFromText can read it; the
            // error comes when both refuse.
            if (format::tryStrToFloat(value.toText(), ld))
                d = double(ld);
            else if (numericFromText(value.toText(), -1, n))
                d = value.toDouble();
            else
                throw EConvertError(format::invalidFloatMessage(value.toText()));
        } else if (vt == FbValue::Type::Date || vt == FbValue::Type::Timestamp || vt == FbValue::Type::Time) {
            d = toTDateTime(value);
        } else if (vt == FbValue::Type::Boolean) {
            d = value.toBool() ? 1 : 0;
        } else if (vt == FbValue::Type::Bytes) {
            throw EConvertError(format::invalidFloatMessage(QString()));
        } else {
            d = value.toDouble();
        }
        if (!std::isfinite(d) && checked)
            rangeError(format::formatGeneral(d));
        const FbValue out(d);
        if (checked)
            checkRange(out);
        return out;
    }
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: {
        // Size is the number of decimals here; the clamp keeps it inside the 0 to 18 that
        // toNumeric accepts.
        const int decimals = t == TFieldType::ftCurrency ? 4 : std::clamp(m_def.Size, 0, 18);
        FbNumeric n;
        bool ok = false;
        if (isText) {
            // The text is read with the decimals written, then rounded to the field's scale: 1,005
            // for a field with two decimals is first 1005 with three, then 101 with two.
            if (!numericFromText(value.toText(), -1, n))
                throw EConvertError(format::invalidFloatMessage(value.toText()));
            ok = roundNumeric(n, decimals, n);
        } else if (vt == FbValue::Type::Double) {
            if (!std::isfinite(value.toDouble()))
                rangeError(format::formatGeneral(value.toDouble()));
            ok = numericFromDouble(value.toDouble(), decimals, n);
        } else if (vt == FbValue::Type::Integer || vt == FbValue::Type::Numeric) {
            ok = roundNumeric(value.toNumeric(), decimals, n);
        } else if (vt == FbValue::Type::Boolean) {
            ok = roundNumeric(FbNumeric{value.toBool() ? 1 : 0, 0}, decimals, n);
        } else {
            throw EConvertError(QStringLiteral("O valor não pode ser convertido para o campo '%1' (%2).")
                                    .arg(DisplayLabel(), fieldTypeName(t)));
        }
        // Raised even when checked is false, because a value that does not fit in 64 bits has no
        // stored form.
        if (!ok)
            rangeError(textOfValue(value));
        if (checked && t != TFieldType::ftCurrency && m_def.Precision > 0 && m_def.Precision < 19) {
            // Unsigned arithmetic also gives the magnitude of the most negative value, which a
            // signed negation could not.
            const quint64 mag = n.unscaled < 0 ? quint64(0) - quint64(n.unscaled) : quint64(n.unscaled);
            // Precision counts the digits on both sides of the mark. With precision 5 and two
            // decimals, 999,99 is 99999 and passes; 1000,00 is 100000, six digits, and is refused.
            if (QString::number(mag).size() > m_def.Precision)
                rangeError(numericShortText(n, QChar(u',')));
        }
        const FbValue out(n);
        if (checked)
            checkRange(out);
        return out;
    }
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
        // Source kinds meet in dt, and the end of the case cuts it down to a date, a time or both.
        // Time fields given text or a time value return before that.
        QDateTime dt;
        if (isText) {
            QDate d;
            QTime tm;
            bool hasTime = false;
            if (t == TFieldType::ftTime) {
                if (!parseTime(value.toText(), tm))
                    throw EConvertError(format::invalidTimeMessage(value.toText()));
                return FbValue(tm);
            }
            if (!parseDateTime(value.toText(), d, tm, hasTime))
                throw EConvertError(format::invalidDateMessage(value.toText()));
            // UTC has no daylight saving gaps, so an hour that a local clock change would skip
            // stays as typed.
            dt = QDateTime(d, tm, Qt::UTC);
        } else if (vt == FbValue::Type::Date || vt == FbValue::Type::Timestamp) {
            dt = value.toDateTime();
        } else if (vt == FbValue::Type::Time) {
            if (t == TFieldType::ftTime)
                return value;
            // A bare time is placed on day zero of the date numbers.
            dt = QDateTime(QDate(1899, 12, 30), value.toTime(), Qt::UTC);
        } else if (vt == FbValue::Type::Integer || vt == FbValue::Type::Numeric || vt == FbValue::Type::Double) {
            const double d = value.toDouble();
            // Tested before fromTDateTime, so decodeDate does not receive NaN, an infinity or a
            // day outside these two numbers.
            if (!std::isfinite(d) || d < -693593 || d > 2958466)
                throw EConvertError(format::invalidDateMessage(format::formatGeneral(d)));
            dt = fromTDateTime(d).toDateTime();
        } else {
            throw EConvertError(format::invalidDateMessage(textOfValue(value)));
        }
        if (t == TFieldType::ftDate)
            return FbValue(dt.date());
        if (t == TFieldType::ftTime)
            return FbValue(dt.time());
        return FbValue::timestamp(dt.date(), dt.time());
    }
    case TFieldType::ftBoolean: {
        if (vt == FbValue::Type::Boolean)
            return value;
        if (isText) {
            const QString s = value.toText().trimmed();
            bool b = false;
            if (format::tryStrToBool(s, b))
                return FbValue(b);
            if (s.compare(QStringLiteral("T"), Qt::CaseInsensitive) == 0)
                return FbValue(true);
            if (s.compare(QStringLiteral("F"), Qt::CaseInsensitive) == 0)
                return FbValue(false);
            throw EConvertError(format::invalidBooleanMessage(value.toText()));
        }
        return FbValue(value.toInt64() != 0);
    }
    case TFieldType::ftBlob:
        if (vt == FbValue::Type::Bytes)
            return value;
        // Other kinds are stored as their plain text in Windows-1252, the encoding textOfValue
        // reads bytes back with.
        return FbValue(text::toWin1252(textOfValue(value)));
    case TFieldType::ftUnknown: break;
    }
    return value;
}

QString TField::AsString() const
{
    const FbValue &v = m_dataSet->fieldValue(m_index);
    if (v.isNull())
        return {};
    if (m_def.DataType == TFieldType::ftFloat)
        return format::formatGeneral(v.toDouble(), 15);
    return textOfValue(v);
}

void TField::setAsString(const QString &value)
{
    setValue(FbValue(value));
}

int TField::AsInteger() const
{
    // Reads the wide value first, so that one too large for int raises instead of being cut.
    const qint64 v = AsLargeInt();
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        throw ERangeError(QStringLiteral("O valor %1 do campo '%2' não cabe num inteiro.").arg(v).arg(DisplayLabel()));
    return int(v);
}

void TField::setAsInteger(int value)
{
    setValue(FbValue(value));
}

qint64 TField::AsLargeInt() const
{
    const FbValue &v = m_dataSet->fieldValue(m_index);
    switch (v.type()) {
    // Null reads as 0, as it does in AsFloat; IsNull tells the two apart.
    case FbValue::Type::Null: return 0;
    case FbValue::Type::Text: return format::strToInt64(v.toText().trimmed());
    case FbValue::Type::Double: return std::llround(v.toDouble());
    case FbValue::Type::Date:
    case FbValue::Type::Timestamp: return qint64(std::floor(toTDateTime(v)));
    default: return v.toInt64();
    }
}

void TField::setAsLargeInt(qint64 value)
{
    setValue(FbValue(value));
}

double TField::AsFloat() const
{
    const FbValue &v = m_dataSet->fieldValue(m_index);
    switch (v.type()) {
    case FbValue::Type::Null: return 0;
    case FbValue::Type::Text: {
        long double ld = 0;
        if (format::tryStrToFloat(v.toText(), ld))
            return double(ld);
        return v.toDouble();
    }
    // Dates and times read as day numbers: 31/12/1899 18:00 gives 1.75.
    case FbValue::Type::Date:
    case FbValue::Type::Time:
    case FbValue::Type::Timestamp: return toTDateTime(v);
    case FbValue::Type::Boolean: return v.toBool() ? 1 : 0;
    default: return v.toDouble();
    }
}

void TField::setAsFloat(double value)
{
    setValue(FbValue(value));
}

Currency TField::AsCurrency() const
{
    const FbValue &v = m_dataSet->fieldValue(m_index);
    tavir::Currency c;
    bool ok = true;
    switch (v.type()) {
    case FbValue::Type::Null: return c;
    // Doubles, texts and the remaining kinds each have their own route into Currency, so an exact
    // decimal does not pass through a double on the way.
    case FbValue::Type::Double: ok = tavir::Currency::fromDouble(v.toDouble(), c); break;
    case FbValue::Type::Text: ok = tavir::Currency::fromText(v.toText(), c); break;
    default: ok = tavir::Currency::fromNumeric(v.toNumeric(), c); break;
    }
    if (!ok)
        throw EConvertError(format::invalidFloatMessage(textOfValue(v)));
    return c;
}

void TField::setAsCurrency(tavir::Currency value)
{
    // Passed on as an exact decimal, so convert rescales it without a detour through double.
    setValue(FbValue(value.toNumeric()));
}

FbNumeric TField::AsBCD() const
{
    const FbValue &v = m_dataSet->fieldValue(m_index);
    FbNumeric n;
    switch (v.type()) {
    // A null reads as zero at the field's own scale.
    case FbValue::Type::Null: return FbNumeric{0, std::clamp(m_def.Size, 0, 18)};
    case FbValue::Type::Double:
        // Going through 15-digit text drops the binary tail of the double before the exact
        // reading; -1 keeps the decimals that text shows.
        if (!numericFromText(format::formatGeneral(v.toDouble(), 15), -1, n))
            throw EConvertError(format::invalidFloatMessage(textOfValue(v)));
        return n;
    case FbValue::Type::Text:
        if (!numericFromText(v.toText(), -1, n))
            throw EConvertError(format::invalidFloatMessage(v.toText()));
        return n;
    default: return v.toNumeric();
    }
}

void TField::setAsBCD(const FbNumeric &value)
{
    setValue(FbValue(value));
}

format::TDateTime TField::AsDateTime() const
{
    const FbValue &v = m_dataSet->fieldValue(m_index);
    // 0 is also a real date, 30/12/1899, so callers must ask IsNull when the difference matters.
    if (v.isNull())
        return 0;
    if (v.type() == FbValue::Type::Text) {
        QDate d;
        QTime t;
        bool hasTime = false;
        if (!parseDateTime(v.toText(), d, t, hasTime))
            throw EConvertError(format::invalidDateMessage(v.toText()));
        return toTDateTime(FbValue::timestamp(d, t));
    }
    return toTDateTime(v);
}

void TField::setAsDateTime(format::TDateTime value)
{
    // Float and integer fields are given the day number itself; other types get a timestamp for
    // convert to handle.
    if (m_def.DataType == TFieldType::ftFloat || isIntegerType(m_def.DataType))
        setValue(FbValue(double(value)));
    else
        setValue(fromTDateTime(value));
}

bool TField::AsBoolean() const
{
    const FbValue &v = m_dataSet->fieldValue(m_index);
    if (v.isNull())
        return false;
    if (v.type() == FbValue::Type::Text)
        return format::strToBool(v.toText().trimmed());
    return v.toBool();
}

void TField::setAsBoolean(bool value)
{
    setValue(FbValue(value));
}

QByteArray TField::AsBytes() const
{
    return m_dataSet->fieldValue(m_index).toBytes();
}

void TField::setAsBytes(const QByteArray &value)
{
    setValue(FbValue(value));
}

QString TField::formatNumber(const QString &picture) const
{
    const FbValue &v = m_dataSet->fieldValue(m_index);
    long double x = 0;
    // Exact decimals and integers go straight to long double; where that type is wider than
    // double, long numbers keep more of their digits.
    if (v.type() == FbValue::Type::Numeric)
        x = numericToLongDouble(v.toNumeric());
    else if (v.type() == FbValue::Type::Integer)
        x = static_cast<long double>(v.toInt64());
    else
        x = static_cast<long double>(v.toDouble());
    return format::formatFloat(picture, x);
}

QString TField::plainText(bool display) const
{
    const FbValue &v = m_dataSet->fieldValue(m_index);
    if (v.isNull())
        return {};
    const TFieldType t = m_def.DataType;
    // For editing, the edit format wins and the display format stands in when there is none; for
    // display the edit format plays no part.
    const QString picture = display || m_editFormat.isEmpty() ? m_displayFormat : m_editFormat;
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: {
        if (!picture.isEmpty())
            return formatNumber(picture);
        if (m_currency && !isIntegerType(t)) {
            if (display) {
                const QString body = formatNumber(QStringLiteral("#,##0.00"));
                // The minus sign moves in front of the symbol, so a negative amount starts with
                // -R$.
                return body.startsWith(u'-') ? QStringLiteral("-R$ ") + body.mid(1) : QStringLiteral("R$ ") + body;
            }
            return formatNumber(QStringLiteral("0.00"));
        }
        // Precision is passed as the number of digits, 15 when not set.
        if (t == TFieldType::ftFloat)
            return format::formatGeneral(v.toDouble(), m_def.Precision > 0 ? m_def.Precision : 15);
        return textOfValue(v);
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftTime:
        // The display format applies to display alone; for editing the standard text is given,
        // because parseDateTime may not be able to read a free picture.
        if (display && !m_displayFormat.isEmpty()) {
            // A time has no date, so day zero fills in if the picture asks for one.
            const QDateTime dt = v.type() == FbValue::Type::Time
                                     ? QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC)
                                     : v.toDateTime();
            return formatDatePicture(m_displayFormat, dt);
        }
        return textOfValue(v);
    case TFieldType::ftBlob: return display ? QStringLiteral("(BLOB)") : textOfValue(v);
    default: return textOfValue(v);
    }
}

QString TField::Text() const
{
    if (OnGetText) {
        QString text;
        // The copy keeps the handler alive if it replaces OnGetText while running. Its text is
        // used as it stands, even when empty, and plainText is not consulted.
        auto handler = OnGetText;
        handler(const_cast<TField &>(*this), text, false);
        return text;
    }
    return plainText(false);
}

void TField::setText(const QString &value)
{
    // With a handler nothing is stored here; storing the value is up to the handler.
    if (OnSetText) {
        auto handler = OnSetText;
        handler(*this, value);
        return;
    }
    setAsString(value);
}

QString TField::DisplayText() const
{
    // Same path as Text, with true telling the handler that the text is for display.
    if (OnGetText) {
        QString text;
        auto handler = OnGetText;
        handler(const_cast<TField &>(*this), text, true);
        return text;
    }
    return plainText(true);
}

} // namespace tavir

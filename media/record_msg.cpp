/*
 * Converts the fields of a fixed-width text record between three forms: the piece of a line, a
 * stored program text and typed values. A record is defined first, with AddField and, for repeated
 * groups, AddOccurs and EndOccurs; after that setAsString cuts a line by the field widths and
 * asString joins one again. A field keeps a single text, so reading a number or date from it
 * parses that text anew. Fields point back to their record for DataZerada, which decides how a
 * zero date is stored and whether it counts as valid.
 */
#include "media/record_msg.h"

#include "platform/format/numbers.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace tavir {

namespace {

using format::TDateTime;

constexpr QChar kDecimal = u',';

// An empty text counts as blank too, because the loop then finds nothing to reject; tabs and other
// white space do not.
bool isBlank(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

//! A two-digit year in the hundred years around the current one.
int fullYear(int yy)
{
    // The window runs from 50 years back to 49 years ahead. With 2025 as the current year it
    // starts at 1975: 75 gives 1975, while 74 first gives 1974, lies before the start and becomes
    // 2074. The same text can therefore mean another year once the clock has moved on.
    const int start = QDate::currentDate().year() - 50;
    int year = start - start % 100 + yy;
    if (year < start)
        year += 100;
    return year;
}

//! "dd/mm/yyyy" or "dd/mm/yy", optionally followed by "hh:nn" or "hh:nn:ss".
bool parseDateTime(const QString &text, TDateTime &value)
{
    // The pattern is anchored at both ends, so trailing text makes the whole value fail. A time
    // needs at least hours and minutes; missing seconds are captured as an empty text, which toInt
    // turns into 0.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4}|\\d{2})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    int year = m.captured(3).toInt();
    if (m.capturedLength(3) == 2)
        year = fullYear(year);
    // The caller's value is assigned at the very end, so a failed parse leaves it untouched;
    // callers start it at 0.
    TDateTime date = 0, time = 0;
    if (!format::tryEncodeDate(year, m.captured(2).toInt(), m.captured(1).toInt(), date))
        return false;
    if (m.capturedLength(4) &&
        !format::tryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), 0, time))
        return false;
    // Before 30/12/1899 the day count is negative and the time of day still counts forward.
    value = date < 0 ? date - time : date + time;
    return true;
}

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

//! A date written by a mask of yyyy, yy, mm, dd, hh, nn, ss ("mm" after "hh" is the minutes);
//! other characters stand as they are.
QString formatDateMask(const QString &mask, TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    format::decodeDate(value, y, mo, d);
    format::decodeTime(value, h, mi, s, ms);
    // Matching runs on the lower-case copy, while literal characters are taken from the original
    // mask at the same index and so keep their case.
    const QString lower = mask.toLower();
    QString out;
    bool afterHour = false;
    // The longer "yyyy" must be tested before "yy", or a four-digit year would come out as two
    // two-digit ones.
    for (qsizetype i = 0; i < lower.size();) {
        const QStringView rest = QStringView(lower).mid(i);
        if (rest.startsWith(u"yyyy")) {
            out += QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (rest.startsWith(u"yy")) {
            out += two(y % 100);
            i += 2;
        } else if (rest.startsWith(u"mm")) {
            out += two(afterHour ? mi : mo);
            // One "hh" turns just the next "mm" into minutes; a later "mm" is the month again.
            afterHour = false;
            i += 2;
        } else if (rest.startsWith(u"dd")) {
            out += two(d);
            i += 2;
        } else if (rest.startsWith(u"hh")) {
            out += two(h);
            afterHour = true;
            i += 2;
        } else if (rest.startsWith(u"nn")) {
            out += two(mi);
            i += 2;
        } else if (rest.startsWith(u"ss")) {
            out += two(s);
            i += 2;
        } else {
            out += mask[i];
            ++i;
        }
    }
    return out;
}

//! The pieces of a date text laid out as the mask says, joined as a program date text.
QString dateFromMask(const QString &mask, const QString &t)
{
    // The whole mask must equal one of the layouts below. For "yyyymmdd" the text "20240131" is
    // read at positions 6, 4 and 0 and becomes "31/01/2024". Nothing is checked here: a short text
    // gives short or empty pieces, and the result fails later in parseDateTime.
    const QString m = mask.toLower();
    const auto at = [&t](int pos, int len) { return t.mid(pos, len); };
    const auto time = [&at](int pos) {
        return at(pos, 2) + QLatin1Char(':') + at(pos + 2, 2) + QLatin1Char(':') + at(pos + 4, 2);
    };
    const auto date = [&at](int dd, int mm, int yy, int yl) {
        return at(dd, 2) + QLatin1Char('/') + at(mm, 2) + QLatin1Char('/') + at(yy, yl);
    };
    if (m == u"ddmmyy")
        return date(0, 2, 4, 2);
    if (m == u"ddmmyyyy")
        return date(0, 2, 4, 4);
    if (m == u"yymmdd")
        return date(4, 2, 0, 2);
    if (m == u"yyyymmdd")
        return date(6, 4, 0, 4);
    if (m == u"ddmmyyhhnnss")
        return date(0, 2, 4, 2) + QLatin1Char(' ') + time(6);
    if (m == u"ddmmyyyyhhnnss")
        return date(0, 2, 4, 4) + QLatin1Char(' ') + time(8);
    // In the two layouts with a blank the time starts one position later, at 7 or 9 instead of 6
    // or 8.
    if (m == u"ddmmyy hhnnss")
        return date(0, 2, 4, 2) + QLatin1Char(' ') + time(7);
    if (m == u"ddmmyyyy hhnnss")
        return date(0, 2, 4, 4) + QLatin1Char(' ') + time(9);
    return t;
}

//! An integer text, "-" taken off first; hexadecimal for hexadecimal fields. False for no integer.
bool parseInteger(const QString &text, bool hexa, qint64 &value)
{
    QString t = text.trimmed();
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    bool ok = false;
    if (hexa)
        value = t.toLongLong(&ok, 16);
    else
        ok = format::tryStrToInt64(t, value);
    // One minus has already been removed, so a second sign as in "--5" is refused here, as is a
    // leading plus, which toLongLong would accept. A lone "-" leaves an empty text and fails as
    // well.
    if (!ok || t.isEmpty() || t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        return false;
    if (negative)
        value = -value;
    return true;
}

// Writes the magnitude without its sign, in capitals and without leading zeros: 26 and -26 both
// give "1A".
QString hexText(qint64 value)
{
    return QString::number(quint64(value < 0 ? -value : value), 16).toUpper();
}

} // namespace

// --- Field -----------------------------------------------------------------------------------

TFieldMsg::TFieldMsg(TRecordMsg *record, QString name, TFieldMsgType type, int length, QString mask)
    : fRecordMsg(record), fFieldName(std::move(name)), fFieldType(type), fFieldLength(length),
      fFieldMask(std::move(mask))
{
}

void TFieldMsg::setAsString(const QString &text)
{
    QString t = text;
    if (fFieldType == TFieldMsgType::fmtFloat) {
        // The "V" in the mask marks where the decimal mark belongs although the line does not
        // carry it. With mask "000V00" two characters follow the "V", so "12345" is stored as
        // "123,45". A text that already has a decimal mark is kept as it is.
        const qsizetype v = fFieldMask.indexOf(QLatin1Char('V'), 0, Qt::CaseInsensitive);
        if (v >= 0 && !t.contains(kDecimal)) {
            const qsizetype decimals = fFieldMask.size() - v - 1;
            t.insert(qMax<qsizetype>(0, t.size() - decimals), kDecimal);
        }
    } else if (fFieldType == TFieldMsgType::fmtDateTime && !fFieldMask.isEmpty() && !isBlank(t)) {
        // Blank pieces never get here: the separators added by the mask would make them non-blank,
        // and isEmpty would no longer recognise them.
        t = dateFromMask(fFieldMask, t);
    }
    fFieldValue = t;
}

// Works in two steps: the mask reshapes the stored text according to the type, then the result is
// fitted to the field width. A number that cannot be parsed skips the first step and goes to the
// second as stored.
QString TFieldMsg::asString() const
{
    QString t = fFieldValue;
    if (!fFieldMask.isEmpty()) {
        switch (fFieldType) {
        case TFieldMsgType::fmtInteger: {
            qint64 value = 0;
            if (parseInteger(t, false, value))
                t = format::formatFloat(fFieldMask, static_cast<long double>(value));
            break;
        }
        case TFieldMsgType::fmtFloat: {
            long double value = 0;
            if (format::tryStrToFloat(t, value)) {
                // This reverses the implied decimals of setAsString: "V" is replaced by "." so
                // that the formatter sees a decimal position, and the mark it writes is taken out
                // again. With "000V00", a formatted "123,45" goes into the line as "12345".
                QString mask = fFieldMask;
                const qsizetype v = mask.indexOf(QLatin1Char('V'), 0, Qt::CaseInsensitive);
                if (v >= 0)
                    mask[v] = QLatin1Char('.');
                t = format::formatFloat(mask, value);
                // Implied decimals: the decimal mark itself goes, whatever the sign moved.
                if (v >= 0) {
                    const qsizetype mark = t.indexOf(kDecimal);
                    if (mark >= 0)
                        t.remove(mark, 1);
                }
            }
            break;
        }
        case TFieldMsgType::fmtDateTime: {
            // Day and month zero form no date, so the time beside them would be lost. Putting
            // 01/01/0001 in their place lets the text parse and keeps the time; the first day of
            // year 1 is then what the date part of the mask writes.
            if (t.startsWith(QLatin1String("00/00/0000 ")))
                t.replace(0, 11, QStringLiteral("01/01/0001 "));
            TDateTime value = 0;
            // An unreadable or zero date becomes eight zeros whatever DataZerada says. The width
            // step below still applies, so a field of width 6 gets "000000" and a wider one gets
            // blanks after the zeros.
            t = parseDateTime(t.trimmed(), value) && value != 0 ? formatDateMask(fFieldMask, value)
                                                                : QStringLiteral("00000000");
            break;
        }
        default:
            break;
        }
    }
    switch (fFieldType) {
    case TFieldMsgType::fmtInteger:
    case TFieldMsgType::fmtFloat:
        if (t.size() < fFieldLength)
            t.prepend(QString(fFieldLength - t.size(), QLatin1Char('0')));
        // Numbers keep their rightmost characters, so "12345" in a width of 4 becomes "2345".
        return t.right(qMax(0, fFieldLength));
    case TFieldMsgType::fmtHexa:
        // Hexadecimal text is neither padded nor cut. Whoever stores it must supply exactly the
        // field width, or the fields behind it shift in the line.
        return t;
    default:
        if (t.size() < fFieldLength)
            t.append(QString(fFieldLength - t.size(), QLatin1Char(' ')));
        // The other types are filled with blanks on the right and lose characters at the end when
        // too long.
        return t.left(qMax(0, fFieldLength));
    }
}

// Text that is not an integer reads as 0, so a caller who must tell the two apart has to look at
// the stored text.
qint64 TFieldMsg::asInteger() const
{
    qint64 value = 0;
    return parseInteger(fFieldValue, fFieldType == TFieldMsgType::fmtHexa, value) ? value : 0;
}

void TFieldMsg::setAsInteger(qint64 value)
{
    fFieldValue = fFieldType == TFieldMsgType::fmtHexa ? hexText(value) : QString::number(value);
}

double TFieldMsg::asFloat() const
{
    // A blank anywhere in the text, not just a wholly blank one, makes the result 0.
    if (fFieldValue.isEmpty() || fFieldValue.contains(QLatin1Char(' ')))
        return 0;
    if (fFieldType == TFieldMsgType::fmtHexa)
        return double(asInteger());
    long double value = 0;
    return format::tryStrToFloat(fFieldValue, value) ? double(value) : 0;
}

void TFieldMsg::setAsFloat(double value)
{
    if (!std::isfinite(value))
        throw EConvertError(QStringLiteral("Invalid float value"));
    if (fFieldType == TFieldMsgType::fmtHexa) {
        // The limit stays just below the 64-bit maximum of about 9.22e18, because converting a
        // larger double to qint64 is undefined. The fraction is dropped: 26.9 is stored as "1A".
        if (std::fabs(value) >= 9.2e18)
            throw EConvertError(QStringLiteral("Invalid float value"));
        fFieldValue = hexText(qint64(std::trunc(value)));
    } else {
        fFieldValue = format::formatGeneral(value);
    }
}

void TFieldMsg::setAsHexa(const QString &text)
{
    // The text is checked in full before it is stored, so a refused one leaves the old value in
    // place. An empty text passes and empties the field.
    const QString upper = text.toUpper();
    for (QChar c : upper)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            throw EConvertError(QStringLiteral("Invalid hexa value"));
    fFieldValue = upper;
}

TDateTime TFieldMsg::asDateTime() const
{
    TDateTime value = 0;
    return parseDateTime(fFieldValue, value) ? value : 0;
}

void TFieldMsg::setAsDateTime(TDateTime value)
{
    // Zero stands for "no date" here, so 30/12/1899 at midnight, which has that same number,
    // cannot be stored as a date.
    if (value == 0) {
        fFieldValue = fRecordMsg && fRecordMsg->DataZerada() ? QStringLiteral("00000000") : QString();
        return;
    }
    // Only days from 01/01/0001 to 31/12/9999 have a text.
    if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0)
        throw EConvertError(QStringLiteral("Invalid DataTime value"));
    // A whole number is stored without a time. The fraction of a negative value counts forward
    // within its day, which is why -693593.75 still belongs to 01/01/0001 and the lower bound
    // excludes -693594 itself.
    fFieldValue = value == std::trunc(value) ? format::formatDate(value) : format::formatDateTime(value);
}

bool TFieldMsg::asBoolean() const
{
    // Testing just the capital first letter lets both "Sim" and a "Sim" cut to "S" by a field of
    // width 1 read as true.
    return fFieldValue.startsWith(QLatin1Char('S'));
}

void TFieldMsg::setAsBoolean(bool value)
{
    fFieldValue = value ? QStringLiteral("Sim") : QStringLiteral("Não");
}

QVariant TFieldMsg::Value() const
{
    switch (fFieldType) {
    case TFieldMsgType::fmtInteger:
        return asInteger();
    case TFieldMsgType::fmtFloat:
        return asFloat();
    case TFieldMsgType::fmtHexa:
        return asHexa();
    case TFieldMsgType::fmtDateTime:
        return asDateTime();
    case TFieldMsgType::fmtBoolean:
        return asBoolean();
    default:
        return fFieldValue;
    }
}

// A value that does not convert to a number is stored as 0 in integer and float fields and as a
// zero date in date fields. For hexadecimal fields a failed conversion can raise EConvertError
// instead, through setAsHexa.
void TFieldMsg::setValue(const QVariant &value)
{
    bool ok = false;
    switch (fFieldType) {
    case TFieldMsgType::fmtInteger: {
        const qint64 v = value.toLongLong(&ok);
        setAsInteger(ok ? v : 0);
        break;
    }
    case TFieldMsgType::fmtFloat: {
        const double v = value.toDouble(&ok);
        setAsFloat(ok ? v : 0);
        break;
    }
    case TFieldMsgType::fmtHexa: {
        const qint64 v = value.toLongLong(&ok);
        // A string is taken as hexadecimal digits even when it looks decimal: the text "10" is
        // stored as "10", while the integer 10 is stored as "A".
        if (ok && value.typeId() != QMetaType::QString)
            setAsInteger(v);
        else
            setAsHexa(value.toString());
        break;
    }
    case TFieldMsgType::fmtDateTime:
        if (value.typeId() == QMetaType::QDateTime)
            setAsDateTime(format::fromQDateTime(value.toDateTime()));
        else if (value.typeId() == QMetaType::QDate)
            setAsDateTime(format::fromQDate(value.toDate()));
        else {
            // Any other kind of value is read as a day count in the form that asDateTime returns.
            const double v = value.toDouble(&ok);
            setAsDateTime(ok ? v : 0);
        }
        break;
    case TFieldMsgType::fmtBoolean:
        setAsBoolean(value.canConvert<bool>() && value.toBool());
        break;
    default:
        setAsString(value.toString());
        break;
    }
}

bool TFieldMsg::isValid() const
{
    switch (fFieldType) {
    case TFieldMsgType::fmtInteger:
    case TFieldMsgType::fmtFloat: {
        long double value = 0;
        return format::tryStrToFloat(fFieldValue, value);
    }
    case TFieldMsgType::fmtDateTime: {
        // With DataZerada on, a zero date, the two zero texts and a blank field are valid; with it
        // off, all of these are invalid. Text that is neither a date nor one of these fails in
        // both cases.
        const bool zeroAllowed = fRecordMsg && fRecordMsg->DataZerada();
        TDateTime value = 0;
        if (parseDateTime(fFieldValue, value))
            return value != 0 || zeroAllowed;
        return zeroAllowed && (fFieldValue == u"00000000" || fFieldValue == u"00/00/0000" || isBlank(fFieldValue));
    }
    default:
        return true;
    }
}

bool TFieldMsg::isEmpty() const
{
    return isBlank(fFieldValue);
}

// --- Record ----------------------------------------------------------------------------------

TRecordMsg::TRecordMsg() = default;
TRecordMsg::~TRecordMsg() = default;

// Field pointers handed out earlier dangle after this. DataZerada and the last line length are
// kept.
void TRecordMsg::Clear()
{
    m_fields.clear();
    m_groupOpen = false;
    m_groupCount = m_groupFirst = m_groupWidth = 0;
}

TFieldMsg *TRecordMsg::findField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TFieldMsg *TRecordMsg::AddField(const QString &FieldName, TFieldMsgType FieldType, int FieldLength,
                                const QString &FieldMask)
{
    // The check comes before the insertion, so a refused name leaves the record unchanged. Fields
    // are held by unique_ptr, so pointers returned earlier stay valid when the vector grows.
    if (findField(FieldName))
        throw ERecordMsgError(QStringLiteral("RecordMsg.FieldName duplicate: ") + FieldName);
    m_fields.push_back(std::make_unique<TFieldMsg>(this, FieldName, FieldType, FieldLength, FieldMask));
    TFieldMsg *field = m_fields.back().get();
    if (m_groupOpen) {
        field->fFieldOccurs = m_groupCount;
        m_groupWidth += FieldLength;
    }
    return field;
}

void TRecordMsg::AddOccurs(int Count)
{
    // The count is checked before an open group is ended, so a bad count leaves that group open.
    if (Count < 1)
        throw ERecordMsgError(QStringLiteral("RecordMsg.AddOccurs: Invalid Value (%1)").arg(Count));
    if (m_groupOpen)
        EndOccurs();
    m_groupOpen = true;
    m_groupCount = Count;
    m_groupFirst = FieldCount();
    m_groupWidth = 0;
}

void TRecordMsg::EndOccurs()
{
    if (!m_groupOpen)
        return;
    // The group must be closed before the copies are made, since AddField would otherwise add
    // their widths to the group too. A count of 3 with A (width 2) and B (width 5) gives A, B,
    // A__1, B__1, A__2, B__2, each with an occurrence width of 7.
    m_groupOpen = false;
    const int last = FieldCount();
    for (int i = m_groupFirst; i < last; ++i)
        m_fields[size_t(i)]->fFieldOccursLength = m_groupWidth;
    for (int occ = 1; occ < m_groupCount; ++occ) {
        for (int i = m_groupFirst; i < last; ++i) {
            // This reference survives the AddField calls below because it refers to the field
            // object and not to its slot in the vector.
            const TFieldMsg &base = *m_fields[size_t(i)];
            TFieldMsg *copy = AddField(base.FieldName() + QStringLiteral("__") + QString::number(occ), base.FieldType(),
                                       base.FieldLength(), base.FieldMask());
            copy->fFieldOccurs = base.fFieldOccurs;
            copy->fFieldOccursLength = base.fFieldOccursLength;
        }
    }
}

TFieldMsg *TRecordMsg::Field(int index) const
{
    return index >= 0 && index < FieldCount() ? m_fields[size_t(index)].get() : nullptr;
}

TFieldMsg *TRecordMsg::Fieldbyname(const QString &FieldName) const
{
    if (TFieldMsg *f = findField(FieldName))
        return f;
    throw ERecordMsgError(QStringLiteral("RecordMsg.FieldName not found: ") + FieldName);
}

TFieldMsg *TRecordMsg::FieldOccbyname(const QString &FieldName, int Index) const
{
    TFieldMsg *field = Fieldbyname(FieldName);
    // A field outside a group has a count of 0, so even index 0 raises here. In a group of 3 the
    // valid indexes are 0 to 2, and a negative one returns the first occurrence.
    if (Index > field->FieldOccurs() - 1)
        throw ERecordMsgError(QStringLiteral("RecordMsg.Index out of range: %1").arg(field->FieldOccurs()));
    if (Index <= 0)
        return field;
    return Fieldbyname(FieldName + QStringLiteral("__") + QString::number(Index));
}

int TRecordMsg::LengthRec() const
{
    int total = 0;
    for (const auto &f : m_fields)
        total += f->FieldLength();
    return total;
}

QString TRecordMsg::asString() const
{
    QString line;
    for (const auto &f : m_fields)
        line += f->asString();
    return line;
}

void TRecordMsg::setAsString(const QString &line)
{
    m_lengthMsg = int(line.size());
    qsizetype pos = 0;
    for (const auto &f : m_fields) {
        // Pieces are cut by position alone: widths 3 and 5 read from positions 0 and 3. Past the
        // end of a short line mid returns an empty text, so old values do not survive; comparing
        // LengthMsg with LengthRec shows such a line.
        f->setAsString(line.mid(pos, qMax(0, f->FieldLength())));
        pos += qMax(0, f->FieldLength());
    }
}

} // namespace tavir

/*
 * Holds database values and converts between their types. FbNumeric is an exact decimal, a 64-bit
 * integer with a count of decimals, and rescales, prints, parses and compares without floating
 * point. FbValue keeps one of several types in a variant; its conversions return the value when
 * the type fits and otherwise raise EConvertError, with toText and toBytes taking every type. Text
 * read as a number of decimals goes through FbNumeric::fromText, so both classes follow the same
 * parsing rules.
 */
#include "platform/firebird/fb_value.h"

#include "platform/errors/errors.h"
#include "platform/format/numbers.h"
#include "platform/text/win1252.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tavir {

namespace {

// 10^18 is the largest power of ten that fits in a signed 64-bit integer, and any number of 18
// digits fits too.
constexpr int kMaxDecimals = 18;

// The greatest and least values that 10^n times still fit in 64 bits, for each n: the check of
// a rescaling without a division a value.
struct LimitesEscala
{
    qint64 maior[kMaxDecimals + 1];
    qint64 menor[kMaxDecimals + 1];
};
// Worked out at compile time. For n = 2 the greatest is 92233720368547758; for n = 18 the bounds
// are 9 and -9. Division cuts toward zero, so both bounds can themselves be multiplied.
constexpr LimitesEscala kLimites = [] {
    LimitesEscala l{};
    for (int n = 0; n <= kMaxDecimals; ++n) {
        l.maior[n] = std::numeric_limits<qint64>::max() / format::power10(n);
        l.menor[n] = std::numeric_limits<qint64>::min() / format::power10(n);
    }
    return l;
}();

// Marked as not returning, so the conversions can end with it and need no return value after it.
[[noreturn]] void notConvertible(const char *what)
{
    throw EConvertError(QStringLiteral("Valor não pode ser convertido para %1.").arg(QLatin1String(what)));
}

} // namespace

// Changes the number of decimals only when the value stays exact: 1.50 (150, 2) to one decimal
// gives 15, while 1.55 is refused. out is written only when the result is true.
bool FbNumeric::rescale(int newDecimals, qint64 &out) const noexcept
{
    // This also keeps n, the index into the limits, between 0 and 18.
    if (decimals < 0 || decimals > kMaxDecimals || newDecimals < 0 || newDecimals > kMaxDecimals)
        return false;
    if (newDecimals == decimals) {
        out = unscaled;
        return true;
    }
    if (newDecimals > decimals) {
        const int n = newDecimals - decimals;
        // Tested before multiplying, since a signed overflow is undefined and could not be
        // detected afterwards.
        if (unscaled > kLimites.maior[n] || unscaled < kLimites.menor[n])
            return false;
        out = unscaled * format::power10(n);
        return true;
    }
    const qint64 factor = format::power10(decimals - newDecimals);
    // A remainder means that digits other than zero would be lost.
    if (unscaled % factor != 0)
        return false;
    out = unscaled / factor;
    return true;
}

QString FbNumeric::toText(QChar decimalMark) const
{
    const bool negative = unscaled < 0;
    // The magnitude of the minimum 64-bit value does not fit: go through unsigned.
    const quint64 magnitude = negative ? quint64(0) - quint64(unscaled) : quint64(unscaled);
    QString digits = QString::number(magnitude);
    if (decimals > 0) {
        // Zeros are added until one digit stands before the mark: 5 with two decimals becomes 005
        // and then 0.05.
        if (digits.size() <= decimals)
            digits = QString(decimals - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - decimals, decimalMark);
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

// Reads an optional sign, digits and at most one comma or point: "-1,50" gives -150 with 2
// decimals. Grouping marks and exponents are refused, and out is left alone on failure.
bool FbNumeric::fromText(const QString &text, FbNumeric &out) noexcept
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    quint64 value = 0;
    int digits = 0;
    // -1 means that no mark has been seen. From the mark on it counts the digits, so a second mark
    // falls through to the digit test and fails.
    int decimals = -1;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if ((c == u',' || c == u'.') && decimals < 0) {
            decimals = 0;
            continue;
        }
        // Leading zeros count toward the 18 digits as well. The limit keeps value far from
        // overflowing.
        if (c < u'0' || c > u'9' || ++digits > kMaxDecimals)
            return false;
        value = value * 10 + quint64(c.unicode() - u'0');
        if (decimals >= 0)
            ++decimals;
    }
    // Empty text, a lone sign or a lone mark ends here.
    if (digits == 0)
        return false;
    out.unscaled = negative ? -qint64(value) : qint64(value);
    out.decimals = decimals < 0 ? 0 : decimals;
    return true;
}

// Compares by value, so 1.5 equals 1.50. Both go to the larger number of decimals, where no digit
// is lost. If one of them does not fit there it cannot equal the other, which does, so false is
// the right answer.
bool operator==(const FbNumeric &a, const FbNumeric &b) noexcept
{
    const int common = std::max(a.decimals, b.decimals);
    qint64 x = 0;
    qint64 y = 0;
    return a.rescale(common, x) && b.rescale(common, y) && x == y;
}

// An invalid date leaves the value null; the time and timestamp constructors do the same.
FbValue::FbValue(QDate value)
{
    if (value.isValid())
        m_value = value;
}

FbValue::FbValue(QTime value)
{
    if (value.isValid())
        m_value = TimeOfDay{value};
}

FbValue::FbValue(const QDateTime &value)
{
    // The date and clock time are kept as they read and only labelled UTC, without conversion:
    // 14:30 local stays 14:30, and no daylight saving change can shift it.
    if (value.isValid())
        m_value = QDateTime(value.date(), value.time(), Qt::UTC);
}

FbValue FbValue::timestamp(QDate date, QTime time)
{
    return FbValue(QDateTime(date, time, Qt::UTC));
}

FbValue::Type FbValue::type() const noexcept
{
    // The numbers are the positions of the types in the variant, so a change in their order must
    // be repeated here.
    switch (m_value.index()) {
    case 1: return Type::Integer;
    case 2: return Type::Numeric;
    case 3: return Type::Double;
    case 4: return Type::Text;
    case 5: return Type::Bytes;
    case 6: return Type::Date;
    case 7: return Type::Time;
    case 8: return Type::Timestamp;
    case 9: return Type::Boolean;
    default: return Type::Null;
    }
}

qint64 FbValue::toInt64() const
{
    if (const auto *i = std::get_if<qint64>(&m_value))
        return *i;
    if (const auto *n = std::get_if<FbNumeric>(&m_value)) {
        if (n->decimals <= 0)
            return n->unscaled;
        if (n->decimals > kMaxDecimals)
            return 0;
        // 2.50 (250, 2) splits into 2 and 50; twice 50 reaches 100, so the result is 3, and -2.50
        // gives -3. The rest is below 10^18, so doubling it cannot overflow.
        const qint64 factor = format::power10(n->decimals);
        const qint64 whole = n->unscaled / factor;
        const qint64 rest = n->unscaled % factor;
        // Halves away from zero, like the engine when it drops decimals.
        if (std::llabs(rest) * 2 >= factor)
            return whole + (n->unscaled < 0 ? -1 : 1);
        return whole;
    }
    if (const auto *b = std::get_if<bool>(&m_value))
        return *b ? 1 : 0;
    // Only whole numbers pass: " 12 " gives 12, but "12,5" raises. Null and double values raise
    // too.
    if (const auto *s = std::get_if<QString>(&m_value)) {
        bool ok = false;
        const qint64 v = s->trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    notConvertible("inteiro");
}

int FbValue::toInt() const
{
    const qint64 v = toInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ERangeError(QStringLiteral("Valor %1 fora da faixa de um inteiro.").arg(v));
    return int(v);
}

// A double is refused and not rounded to some number of decimals.
FbNumeric FbValue::toNumeric() const
{
    if (const auto *n = std::get_if<FbNumeric>(&m_value))
        return *n;
    if (const auto *i = std::get_if<qint64>(&m_value))
        return FbNumeric{*i, 0};
    if (const auto *s = std::get_if<QString>(&m_value)) {
        FbNumeric n;
        if (FbNumeric::fromText(*s, n))
            return n;
    }
    notConvertible("número decimal");
}

double FbValue::toDouble() const
{
    if (const auto *d = std::get_if<double>(&m_value))
        return *d;
    if (const auto *i = std::get_if<qint64>(&m_value))
        return double(*i);
    // Reading the decimal text rounds once, to the nearest double; converting the integer and then
    // dividing could round twice.
    if (const auto *n = std::get_if<FbNumeric>(&m_value))
        return n->toText().toDouble();
    if (const auto *s = std::get_if<QString>(&m_value)) {
        // Parsing as a decimal first lets a comma serve as the mark, but text such as "1e3"
        // raises.
        FbNumeric n;
        if (FbNumeric::fromText(*s, n))
            return n.toText().toDouble();
    }
    notConvertible("número");
}

QString FbValue::toText() const
{
    switch (type()) {
    case Type::Null: return {};
    case Type::Integer: return QString::number(std::get<qint64>(m_value));
    case Type::Numeric: return std::get<FbNumeric>(m_value).toText();
    // 17 significant digits are enough to read the same double back.
    case Type::Double: return QString::number(std::get<double>(m_value), 'g', 17);
    case Type::Text: return std::get<QString>(m_value);
    case Type::Bytes: return text::fromWin1252(std::get<QByteArray>(m_value));
    case Type::Date: return std::get<QDate>(m_value).toString(QStringLiteral("yyyy-MM-dd"));
    case Type::Time: return std::get<TimeOfDay>(m_value).time.toString(QStringLiteral("hh:mm:ss.zzz"));
    case Type::Timestamp:
        return std::get<QDateTime>(m_value).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case Type::Boolean: return std::get<bool>(m_value) ? QStringLiteral("T") : QStringLiteral("F");
    }
    return {};
}

QByteArray FbValue::toBytes() const
{
    if (const auto *b = std::get_if<QByteArray>(&m_value))
        return *b;
    return text::toWin1252(toText());
}

QDate FbValue::toDate() const
{
    if (const auto *d = std::get_if<QDate>(&m_value))
        return *d;
    if (const auto *t = std::get_if<QDateTime>(&m_value))
        return t->date();
    notConvertible("data");
}

QTime FbValue::toTime() const
{
    if (const auto *t = std::get_if<TimeOfDay>(&m_value))
        return t->time;
    if (const auto *t = std::get_if<QDateTime>(&m_value))
        return t->time();
    notConvertible("hora");
}

QDateTime FbValue::toDateTime() const
{
    if (const auto *t = std::get_if<QDateTime>(&m_value))
        return *t;
    // A date alone becomes its midnight, labelled UTC like the other timestamps here.
    if (const auto *d = std::get_if<QDate>(&m_value))
        return QDateTime(*d, QTime(0, 0), Qt::UTC);
    notConvertible("data e hora");
}

// Text is not accepted, not even the T and F that toText writes.
bool FbValue::toBool() const
{
    if (const auto *b = std::get_if<bool>(&m_value))
        return *b;
    if (const auto *i = std::get_if<qint64>(&m_value))
        return *i != 0;
    notConvertible("lógico");
}

bool operator==(const FbValue &a, const FbValue &b)
{
    return a.m_value == b.m_value;
}

} // namespace tavir

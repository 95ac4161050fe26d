/*
 * Converts numbers between doubles, text and exact decimals, and orders field values of different
 * kinds. Inputs are first taken apart into digits and a power of ten held in 128 bits; toNumeric
 * then rounds or extends that to the requested decimals and checks that it fits in 64 bits.
 * compareValues groups kinds by rank and, for numbers, compares exactly through compareNumeric
 * unless a double takes part. No state is kept between calls, and the conversions report failure
 * by returning false.
 */
#include "platform/dataset/data_values_p.h"

#include "platform/format/numbers.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavir::dataset_internal {

namespace {

// GCC's 128-bit integers hold the products of two 64-bit values and 36-digit decimals.
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

constexpr int kMaxDigits = 18;

// Digits and a power of ten: value = digits x 10^exponent, digits without sign.
struct Scaled
{
    bool negative = false;
    u128 digits = 0;
    int exponent = 0;
};

u128 power10Wide(int n) noexcept
{
    u128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Rounds a scaled value to `decimals` decimals, half away from zero; false when the result
// does not fit in 64 bits or has more than 18 decimals.
bool toNumeric(Scaled s, int decimals, FbNumeric &out) noexcept
{
    if (decimals < 0 || decimals > kMaxDigits)
        return false;
    // Positive when digits must be cut, negative when zeros must be added: 1.005, held as 1005
    // with exponent -3, gives 3 - 2 = 1 when two decimals are wanted.
    int drop = -s.exponent - decimals;
    if (drop > 0) {
        // 10^38 is the largest power of ten an unsigned 128-bit integer holds; for a longer cut
        // the result counts as zero.
        if (drop > 38) {
            s.digits = 0;
        } else {
            const u128 div = power10Wide(drop);
            const u128 q = s.digits / div;
            const u128 r = s.digits % div;
            // A remainder of half the divisor or more rounds up. For 1005 cut by 10, q is 100 and
            // r is 5, so 5 >= 10 - 5 gives 101.
            s.digits = q + (r >= div - r ? 1 : 0);
        }
    }
    const u128 limit = static_cast<u128>(std::numeric_limits<qint64>::max());
    for (; drop < 0; ++drop) {
        if (s.digits > limit)
            return false;
        s.digits *= 10;
    }
    if (s.digits > limit)
        return false;
    const qint64 v = qint64(s.digits);
    // digits is at most the largest qint64 here, so negating v cannot overflow.
    out.unscaled = s.negative ? -v : v;
    out.decimals = decimals;
    return true;
}

} // namespace

bool roundNumeric(const FbNumeric &in, int decimals, FbNumeric &out) noexcept
{
    // in is read completely before out is written, so both may be the same object; TField::convert
    // relies on that.
    Scaled s;
    s.negative = in.unscaled < 0;
    // Widened before the sign changes, because the most negative 64-bit value has no positive
    // counterpart in 64 bits.
    s.digits = s.negative ? static_cast<u128>(-(static_cast<i128>(in.unscaled)))
                          : static_cast<u128>(in.unscaled);
    s.exponent = -in.decimals;
    return toNumeric(s, decimals, out);
}

bool numericFromDouble(double value, int decimals, FbNumeric &out) noexcept
{
    if (!std::isfinite(value))
        return false;
    if (value == 0) {
        out = FbNumeric{0, std::max(decimals, 0)};
        return decimals >= 0 && decimals <= kMaxDigits;
    }
    char buf[64];
    // One digit before the point and 14 after make the 15 significant digits. 1.005, stored in
    // binary slightly below that value, comes out as 1.00500000000000e+00 and so rounds to 1.01 at
    // two decimals.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    if (res.ec != std::errc())
        return false;
    const char *e = static_cast<const char *>(std::memchr(buf, 'e', size_t(res.ptr - buf)));
    if (!e)
        return false;
    Scaled s;
    s.negative = value < 0;
    int fraction = 0;
    bool afterPoint = false;
    for (const char *p = buf; p < e; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        s.digits = s.digits * 10 + unsigned(*p - '0');
        if (afterPoint)
            ++fraction;
    }
    int exp10 = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exp10);
    s.exponent = exp10 - fraction;
    if (s.exponent > kMaxDigits)
        return false;
    for (; s.exponent > 0; --s.exponent)
        s.digits *= 10;
    return toNumeric(s, decimals, out);
}

bool numericFromDoubleAny(double value, FbNumeric &out) noexcept
{
    // The first scale that fits is the largest one. 12.5 with 18 decimals would need 1.25 x 10^19,
    // beyond 64 bits, so it comes back as 1250000000000000000 with 17 decimals.
    for (int decimals = kMaxDigits; decimals >= 0; --decimals)
        if (numericFromDouble(value, decimals, out))
            return true;
    return false;
}

bool numericFromText(const QString &text, int decimals, FbNumeric &out) noexcept
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    Scaled s;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        s.negative = t[i++] == u'-';
    bool anyDigit = false;
    int significant = 0;
    // -1 means no decimal mark so far; after the mark it counts decimals. A second mark fails as a
    // non-digit, so 1.234,5 is refused.
    int fraction = -1;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if ((c == u',' || c == u'.') && fraction < 0) {
            fraction = 0;
            continue;
        }
        if ((c == u'e' || c == u'E') && anyDigit)
            break;
        if (c < u'0' || c > u'9')
            return false;
        anyDigit = true;
        if (fraction >= 0)
            ++fraction;
        // Leading zeros do not use up the 36-digit limit, but those after the mark have already
        // been counted as decimals: 0,05 gives digits 5 and fraction 2.
        if (significant == 0 && c == u'0')
            continue;
        if (++significant > 36)
            return false;
        s.digits = s.digits * 10 + unsigned(c.unicode() - u'0');
    }
    if (!anyDigit)
        return false;
    int exp10 = 0;
    if (i < t.size()) {
        bool ok = false;
        exp10 = t.mid(i + 1).toInt(&ok);
        if (!ok || exp10 > 40 || exp10 < -40)
            return false;
    }
    s.exponent = exp10 - std::max(fraction, 0);
    // As many decimals as remain once the exponent is applied: 1,25E1 has exponent 1 - 2 = -1 and
    // keeps one decimal.
    if (decimals < 0)
        decimals = std::max(-s.exponent, 0);
    for (; s.exponent > 0; --s.exponent) {
        if (s.digits > static_cast<u128>(std::numeric_limits<qint64>::max()))
            return false;
        s.digits *= 10;
    }
    return toNumeric(s, decimals, out);
}

long double numericToLongDouble(const FbNumeric &n) noexcept
{
    return static_cast<long double>(n.unscaled) / std::pow(10.0L, n.decimals);
}

QString numericShortText(const FbNumeric &n, QChar mark)
{
    QString s = n.toText(mark);
    if (n.decimals > 0) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(mark))
            s.chop(1);
    }
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

int compareNumeric(const FbNumeric &a, const FbNumeric &b) noexcept
{
    const int d = std::max(a.decimals, b.decimals);
    i128 x = a.unscaled;
    i128 y = b.unscaled;
    // Both sides are brought to the larger scale: 1.5 against 1.50 compares 150 with 150. A 64-bit
    // value with 18 zeros added still fits in 128 bits.
    for (int i = a.decimals; i < d; ++i)
        x *= 10;
    for (int i = b.decimals; i < d; ++i)
        y *= 10;
    return x < y ? -1 : x > y ? 1 : 0;
}

bool isNumber(const FbValue &v) noexcept
{
    switch (v.type()) {
    case FbValue::Type::Integer:
    case FbValue::Type::Numeric:
    case FbValue::Type::Double:
    case FbValue::Type::Boolean: return true;
    default: return false;
    }
}

namespace {

FbNumeric exactOf(const FbValue &v)
{
    if (v.type() == FbValue::Type::Boolean)
        return FbNumeric{v.toBool() ? 1 : 0, 0};
    return v.toNumeric();
}

// Kinds that share a rank are compared by value; across ranks the lower one sorts first.
int rank(FbValue::Type t)
{
    switch (t) {
    case FbValue::Type::Null: return 0;
    case FbValue::Type::Integer:
    case FbValue::Type::Numeric:
    case FbValue::Type::Double:
    case FbValue::Type::Boolean: return 1;
    case FbValue::Type::Date:
    case FbValue::Type::Timestamp: return 2;
    case FbValue::Type::Time: return 3;
    case FbValue::Type::Text: return 4;
    case FbValue::Type::Bytes: return 5;
    }
    return 6;
}

} // namespace

int compareValues(const FbValue &a, const FbValue &b, bool caseInsensitive)
{
    const FbValue::Type ta = a.type();
    const FbValue::Type tb = b.type();
    if (ta == FbValue::Type::Integer && tb == FbValue::Type::Integer) {
        const qint64 x = a.toInt64();
        const qint64 y = b.toInt64();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (ta == FbValue::Type::Text && tb == FbValue::Type::Text)
        return a.toText().compare(b.toText(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    const int ra = rank(ta);
    const int rb = rank(tb);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0: return 0;
    case 1: {
        if (ta == FbValue::Type::Double || tb == FbValue::Type::Double) {
            const double x = a.toDouble();
            const double y = b.toDouble();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        return compareNumeric(exactOf(a), exactOf(b));
    }
    case 2: {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case 3: {
        const QTime x = a.toTime();
        const QTime y = b.toTime();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case 5: {
        const QByteArray x = a.toBytes();
        const QByteArray y = b.toBytes();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    default: return 0;
    }
}

} // namespace tavir::dataset_internal

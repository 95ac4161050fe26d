/*
 * Reads numbers from text and writes them as text with the program's own separators. The integer
 * parser reports failure as a position and the other readers as false; the throwing and
 * default-value forms are built on those. For writing, a floating-point value becomes decimal
 * digits with an exponent, is rounded on those digits and is laid out in fixed, general or picture
 * form. Fixed text first tries a route on 128-bit integers and falls back to the digit route when
 * that declines, so both must give the same text.
 */
#include "platform/format/numbers.h"

#include "platform/errors/errors.h"
#include "platform/text/no_lugar.h"

#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tavir::format {

namespace {

// A finite value as its decimal digits: value = 0.d1d2d3... x 10^exponent.
struct Decimal
{
    // Also set for -0.0 and kept when rounding leaves zero, so the writers look at digits before
    // they put a minus.
    bool negative = false;
    std::string digits; // no leading zeros; empty for zero
    int exponent = 0;
};

// The value must be finite and precision at least 1: the callers sort out NaN and infinities
// first, and pass 18 or a precision clamped to 1-18.
Decimal toDecimal(long double value, int precision)
{
    Decimal d;
    d.negative = std::signbit(value);
    const long double mag = std::fabs(value);
    if (mag == 0)
        return d;
    char buf[128];
    const auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, precision - 1);
    std::string text(buf, res.ptr);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exp10 = std::stoi(text.substr(e + 1));
    for (char c : mantissa)
        if (c != '.')
            d.digits.push_back(c);
    // Scientific form has one digit before the point and this form has none: 12.5 arrives as
    // 1.25e+01 and becomes "125" with exponent 2.
    d.exponent = exp10 + 1;
    // Trailing zeros go so that the digit count shows how many decimals matter; digitAt gives them
    // back when a layout needs them.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Rounds to `decimals` places after the point, half away from zero on the decimal digits.
void roundDecimals(Decimal &d, int decimals)
{
    // The number of leading digits that survive. 1234.565 is "1234565" with exponent 4; at two
    // decimals keep is 6, the seventh digit is 5, and the result is "123457", or 1234.57.
    const long keep = static_cast<long>(d.exponent) + decimals;
    if (static_cast<long>(d.digits.size()) <= keep)
        return;
    // Below a tenth of the last place nothing can round up. With keep at exactly 0 the first digit
    // still decides: 0.006 at two decimals becomes 0.01.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        long i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        // The carry ran through every digit kept, or none was kept: 9.99 at one decimal turns "99"
        // into "00", then "100" with exponent 2, which is 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

char digitAt(const Decimal &d, long pos) // pos 0 = first digit
{
    // Positions outside the digits read as zero on both sides, which supplies the zeros after the
    // point in 0.005 as well as those that end 1200.
    return pos >= 0 && pos < static_cast<long>(d.digits.size()) ? d.digits[static_cast<size_t>(pos)] : '0';
}

QString integralPart(const Decimal &d)
{
    if (d.digits.empty() || d.exponent <= 0)
        return QStringLiteral("0");
    QString s;
    for (long i = 0; i < d.exponent; ++i)
        s.append(QLatin1Char(digitAt(d, i)));
    return s;
}

QString fractionPart(const Decimal &d, int decimals)
{
    QString s;
    // The exponent is the index of the first decimal and may be negative: 0.005 has exponent -2,
    // so three decimals read positions -2, -1 and 0, giving "005".
    for (int i = 0; i < decimals; ++i)
        s.append(QLatin1Char(digitAt(d, static_cast<long>(d.exponent) + i)));
    return s;
}

bool isBlank(QChar c) { return c == QLatin1Char(' '); }

// Sets code to 0 on success, else to the 1-based position where reading stopped: "12x" gives 3 and
// an empty text 1. Leading blanks are skipped, but a trailing one is an error. The result is 0 on
// failure, so only code tells a failure from a real zero.
template <typename Int>
Int valInteger(QStringView text, int &code) noexcept
{
    using U = std::make_unsigned_t<Int>;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // The negative side reaches one further, so that the lowest value of the type can be read.
    // Only decimal digits are held to this limit.
    const U limit = negative ? U(std::numeric_limits<Int>::max()) + 1 : U(std::numeric_limits<Int>::max());
    U acc = 0;
    bool any = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        if (digit < 0)
            break;
        const U base = hex ? 16 : 10;
        // Tested before multiplying, since acc would wrap unnoticed. For int the limit is
        // 2147483647: after 214748364 a 7 passes, while an 8 passes only with a minus.
        if (!hex && acc > (limit - U(digit)) / base) {
            code = static_cast<int>(i + 1);
            return 0;
        }
        // Hexadecimal may fill all the bits of the type, sign bit included; it fails only when the
        // next shift would push out a set bit. For int, "$FFFFFFFF" is accepted and reads as -1.
        if (hex && acc > (std::numeric_limits<U>::max() >> 4)) {
            code = static_cast<int>(i + 1);
            return 0;
        }
        acc = acc * base + U(digit);
        any = true;
    }
    // Catches a foreign character as well as a text with no digit at all, such as "-", "$" or
    // "0x".
    if (i < n || !any) {
        code = static_cast<int>(i + 1);
        return 0;
    }
    code = 0;
    if (hex)
        return negative ? Int(U(0) - acc) : Int(acc);
    // Negating in the unsigned type gives the lowest value without a signed overflow.
    return negative ? Int(U(0) - acc) : Int(acc);
}

} // namespace

int valInt(QStringView text, int &code) noexcept { return valInteger<int>(text, code); }
qint64 valInt64(QStringView text, int &code) noexcept { return valInteger<qint64>(text, code); }

// On false, value stays as it was; code is used only to tell success.
bool tryStrToInt(QStringView text, int &value) noexcept
{
    int code = 0;
    const int v = valInt(text, code);
    if (code != 0)
        return false;
    value = v;
    return true;
}

int strToInt(QStringView text)
{
    int v = 0;
    if (!tryStrToInt(text, v))
        throw EConvertError(invalidIntegerMessage(text.toString()));
    return v;
}

int strToIntDef(QStringView text, int def) noexcept
{
    int v = def;
    return tryStrToInt(text, v) ? v : def;
}

bool tryStrToInt64(QStringView text, qint64 &value) noexcept
{
    int code = 0;
    const qint64 v = valInt64(text, code);
    if (code != 0)
        return false;
    value = v;
    return true;
}

qint64 strToInt64(QStringView text)
{
    qint64 v = 0;
    if (!tryStrToInt64(text, v))
        throw EConvertError(invalidIntegerMessage(text.toString()));
    return v;
}

// Rebuilds the text in the form from_chars reads, with a point as decimal mark, and converts that.
// Blanks at both ends are allowed, and digits may be missing on one side of the mark, as in ",5"
// or "5,". On false, value is untouched.
bool tryStrToFloat(QStringView text, long double &value) noexcept
{
    qsizetype i = 0, n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    while (n > i && isBlank(text[n - 1]))
        --n;
    std::string s;
    // from_chars takes no plus before the number, so that sign is dropped here; the minus is kept
    // as the first character of s.
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-'))
            s.push_back('-');
        ++i;
    }
    bool digits = false;
    // isDigit also accepts digits of other scripts; the second test keeps to ASCII, as the cast to
    // char needs.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        s.push_back(static_cast<char>(text[i].unicode()));
        digits = true;
        ++i;
    }
    if (i < n && text[i] == QChar(kDecimalSeparator)) {
        s.push_back('.');
        ++i;
        while (i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
            s.push_back(static_cast<char>(text[i].unicode()));
            digits = true;
            ++i;
        }
    }
    if (!digits)
        return false;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        s.push_back('e');
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            s.push_back(static_cast<char>(text[i].unicode()));
            ++i;
        }
        bool expDigits = false;
        while (i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
            s.push_back(static_cast<char>(text[i].unicode()));
            expDigits = true;
            ++i;
        }
        if (!expDigits)
            return false;
    }
    // Anything left over refuses the text, thousand separators included: "1.234,5" stops at its
    // point.
    if (i != n)
        return false;
    long double v = 0;
    const char *begin = s.data();
    // The magnitude is converted alone and the sign put back at the end.
    if (*begin == '-')
        ++begin;
    const auto res = std::from_chars(begin, s.data() + s.size(), v);
    if (res.ec == std::errc::invalid_argument || res.ptr != s.data() + s.size())
        return false;
    // from_chars gives the same error at both ends of the range, so the sign of the exponent
    // decides: "1e-5000" reads as 0 and "1e5000" is refused.
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is no number of ours.
        if (std::string_view(begin).find("e-") == std::string_view::npos)
            return false;
        v = 0;
    }
    value = s[0] == '-' ? -v : v;
    return true;
}

long double strToFloat(QStringView text)
{
    long double v = 0;
    if (!tryStrToFloat(text, v))
        throw EConvertError(invalidFloatMessage(text.toString()));
    return v;
}

long double strToFloatDef(QStringView text, long double def) noexcept
{
    long double v = def;
    return tryStrToFloat(text, v) ? v : def;
}

// Gives the amount as a whole number of ten-thousandths, without passing through floating point:
// "12,34567" collects 123456, the fifth decimal 7 rounds up, and value is 123457. No exponent is
// accepted, and value is untouched on false.
bool tryStrToCurr(QStringView text, qint64 &value) noexcept
{
    qsizetype i = 0, n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    while (n > i && isBlank(text[n - 1]))
        --n;
    bool negativo = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negativo = text[i] == QLatin1Char('-');
        ++i;
    }
    constexpr qint64 kLimite = std::numeric_limits<qint64>::max();
    __extension__ unsigned __int128 inteiro = 0;
    bool digitos = false;
    const auto digito = [&](qsizetype k) { return text[k].unicode() >= u'0' && text[k].unicode() <= u'9'; };
    while (i < n && digito(i)) {
        inteiro = inteiro * 10 + (text[i].unicode() - u'0');
        // Checking at each digit keeps the 128-bit sum from wrapping on a long text; the limit is
        // tested again once the decimals are in.
        if (inteiro > kLimite)
            return false;
        digitos = true;
        ++i;
    }
    int casas = 0;
    bool arredondaCima = false;
    if (i < n && text[i] == QChar(kDecimalSeparator)) {
        ++i;
        while (i < n && digito(i)) {
            const int d = text[i].unicode() - u'0';
            if (casas < 4) {
                inteiro = inteiro * 10 + d;
                ++casas;
            } else if (casas == 4) {
                // The fifth decimal decides the rounding: half away from zero.
                arredondaCima = d >= 5;
                ++casas;
            }
            digitos = true;
            ++i;
        }
    }
    if (!digitos || i != n)
        return false;
    // Fills up to four decimals: "12,3" holds 123 with one decimal and becomes 123000. casas
    // stands at 5 once a rounding digit was seen, hence the min.
    for (int c = std::min(casas, 4); c < 4; ++c)
        inteiro *= 10;
    if (arredondaCima)
        ++inteiro;
    // The limit is the same for both signs, so the negation below cannot overflow and the lowest
    // qint64 is not accepted.
    if (inteiro > kLimite)
        return false;
    value = negativo ? -qint64(inteiro) : qint64(inteiro);
    return true;
}

// Numbers come first, and any but zero is true. The words match in either case but with no blanks
// around them, while a number may have blanks.
bool tryStrToBool(QStringView text, bool &value) noexcept
{
    long double v = 0;
    if (tryStrToFloat(text, v)) {
        value = v != 0;
        return true;
    }
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

bool strToBool(QStringView text)
{
    bool v = false;
    if (!tryStrToBool(text, v))
        throw EConvertError(invalidBooleanMessage(text.toString()));
    return v;
}

namespace {

__extension__ typedef unsigned __int128 u128;

// Index n holds 10^n; 10^19 is the last power that fits 64 bits.
constexpr quint64 kPot10[] = {1ULL,
                              10ULL,
                              100ULL,
                              1000ULL,
                              10000ULL,
                              100000ULL,
                              1000000ULL,
                              10000000ULL,
                              100000000ULL,
                              1000000000ULL,
                              10000000000ULL,
                              100000000000ULL,
                              1000000000000ULL,
                              10000000000000ULL,
                              100000000000000ULL,
                              1000000000000000ULL,
                              10000000000000000ULL,
                              100000000000000000ULL,
                              1000000000000000000ULL,
                              10000000000000000000ULL};

//! The text of total units of the last of `decimals` places: sign (only of a value that did not
//! round to zero), integral part, decimals.
bool textoDeUnidades(long double value, u128 total, int decimals, QChar decimalMark, QString &out)
{
    // Filled from the last digit to the sign, with "," standing for the decimal mark, then copied
    // in reverse. For total 5 at two decimals it holds "50,0", which comes out as 0,05.
    char buf[96];
    int n = 0;
    u128 x = total;
    int casas = decimals;
    // Peels off digits until the rest fits 64 bits, where the division is cheaper. The mark may
    // already fall within this loop; casas is then 0 or less and the next loop does nothing.
    while (x > ~0ULL) { // rare: beyond 64 bits
        buf[n++] = static_cast<char>('0' + static_cast<int>(x % 10));
        x /= 10;
        if (--casas == 0)
            buf[n++] = ',';
    }
    quint64 y = static_cast<quint64>(x);
    for (; casas > 0; --casas) {
        buf[n++] = static_cast<char>('0' + static_cast<int>(y % 10));
        y /= 10;
        if (casas == 1)
            buf[n++] = ',';
    }
    // Runs at least once, so a value below 1 still gets its zero before the mark.
    do {
        buf[n++] = static_cast<char>('0' + static_cast<int>(y % 10));
        y /= 10;
    } while (y != 0);
    if (value < 0 && total != 0)
        buf[n++] = '-';
    char16_t *d = text::redimensionaNoLugar(out, n);
    for (int i = 0; i < n; ++i) {
        const char ch = buf[n - 1 - i];
        d[i] = ch == ',' ? decimalMark.unicode() : char16_t(static_cast<unsigned char>(ch));
    }
    return true;
}


// The same text as formatFixedDigitos for the values money and quantities take (0,01 up to 10^17,
// up to 18 decimals), computed on the exact binary value with integers: the value is first
// rounded to 18 significant digits (to nearest, ties to even, as the decimal conversion does),
// then once, half away from zero, at `decimals` places or at `precision` significant digits,
// whichever comes first. False for the other values.
bool formatFixedInteiro(long double value, int decimals, int precision, QChar decimalMark, QString &out)
{
    // On false nothing has been written to out, and the callers turn to formatFixedDigitos.
    if (decimals > 18)
        return false;
    const long double mag = std::fabs(value);
    if (mag == 0) {
        // The resize fills with zeros and the second one is then replaced by the mark: two
        // decimals give four characters, "0", the mark and "00". -0.0 gets no sign.
        out.resize(decimals > 0 ? decimals + 2 : 1, QLatin1Char('0'));
        if (decimals > 0)
            out[1] = decimalMark;
        return true;
    }
    // Written as a negation so that NaN, which fails every comparison, is declined too.
    if (!(mag >= 0.01L && mag < 1e17L))
        return false;
    u128 total = 0;
    // Below 10^9 with six decimals there are under 10^15 units, and 18 significant digits leave at
    // least nine decimals, more than the six asked for. A lower precision could cut earlier, so it
    // takes the long way.
    if (precision >= 18 && decimals <= 6 && mag < 1e9L) {
        // Most values (money and quantities read back from the database) lie within a quarter
        // of a unit of their last decimal: neither rounding can move them off that unit. The
        // product is within a 2^-11 of a unit however it rounds (below 2^53 units).
        const long double unidades = mag * static_cast<long double>(kPot10[decimals]);
        const long long inteiro = std::llroundl(unidades);
        // A value near a half must not be decided here: 1234.565 at two decimals is about 123456.5
        // units and goes on to the exact steps.
        if (std::fabs(unidades - static_cast<long double>(inteiro)) < 0.25L) {
            total = static_cast<u128>(inteiro);
            return textoDeUnidades(value, total, decimals, decimalMark, out);
        }
    }
    // mag = m / 2^sh exactly, m holding the 64 bits of the significand.
    int ex = 0;
    // frexp gives f from 0.5 to below 1, so scaling by 2^64 yields a whole number with its top bit
    // set.
    const long double f = std::frexp(mag, &ex);
    const quint64 m = static_cast<quint64>(std::ldexp(f, 64));
    const int sh = 64 - ex; // 7 .. 70 in this range
    // e10: digits before the point (0 or -1 below 1); k = 18 - e10 decimals make 18 digits.
    int e10 = static_cast<int>(std::floor((ex - 1) * 0.30102999566398119521)) + 1;
    u128 q = 0, resto = 0;
    int k = 0;
    // The estimate of e10 comes from the binary exponent and can be off, so q is checked for
    // exactly 18 digits. For 12.5 the estimate is 1, k is 17 and q is 1.25 x 10^18, too large;
    // with e10 at 2, k is 16 and q is 1.25 x 10^17.
    for (int tentativa = 0;; ++tentativa) {
        k = 18 - e10;
        if (k < 0 || k > 19 || tentativa == 3)
            return false;
        // A 64-bit significand times at most 10^19 stays within 128 bits, which is why k may not
        // pass 19.
        const u128 t = static_cast<u128>(m) * kPot10[k];
        q = t >> sh;
        // The bits shifted out of q, kept whole so that a tie can be told from a near tie.
        resto = t & ((static_cast<u128>(1) << sh) - 1);
        if (q >= kPot10[18])
            ++e10;
        else if (q < kPot10[17])
            --e10;
        else
            break;
    }
    const u128 metade = static_cast<u128>(1) << (sh - 1);
    if (resto > metade || (resto == metade && (q & 1) != 0))
        ++q;
    if (q == kPot10[18]) { // 9,99...9 carried into a new digit
        q = kPot10[17];
        --k;
    }
    // q has k decimals. The one rounding: at c decimals (negative: in the integral part).
    const int c = std::min(decimals, std::clamp(precision, 1, 18) - 18 + k);
    // With 14 integral digits k is 4; a precision of 15 then makes c 1, even when two decimals
    // were asked for.
    total = q;
    if (c < k) {
        const int corte = k - c; // 18 - the significant digits kept
        // More than all 18 digits would go, so the value is below a tenth of the unit kept and
        // rounds to zero. This also keeps corte within 18 digits for the division.
        if (corte > 18) {
            total = 0;
        } else {
            // q < 10^18: the division in 64 bits.
            const quint64 div = kPot10[corte];
            const quint64 q64 = static_cast<quint64>(q);
            total = q64 / div;
            // Doubling the remainder tests for half without a fraction. It stays under 2 x 10^18,
            // which fits 64 bits.
            if ((q64 % div) * 2 >= div)
                ++total;
        }
        // Brings total back to units of the last decimal asked for: places lost to the precision
        // are written as zeros, in the integral part too when c is negative.
        for (int i = c; i < decimals; ++i)
            total *= 10;
    } else {
        for (int i = k; i < decimals; ++i)
            total *= 10;
    }
    return textoDeUnidades(value, total, decimals, decimalMark, out);
}

} // namespace

QString formatFixedDigitos(long double value, int decimals, int precision, QChar decimalMark)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    decimals = std::max(decimals, 0);
    // One rounding of the 18-digit form, at the last decimal or at the last significant digit
    // allowed, whichever comes first; rounding twice would carry ...4999 up.
    Decimal d = toDecimal(value, 18);
    // precision - exponent is how many decimals the significant digits allow: 12345.678 at
    // precision 6 allows one, so two decimals give 12345.70. A negative count rounds within the
    // integral part.
    roundDecimals(d, std::min(decimals, std::clamp(precision, 1, 18) - d.exponent));
    QString s;
    // A negative value that rounded to nothing is written without a sign, as in textoDeUnidades.
    if (d.negative && !d.digits.empty())
        s.append(QLatin1Char('-'));
    s.append(integralPart(d));
    if (decimals > 0) {
        s.append(decimalMark);
        s.append(fractionPart(d, decimals));
    }
    return s;
}

QString formatFixed(long double value, int decimals, int precision, QChar decimalMark)
{
    QString s;
    // Negative decimals are raised to 0 first, because the integer route uses the count as an
    // index into kPot10.
    if (formatFixedInteiro(value, std::max(decimals, 0), precision, decimalMark, s))
        return s;
    return formatFixedDigitos(value, decimals, precision, decimalMark);
}

// Gives the text of formatFixed in the caller's own string, whose earlier content is lost.
void formatFixedEm(QString &out, long double value, int decimals, int precision, QChar decimalMark)
{
    // formatFixedInteiro fills only what it grows: it starts from an empty text, as in formatFixed.
    text::redimensionaNoLugar(out, 0);
    if (!formatFixedInteiro(value, std::max(decimals, 0), precision, decimalMark, out))
        out = formatFixedDigitos(value, decimals, precision, decimalMark);
}

// Writes the shortest form at the given significant digits: no padding and no trailing zeros.
QString formatGeneral(long double value, int precision)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    precision = std::clamp(precision, 1, 18);
    const Decimal d = toDecimal(value, precision);
    if (d.digits.empty())
        return QStringLiteral("0");
    QString s;
    if (d.negative)
        s.append(QLatin1Char('-'));
    const int n = static_cast<int>(d.digits.size());
    // Scientific form takes over above precision integral digits or below 0.00001. At precision
    // 15, 10^15 has 16 digits and becomes "1E15", while 0.00001 has exponent -4 and is still
    // written out.
    if (d.exponent > precision || d.exponent < -4) {
        s.append(QLatin1Char(d.digits[0]));
        if (n > 1) {
            s.append(QChar(kDecimalSeparator));
            s.append(QString::fromLatin1(d.digits.data() + 1, n - 1));
        }
        s.append(QLatin1Char('E'));
        // One less, because the mantissa here has a digit before the mark while Decimal has none.
        s.append(QString::number(d.exponent - 1));
        return s;
    }
    s.append(integralPart(d));
    // Digits beyond the exponent are decimals: "125" with exponent 2 has one, giving 12,5.
    if (n > d.exponent) {
        s.append(QChar(kDecimalSeparator));
        s.append(fractionPart(d, n - d.exponent));
    }
    return s;
}

QString formatFloat(QStringView pattern, long double value)
{
    // Pick the section: positive;negative;zero.
    QList<QStringView> sections;
    {
        qsizetype start = 0;
        QChar quote;
        // A semicolon in quotes is text and splits nothing. The last section is added after the
        // loop, so there is always at least one, even for an empty pattern.
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char(';')) {
                sections.append(pattern.mid(start, i - start));
                start = i + 1;
            }
        }
        sections.append(pattern.mid(start));
    }
    // toDecimal needs a finite value, so these leave here and the picture has no say in their
    // text.
    if (std::isnan(value) || std::isinf(value))
        return formatGeneral(value);

    // Parse the chosen section's placeholders.
    auto analyse = [](QStringView sec, int &minInt, int &decimals, int &maxDecimals, bool &thousands) {
        minInt = 0; decimals = 0; maxDecimals = 0; thousands = false;
        bool afterPoint = false;
        QChar quote;
        for (QChar c : sec) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('.')) {
                afterPoint = true;
            } else if (c == QLatin1Char(',')) {
                // A comma anywhere before the point groups the thousands (",0.00" as "#,##0.00").
                if (!afterPoint)
                    thousands = true;
            } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                if (afterPoint) {
                    ++maxDecimals;
                    // The last "0" after the point sets how many decimals are always shown, and a
                    // "#" behind it is optional: "0.0#" gives decimals 1 and maxDecimals 2.
                    if (c == QLatin1Char('0'))
                        decimals = maxDecimals;
                } else if (c == QLatin1Char('0') || minInt > 0) {
                    // From the first "0" on, each placeholder counts as a required digit: "#,##0"
                    // asks for one and "#000" for three.
                    ++minInt;
                }
            }
        }
    };

    QStringView section = sections[0];
    int minInt = 0, decimals = 0, maxDecimals = 0;
    bool thousands = false;
    analyse(section, minInt, decimals, maxDecimals, thousands);
    Decimal d = toDecimal(value, 18);
    // Rounding comes before the choice of section, so that -0.004 under "0.00;(0.00);-" counts as
    // zero and takes the third one. An empty section is passed over in favour of the first.
    roundDecimals(d, maxDecimals);
    bool useNegativeSection = false;
    if (d.digits.empty() && sections.size() >= 3 && !sections[2].isEmpty()) {
        section = sections[2];
        analyse(section, minInt, decimals, maxDecimals, thousands);
    } else if (d.negative && !d.digits.empty() && sections.size() >= 2 && !sections[1].isEmpty()) {
        section = sections[1];
        useNegativeSection = true;
        analyse(section, minInt, decimals, maxDecimals, thousands);
        // Starts again from the value, since the negative section may ask for more decimals than
        // the first one left.
        d = toDecimal(value, 18);
        roundDecimals(d, maxDecimals);
    }

    // Digits of the number.
    QString intDigits = d.digits.empty() || d.exponent <= 0 ? QString() : integralPart(d);
    // A value below 1 has no integral digits unless the picture asks for them: 0.5 is ",50" under
    // "#.00" and "0,50" under "0.00".
    while (intDigits.size() < minInt)
        intDigits.prepend(QLatin1Char('0'));
    QString fracDigits = fractionPart(d, maxDecimals);
    // Drops only the optional zeros: 1.5 under "0.0#" has "50" and keeps "5".
    while (fracDigits.size() > decimals && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    if (thousands) {
        QString grouped;
        const qsizetype n = intDigits.size();
        for (qsizetype i = 0; i < n; ++i) {
            // Counts the digits still to come, so groups of three line up from the right: 1234567
            // gets its separators before the 2 and the 5. Padding zeros are grouped as well.
            if (i > 0 && (n - i) % 3 == 0)
                grouped.append(QChar(kThousandSeparator));
            grouped.append(intDigits[i]);
        }
        intDigits = grouped;
    }

    // Write the section: the number goes where its first placeholder stands.
    QString out;
    // The minus goes ahead of any literal in the section. A negative section gets none and has to
    // carry its own mark, such as parentheses.
    if (d.negative && !d.digits.empty() && !useNegativeSection)
        out.append(QLatin1Char('-'));
    bool numberWritten = false;
    QChar quote;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out.append(c);
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            // The whole number is written at the first placeholder and later ones write nothing,
            // so a literal between placeholders ends up after it: 12345 under "000-00" gives
            // "12345-".
            if (!numberWritten) {
                out.append(intDigits);
                if (!fracDigits.isEmpty()) {
                    out.append(QChar(kDecimalSeparator));
                    out.append(fracDigits);
                }
                numberWritten = true;
            }
        } else {
            out.append(c);
        }
    }
    // An empty first section lands here and gives the unrounded value in general form. A section
    // of literals alone writes just its text, without the number.
    if (!numberWritten && section.isEmpty())
        return formatGeneral(value);
    return out;
}

// Shared by strToInt and strToInt64, which pass the text as received, blanks included.
QString invalidIntegerMessage(const QString &text)
{
    return QStringLiteral("'%1' não é um valor inteiro válido").arg(text);
}

QString invalidFloatMessage(const QString &text)
{
    return QStringLiteral("'%1' não é um valor numérico válido").arg(text);
}

QString invalidBooleanMessage(const QString &text)
{
    return QStringLiteral("'%1' não é um valor lógico válido").arg(text);
}

} // namespace tavir::format

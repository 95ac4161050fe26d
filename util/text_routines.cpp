/*
 * Pads, trims, splits and filters text, cuts and converts numbers, and turns fixed-position date
 * texts into TDateTime values. These are free functions that keep no state between calls, so they
 * need no order; the larger ones build on the smaller, as truncaValor does on potencia and
 * diferencaDias on diaJuliano. The date readers take their pieces through intAt and raise
 * EConvertError when the pieces make no real date. Most text routines answer odd input, such as a
 * width of 0 or an empty search, with an empty or unchanged result instead.
 */
#include "util/text_routines.h"

#include "platform/errors/errors.h"
#include "platform/format/numbers.h"

#include <QDate>

#include <cmath>
#include <limits>

namespace tavir {

namespace {

constexpr QChar kBlank = QLatin1Char(' ');

// Guarantees a fill of at least one character, which the padding routines rely on when they divide
// by its size.
QString fillOrBlank(const QString &fill)
{
    return fill.isEmpty() ? QString(kBlank) : fill;
}

// Reads characters [pos, pos+len) (1-based) as an integer with the standard conversion.
int intAt(const QString &text, int pos, int len)
{
    return format::strToInt(QStringView(text).mid(pos - 1, len).toString());
}

} // namespace

QString tiraEspacos(const QString &text)
{
    // The range [b, e) shrinks from both ends; in a text of blanks only, b meets e and the result
    // is empty.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == kBlank)
        ++b;
    while (e > b && text[e - 1] == kBlank)
        --e;
    return text.mid(b, e - b);
}

QString completaEsquerda(const QString &text, const QString &fill, int width)
{
    const QString f = fillOrBlank(fill);
    QString s = text;
    if (s.size() < width) {
        // Rounds up so the fill covers the gap, and the cut below removes the excess. For "7",
        // fill "ab" and width 6, five characters are missing, so three fills give "ababab7" and
        // the result is "babab7".
        const qsizetype times = (width - s.size() + f.size() - 1) / f.size();
        s.prepend(f.repeated(times));
    }
    // The test for width is needed because QString::right returns the whole string for a negative
    // count.
    return width <= 0 ? QString() : s.right(width);
}

QString completaDireita(const QString &text, const QString &fill, int width)
{
    const QString f = fillOrBlank(fill);
    QString s = text;
    if (s.size() < width) {
        // The same rounding up as in completaEsquerda, but the excess falls off the end: "7", fill
        // "ab" and width 6 give "7ababab", cut to "7ababa".
        const qsizetype times = (width - s.size() + f.size() - 1) / f.size();
        s.append(f.repeated(times));
    }
    return width <= 0 ? QString() : s.left(width);
}

QString completaBrancosDireita(const QString &text, int width)
{
    return completaDireita(text, QString(kBlank), width);
}

QString aparaBrancos(const QString &text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() < 33)
        ++first;
    while (last > first && text[last - 1].unicode() < 33)
        --last;
    return text.mid(first, last - first);
}

QString completaBrancosEsquerda(const QString &text, int width)
{
    if (width <= 0)
        return QString();
    // A long text keeps its start: "12345" at width 3 gives "123", where completaEsquerda gives
    // "345".
    if (text.size() >= width)
        return text.left(width);
    return QString(width - text.size(), kBlank) + text;
}

QString replicaTexto(const QString &text, int count)
{
    return count <= 0 ? QString() : text.repeated(count);
}

QString textoDireita(const QString &text, int count)
{
    return count <= 0 ? QString() : text.right(count);
}

QString substituiTexto(const QString &text, const QString &searched, const QString &replacement)
{
    // An empty search text matches at every position, so without this exit the loop would never
    // end.
    if (searched.isEmpty())
        return text;
    // Looking again from the start after each replacement finds the same occurrence as looking
    // from just before the replaced span, since nothing matched earlier. When the replacement
    // holds the searched text itself that would never end, so the search goes on after it.
    const bool selfFeeding = replacement.contains(searched);
    QString s = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = s.indexOf(searched, from);
        if (at < 0)
            break;
        s.replace(at, searched.size(), replacement);
        // Stepping back by one less than the searched length catches a match formed across the
        // join. Removing "ab" from "aabb" leaves "ab" after the first pass; the search resumes at
        // 0, finds it and leaves an empty text.
        from = selfFeeding ? at + replacement.size() : std::max<qsizetype>(0, at - searched.size() + 1);
    }
    return s;
}

bool contemTexto(const QString &searched, const QString &text)
{
    // QString::contains is true for an empty search text; here that counts as not found.
    return !searched.isEmpty() && text.contains(searched, Qt::CaseSensitive);
}

QString somenteAlfanumericos(const QString &text)
{
    // Only a-z is raised, so accented letters fail the filter below and are dropped: "ação 1"
    // gives "AO1".
    QString upper = text;
    for (QChar &c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    const QString trimmed = tiraEspacos(upper);
    QString out;
    out.reserve(trimmed.size());
    for (QChar c : trimmed)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            out.append(c);
    return out;
}

// Turns "1.234,56" into "1234.56". A minus sign is dropped with the other marks, and letters pass
// through unchanged.
QString limpaNumero(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == kBlank || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('/'))
            continue;
        out.append(c == QLatin1Char(',') ? QLatin1Char('.') : c);
    }
    return out;
}

int separaTexto(const QString &text, QStringList &list, QChar separator)
{
    // A blank text leaves the list as it was.
    if (textoVazio(text))
        return 0;
    if (separator == kBlank || separator.isNull())
        separator = QLatin1Char(';');
    // Cleared only after the blank check, so a caller that gets 0 must not take the list's
    // contents for a result of this call.
    list.clear();
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0)
            break;
        list.append(text.mid(start, at - start));
        start = at + 1;
    }
    const QString last = text.mid(start);
    // Empty parts in the middle are kept but a blank last one is not: "a;;b;" gives "a", "" and
    // "b", and returns 3.
    if (!textoVazio(last))
        list.append(last);
    return static_cast<int>(list.size());
}

QStringList quebraTextoDelimitadores(const QString &text, const QString &delimiters)
{
    QStringList parts;
    auto isDelimiter = [&](QChar c) { return delimiters.contains(c); };
    const qsizetype n = text.size();
    // An empty delimiter set also comes this way: nothing matches, and a text that is not empty
    // comes back as one part. With "," the text "a,,b," gives "a", "" and "b".
    if (delimiters.size() <= 1) {
        // One delimiter: each one ends a part; no empty part after a trailing delimiter.
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (isDelimiter(text[i])) {
                parts.append(text.mid(start, i - start));
                start = i + 1;
            }
        }
        if (start < n)
            parts.append(text.mid(start));
        return parts;
    }
    // Several delimiters: runs count as one, leading ones are skipped, and a text that ends in
    // delimiters gets one empty last part.
    qsizetype i = 0;
    while (i < n && isDelimiter(text[i]))
        ++i;
    // An empty text, or one made of delimiters only, gives no parts at all, not even the empty
    // last one.
    if (i == n)
        return parts;
    for (;;) {
        const qsizetype start = i;
        while (i < n && !isDelimiter(text[i]))
            ++i;
        parts.append(text.mid(start, i - start));
        if (i == n)
            break;
        while (i < n && isDelimiter(text[i]))
            ++i;
        // With the delimiters ";" and "," the text ";a;,b;" gives "a", "b" and this empty part.
        if (i == n) {
            parts.append(QString());
            break;
        }
    }
    return parts;
}

QString extraiPalavras(const QString &label, const QString &text, int count)
{
    const qsizetype at = label.isEmpty() ? -1 : text.indexOf(label);
    if (at < 0 || count <= 0)
        return QString();
    const qsizetype n = text.size();
    // Starts right behind the label with no check for a word boundary, so characters touching the
    // label belong to the first word.
    qsizetype i = at + label.size();
    while (i < n && text[i] == kBlank)
        ++i;
    if (i >= n)
        return QString();
    const qsizetype first = i;
    qsizetype end = i;
    for (int word = 0; word < count && i < n; ++word) {
        while (i < n && text[i] == kBlank)
            ++i;
        if (i >= n)
            break;
        while (i < n && text[i] != kBlank)
            ++i;
        // Moves only after a full word, so trailing blanks stay out while blanks between words are
        // kept: two words after "Nome:" in "Nome:  Ana  Maria Silva" give "Ana  Maria". With fewer
        // words than asked for, those found are returned.
        end = i;
    }
    return text.mid(first, end - first);
}

long double truncaValor(long double value, int decimals)
{
    if (!std::isfinite(value) || std::fabs(value) < 0.0001L || value == 0)
        return 0;
    decimals = std::max(decimals, 0);
    const long double scale = potencia(10, decimals);
    // A finite value can still overflow once scaled, and the digit work below needs a finite
    // number.
    if (!std::isfinite(value * scale))
        return 0;
    // The scaled value to 15 significant digits and 2 decimals, then everything after the
    // decimal mark dropped; written back with the decimal mark before the last `decimals` digits.
    QString s = format::formatFixed(value * scale, 2, 15, QChar(u','));
    // The sign is set aside so that the padding counts digits only. For -0.05 and 2 decimals the
    // scaled "-5,00" becomes "5", then "05", then ",05", and last "-,05"; with the sign counted as
    // a digit, no zero would be added.
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s.remove(0, 1);
    s.truncate(s.indexOf(QLatin1Char(',')));
    if (s.size() < decimals)
        s.prepend(QString(decimals - s.size(), QLatin1Char('0')));
    s.insert(s.size() - decimals, QLatin1Char(','));
    if (negative)
        s.prepend(QLatin1Char('-'));
    return format::strToFloat(s);
}

QString formataNumeroZeros(long double value, int width, int decimals)
{
    QString s = format::formatFixed(value, decimals);
    s.remove(kBlank);
    // A number wider than the field loses its leading digits: 12345.67 at width 6 and 2 decimals
    // gives "345.67".
    return completaEsquerda(s, QStringLiteral("0"), width);
}

double hexaParaReal(const QString &text)
{
    if (aparaBrancos(text).isEmpty())
        return 0;
    // A double holds 53 significant bits, so a longer hexadecimal value may be rounded here.
    return static_cast<double>(hexaParaNumero(text));
}

long double hexaParaNumero(const QString &text)
{
    if (textoVazio(text))
        return 0;
    const qsizetype n = text.size();
    long double value = 0;
    for (qsizetype p = 1; p <= n; ++p) {
        const QChar c = text[p - 1];
        int digit = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - u'0';
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - u'A' + 10;
        // A character that is no upper-case hexadecimal digit adds nothing but still shifts those
        // before it: "1F" is 16 + 15 = 31, and "1x" is 16. A zero digit is skipped for the same
        // reason.
        if (digit > 0)
            value += digit * potencia(16, static_cast<long double>(n - p));
    }
    return value;
}

long double potencia(long double base, long double exponent)
{
    // Comes before the test for base 0, so 0 to the power 0 gives 1.
    if (exponent == 0)
        return 1;
    if (base == 0 && exponent > 0)
        return 0;
    // The bound keeps the conversion to an integer in range; larger or fractional exponents go
    // through the logarithm below.
    if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0L) {
        unsigned long long e = static_cast<unsigned long long>(std::fabs(exponent));
        long double result = 1, b = base;
        // Each set bit of the exponent multiplies in the current square. For 10 to the 5th, binary
        // 101, the result takes 10, skips 100 and takes 10000, which makes 100000.
        while (e) {
            if (e & 1)
                result *= b;
            b *= b;
            e >>= 1;
        }
        return exponent < 0 ? 1 / result : result;
    }
    // A negative base has no real logarithm, so with a fractional exponent the result is NaN.
    return std::exp(exponent * std::log(base));
}

bool textoParaLogico(const QString &text)
{
    if (text == QLatin1String("V") || text == QLatin1String("T") || text == QLatin1String("v") || text == QLatin1String("t"))
        return true;
    if (text == QLatin1String("f") || text == QLatin1String("F"))
        return false;
    return format::strToBool(text);
}

QString variantParaTexto(const QVariant &value)
{
    // Tested before the type, so a null integer gives an empty text and not "0".
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::Float:
    case QMetaType::Double:
        return format::formatGeneral(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        // The time of day is dropped, so a date with time and a plain date give the same form.
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QString:
    case QMetaType::QChar:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    default:
        return QString();
    }
}

// Being a plain function, it has both arguments evaluated before the call, unlike the ?: operator;
// do not pass an expression that is valid only for one value of flag.
QVariant iif(bool flag, const QVariant &first, const QVariant &second)
{
    return flag ? first : second;
}

TDateTime textoParaData(const QString &text)
{
    const int day = intAt(text, 1, 2);
    const int month = intAt(text, 4, 2);
    const int year = intAt(text, 7, 4);
    TDateTime out = 0;
    // Each piece may be a number and still make no date, as in "31/02/2024"; the message then
    // carries the whole text.
    if (!format::tryEncodeDate(year, month, day, out))
        throw EConvertError(format::invalidDateMessage(text));
    return out;
}

TDateTime textoParaDataHora(const QString &text, int layout)
{
    // Each EConvertError raised inside, also for an unknown layout, ends in the catch below and
    // leaves with one message naming the text. That is why the inner ones are thrown empty.
    try {
        int year = 0, month = 0, day = 0;
        if (layout == 0) {
            year = intAt(text, 1, 4);
            month = intAt(text, 6, 2);
            day = intAt(text, 9, 2);
        } else if (layout == 1) {
            day = intAt(text, 1, 2);
            month = intAt(text, 4, 2);
            year = intAt(text, 7, 4);
        } else {
            throw EConvertError(QString());
        }
        // Both layouts use ten characters for the date and one separator, so the time sits at the
        // same positions: in "2024-03-05 14:07:09" the hour is characters 12-13. The time part is
        // not optional.
        const int hour = intAt(text, 12, 2);
        const int minute = intAt(text, 15, 2);
        const int second = intAt(text, 18, 2);
        TDateTime date = 0, time = 0;
        if (!format::tryEncodeDate(year, month, day, date) || !format::tryEncodeTime(hour, minute, second, 0, time))
            throw EConvertError(QString());
        return date + time;
    } catch (const EConvertError &) {
        throw EConvertError(QStringLiteral("Data no formato inválido : ") + text);
    }
}

QString dataComBarrasInvertidas(TDateTime date)
{
    const QDate d = format::toQDate(date);
    // The fields are padded with zeros, so 5 March 2024 gives "05\03\2024".
    return QStringLiteral("%1\\%2\\%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

TDateTime primeiroDiaMesAno(const QString &mesAno)
{
    const int month = intAt(mesAno, 1, 2);
    const int year = intAt(mesAno, 3, 4);
    TDateTime out = 0;
    if (!format::tryEncodeDate(year, month, 1, out))
        throw EConvertError(format::invalidDateMessage(mesAno));
    return out;
}

TDateTime ultimoDiaMesAno(const QString &mesAno)
{
    const int month = intAt(mesAno, 1, 2);
    const int year = intAt(mesAno, 3, 4);
    TDateTime out = 0;
    // The length of the month depends on the year: "022024" gives 29 February 2024, "022023" the
    // 28th.
    if (!format::tryEncodeDate(year, month, format::daysInMonth(year, month), out))
        throw EConvertError(format::invalidDateMessage(mesAno));
    return out;
}

int diaJuliano(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    format::decodeDate(date, y, m, d);
    // January and February count as months of the year before, which puts the leap day at the end
    // of the counted year. 1 January 2000 becomes y = 1999 and m = 14.
    if (m <= 2) {
        y -= 1;
        m += 13;
    } else {
        m += 1;
    }
    // For 1 January 2000 this is 730134 + 428 + 1 + 1720982 = 2451545. The extra 0.0001 keeps
    // products such as 5 * 30.6 from falling just below the whole number. Counting 365.25 days a
    // year makes each fourth year a leap year, which matches the Gregorian calendar from March
    // 1900 to February 2100.
    return static_cast<int>(std::trunc(y * 365.25L)) + static_cast<int>(std::trunc(m * 30.6001L)) + d + 1720982;
}

int diferencaDias(TDateTime first, TDateTime second)
{
    // Negative when the second date is the earlier one. The time of day has no part in it, since
    // diaJuliano uses only year, month and day.
    return diaJuliano(second) - diaJuliano(first);
}

} // namespace tavir

/*
 * Turns calendar dates and times of day into a day-count number and back, and writes them as text.
 * The throwing encoders are thin wrappers over the try forms, which check the parts. A value is
 * split in two places: toQDate takes the truncated part as the date, decodeTime takes the fraction
 * as the time, and decoding and formatting rest on these. Below day 0 the fraction still counts
 * forward within its day, so -1.25 is 06:00 on 29/12/1899; decodeTime and fromQDateTime must both
 * keep to that rule.
 */
#include "platform/format/date_time.h"

#include "platform/errors/errors.h"

#include <algorithm>
#include <cmath>

namespace tavir::format {

namespace {

const QDate kEpoch(1899, 12, 30);

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Takes bare numbers, not a QDate, so that encodeDate can write an impossible date such as
// 31/02/2024 into its error text.
QString dateText(int year, int month, int day)
{
    return twoDigits(day) + QLatin1Char('/') + twoDigits(month) + QLatin1Char('/')
           + QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
}

} // namespace

bool isValidDate(int year, int month, int day) noexcept
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

int daysInMonth(int year, int month) noexcept
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // 1900 divides by 100 but not by 400, so its February has 28 days; that of 2000 has 29.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// On false, out keeps what the caller had in it. 1/1/1900 gives 2.
bool tryEncodeDate(int year, int month, int day, TDateTime &out) noexcept
{
    if (!isValidDate(year, month, day))
        return false;
    out = static_cast<TDateTime>(kEpoch.daysTo(QDate(year, month, day)));
    return true;
}

TDateTime encodeDate(int year, int month, int day)
{
    TDateTime out = 0;
    if (!tryEncodeDate(year, month, day, out))
        throw EConvertError(invalidDateMessage(dateText(year, month, day)));
    return out;
}

bool tryEncodeTime(int hour, int minute, int second, int msec, TDateTime &out) noexcept
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    // The 60.0 makes the sum floating point, and a day has 86400000 milliseconds: 06:00 is
    // 21600000 / 86400000 = 0.25.
    out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime encodeTime(int hour, int minute, int second, int msec)
{
    TDateTime out = 0;
    if (!tryEncodeTime(hour, minute, second, msec, out))
        throw EConvertError(invalidTimeMessage(
            QStringLiteral("%1:%2:%3").arg(twoDigits(hour), twoDigits(minute), twoDigits(second))));
    return out;
}

void decodeDate(TDateTime value, int &year, int &month, int &day)
{
    const QDate d = toQDate(value);
    year = d.year();
    month = d.month();
    day = d.day();
}

void decodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec)
{
    double frac = std::fabs(value - std::trunc(value));
    qint64 ms = std::llround(frac * 86400000.0);
    // A fraction within half a millisecond of 1 rounds up to 24:00. toQDate still gives the
    // earlier day, so the time stops at that day's last millisecond.
    if (ms >= 86400000)
        ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

QDate toQDate(TDateTime value)
{
    // Truncation, not floor: floor would put -1.25 on day -2, while its time is read as 0.25 of
    // day -1.
    return kEpoch.addDays(static_cast<qint64>(std::trunc(value)));
}

// An invalid QDate gives 0, the number of 30/12/1899, because daysTo answers 0 for it.
TDateTime fromQDate(QDate date)
{
    return static_cast<TDateTime>(kEpoch.daysTo(date));
}

QDateTime toQDateTime(TDateTime value)
{
    int h = 0, m = 0, s = 0, ms = 0;
    decodeTime(value, h, m, s, ms);
    return QDateTime(toQDate(value), QTime(h, m, s, ms));
}

TDateTime fromQDateTime(const QDateTime &dateTime)
{
    const QTime t = dateTime.time();
    TDateTime frac = 0;
    // The answer is not tested: an invalid QTime has parts of -1, which are refused, and frac then
    // stays 0, midnight.
    tryEncodeTime(t.hour(), t.minute(), t.second(), t.msec(), frac);
    const TDateTime day = fromQDate(dateTime.date());
    // Day -1 at 06:00 has to be -1.25; adding would give -0.75, which decodes as day 0 at 18:00.
    return day < 0 ? day - frac : day + frac;
}

QString formatDate(TDateTime value)
{
    const QDate d = toQDate(value);
    return dateText(d.year(), d.month(), d.day());
}

QString formatDateTime(TDateTime value)
{
    int h = 0, m = 0, s = 0, ms = 0;
    decodeTime(value, h, m, s, ms);
    return formatDate(value) + QLatin1Char(' ') + twoDigits(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':')
           + twoDigits(s);
}

QString formatDateTime(QStringView pFormato, TDateTime value)
{
    static const char *const kMeses[] = {"janeiro", "fevereiro", "março", "abril", "maio", "junho",
                                         "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};
    static const char *const kDias[] = {"domingo", "segunda-feira", "terça-feira", "quarta-feira",
                                        "quinta-feira", "sexta-feira", "sábado"};
    const QDate data = toQDate(value);
    int hora = 0, minuto = 0, segundo = 0, ms = 0;
    decodeTime(value, hora, minuto, segundo, ms);
    const auto numero = [](QString &out, int v, int largura) { out.append(QStringLiteral("%1").arg(v, largura, 10, QLatin1Char('0'))); };
    QString out;
    // Tells whether an "m" means minutes. Quoted text leaves it as it is, so the "mm" of "hh'h'mm"
    // is still minutes.
    bool depoisDeHora = false;
    for (qsizetype i = 0; i < pFormato.size();) {
        const QChar c = pFormato[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype fim = pFormato.indexOf(c, i + 1);
            // A quote that is not closed takes the rest of the picture as text.
            const qsizetype ate = fim < 0 ? pFormato.size() : fim;
            out.append(pFormato.mid(i + 1, ate - i - 1));
            i = ate + 1;
            continue;
        }
        const char16_t l = c.toLower().unicode();
        qsizetype n = 1;
        while (i + n < pFormato.size() && pFormato[i + n].toLower() == c.toLower())
            ++n;
        switch (l) {
        case u'd':
            // Qt numbers Monday 1 to Sunday 7; the remainder moves Sunday to index 0. The short
            // name is cut after decoding, so it counts characters, not UTF-8 bytes.
            if (n >= 4)
                out.append(QString::fromUtf8(kDias[data.dayOfWeek() % 7]));
            else if (n == 3)
                out.append(QString::fromUtf8(kDias[data.dayOfWeek() % 7]).left(3));
            else
                numero(out, data.day(), int(n));
            break;
        case u'm':
            if (depoisDeHora && n <= 2)
                numero(out, minuto, int(n));
            else if (n >= 4)
                out.append(QString::fromUtf8(kMeses[data.month() - 1]));
            else if (n == 3)
                out.append(QString::fromUtf8(kMeses[data.month() - 1]).left(3));
            else
                numero(out, data.month(), int(n));
            break;
        case u'y':
            if (n <= 2)
                numero(out, data.year() % 100, 2);
            else
                numero(out, data.year(), 4);
            break;
        case u'h': numero(out, hora, std::min(int(n), 2)); break;
        case u'n': numero(out, minuto, std::min(int(n), 2)); break;
        case u's': numero(out, segundo, std::min(int(n), 2)); break;
        // A single z is not padded: 7 ms is "7" with z and "007" with zz or zzz.
        case u'z': numero(out, ms, n >= 2 ? 3 : 1); break;
        default:
            out.append(pFormato.mid(i, n));
            break;
        }
        // Updated only after the field is written. Colons and blanks keep the flag, so in
        // "hh:mm:mm" the first mm is minutes and the second the month.
        if (l == u'h')
            depoisDeHora = true;
        else if (l != u':' && l != u' ')
            depoisDeHora = false;
        i += n;
    }
    return out;
}

QString invalidDateMessage(const QString &text)
{
    return QStringLiteral("'%1' não é uma data válida").arg(text);
}

QString invalidTimeMessage(const QString &text)
{
    return QStringLiteral("'%1' não é uma hora válida").arg(text);
}

} // namespace tavir::format

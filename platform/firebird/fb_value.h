#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <variant>

namespace tavir {

//! An exact decimal as the engine keeps NUMERIC and DECIMAL: an integer and a count of decimals
//! (value = unscaled / 10^decimals). Never passes through binary floating point.
struct FbNumeric
{
    //! The digits as an integer.
    qint64 unscaled = 0;
    //! How many of them are decimals.
    int decimals = 0;

    //! The same value with another count of decimals; false when it would lose digits or overflow.
    bool rescale(int newDecimals, qint64 &out) const noexcept;
    //! The plain text of the value with the given decimal mark ("-12.50" for -1250/2).
    QString toText(QChar decimalMark = QChar(u'.')) const;
    //! Parses "-12,5" or "-12.5" (one mark, at most 18 digits); false for anything else.
    static bool fromText(const QString &text, FbNumeric &out) noexcept;

    //! The same number, whatever the decimals (1,0 equals 1,00).
    friend bool operator==(const FbNumeric &a, const FbNumeric &b) noexcept;
};

//! One value that moves between the program and the engine: a parameter or a column.
//! Texts are converted through Windows-1252 at the database edge; timestamps carry no time
//! zone and travel as UTC QDateTime so that no daylight-saving gap can touch them.
class FbValue
{
public:
    //! What a value holds.
    enum class Type { Null, Integer, Numeric, Double, Text, Bytes, Date, Time, Timestamp, Boolean };

    //! The null value.
    FbValue() = default;
    //! An integer.
    FbValue(int value) : m_value(qint64(value)) {}
    //! An integer.
    FbValue(long value) : m_value(qint64(value)) {}
    //! An integer.
    FbValue(qint64 value) : m_value(value) {}
    //! A binary floating-point number (DOUBLE PRECISION columns).
    FbValue(double value) : m_value(value) {}
    //! An exact decimal.
    FbValue(FbNumeric value) : m_value(value) {}
    //! A text, stored as Windows-1252.
    FbValue(const QString &value) : m_value(value) {}
    //! A text literal (u"...").
    FbValue(const char16_t *value) : m_value(QString::fromUtf16(value)) {}
    //! A Latin-1 text literal.
    FbValue(QLatin1StringView value) : m_value(QString(value)) {}
    //! Bytes as they are (binary BLOBs, OCTETS columns).
    FbValue(const QByteArray &value) : m_value(value) {}
    //! A date; an invalid date is null.
    FbValue(QDate value);
    //! A time of day; an invalid time is null.
    FbValue(QTime value);
    //! A timestamp, date and time as shown, time zone dropped; an invalid one is null.
    FbValue(const QDateTime &value);
    //! A Boolean.
    FbValue(bool value) : m_value(value) {}
    //! A C string would silently become a Boolean: spell texts as QString or u"...".
    FbValue(const char *) = delete;

    //! The exact decimal unscaled / 10^decimals.
    static FbValue numeric(qint64 unscaled, int decimals) { return FbValue(FbNumeric{unscaled, decimals}); }
    //! A timestamp from a date and a time of day, without time zone.
    static FbValue timestamp(QDate date, QTime time);

    //! What the value holds.
    Type type() const noexcept;
    //! True for the null value.
    bool isNull() const noexcept { return type() == Type::Null; }
    //! The text held, to be written in place; null when the value is not a text.
    QString *mutableText() noexcept { return std::get_if<QString>(&m_value); }
    //! The text held, read in place; null when the value is not a text.
    const QString *constText() const noexcept { return std::get_if<QString>(&m_value); }

    //! Integers, exact decimals (rounded half away from zero), Booleans (1/0) and integral texts;
    //! raises EConvertError for anything else and for null.
    qint64 toInt64() const;
    //! toInt64 within 32 bits; raises ERangeError outside.
    int toInt() const;
    //! Integers and exact decimals exactly; texts such as "12,50" or "12.50"; raises EConvertError otherwise.
    FbNumeric toNumeric() const;
    //! Any number as a double (exact decimals by correct decimal rounding).
    double toDouble() const;
    //! Texts as they are; numbers in plain digits with "." as decimal mark; dates "yyyy-MM-dd",
    //! times "hh:mm:ss.zzz", timestamps "yyyy-MM-dd hh:mm:ss.zzz", Booleans "T"/"F"; null empty.
    QString toText() const;
    //! Binary values as they are; texts in Windows-1252.
    QByteArray toBytes() const;
    //! Dates, and the date of timestamps; raises EConvertError otherwise.
    QDate toDate() const;
    //! Times, and the time of timestamps; raises EConvertError otherwise.
    QTime toTime() const;
    //! Timestamps, and dates at midnight (carried as UTC); raises EConvertError otherwise.
    QDateTime toDateTime() const;
    //! Booleans, and integers (zero false); raises EConvertError otherwise.
    bool toBool() const;

    //! Same type and same value.
    friend bool operator==(const FbValue &a, const FbValue &b);

private:
    struct TimeOfDay
    {
        QTime time;
        bool operator==(const TimeOfDay &o) const { return time == o.time; }
    };
    std::variant<std::monostate, qint64, FbNumeric, double, QString, QByteArray, QDate, TimeOfDay, QDateTime, bool>
        m_value;
};

} // namespace tavir

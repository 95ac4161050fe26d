#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Dates and times as the program keeps them: TDateTime is a count of days with the time of day
// as fraction, day 0 being 30/12/1899. Only the Gregorian dates from 1/1/1 to 31/12/9999 exist;
// encoding anything else raises EConvertError.

namespace tavir::format {

using TDateTime = double;

//! True for a real calendar date between years 1 and 9999.
bool isValidDate(int year, int month, int day) noexcept;
//! Days of a month, leap years counted; 0 for a month outside 1-12.
int daysInMonth(int year, int month) noexcept;

//! The day count of a date; raises EConvertError for an impossible date.
TDateTime encodeDate(int year, int month, int day);
//! As encodeDate, answering false instead of raising.
bool tryEncodeDate(int year, int month, int day, TDateTime &out) noexcept;
//! The day fraction of a time of day; raises EConvertError outside 00:00:00.000-23:59:59.999.
TDateTime encodeTime(int hour, int minute, int second, int msec);
bool tryEncodeTime(int hour, int minute, int second, int msec, TDateTime &out) noexcept;
//! Year, month and day of the date part (the integral day count).
void decodeDate(TDateTime value, int &year, int &month, int &day);
//! Hour, minute, second and millisecond of the time part.
void decodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec);

QDate toQDate(TDateTime value);
TDateTime fromQDate(QDate date);
QDateTime toQDateTime(TDateTime value);
TDateTime fromQDateTime(const QDateTime &dateTime);

//! "dd/mm/yyyy".
QString formatDate(TDateTime value);
//! "dd/mm/yyyy hh:nn:ss".
QString formatDateTime(TDateTime value);
//! A date and time through a picture, in Portuguese whatever the system says: d, dd day; m, mm
//! month (minutes right after an hour); mmm "jan", mmmm "janeiro"; ddd "seg", dddd "segunda-feira";
//! yy, yyyy year; h, hh hour; n, nn minute; s, ss second; z, zzz millisecond; letters in either
//! case; text in quotes and every other character as it stands ("dd/mmm" of 1/1/2024: "01/jan").
QString formatDateTime(QStringView pFormato, TDateTime value);

//! The standard message for a date that does not exist.
QString invalidDateMessage(const QString &text);
//! The standard message for a time of day that does not exist.
QString invalidTimeMessage(const QString &text);

} // namespace tavir::format

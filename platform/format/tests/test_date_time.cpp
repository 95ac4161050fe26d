/*
 * Checks dates and times held as one floating-point number: whole days from 30/12/1899, the time
 * of day as the fraction. Encoding is compared with known day numbers, then taken back through
 * QDate, QDateTime and the text forms.
 */
#include "platform/format/date_time.h"
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

using namespace tavir::format;

TEST(DateTime, DayZeroIsThe30thOfDecember1899)
{
    EXPECT_EQ(encodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(encodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(encodeDate(2024, 2, 29), 45351.0);
    EXPECT_EQ(encodeDate(1899, 12, 29), -1.0);
    EXPECT_EQ(formatDate(0), QStringLiteral("30/12/1899"));
    EXPECT_EQ(toQDate(45351.75), QDate(2024, 2, 29));
    EXPECT_EQ(fromQDate(QDate(2024, 3, 1)), 45352.0);
}

TEST(DateTime, ImpossibleDatesRaise)
{
    struct Row { int y, m, d; };
    const Row rows[] = {{2023, 2, 29}, {2024, 2, 30}, {2024, 13, 1}, {2024, 0, 1}, {2024, 4, 31}, {0, 1, 1}, {10000, 1, 1}, {2024, 1, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(r.y).arg(r.m).arg(r.d).toStdString());
        EXPECT_THROW(encodeDate(r.y, r.m, r.d), tavir::EConvertError);
        TDateTime out = 7;
        EXPECT_FALSE(tryEncodeDate(r.y, r.m, r.d, out));
    }
    // 2000 is a leap year because 400 divides it; 1900, divisible by 100 but not by 400, is not.
    EXPECT_TRUE(isValidDate(2000, 2, 29));
    EXPECT_FALSE(isValidDate(1900, 2, 29));
    // EXPECT_THROW can't show the message, so it is caught by hand; FAIL() covers the case where
    // nothing is thrown.
    try {
        encodeDate(2024, 2, 30);
        FAIL();
    } catch (const tavir::EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'30/02/2024' não é uma data válida"));
    }
}

TEST(DateTime, TimeOfDayIsTheFraction)
{
    EXPECT_DOUBLE_EQ(encodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(encodeTime(6, 0, 0, 0), 0.25);
    EXPECT_THROW(encodeTime(24, 0, 0, 0), tavir::EConvertError);
    EXPECT_THROW(encodeTime(10, 60, 0, 0), tavir::EConvertError);
    int h, m, s, ms;
    // The day number takes up bits of the double, so the 999 ms must survive the precision lost in
    // the sum.
    decodeTime(encodeDate(2024, 1, 1) + encodeTime(23, 59, 58, 999), h, m, s, ms);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 58);
    EXPECT_EQ(ms, 999);
    EXPECT_EQ(formatDateTime(encodeDate(2024, 5, 7) + encodeTime(8, 9, 10, 0)), QStringLiteral("07/05/2024 08:09:10"));
    // Before day 0 the fraction still counts forward within the day.
    EXPECT_EQ(toQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // Day -1 at 6:00 is written -1.25, not -1 + 0.25 = -0.75.
    EXPECT_DOUBLE_EQ(fromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
}

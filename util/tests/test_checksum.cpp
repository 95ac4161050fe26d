/*
 * Tests the CRC-32 that TChecksum computes for texts and files, its answer for files it cannot
 * open, and the conversion of hexadecimal results to numbers. A call both returns the result and
 * leaves it in CRCResult, so cases that reuse one object also show that an earlier result does not
 * affect the next.
 */
#include "util/checksum.h"

#include "tools/testsupport/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using tavir::TChecksum;

TEST(Checksum, TextsTakeTheLowByteOfEachCharacter)
{
    TChecksum c;
    struct Row { QString text; const char *crc; };
    const Row rows[] = {
        {QString(), "00000000"}, {QStringLiteral("a"), "E8B7BE43"}, {QStringLiteral("123456789"), "CBF43926"},
        {QStringLiteral("é"), "0BD4B551"}, {QString(QChar(0x20AC)), "0D62004E"}, // same as the bytes E9 and AC
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.crc);
        EXPECT_EQ(c.CRCString(r.text), QString::fromLatin1(r.crc));
        EXPECT_EQ(c.CRCResult, QString::fromLatin1(r.crc));
        EXPECT_EQ(c.StringRecord, r.text);
    }
    // U+00AC and U+20AC differ only in the high byte, which is dropped, so both count as the
    // single byte AC.
    EXPECT_EQ(c.CRCString(QString(QChar(0xAC))), c.CRCString(QString(QChar(0x20AC))));
}

TEST(Checksum, OnlyTheLengthModulo65536Counts)
{
    TChecksum c;
    // 65536 characters count as 0, which gives the CRC of an empty text; 65537 count as 1, so only
    // the leading "a" matters below.
    EXPECT_EQ(c.CRCString(QString(65536, QLatin1Char('x'))), QStringLiteral("00000000"));
    EXPECT_EQ(c.CRCString(QStringLiteral("a") + QString(65536, QLatin1Char('x'))), QStringLiteral("E8B7BE43"));
}

TEST(Checksum, Files)
{
    TChecksum c;
    const QString empty = tavir::test::tempDir() + QStringLiteral("/empty.bin");
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(c.CRCFile(empty), QStringLiteral("00000000"));

    // 70000 bytes span three read blocks; the result is that of all the bytes.
    QByteArray data;
    // The pattern repeats every 251 bytes, which does not divide 32768, so each read block starts
    // at another point of it and a repeated or misplaced block would change the result.
    for (int i = 0; i < 70000; ++i)
        data.append(static_cast<char>(i * 7 % 251));
    const QString big = tavir::test::tempDir() + QStringLiteral("/big.bin");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    const QString expected = TChecksum::crcHex(TChecksum::crcOfBytes(data.constData(), data.size()));
    EXPECT_EQ(c.CRCFile(big), expected);
    // The CRC of the first 32768 bytes alone must differ, or the test could not tell that reading
    // went on.
    QByteArray head = data.left(32768);
    EXPECT_NE(expected, TChecksum::crcHex(TChecksum::crcOfBytes(head.constData(), head.size())));

    int fired = 0;
    c.OnFileOpenError = [&](TChecksum *sender) {
        EXPECT_EQ(sender, &c);
        ++fired;
    };
    EXPECT_EQ(c.CRCFile(tavir::test::tempDir() + QStringLiteral("/none.bin")), QStringLiteral("********"));
    EXPECT_EQ(c.CRCResult, QStringLiteral("********"));
    EXPECT_EQ(fired, 1);
    c.ErrorResult = QStringLiteral("ERRO");
    EXPECT_EQ(c.CRCFile(tavir::test::tempDir()), QStringLiteral("ERRO")); // a folder is no file
}

TEST(Checksum, HexToValue)
{
    EXPECT_EQ(TChecksum::CRCToInt(QStringLiteral("0000FFFF")), 65535.0);
    EXPECT_EQ(TChecksum::CRCToInt(QStringLiteral("ffff")), 0.0);
    // This value is above 2147483647, the largest signed 32-bit integer, and must not come out
    // negative.
    EXPECT_EQ(TChecksum::CRCToInt(QStringLiteral("CBF43926")), 3421780262.0);
    EXPECT_EQ(TChecksum::CRCToInt(QString()), 0.0);

    TChecksum c;
    c.StringRecord = QStringLiteral("123456789");
    // The setter works as a command: it computes the CRC of StringRecord and leaves it in
    // CRCResult.
    c.setCRCStringExecute(true);
    EXPECT_EQ(c.CRCResult, QStringLiteral("CBF43926"));
}

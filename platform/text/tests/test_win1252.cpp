#include "platform/text/win1252.h"

#include <gtest/gtest.h>

using namespace tavir::text;

TEST(Win1252, EveryByteSurvivesDecodeAndEncode)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString decoded = fromWin1252(all);
    ASSERT_EQ(decoded.size(), 256);
    EXPECT_EQ(toWin1252(decoded), all);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(unicodeToWin1252(win1252ToUnicode(static_cast<unsigned char>(b))), b);
    }
}

TEST(Win1252, DecodesTheCodePageNotLatin1)
{
    struct Row { unsigned char byte; char16_t ch; };
    const Row rows[] = {
        {0x41, u'A'}, {0x80, 0x20AC}, {0x8A, 0x0160}, {0x96, 0x2013}, {0x9F, 0x0178},
        {0x81, 0x0081}, {0x9D, 0x009D}, {0xA0, 0x00A0}, {0xC7, 0x00C7}, {0xE3, 0x00E3}, {0xFF, 0x00FF},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.byte);
        EXPECT_EQ(win1252ToUnicode(r.byte), r.ch);
    }
    EXPECT_EQ(fromWin1252(QByteArray("A\xe7\xe3o", 4)), QStringLiteral("Ação"));
}

TEST(Win1252, UnrepresentableCharactersBecomeQuestionMarks)
{
    // U+0153 (œ) is in the code page at 9C; U+0100 (Ā) and U+4E2D are not; U+1F600 is a surrogate pair.
    const QString text = QString::fromUtf8("œĀ中\U0001F600x");
    EXPECT_EQ(toWin1252(text), QByteArray("\x9c???x"));
    EXPECT_FALSE(isWin1252(text));
    EXPECT_TRUE(isWin1252(QStringLiteral("Ação €")));
}

TEST(Win1252, LowBytesKeepOnlyTheLowByteOfEachCodeUnit)
{
    EXPECT_EQ(lowBytes(QString(QChar(0x20AC))), QByteArray("\xac", 1));
    EXPECT_EQ(lowBytes(QStringLiteral("é")), QByteArray("\xe9", 1));
    EXPECT_TRUE(lowBytes(QString()).isEmpty());
}

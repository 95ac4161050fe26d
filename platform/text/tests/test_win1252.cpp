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

// The readers decode every field into a storage kept from line to line: whatever the storage held
// before, shorter or longer, shared or not, the result is the text of the bytes and nothing else.
TEST(Win1252, AssignGivesTheDecodedTextWhateverTheStorageHeld)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    QString reused;
    for (int tam = 0; tam <= 40; ++tam) {
        for (int inicio = 0; inicio + tam <= all.size(); inicio += 7) {
            const QByteArrayView bytes(all.constData() + inicio, tam);
            SCOPED_TRACE(testing::Message() << "tam " << tam << " inicio " << inicio);
            assignFromWin1252(reused, bytes);
            ASSERT_EQ(reused, fromWin1252(bytes));
            ASSERT_EQ(reused.constData()[reused.size()], QChar(u'\0'));
        }
    }
    // A copy held elsewhere keeps its text; an empty source leaves an empty text.
    assignFromWin1252(reused, QByteArrayView("abc\x80", 4));
    const QString held = reused;
    assignFromWin1252(reused, QByteArrayView("xy", 2));
    EXPECT_EQ(held, QString::fromUtf8("abc€"));
    EXPECT_EQ(reused, QStringLiteral("xy"));
    assignFromWin1252(reused, QByteArrayView());
    EXPECT_TRUE(reused.isEmpty());
    QString nulo;
    assignFromWin1252(nulo, QByteArrayView("\x9f", 1));
    EXPECT_EQ(nulo, QString(QChar(0x0178)));
}

// One byte of each kind at every position of texts of every length up to 70, into storage that
// grows and shrinks: always what the byte-by-byte decoding gives.
TEST(Win1252, AssignMatchesThePlainDecodingAtEveryLengthAndPosition)
{
    const unsigned char especiais[] = {0x80, 0x81, 0x9F, 0xA0, 0xFF, 0x7F, 0x00};
    QString reused;
    for (int tam = 0; tam <= 70; ++tam) {
        QByteArray base(tam, Qt::Uninitialized);
        for (int i = 0; i < tam; ++i)
            base[i] = static_cast<char>('A' + i % 26);
        for (int pos = -1; pos < tam; ++pos) {
            for (unsigned char b : especiais) {
                QByteArray bytes = base;
                if (pos >= 0)
                    bytes[pos] = static_cast<char>(b);
                SCOPED_TRACE(testing::Message() << "tam " << tam << " pos " << pos << " byte " << int(b));
                assignFromWin1252(reused, bytes);
                ASSERT_EQ(reused, fromWin1252(bytes));
                ASSERT_EQ(reused.constData()[reused.size()], QChar(u'\0'));
                if (pos < 0)
                    break;
            }
        }
        // Back to a short text in the storage of a long one.
        assignFromWin1252(reused, QByteArrayView("\x9f", 1));
        ASSERT_EQ(reused, QString(QChar(0x0178)));
    }
}

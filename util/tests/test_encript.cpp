/*
 * Checks a 16-byte block cipher in its two forms: text records, filled up to whole blocks, and
 * byte streams, which keep their length. Most tests encipher and decipher with one TEncript and
 * compare the result with the input, at lengths around the block limits and with words at the ends
 * of their range. Round trips cannot see a change made alike in both directions, so the last test
 * compares with fixed cipher texts. Key and Compact are plain settings of the object and have to
 * be the same on both sides.
 */
#include "util/encript.h"

#include "platform/text/win1252.h"
#include "util/secret_settings.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Makes repeatable bytes that look random, so a failing length can be run again with the same
// data. Equal length and seed give equal bytes.
QByteArray pattern(qsizetype length, int seed)
{
    QByteArray bytes(length, Qt::Uninitialized);
    quint32 x = static_cast<quint32>(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < length; ++i) {
        // The product wraps modulo 2^32, as unsigned arithmetic does. Seed 0 starts from 1, the
        // first step gives 1103527590 and the first byte is C6.
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps.
        bytes[i] = static_cast<char>(x >> 16);
    }
    return bytes;
}

// Runs one direction of the stream cipher over memory buffers that are set up awkwardly: the
// source stands at its end and the target already holds text.
QByteArray runStream(const TEncript &e, bool encipher, const QByteArray &input)
{
    QByteArray in = input;
    QBuffer source(&in);
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    source.seek(in.size()); // read from the start whatever the position
    QBuffer target;
    EXPECT_TRUE(target.open(QIODevice::WriteOnly));
    // Callers compare the returned data byte for byte, so this text must be gone after the call.
    target.write("left over from before");
    EXPECT_TRUE(encipher ? e.EncipherStream(source, target) : e.DecipherStream(source, target));
    return target.data();
}

} // namespace

TEST(Encript, RecordsAreWholeBlocks)
{
    TEncript e;
    // Empty text gives empty cipher text, not a block of fill.
    EXPECT_EQ(e.EncriptRecord(QString()), QString());
    for (int length = 1; length <= 33; ++length) {
        SCOPED_TRACE(length);
        const QString plain = QString::fromUtf8("Ação fiscal nº 1 – período 01/2024 ").left(length);
        const QString cipher = e.EncriptRecord(plain);
        // Rounds up to a multiple of 16: lengths 1 and 16 give 16, 17 gives 32.
        EXPECT_EQ(cipher.size(), (length + 15) / 16 * 16);
        EXPECT_NE(cipher.left(length), plain);
        EXPECT_EQ(e.DecriptRecord(cipher), plain);
    }
}

TEST(Encript, RecordRoundTrips)
{
    TEncript e;
    struct Row { const char *name; QString text; QString back; };
    // A null third field means that the text itself is expected back. The fill character is taken
    // out of the pattern because a trailing one would be lost, as the fourth row shows.
    const Row rows[] = {
        {"portuguese", QStringLiteral("Ação"), QStringLiteral("Ação")},
        {"every code page character", text::fromWin1252(pattern(200, 3)).remove(QLatin1Char('@')), QString()},
        {"inner fill characters stay", QStringLiteral("a@b@@c"), QStringLiteral("a@b@@c")},
        {"trailing fill characters are lost", QStringLiteral("usuario@@"), QStringLiteral("usuario")},
        {"300 blanks", QString(300, QLatin1Char(' ')), QString(300, QLatin1Char(' '))},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(e.DecriptRecord(e.EncriptRecord(r.text)), r.back.isNull() ? r.text : r.back);
    }
}

TEST(Encript, SignAndMagnitudeWords)
{
    // 80 00 00 00 is a negative zero: it reads as the word 0 and comes back as 00 00 00 00.
    TEncript e;
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    const QByteArray record = QByteArray("\x80\x00\x00\x00", 4) + "0123456789AB";
    const QByteArray back = text::toWin1252(e.DecriptRecord(e.EncriptRecord(text::fromWin1252(record))));
    EXPECT_EQ(back, QByteArray(4, '\0') + "0123456789AB");
    // Both records give the same cipher text, so the sign of the zero is already lost on
    // enciphering and no decipherment could bring it back.
    EXPECT_EQ(e.EncriptRecord(text::fromWin1252(record)), e.EncriptRecord(text::fromWin1252(QByteArray(4, '\0') + "0123456789AB")));
}

TEST(Encript, ExtremeWordsComeBack)
{
    // The words 2^31 - 1, -(2^31 - 1) and -2^31, in record and in stream form.
    TEncript e;
    // As big-endian sign and magnitude, 7F FF FF FF is 2^31 - 1, and FF FF FF FF is the same
    // magnitude with the sign bit set.
    const QByteArray records[] = {QByteArray("\x7F\xFF\xFF\xFF", 4), QByteArray("\xFF\xFF\xFF\xFF", 4)};
    for (const QByteArray &word : records) {
        SCOPED_TRACE(word.toHex().constData());
        // Sixteen bytes in all: the first copy straddles two cipher words, while the last two
        // copies fill one word each.
        const QByteArray record = "ab" + word + "cd" + word + word;
        EXPECT_EQ(text::toWin1252(e.DecriptRecord(e.EncriptRecord(text::fromWin1252(record)))), record);
    }
    // The same limits as little-endian two's complement. The third, -2^31, has no
    // sign-and-magnitude form in 32 bits, so it appears here only.
    const QByteArray words[] = {QByteArray("\xFF\xFF\xFF\x7F", 4), QByteArray("\x01\x00\x00\x80", 4), QByteArray("\x00\x00\x00\x80", 4)};
    for (const QByteArray &word : words) {
        SCOPED_TRACE(word.toHex().constData());
        const QByteArray data = word + word + word + word + "0123" + word + "4567" + word;
        EXPECT_EQ(runStream(e, false, runStream(e, true, data)), data);
    }
}

TEST(Encript, OnlyWholeBlocksAreDeciphered)
{
    TEncript e;
    // These 25 characters make 32 of cipher text. With "xyz" added there are 35, and the last 3,
    // short of a block, are ignored.
    const QString cipher = e.EncriptRecord(QStringLiteral("Registro de controle 0001"));
    EXPECT_EQ(e.DecriptRecord(cipher + QStringLiteral("xyz")), QStringLiteral("Registro de controle 0001"));
    // Texts that never were cipher text decipher without failing.
    for (int length = 0; length < 70; ++length)
        EXPECT_LE(e.DecriptRecord(text::fromWin1252(pattern(length, length))).size(), length / 16 * 16);
    // Compacted garbage may contain run marks that expand, so no upper length is checked here; the
    // calls only have to return.
    e.Compact = true;
    for (int length = 0; length < 70; ++length)
        e.DecriptRecord(text::fromWin1252(pattern(length, length + 100)));
}

TEST(Encript, CompactedRecords)
{
    TEncript plain;
    TEncript compact;
    compact.Compact = true;

    // 300 blanks: fill, 255, blank, fill, 45, blank, then filled to one block.
    const QString blanks(300, QLatin1Char(' '));
    // 300 is 255 + 45, since a count has to fit in one byte. The six resulting characters fill up
    // to a single block.
    const QString cipher = compact.EncriptRecord(blanks);
    EXPECT_EQ(cipher.size(), 16);
    // Enciphering those six characters without compaction gives the same text, which shows that
    // compaction is a separate step before the cipher.
    EXPECT_EQ(cipher, plain.EncriptRecord(text::fromWin1252(QByteArray("@\xFF @- "))));
    EXPECT_EQ(compact.DecriptRecord(cipher), blanks);

    struct Row { const char *name; QString text; };
    // The rows sit on both sides of the shortest run worth shortening, and put the fill character
    // inside the text, where it must not be mistaken for a run mark.
    const Row rows[] = {
        {"runs of three stay", QStringLiteral("aaabbbcc")},
        {"a run of four", QStringLiteral("xxxxy")},
        {"fill characters inside", QStringLiteral("a@b@@@@@@c")},
        {"runs longer than 255", QString(600, QLatin1Char('0')) + QStringLiteral("fim")},
        {"portuguese", QStringLiteral("Ação    fiscal ——— 2024")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString c = compact.EncriptRecord(r.text);
        EXPECT_EQ(c.size() % 16, 0);
        EXPECT_EQ(compact.DecriptRecord(c), r.text);
    }
    // 600 zeros make runs of 255, 255 and 90, nine characters in all. Being a multiple of 16, a
    // size below 32 means one block.
    EXPECT_LT(compact.EncriptRecord(QString(600, QLatin1Char('0'))).size(), 32);
}

TEST(Encript, StreamsKeepTheirLength)
{
    TEncript e;
    // The lengths lie on and around the 16-byte block and multiples of 4096, with and without a
    // short last part.
    for (const qsizetype length : {0, 1, 15, 16, 17, 4095, 4096, 4100, 8192, 8195}) {
        SCOPED_TRACE(length);
        const QByteArray data = pattern(length, static_cast<int>(length));
        const QByteArray cipher = runStream(e, true, data);
        EXPECT_EQ(cipher.size(), length);
        // Below one block a chance match is possible, and the empty input would compare equal, so
        // the difference is asked only from 16 bytes on.
        if (length >= 16) {
            EXPECT_NE(cipher.left(16), data.left(16));
        }
        EXPECT_EQ(runStream(e, false, cipher), data);
    }
    // The short last block depends on the block before it.
    const QByteArray a = pattern(40, 1);
    QByteArray b = a;
    // Byte 20 lies in the second block. The last 8 of the 40 bytes are equal in both inputs, so
    // their cipher text differs only through the block before.
    b[20] = static_cast<char>(b[20] ^ 1);
    EXPECT_NE(runStream(e, true, a).right(8), runStream(e, true, b).right(8));
}

TEST(Encript, StreamAndRecordBlocksDiffer)
{
    // Streams read words little-endian, records as sign and magnitude: the same 16 bytes
    // encipher differently.
    TEncript e;
    const QByteArray block("ABCDEFGHIJKLMNOP");
    EXPECT_NE(runStream(e, true, block), text::toWin1252(e.EncriptRecord(text::fromWin1252(block))));
}

TEST(Encript, TheKeyComesFromTheSettings)
{
    EXPECT_EQ(TEncript().Key, QString());
    QFile f(secretSettingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ChaveEncript=chave de teste\n");
    f.close();
    // A new object is needed: the key is taken at construction, so the settings file has to be
    // written first.
    TEncript e;
    EXPECT_EQ(e.Key, QStringLiteral("chave de teste"));
    EXPECT_EQ(e.DecriptRecord(e.EncriptRecord(QStringLiteral("Ação"))), QStringLiteral("Ação"));
}

namespace {

QByteArray streamOf(const TEncript &e, const QByteArray &data)
{
    return runStream(e, true, data);
}

} // namespace

TEST(Encript, KnownCipherTexts)
{
    // Cipher texts worked out apart from this code, by a separate program written from the
    // cipher's description alone (round keys, 20 rounds, sign-and-magnitude record words, fill,
    // compaction), with the two round-key constants 0xB7E15163 and 0x9E3779B9. A round changed the
    // same way in both directions still round-trips, but no longer gives these.
    struct Row { const char *name; QString text; const char *key; bool compact; const char *cipherHex; };
    const Row rows[] = {
        {"one character", QStringLiteral("A"), "", false, "8F9C2A0046732F0AC8A733F551BFFA85"},
        {"one whole block", QStringLiteral("0123456789ABCDEF"), "", false, "4B1DD62A6F1C8A3F8B13B890A916990C"},
        {"two blocks", QStringLiteral("Registro de controle 0001"), "", false,
         "4466B3C8D5F65071AE6FD0927405403EB3A1666683BF9E40249D54FA2C8606DB"},
        {"code page characters", QString::fromUtf8("Ação fiscal nº 1 – período 01/2024"), "", false,
         "C1852C3A4F9D6208A1CBE5A83DD2906358CCDF1806C86B4438D6A940F960D283"
         "7AF871717D772AD7E4D047343590B678"},
        {"a key", QStringLiteral("Remessa"), "chave de teste", false, "F242A865FC50D781270C9697996A844C"},
        {"a key longer than 32 bytes", QStringLiteral("|SEFAZ   |TAVIR   |1|"),
         "uma chave mais longa que trinta e dois bytes!", false,
         "66AA294999EBC591FA9FCBD1D25910ECFE095FFC79E2985EB119257AACAEEA47"},
        {"300 blanks compacted", QString(300, QLatin1Char(' ')), "", true, "D0E80B2A5873C6814BEECD77021112CE"},
        {"runs and fill characters compacted", QStringLiteral("xxxxy@@z"), "", true, "9A413CA1796155AB90C71F52FB37F3EC"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TEncript e;
        // Set explicitly, even when empty, so that a key left in the settings file cannot change
        // the expected texts.
        e.Key = QString::fromLatin1(r.key);
        e.Compact = r.compact;
        const QString cipher = e.EncriptRecord(r.text);
        EXPECT_EQ(text::toWin1252(cipher).toHex().toUpper(), QByteArray(r.cipherHex));
        // Deciphers the expected text and not the one just made, so each direction is checked
        // independently.
        EXPECT_EQ(e.DecriptRecord(text::fromWin1252(QByteArray::fromHex(r.cipherHex))), r.text);
    }

    // Streams: the same blocks with the words read little-endian. A short last part is mixed with
    // the encipherment of the last cipher block, or of a block of fill bytes when there is none.
    struct StreamRow { const char *name; QByteArray data; const char *key; const char *cipherHex; };
    QByteArray bytes40(40, '\0');
    for (int i = 0; i < 40; ++i)
        bytes40[i] = static_cast<char>(i);
    // In the third row the first 32 cipher bytes equal those of the first row: a short last part
    // adds its own 8 bytes and leaves the earlier blocks alone.
    const StreamRow streams[] = {
        {"two blocks", bytes40.left(32), "",
         "28A371FD5950B7A791009F560519E4F845D281BB49079160700916807D750B80"},
        {"a key", QByteArray("ABCDEFGHIJKLMNOP"), "chave de teste", "6828773BB96E62526C7F1888738A742F"},
        {"a short last part", bytes40, "",
         "28A371FD5950B7A791009F560519E4F845D281BB49079160700916807D750B80D940D529FD7172F1"},
        {"shorter than a block", QByteArray("0123456789"), "", "CF40CA724C4BF2277A97"},
    };
    for (const StreamRow &r : streams) {
        SCOPED_TRACE(r.name);
        TEncript e;
        e.Key = QString::fromLatin1(r.key);
        EXPECT_EQ(streamOf(e, r.data).toHex().toUpper(), QByteArray(r.cipherHex));
        EXPECT_EQ(runStream(e, false, QByteArray::fromHex(r.cipherHex)), r.data);
    }
}

/*
 * Checks the digests, a text cipher that keeps the length of its input, files enciphered in place,
 * and the pass phrase read from the settings. Digests are held against published vectors, and
 * cipher text against referenceCipher, a second build of the same scheme from Crypto++ parts.
 * Texts are QString outside but are hashed and enciphered as Windows-1252 bytes, so expected
 * values are converted first. The key comes from the settings on first use, or again when
 * geraChaveCifra is called, so a test that changes the phrase has to mind the order of its steps.
 */
#include "util/string_cipher.h"

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "tools/testsupport/test_support.h"
#include "util/file_routines.h"
#include "util/secret_settings.h"

#include <QBuffer>
#include <QFile>

// Must stand before md4.h, which offers the name Weak::MD4 only when this is set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/blowfish.h>
#include <cryptopp/md4.h>
#include <cryptopp/modes.h>
#include <cryptopp/ripemd.h>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Every byte of the code page, repeated up to the length asked for.
QString allBytes(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    // 37 is odd, so i * 37 + 11 modulo 256 runs through all 256 values before it repeats: 11, 48,
    // 85 and so on.
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    // The tests rely on fromWin1252 and toWin1252 undoing each other for all 256 values, including
    // those to which the code page gives no character.
    return text::fromWin1252(bytes);
}

// Returns void because ASSERT_TRUE needs it. A failed open leaves only this helper, and the
// calling test goes on.
void writeSecrets(const QByteArray &content)
{
    QFile f(secretSettingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Upper case, as calculaHash writes its digests, so the two compare directly.
QString hex(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex().toUpper());
}

// The cipher rebuilt from the library's own modes: CBC for the whole blocks, then one CFB
// step (the short block XORed with the encipherment of the last cipher block).
QByteArray referenceCipher(const QByteArray &phrase, const QByteArray &plain)
{
    using namespace CryptoPP;
    byte k1[16], key[32], iv[8], ones[8];
    // The key is a digest of a digest: MD4 turns the phrase into 16 bytes, and RIPEMD-256 turns
    // those into the 32 bytes used as the Blowfish key.
    Weak::MD4().CalculateDigest(k1, reinterpret_cast<const byte *>(phrase.constData()), phrase.size());
    RIPEMD256().CalculateDigest(key, k1, sizeof k1);
    // The start vector is eight FF bytes enciphered under the key. It depends on nothing but the
    // phrase, so it need not be stored with the text, and equal texts give equal cipher texts.
    std::fill(std::begin(ones), std::end(ones), byte(0xFF));
    Blowfish::Encryption(key, sizeof key).ProcessBlock(ones, iv);

    // Rounds down to a multiple of the 8-byte block: 13 gives 8, 4097 gives 4096, and anything
    // under 8 gives 0.
    const size_t whole = static_cast<size_t>(plain.size()) / 8 * 8;
    QByteArray out(plain.size(), '\0');
    auto *dst = reinterpret_cast<byte *>(out.data());
    const auto *src = reinterpret_cast<const byte *>(plain.constData());
    if (whole > 0)
        CBC_Mode<Blowfish>::Encryption(key, sizeof key, iv).ProcessData(dst, src, whole);
    if (whole < static_cast<size_t>(plain.size())) {
        // The tail is fed by the last cipher block or, when there is no whole block, by the start
        // vector. For 13 bytes, cipher bytes 0 to 7 feed the last five.
        const byte *feedback = whole > 0 ? dst + whole - 8 : iv;
        CFB_Mode<Blowfish>::Encryption(key, sizeof key, feedback).ProcessData(dst + whole, src + whole, plain.size() - whole);
    }
    return out;
}

// Must equal the phrase the cipher falls back on when the settings name none. Texts enciphered
// under the default can be read only while the two agree.
const QByteArray kDefaultPhrase("bolo quente sobre mesa velha perto do forno azul");

} // namespace

TEST(Digests, PublishedVectors)
{
    using A = TAlgoritmoResumo;
    struct Row { A algo; const char *input; const char *digest; };
    const Row rows[] = {
        {A::MD4, "", "31D6CFE0D16AE931B73C59D7E0C089C0"},
        {A::MD4, "abc", "A448017AAF21D8525FC10AE87AA6729D"},
        {A::MD4, "message digest", "D9130A8164549FE818874806E1C7014B"},
        {A::MD5, "", "D41D8CD98F00B204E9800998ECF8427E"},
        {A::MD5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {A::MD5, "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {A::RIPEMD256, "", "02BA4C4E5F8ECD1877FC52D64D30E37A2D9774FB1E5D026380AE0168E3C5522D"},
        {A::RIPEMD256, "abc", "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65"},
        {A::RIPEMD256, "message digest", "87E971759A1CE47A514D5C914C392C9018C7C46BC14465554AFCDF54A5070C0E"},
        {A::SHA512, "", "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E"},
        {A::SHA512, "abc", "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.input);
        // calculaResumo returns raw bytes, so they go through hex before the comparison.
        EXPECT_EQ(hex(calculaResumo(r.algo, QByteArray(r.input))), QLatin1String(r.digest));
    }
}

TEST(Digests, HashOfTextsStreamsAndFiles)
{
    // Number 0 selects MD5 and 1 selects SHA-512; any other number tried here gives an empty text,
    // not an error.
    EXPECT_EQ(calculaHashTexto(0, QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(calculaHashTexto(0, QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // SHA-512 has 64 bytes, written as 128 hexadecimal digits.
    EXPECT_EQ(calculaHashTexto(1, QStringLiteral("abc")).size(), 128);
    EXPECT_TRUE(calculaHashTexto(1, QStringLiteral("abc")).startsWith(QLatin1String("DDAF35A1")));
    EXPECT_EQ(calculaHashTexto(2, QStringLiteral("abc")), QString());
    EXPECT_EQ(calculaHashTexto(-1, QStringLiteral("abc")), QString());
    // Texts are hashed as their Windows-1252 bytes.
    EXPECT_EQ(calculaHashTexto(0, QStringLiteral("ação €")), hex(calculaResumo(TAlgoritmoResumo::MD5, QByteArray("a\xe7\xe3o \x80"))));

    // A stream is hashed whole, wherever it stands.
    QByteArray data(100000, 'z');
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // With the buffer at its end, a hash that began at the current position would cover no bytes
    // at all. The second call also starts wherever the first one left the buffer.
    buffer.seek(data.size());
    EXPECT_EQ(calculaHash(1, buffer), hex(calculaResumo(TAlgoritmoResumo::SHA512, data)));
    EXPECT_EQ(calculaHash(0, buffer), hex(calculaResumo(TAlgoritmoResumo::MD5, data)));
    EXPECT_EQ(calculaHash(7, buffer), QString());

    const QString path = test::tempDir() + QStringLiteral("/dados.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    EXPECT_EQ(calculaHashArquivo(0, path), hex(calculaResumo(TAlgoritmoResumo::MD5, data)));
    EXPECT_EQ(calculaHashArquivo(1, path), hex(calculaResumo(TAlgoritmoResumo::SHA512, data)));

    const QString missing = test::tempDir() + QStringLiteral("/nao-existe.bin");
    try {
        calculaHashArquivo(0, missing);
        FAIL() << "a missing file must raise";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(missing));
    }
    // The file is looked at before the number: an unknown algorithm with a missing file raises and
    // does not return the empty text.
    EXPECT_THROW(calculaHashArquivo(2, missing), EInOutError);
}

TEST(StringCipher, RoundTripKeepsTheLength)
{
    // The lengths lie around the 8-byte block and around 4096 bytes; 4097 leaves a single byte
    // after 512 whole blocks.
    for (const qsizetype length : {0, 1, 7, 8, 9, 4096, 4097}) {
        SCOPED_TRACE(length);
        const QString plain = allBytes(length);
        const QString cipher = cifraTexto(plain);
        EXPECT_EQ(cipher.size(), length);
        EXPECT_EQ(decifraTexto(cipher), plain);
        // A very short text can come out unchanged by chance, one byte in one case of 256, so only
        // texts with a whole block are required to differ.
        if (length >= 8) {
            EXPECT_NE(cipher, plain);
        }
        EXPECT_EQ(cifraTexto(plain), cipher) << "every call starts a fresh chain";
    }
    EXPECT_EQ(cifraTexto(QString()), QString());
    EXPECT_EQ(decifraTexto(QString()), QString());
}

TEST(StringCipher, MatchesTheLibraryModesUnderTheDefaultPassPhrase)
{
    // Lengths 1 and 5 use only the step for the tail, 8 and 16 only whole blocks, 13 and 4097
    // both.
    for (const qsizetype length : {1, 5, 8, 13, 16, 4097}) {
        SCOPED_TRACE(length);
        const QString plain = allBytes(length);
        EXPECT_EQ(text::toWin1252(cifraTexto(plain)), referenceCipher(kDefaultPhrase, text::toWin1252(plain)));
    }
    // Enciphered files written before must keep reading: a fixed vector of the default key.
    EXPECT_EQ(hex(text::toWin1252(cifraTexto(QStringLiteral("CONTEXTO ZET")))), hex(referenceCipher(kDefaultPhrase, "CONTEXTO ZET")));
}

TEST(StringCipher, AChangeShowsFromItsBlockOn)
{
    // 40 characters make exactly five blocks, so there is no tail here.
    const QString plain = allBytes(40);
    QString changed = plain;
    // Character 19 lies in block 2, bytes 16 to 23. The replacement depends on what stands there,
    // so that the text really changes.
    changed[19] = QChar(changed[19].unicode() == u'x' ? u'y' : u'x');
    const QByteArray a = text::toWin1252(cifraTexto(plain));
    const QByteArray b = text::toWin1252(cifraTexto(changed));
    EXPECT_EQ(a.left(16), b.left(16));
    // Each cipher block is mixed into the next, so the difference runs on from block 2 to the last
    // one, while the 16 bytes before it stay equal.
    for (int block = 2; block < 5; ++block)
        EXPECT_NE(a.mid(block * 8, 8), b.mid(block * 8, 8)) << "block " << block;
}

TEST(StringCipher, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // The replacement takes place before enciphering and cannot be undone: both texts give the
    // same cipher text.
    EXPECT_EQ(cifraTexto(QStringLiteral("a\u4E00b\u0100")), cifraTexto(QStringLiteral("a?b?")));
    EXPECT_EQ(decifraTexto(cifraTexto(QStringLiteral("a\u4E00b"))), QStringLiteral("a?b"));
}

TEST(StringCipher, AnyTextDeciphersSafely)
{
    // Texts not made by cifraTexto give meaningless characters of the same length, never a failure.
    for (int length = 0; length < 40; ++length) {
        // Total lengths run from 1 to 40, so tails of 0 to 7 bytes all occur. The euro sign is in
        // the code page; the last character is not and goes in as a question mark. The cipher adds
        // no padding, so there is none to be found wrong.
        const QString garbage = QString(length, QChar(0x20AC)) + QStringLiteral("\u4E00");
        EXPECT_EQ(decifraTexto(garbage).size(), garbage.size());
    }
}

TEST(StringCipher, ThePassPhraseComesFromTheSettings)
{
    const QString plain = QStringLiteral("[Assinatura]\r\nArquivo=SPED.txt\r\n");
    // Taken before this test writes any settings, as the measure for the default phrase.
    const QString underDefault = cifraTexto(plain);

    // The setting holding the default value changes nothing.
    writeSecrets("# segredos do programa\nFraseCifra=" + kDefaultPhrase + "\n");
    geraChaveCifra();
    EXPECT_EQ(cifraTexto(plain), underDefault);

    // The two blanks at the end belong to the phrase, while the line end, here CR LF, does not.
    // The reference below therefore includes the blanks.
    writeSecrets("FraseCifra=outra frase de teste, com blanks  \r\n");
    geraChaveCifra();
    const QString underOther = cifraTexto(plain);
    EXPECT_NE(underOther, underDefault);
    EXPECT_EQ(text::toWin1252(underOther), referenceCipher("outra frase de teste, com blanks  ", text::toWin1252(plain)));
    EXPECT_EQ(decifraTexto(underOther), plain);
    // A wrong phrase raises nothing; it only shows in the text that comes out.
    EXPECT_NE(decifraTexto(underDefault), plain) << "a text of another pass phrase is meaningless";
}

TEST(StringCipher, TheKeyIsDerivedOnFirstUseFromTheSettings)
{
    writeSecrets("FraseCifra=frase sem chamada explicita\n");
    // geraChaveCifra is not called in this test, so the match shows that cifraTexto derives the
    // key from the settings by itself.
    EXPECT_EQ(text::toWin1252(cifraTexto(QStringLiteral("abcdefghij"))), referenceCipher("frase sem chamada explicita", "abcdefghij"));
}

TEST(StringCipher, EncipheredFiles)
{
    const QString path = test::tempDir() + QStringLiteral("/config.ini");
    const QString plain = QStringLiteral("[SP]\r\nUrl=https://exemplo.sp.gov.br/ação\r\n\r\n");
    gravaArquivoTexto(plain, path);
    cifraArquivo(path);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // No header and no Base64: the enciphered file has the same length as the plain one.
    EXPECT_EQ(raw, referenceCipher(kDefaultPhrase, text::toWin1252(plain))) << "the file holds the raw cipher bytes";
    EXPECT_EQ(lerArquivoDecifrado(path), plain);

    const QString missing = test::tempDir() + QStringLiteral("/nenhum.ini");
    EXPECT_THROW(lerArquivoDecifrado(missing), EInOutError);
    EXPECT_THROW(cifraArquivo(missing), EInOutError);
    // Opening the target for writing before reading it would leave an empty file behind, so a
    // failed call must not have made one.
    EXPECT_FALSE(QFile::exists(missing));
}

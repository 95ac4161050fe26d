/*
 * Tests the packing of text into symbols that fit one byte, and the way back. The parser first
 * rewrites a text in an alphabet of 51 virtual characters, with markers for case, special
 * characters and repetition; digit runs and blocks of text then become numbers written in base
 * 250. A packed text opens with "S" when the exact text is kept or "N" when it is reduced to plain
 * characters, and unpacking depends on that letter. The parser, the character groups and the
 * fixed-width fields are also tested on their own.
 */
#include "util/compactador.h"

#include "platform/format/date_time.h"
#include "util/messages.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Builds a text from numeric codes; a symbol may be 0, which would end an ordinary string literal.
QString symbols(std::initializer_list<int> codes)
{
    QString s;
    for (int c : codes)
        s += QChar(static_cast<char16_t>(c));
    return s;
}

// Base-250 symbols run from 0 to 249, so these three markers, 253 to 255, cannot be mistaken for
// one.
const QChar kPad(0x00FF), kTexto(0x00FE), kNum(0x00FD);
const QChar kGrupo(0x2020), kCaixa(0x2021), kRepete(0x0160);

} // namespace

// Digits go in sevens, each block a number with its least significant symbol first: 1234567 gives
// 67, 188 and 19, since 67 + 188 * 250 + 19 * 62500 = 1234567. Three symbols are enough because
// 9999999 / 62500 is only 159.
TEST(Compactador, DigitRuns)
{
    TCompactador c;
    struct Row { const char *digits; QString packed; };
    // A block followed by more digits takes three symbols, zeros included, while the last one
    // drops its high zero symbols, so "7" is one symbol. Leading zeros in the last block would be
    // lost that way; the pad symbol then announces the place where the value starts, followed by
    // the value: "0012" gives 3 and 12, because 12 starts at the third digit.
    const Row rows[] = {
        {"1234567", QString(kNum) + symbols({1234567 % 250, 1234567 / 250 % 250, 1234567 / 62500})},
        {"0012", QString(kNum) + kPad + symbols({3, 12})},
        {"000", QString(kNum) + kPad + symbols({3, 0})},
        {"0", QString(kNum) + kPad + symbols({1, 0})},
        {"7", QString(kNum) + symbols({7})},
        {"250", QString(kNum) + symbols({0, 1})},
        {"12345678", QString(kNum) + symbols({1234567 % 250, 1234567 / 250 % 250, 1234567 / 62500, 8})},
        {"00000000", QString(kNum) + symbols({0, 0, 0}) + kPad + symbols({1, 0})},
        {"00000010000001", QString(kNum) + symbols({1, 0, 0}) + kPad + symbols({7, 1})},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.digits);
        const QString digits = QString::fromLatin1(r.digits);
        EXPECT_EQ(c.Compactar(digits, false), QStringLiteral("N") + r.packed);
        EXPECT_EQ(c.Descompactar(QStringLiteral("N") + r.packed), digits);
        // Keeping the text changes the opening letter, so only the round trip is compared here.
        EXPECT_EQ(c.Descompactar(c.Compactar(digits, true)), digits);
    }
}

TEST(Compactador, TextBlocksOfSevenGiveFiveSymbols)
{
    TCompactador c;
    // Seven characters make one base-51 number, first character least significant.
    const QString seven = QStringLiteral("ABCDEFG");
    // Needs 64 bits: 51 to the power 7 is 897410677851. That is below 250 to the power 5,
    // 976562500000, which is why five symbols hold seven characters.
    quint64 value = 0, weight = 1;
    for (QChar ch : seven) {
        value += weight * static_cast<quint64>(TDataParser::OrdAsciiVirtual(ch));
        weight *= 51;
    }
    QString expected(kTexto);
    for (int k = 0; k < 5; ++k, value /= 250)
        expected += QChar(static_cast<char16_t>(value % 250));
    EXPECT_EQ(c.Compactar(seven, false), QStringLiteral("N") + expected);
    // The opening letter, the text marker and two blocks of five symbols: the eighth letter opens
    // a block of its own, filled up with pads.
    EXPECT_EQ(c.Compactar(QStringLiteral("ABCDEFGH"), false).size(), 1 + 1 + 10);
    // A short block is filled with the pad symbol.
    EXPECT_EQ(c.Compactar(QStringLiteral("("), false), QStringLiteral("N") + kTexto + symbols({5}) + QString(4, kPad));
    EXPECT_EQ(c.Descompactar(c.Compactar(QStringLiteral("ABCDEFGH"), false)), QStringLiteral("ABCDEFGH"));
}

TEST(Compactador, PortugueseTextRoundTrips)
{
    TCompactador c;
    // Covers accents, long repetitions, digit runs between words, punctuation of Windows-1252 and
    // control characters, which the parser treats in different ways.
    const QStringList texts = {
        QStringLiteral("Ação"),
        QString(300, QLatin1Char(' ')),
        QStringLiteral("Razão Social: Comércio de Calçados Ltda - ME; CNPJ 11.222.333/0001-81"),
        QStringLiteral("Nota Fiscal nº 123 – Emissão 05/03/2024, valor R$ 1.234,56 (ICMS 18%)\r\nSão Paulo/SP"),
        QStringLiteral("ÀÉÎÕÜ çãõ ÿŸ æÆ œŒ øØ þÞ ß ð Ð"),
        QStringLiteral("!\"#$&'*+:;<=>?[\\]^_`{|}~\t€‚ƒˆ‰‹‘’“”•–—˜™š›¡¢£¤¥¦§¨©ª«¬®¯°±²³´µ¶·¸¹º»¼½¾¿×÷"),
        QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBcc"),
        QStringLiteral("0000 ação 0007"),
        QString(1, QChar(0x1D)) + QChar(0x1E) + QChar(0x1F) + QChar(0x01) + QChar(0x7F) + QChar(0x81),
    };
    for (const QString &t : texts) {
        SCOPED_TRACE(t.toStdString());
        const QString packed = c.Compactar(t, true);
        EXPECT_TRUE(packed.startsWith(QLatin1Char('S')));
        for (QChar ch : packed)
            EXPECT_LE(ch.unicode(), 255);
        EXPECT_EQ(c.Descompactar(packed), t);
    }
    // Runs of one character must shrink through the repetition marker; 300 blanks packed merely in
    // sevens would take over 200 symbols.
    EXPECT_LT(c.Compactar(QString(300, QLatin1Char(' ')), true).size(), 30);
}

TEST(Compactador, WithoutKeepingTheTextOnlyPlainCharactersRemain)
{
    TCompactador c;
    struct Row { QString in; QString out; };
    // Case and accents are dropped and other characters give way to a near plain one: "&" becomes
    // "E", ";" a comma, "{" a round bracket. One with no counterpart, such as the ideograph,
    // becomes a blank.
    const Row rows[] = {
        {QStringLiteral("Ação"), QStringLiteral("ACAO")},
        {QStringLiteral("Razão: São João & Cia; 50% {ok}"), QStringLiteral("RAZAO- SAO JOAO E CIA, 50% (OK)")},
        {QStringLiteral("º²ª€ŠŽ"), QStringLiteral("02AESZ")},
        {QString(300, QLatin1Char(' ')), QString(300, QLatin1Char(' '))},
        {QStringLiteral("a\u4E00b"), QStringLiteral("A B")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.in.toStdString());
        EXPECT_EQ(c.Descompactar(c.Compactar(r.in, false)), r.out);
    }
}

TEST(Compactador, ParserMarkers)
{
    TCompactador c;
    const TDataParser &p = c.Parser();

    // Ten equal letters: repetition marker, the virtual character of index 9 (".") and the letter.
    const QString ten = p.Parse(QString(10, QLatin1Char('A')), true);
    EXPECT_EQ(ten, QString(2, kCaixa) + kRepete + QLatin1Char('.') + QLatin1Char('A'));
    EXPECT_EQ(p.Unparse(ten), QString(10, QLatin1Char('A')));
    // One virtual character has an index of at most 50, so it can count 51 letters; a run of 100
    // does not fit in a single repetition.
    EXPECT_EQ(p.Unparse(p.Parse(QString(100, QLatin1Char('x')), true)), QString(100, QLatin1Char('x')));

    // The first letter decides the starting case: two markers for upper, one for lower.
    EXPECT_EQ(p.Parse(QStringLiteral("12 Nota"), true).left(3), QString(2, kCaixa) + QLatin1Char('1'));
    EXPECT_EQ(p.Parse(QStringLiteral("nota"), true), QString(kCaixa) + QStringLiteral("NOTA"));
    // One marker starts in lower case and the next one switches to upper before the "B"; the
    // letters themselves are stored as capitals.
    EXPECT_EQ(p.Parse(QStringLiteral("aB"), true), QString(kCaixa) + QLatin1Char('A') + kCaixa + QLatin1Char('B'));
    // Without a letter there is no case to tell, so no marker is written.
    EXPECT_EQ(p.Parse(QStringLiteral("1/2"), true), QStringLiteral("1/2"));

    // Special characters: one group marker per group number, then the position.
    EXPECT_EQ(p.Parse(QStringLiteral("Ç"), true), QString(2, kCaixa) + kGrupo + TDataParser::CharAsciiVirtual(27));
    // "#" is at position 0 of group 2, hence two group markers and virtual character 0; not being
    // a letter, it gets no case marker.
    EXPECT_EQ(p.Parse(QStringLiteral("#"), true), QString(2, kGrupo) + TDataParser::CharAsciiVirtual(0));
    EXPECT_EQ(p.Parse(QString(QChar(0x1F)), true), QString(4, kGrupo) + TDataParser::CharAsciiVirtual(2));

    // Markers already in the text become blanks.
    EXPECT_EQ(p.Unparse(p.Parse(QString(kGrupo) + kCaixa + kRepete, true)), QStringLiteral("   "));
}

TEST(Compactador, AlphabetAndGroups)
{
    EXPECT_EQ(TDataParser::OrdAsciiVirtual(QChar(0)), 0);
    EXPECT_EQ(TDataParser::OrdAsciiVirtual(QLatin1Char('@')), 21);
    EXPECT_EQ(TDataParser::OrdAsciiVirtual(QLatin1Char('Z')), 47);
    EXPECT_EQ(TDataParser::OrdAsciiVirtual(kRepete), 50);
    // The alphabet has capitals only, so a small letter has no index until the parser has turned
    // it into a capital.
    EXPECT_EQ(TDataParser::OrdAsciiVirtual(QLatin1Char('a')), -1);
    EXPECT_EQ(TDataParser::CharAsciiVirtual(11), QLatin1Char('0'));
    // Indexes run from 0 to 50; outside them the answer is U+0001, not U+0000, which is the valid
    // character of index 0.
    EXPECT_EQ(TDataParser::CharAsciiVirtual(-1), QChar(1));
    EXPECT_EQ(TDataParser::CharAsciiVirtual(51), QChar(1));

    const TGerenteCaracteresEspeciais g;
    struct Row { char16_t ch; int group; int ord; };
    // The small and capital cedilla share position 27 of group 1, because the case travels in the
    // parser's markers. Plain letters, and characters outside the groups such as U+017E, give -1
    // for both numbers.
    const Row rows[] = {
        {0x0009, 1, 0}, {0x00E7, 1, 27}, {0x00C7, 1, 27}, {0x00FF, 1, 19}, {0x0023, 2, 0}, {0x00E6, 2, 47},
        {0x0001, 3, 0}, {0x00DE, 3, 46}, {0x001F, 4, 2}, {u'a', -1, -1}, {u'A', -1, -1}, {0x017E, -1, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(static_cast<int>(r.ch));
        EXPECT_EQ(g.GrupoQuePertence(QChar(r.ch)), r.group);
        EXPECT_EQ(g.Ord(QChar(r.ch)), r.ord);
        if (r.group > 0) {
            // Positions are shared by both cases and Char gives the upper one, so the row's
            // character is converted before comparing.
            EXPECT_EQ(g.Char(r.group, r.ord), TGerenteCaracteresEspeciais::ConvertParaMaiusculo(QChar(r.ch)));
        }
    }
    // Group 4 ends at position 2, position 48 is past the end of group 1, and there is no group 5;
    // each gives the null character.
    EXPECT_EQ(g.Char(4, 3), QChar(0));
    EXPECT_EQ(g.Char(1, 48), QChar(0));
    EXPECT_EQ(g.Char(5, 0), QChar(0));
    // Here U+00FE counts as the upper form of U+00DE, and the two conversions undo each other.
    EXPECT_EQ(TGerenteCaracteresEspeciais::ConvertParaMaiusculo(QChar(0x00DE)), QChar(0x00FE));
    EXPECT_EQ(TGerenteCaracteresEspeciais::ConvertParaMinusculo(QChar(0x00FE)), QChar(0x00DE));
    // This pair is 121 codes apart, not the 32 usual between the cases of Latin-1, so a fixed
    // offset would miss it.
    EXPECT_EQ(TGerenteCaracteresEspeciais::ConvertParaMinusculo(QChar(0x0178)), QChar(0x00FF));
    EXPECT_EQ(TGerenteCaracteresEspeciais::ConvertParaMinusculo(QLatin1Char('A')), QLatin1Char('A'));
}

TEST(Compactador, InvalidPackedTexts)
{
    TCompactador c;
    QStringList shown;
    // Collects the messages instead of showing them. The handler refers to the local list, so the
    // previous one must be put back before the test ends.
    const MessageHandler previous = setMessageHandler([&](const QString &m) { shown << m; });
    EXPECT_EQ(c.Descompactar(QStringLiteral("X") + kTexto + QStringLiteral("abc")), QString());
    EXPECT_EQ(c.Descompactar(QString()), QString());
    setMessageHandler(previous);
    EXPECT_EQ(shown, QStringList({QStringLiteral("Arquivo inválido!"), QStringLiteral("Arquivo inválido!")}));

    // An empty text still gets its opening letter; without it, unpacking would report an invalid
    // file.
    EXPECT_EQ(c.Compactar(QString(), true), QStringLiteral("S"));
    EXPECT_EQ(c.Compactar(QString(), false), QStringLiteral("N"));
    EXPECT_EQ(c.Descompactar(QStringLiteral("S")), QString());

    // Damaged packed texts give something, never a failure.
    for (int n = 0; n < 300; ++n) {
        // The junk is computed from n and k, not drawn at random, so a failure can be repeated.
        // Bodies run from 0 to 22 symbols and end with one above 255, which packing never
        // produces.
        QString junk = (n % 2) ? QStringLiteral("S") : QStringLiteral("N");
        for (int k = 0; k < n % 23; ++k)
            junk += QChar(static_cast<char16_t>((n * 37 + k * 101) % 256));
        junk += QChar(static_cast<char16_t>(0x20AC + n));
        c.Descompactar(junk);
        // Hands the same junk straight to the parser, without the opening letter, so stray markers
        // reach it too. No result is compared: getting through the loop is the test.
        c.Parser().Unparse(junk.mid(1));
    }
}

TEST(Compactador, FixedWidthValues)
{
    struct Row { QString got; const char *want; };
    // Texts are filled on the right or cut to the width, and with true the blanks inside turn to
    // zeros as well. Whole numbers are filled with zeros on the left but never cut, so 1234567
    // keeps its seven digits in width 3. Decimals lose the point after rounding: 1234.567 with two
    // places gives 123457. Dates are day, month and a four-digit year, so the year 987 is written
    // 0987.
    const Row rows[] = {
        {TCompactador::FormataValor(QStringLiteral("ab"), 5, false), "ab   "},
        {TCompactador::FormataValor(QStringLiteral("abcdef"), 3, false), "abc"},
        {TCompactador::FormataValor(QStringLiteral("a b"), 5, true), "a0b00"},
        {TCompactador::FormataValor(qint64(123), 6), "000123"},
        {TCompactador::FormataValor(qint64(1234567), 3), "1234567"},
        {TCompactador::FormataValor(12.5L, 6, 2), "001250"},
        {TCompactador::FormataValor(1234.567L, 8, 2), "00123457"},
        {TCompactador::FormataValor(format::encodeDate(2024, 3, 5)), "05032024"},
        {TCompactador::FormataValor(format::encodeDate(987, 12, 31)), "31120987"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.want);
        EXPECT_EQ(r.got, QLatin1String(r.want));
    }
}

/*
 * Checks small lookup functions for fiscal files: state names, content codes, profile bits and
 * record lines found by their identifier. They work on their arguments alone, so the tests need no
 * files or setup. Much of the checking is about input without a match, which gives an empty text,
 * a default, zero or the caller's own fallback instead of an error.
 */
#include "util/fiscal_codes.h"

#include <gtest/gtest.h>

using namespace tavir;

TEST(FiscalCodes, StateNames)
{
    // The code is accepted in lower case too, unlike the letters in the tests below.
    EXPECT_EQ(nomeEstado(QStringLiteral("sp")), QStringLiteral("São Paulo"));
    EXPECT_EQ(nomeEstado(QStringLiteral("MS")), QStringLiteral("Mato Grosso do Sul"));
    EXPECT_EQ(nomeEstado(QStringLiteral("RN")), QStringLiteral("Rio Grande do Norte"));
    EXPECT_EQ(nomeEstado(QStringLiteral("RS")), QStringLiteral("Rio Grande do Sul"));
    EXPECT_EQ(nomeEstado(QStringLiteral("XX")), QString());
    EXPECT_EQ(nomeEstado(QString()), QString());
    const char *codes[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                           "PB", "DV", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
    QStringList names;
    for (const char *uf : codes) {
        SCOPED_TRACE(uf);
        const QString name = nomeEstado(QString::fromLatin1(uf));
        EXPECT_FALSE(name.isEmpty());
        // Names have to fit in 20 characters; "Rio Grande do Norte" already takes 19.
        EXPECT_LE(name.size(), 20);
        names << name;
    }
    // Two codes with the same name would leave fewer than 27 entries.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 27);
}

TEST(FiscalCodes, ContentCodeAndFileKind)
{
    // Only the first character decides, and its case counts: "Kx" is taken as K, while "k" and "
    // K" get the default 20 and 5, as an empty text does. Both results change together, so 30 goes
    // with 7 and 40 with 8.
    struct Row { const char *letter; int codCtd; int indArq; };
    const Row rows[] = {
        {"E", 30, 7}, {"F", 30, 7}, {"Q", 30, 7}, {"S", 30, 7}, {"K", 40, 8}, {"M", 21, 6}, {"N", 21, 6},
        {"O", 21, 6}, {"P", 21, 6}, {"X", 91, 9}, {"k", 20, 5}, {"A", 20, 5}, {"", 20, 5}, {"   ", 20, 5},
        {" K", 20, 5}, {"Kx", 40, 8},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.letter);
        EXPECT_EQ(obtemCodCtd(QString::fromLatin1(r.letter)), r.codCtd);
        EXPECT_EQ(obtemIndArq(QString::fromLatin1(r.letter)), r.indArq);
    }
}

TEST(FiscalCodes, ProfileBits)
{
    // Bits run down from A at bit 17, which is 131072. F is five letters on, at bit 12, and K ten
    // on, at bit 7.
    EXPECT_EQ(obtemBitPerfil(QLatin1Char('a'), QLatin1Char('E')), 131072);
    EXPECT_EQ(obtemBitPerfil(QLatin1Char('a'), QLatin1Char('S')), 1 << 12); // F
    EXPECT_EQ(obtemBitPerfil(QLatin1Char('f'), QLatin1Char('E')), 1 << 7);  // K
    EXPECT_EQ(obtemBitPerfil(QLatin1Char('i'), QLatin1Char('S')), 1);
    // Profiles are the lower-case letters a to i; anything else gives 0, which sets no bit in a
    // mask.
    EXPECT_EQ(obtemBitPerfil(QLatin1Char('A'), QLatin1Char('E')), 0);
    EXPECT_EQ(obtemBitPerfil(QLatin1Char('j'), QLatin1Char('E')), 0);
    // A lower-case direction is not taken as 'E': the result is J, four letters after the F that
    // profile a has with 'S'.
    EXPECT_EQ(letraPerfil(QLatin1Char('e'), QLatin1Char('e'), QLatin1Char('?')), QLatin1Char('J'));
    EXPECT_EQ(letraPerfil(QLatin1Char('z'), QLatin1Char('E'), QLatin1Char('?')), QLatin1Char('?'));
    // Every profile and direction has its own bit.
    int mask = 0;
    for (char p = 'a'; p <= 'i'; ++p)
        for (char d : {'E', 'S'}) {
            const int bit = obtemBitPerfil(QLatin1Char(p), QLatin1Char(d));
            EXPECT_EQ(mask & bit, 0);
            mask |= bit;
        }
    // Nine profiles in two directions need 18 bits, and the full mask shows that bits 0 to 17 are
    // used without a gap.
    EXPECT_EQ(mask, (1 << 18) - 1);
}

TEST(FiscalCodes, RecordLinesById)
{
    // The last line is too short to hold an identifier; a search has to pass over it without a
    // match or an error.
    QStringList lines{QStringLiteral("|0000|a|"), QStringLiteral("|0001|b|"), QStringLiteral("|0001|c|"),
                      QStringLiteral("|00")};
    EXPECT_EQ(obtemLinhaRegistro(lines, QStringLiteral("0001"), QStringLiteral("none")), QStringLiteral("|0001|b|"));
    EXPECT_EQ(obtemLinhaRegistro(lines, QStringLiteral("9999"), QStringLiteral("none")), QStringLiteral("none"));
    // Only the first line with the identifier is replaced; the second 0001 stays.
    substituiLinhaRegistro(lines, QStringLiteral("0001"), QStringLiteral("|0001|novo|"));
    EXPECT_EQ(lines[1], QStringLiteral("|0001|novo|"));
    EXPECT_EQ(lines[2], QStringLiteral("|0001|c|"));
    const QStringList before = lines;
    // Without a match the list stays the same: the new line is not appended.
    substituiLinhaRegistro(lines, QStringLiteral("9900"), QStringLiteral("x"));
    EXPECT_EQ(lines, before);
}

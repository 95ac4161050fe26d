#include "util/check_digits.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

using namespace tavir;

// Valid numbers below were computed apart from this code, with the published weights.
TEST(CheckDigits, Cpf)
{
    struct Row { const char *text; bool valid; };
    const Row rows[] = {
        {"12345678909", true}, {"52998224725", true}, {"11144477735", true}, {"00000000191", true},
        {"12345678900", false}, {"52998224752", false},
        {"11111111111", false}, {"00000000000", false}, {"99999999999", false},
        {"0000000000011", false}, // occurs inside the run of zeros and ones
        {"1234567890", true},     // only the last two characters are tested against the rest
        {"", false}, {"1", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(validaCPF(s(r.text)), r.valid);
    }
    EXPECT_EQ(digitosCPF(s("529982247")), s("25"));
    EXPECT_THROW(validaCPF(s("123.456.789-09")), EConvertError);
}

TEST(CheckDigits, Cnpj)
{
    struct Row { const char *text; bool valid; };
    const Row rows[] = {
        {"11222333000181", true}, {"00000000000191", true}, {"60316817000103", true}, {"19100000000191", true},
        {"11222333000182", false}, {"60316817000130", false}, {"", false}, {"9", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(validaCNPJ(s(r.text)), r.valid);
    }
    EXPECT_EQ(digitosCNPJ(s("112223330001")), s("81"));
    EXPECT_THROW(validaCNPJ(s("11.222.333/0001-81")), EConvertError);
}

TEST(CheckDigits, Cnpj14FillsWithZerosOnTheRight)
{
    EXPECT_TRUE(validaCNPJ14(QString()));
    EXPECT_TRUE(validaCNPJ14(s("11222333000181")));
    EXPECT_TRUE(validaCNPJ14(s("1122233300018199"))); // cut to 14
    EXPECT_FALSE(validaCNPJ14(s("1122233300018"))); // read as 11222333000180
    EXPECT_FALSE(validaCNPJ14(s("11222333000118")));
}

TEST(CheckDigits, NineDigitRegistration)
{
    struct Row { const char *text; bool valid; };
    const Row rows[] = {
        {"333333333", true}, {"000000000", true}, {" ISENTO ", true}, {"ISENTO", true},
        {"032141840", true}, {"212233009", true}, {"0321418401", true}, // characters after the ninth are not read
        {"032141841", false}, {"12345678", false}, {"03214184X", false}, {"", false}, {"isento", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(validaIENoveDigitos(s(r.text)), r.valid);
    }
}

TEST(CheckDigits, Modulo11Digits)
{
    EXPECT_EQ(calculaDigitoModulo11(s("123"), 0), s("6"));
    EXPECT_EQ(calculaDigitoModulo11(QString(), 0), s("0"));
    // With a maximum weight of 9 the tenth digit from the right is weighted 3 (2 after 9, then 3):
    // 30 mod 11 = 8; without a maximum it is weighted 11, and 110 mod 11 = 0.
    EXPECT_EQ(calculaDigitoModulo11(s("1000000000"), 9), s("8"));
    EXPECT_EQ(calculaDigitoModulo11(s("1000000000"), 0), s("0"));

    // One digit appended to seven, then one to eight, builds a registration that passes.
    const QString seven = s("0321418");
    const QString eight = seven + calculaDigitosModulo11(seven, 1);
    const QString nine = eight + calculaDigitosModulo11(eight, 1);
    EXPECT_EQ(nine, s("032141840"));
    EXPECT_TRUE(validaIENoveDigitos(nine));
    EXPECT_EQ(calculaDigitosModulo11(QString(250, QLatin1Char('1')), 6), QString());
    EXPECT_THROW(calculaDigitoModulo11(s("12a"), 0), EConvertError);
}

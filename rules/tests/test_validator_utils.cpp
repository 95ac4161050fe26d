#include "rules/validator_utils.h"

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "rules/modo_arredondamento.h"
#include "rules/pilha_zet.h"
#include "rules/valor.h"
#include "tools/testsupport/texto_teste.h"
#include "util/text_routines.h"

#include <QDomDocument>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace tavir;

TEST(ValidatorUtils, StrictNumberConversion)
{
    struct Row { const char *text; int position; long double value; };
    const Row rows[] = {
        {"123", 0, 123}, {"1,5", 0, 1.5L}, {"1.5", 0, 1.5L}, {",5", 0, 0.5L}, {"12,", 0, 12}, {"0,001", 0, 0.001L},
        {"", 1, 0}, {"-5", 1, 0}, {"1,2,3", 4, 0}, {"1.2,3", 4, 0}, {" 1", 1, 0}, {"1 ", 2, 0}, {"1e3", 2, 0},
        {"1.234,56", 6, 0}, {"12345678901234567890123", 0, 12345678901234567890123.0L},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        int position = -1;
        const long double v = converteNumero(s(r.text), position);
        EXPECT_EQ(position, r.position);
        if (r.position == 0) {
            EXPECT_EQ(v, r.value);
        }
    }
    try {
        textoParaFloat(s("1.2,3"));
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), s("Erro de conversão na posição 4 de \"1.2,3\""));
    }
    EXPECT_THROW(textoParaFloat(QString()), EConvertError);
    EXPECT_EQ(textoParaFloatDef(s("x"), -1), -1);
    long double v = 0;
    EXPECT_TRUE(tentaTextoParaFloat(s("2,25"), v));
    EXPECT_EQ(v, 2.25L);
    EXPECT_FALSE(tentaTextoParaFloat(s("2;25"), v));
}

// A number with decimals is its digits divided by 10^decimals as std::pow gives it in the
// rounding mode of the moment (not exact in every mode): the same bits in all four modes, for
// every count of decimals, as the division written out.
TEST(ValidatorUtils, NumberWithDecimalsInEveryRoundingMode)
{
    const int antes = std::fegetround();
    for (const int modo : {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
        for (int casas = 1; casas <= 30; ++casas) {
            for (const char *digitos : {"1", "7", "123456789", "999999999999999999", "18446744073709551616"}) {
                // Digits "d" with `casas` decimals: "d" followed by a comma `casas` places from the end.
                QString comVirgula = s(digitos) + QString(casas, QLatin1Char('0'));
                comVirgula.insert(comVirgula.size() - casas, QLatin1Char(','));
                std::fesetround(modo);
                int posicao = -1;
                const long double lido = converteNumero(comVirgula, posicao);
                volatile long double dez = 10.0L;
                unsigned long long inteiro = 0;
                bool exato = true;
                long double grande = 0;
                for (QChar c : s(digitos) + QString(casas, QLatin1Char('0'))) {
                    const int d = c.unicode() - u'0';
                    if (exato && inteiro <= (~0ULL - d) / 10) {
                        inteiro = inteiro * 10 + d;
                    } else {
                        if (exato)
                            grande = static_cast<long double>(inteiro);
                        exato = false;
                        grande = grande * 10 + d;
                    }
                }
                const long double esperado =
                    (exato ? static_cast<long double>(inteiro) : grande) / std::pow(static_cast<long double>(dez), casas);
                std::fesetround(antes);
                SCOPED_TRACE(comVirgula.toStdString() + " modo " + std::to_string(modo));
                EXPECT_EQ(posicao, 0);
                EXPECT_EQ(lido, esperado);
            }
        }
    }
    EXPECT_EQ(std::fegetround(), antes);
}

namespace {

// The number reading as it was written first, one QChar at a time with the overflow test on
// every digit: what converteNumero must still give for every text.
long double numeroDigitoADigito(const QString &text, int &position)
{
    if (text.isEmpty()) {
        position = 1;
        return 0;
    }
    unsigned long long mantissa = 0;
    long double big = 0;
    bool exact = true;
    int scale = 0;
    bool afterMark = false;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            const int d = c.unicode() - u'0';
            constexpr unsigned long long kLimite = ~0ULL / 10;
            if (exact && (mantissa < kLimite || (mantissa == kLimite && d <= static_cast<int>(~0ULL % 10)))) {
                mantissa = mantissa * 10 + d;
            } else {
                if (exact)
                    big = static_cast<long double>(mantissa);
                exact = false;
                big = big * 10 + d;
            }
            if (afterMark)
                ++scale;
        } else if (!afterMark && (c == QLatin1Char(',') || c == QLatin1Char('.'))) {
            afterMark = true;
        } else {
            break;
        }
    }
    position = i == text.size() ? 0 : static_cast<int>(i + 1);
    const long double m = exact ? static_cast<long double>(mantissa) : big;
    volatile long double dez = 10.0L;
    return scale == 0 ? m : m / std::pow(static_cast<long double>(dez), scale);
}

} // namespace

// Texts of digits with marks, signs, blanks, letters and characters beyond ASCII at random
// places, 0 to 40 characters long (so mantissas of 19, 20 and more digits, leading zeros
// included): the same position and the same bits as the digit-by-digit reading, in every
// rounding mode.
TEST(ValidatorUtils, NumberReadingGivesWhatTheDigitByDigitReadingGives)
{
    const int antes = std::fegetround();
    std::mt19937 gerador(20261216);
    const char16_t outros[] = {u',', u'.', u'-', u' ', u'e', u'x', u'/', u':', u'\u00e9', u'\u0660', u'\uff11', 0};
    std::uniform_int_distribution<int> tamanho(0, 40);
    std::uniform_int_distribution<int> sorteio(0, 99);
    std::uniform_int_distribution<int> digito(0, 9);
    std::uniform_int_distribution<int> outro(0, static_cast<int>(std::size(outros)) - 1);
    for (int k = 0; k < 40000; ++k) {
        QString texto;
        const int n = tamanho(gerador);
        // Mostly digits, now and then a mark or another character; some texts all zeros in front.
        const bool zeros = sorteio(gerador) < 10;
        for (int j = 0; j < n; ++j) {
            const int x = sorteio(gerador);
            if (zeros && j < n / 2)
                texto += QLatin1Char('0');
            else if (x < 88)
                texto += QChar(u'0' + digito(gerador));
            else if (x < 96)
                texto += QLatin1Char(x < 92 ? ',' : '.');
            else
                texto += QChar(outros[outro(gerador)]);
        }
        for (const int modo : {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
            std::fesetround(modo);
            int posicao = -1, posicaoEsperada = -2;
            const long double lido = converteNumero(texto, posicao);
            const long double esperado = numeroDigitoADigito(texto, posicaoEsperada);
            std::fesetround(antes);
            SCOPED_TRACE(texto.toStdString() + " modo " + std::to_string(modo));
            ASSERT_EQ(posicao, posicaoEsperada);
            ASSERT_EQ(lido, esperado);
        }
    }
    EXPECT_EQ(std::fegetround(), antes);
}

// The mode read in place is what the C library answers, whoever set it: the C library itself,
// a rounding scope, a scope inside another, or a scope left by an exception.
TEST(ValidatorUtils, RoundingModeReadInPlaceIsTheLibrarysAnswer)
{
    const int antes = std::fegetround();
    const int modos[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    const TModoArredondamento nossos[] = {TModoArredondamento::maParaMaisProximo, TModoArredondamento::maParaZero,
                                          TModoArredondamento::maParaCima, TModoArredondamento::maParaBaixo};
    for (int m = 0; m < 4; ++m) {
        std::fesetround(modos[m]);
        EXPECT_EQ(modoFenvAtual(), std::fegetround());
        EXPECT_EQ(modoFenvAtual(), modos[m]);
        EXPECT_EQ(modoArredondamentoAtual(), nossos[m]);
        for (int n = 0; n < 4; ++n) {
            try {
                TEscopoArredondamento escopo(nossos[n]);
                EXPECT_EQ(modoFenvAtual(), modos[n]);
                {
                    TEscopoArredondamento dentro(nossos[(n + 1) % 4]);
                    EXPECT_EQ(modoFenvAtual(), modos[(n + 1) % 4]);
                    // Set behind the scopes' back, and read at once.
                    std::fesetround(modos[(n + 2) % 4]);
                    EXPECT_EQ(modoFenvAtual(), std::fegetround());
                    EXPECT_EQ(modoFenvAtual(), modos[(n + 2) % 4]);
                }
                EXPECT_EQ(modoFenvAtual(), modos[n]);
                throw EConvertError(s("no meio"));
            } catch (const EConvertError &) {
            }
            EXPECT_EQ(modoFenvAtual(), modos[m]);
            EXPECT_EQ(modoFenvAtual(), std::fegetround());
        }
    }
    std::fesetround(antes);
    EXPECT_EQ(modoFenvAtual(), antes);
}

namespace {

// The same bits: the 80 of the value of a long double, not its padding.
bool mesmosBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// The rounding to decimals as it was written with std::pow, to compare the table's against.
long double paraParComPow(long double valor, int casas)
{
    if (!std::isfinite(valor))
        return valor;
    const long double escala = std::pow(10.0L, casas);
    const long double x = valor * escala;
    const long double piso = std::floor(x);
    const long double resto = x - piso;
    long double r = piso;
    if (resto > 0.5L || (resto == 0.5L && std::fmod(piso, 2.0L) != 0))
        r = piso + 1;
    return r / escala;
}

long double casasModoAtualComPow(long double valor, int casas)
{
    if (std::fegetround() != FE_TOWARDZERO)
        return paraParComPow(valor, casas);
    if (!std::isfinite(valor))
        return valor;
    const long double escala = std::pow(10.0L, casas);
    const long double x = valor * escala;
    const long double inteiro = std::floor(x + 0.5L);
    if (std::fabs(x - inteiro) <= std::fabs(x) * 1e-15L)
        return inteiro / escala;
    return std::trunc(x) / escala;
}

const TModoArredondamento kTodosOsModos[] = {TModoArredondamento::maParaMaisProximo, TModoArredondamento::maParaZero,
                                             TModoArredondamento::maParaCima, TModoArredondamento::maParaBaixo};

} // namespace

// The table's powers are pow's, bit for bit, in every mode, inside the table and past either end.
TEST(ValidatorUtils, PowersOfTenAreThoseOfPowInEveryMode)
{
    for (TModoArredondamento modo : kTodosOsModos) {
        TEscopoArredondamento escopo(modo);
        for (int k = -3; k <= 40; ++k) {
            SCOPED_TRACE(k);
            volatile long double dez = 10.0L;
            const long double esperado = std::pow(static_cast<long double>(dez), k);
            EXPECT_TRUE(mesmosBits(potenciaDeDezNoModoAtual(k), esperado)) << static_cast<int>(modo);
        }
    }
}

// Rounding to decimals gives what it gave with pow, bit for bit, in every mode.
TEST(ValidatorUtils, RoundingToDecimalsIsWhatItWasWithPow)
{
    const long double valores[] = {0, 0.29L, -0.29L, 0.125L, 0.375L, -0.375L, 2.5L, 3.5L, 1.005L, 2.675L,
                                   1234.5678L, -1234.5678L, 0.0001L, 0.00005L, 99999.99995L, 1e15L, 1.23456789e18L,
                                   1.0L / 3, 2.0L / 3, -2.0L / 3, 0.1L + 0.2L, 37.0L * 0.07L,
                                   // around the whole numbers below zero, where floor is not trunc,
                                   // and past 2^63, where every number is whole
                                   -0.0L, -0.5L, -1.5L, -2.5L, -0.3L, -0.7L, -1e-20L, 0.49999999999999999L,
                                   -0.50000000000000001L, 9.3e18L, -9.3e18L, 1.8e19L, -1.8e19L,
                                   std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity()};
    for (TModoArredondamento modo : kTodosOsModos) {
        TEscopoArredondamento escopo(modo);
        for (long double v : valores)
            for (int casas = 0; casas <= 8; ++casas) {
                SCOPED_TRACE(::testing::Message() << static_cast<int>(modo) << " " << static_cast<double>(v) << " "
                                                  << casas);
                EXPECT_TRUE(mesmosBits(arredondaCasasModoAtual(v, casas), casasModoAtualComPow(v, casas)));
                EXPECT_TRUE(mesmosBits(arredondaParaPar(v, casas), paraParComPow(v, casas)));
            }
        const long double nan = std::numeric_limits<long double>::quiet_NaN();
        EXPECT_TRUE(std::isnan(arredondaCasasModoAtual(nan, 2)));
        EXPECT_TRUE(std::isnan(arredondaParaPar(nan, 2)));
    }
}

namespace {

// Windows-1252 bytes for the number readings: digits, marks and now and then anything else,
// the bytes from 80 (hex) up included.
QByteArray bytesSorteados(std::mt19937 &gerador)
{
    std::uniform_int_distribution<int> tamanho(0, 30);
    std::uniform_int_distribution<int> sorteio(0, 99);
    std::uniform_int_distribution<int> digito(0, 9);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray b;
    const int n = tamanho(gerador);
    const bool zeros = sorteio(gerador) < 10;
    for (int j = 0; j < n; ++j) {
        const int x = sorteio(gerador);
        if (zeros && j < n / 2)
            b += '0';
        else if (x < 86)
            b += char('0' + digito(gerador));
        else if (x < 94)
            b += x < 90 ? ',' : '.';
        else
            b += char(byte(gerador));
    }
    return b;
}

} // namespace

// Reading the bytes gives the position and the bits that reading their text gives, and that the
// digit-by-digit reading gives, in every rounding mode; a value said to be the same in every mode
// is.
TEST(ValidatorUtils, NumberOfTheBytesIsTheNumberOfTheirText)
{
    const int antes = std::fegetround();
    std::mt19937 gerador(16122026);
    const int modos[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    // Up to 8 bytes are read as one word: every place of the mark and of a byte that is no digit
    // in texts of 1 to 9 bytes, besides the random ones.
    std::vector<QByteArray> casos = {"", "0", "7", ",", ".", "1,", ",5", "1.5", "0,0001", "12345,67", "1,2,3",
                                     "99999999", "9999999,9", ",9999999", "00000000", "12345678", "1234567,",
                                     "/", ":", "1/", "1:", "12,3:", "\x90\x30", "0\xff", "0\xb9", "0\xba", QByteArray("5\0" "1", 3), QByteArray("\0", 1),
                                     "\x80", "1\xa0", "\xb2", "9999999999999999999", "99999999999999999999",
                                     "18446744073709551615", "18446744073709551616", "1844674407370955161,5"};
    for (int n = 1; n <= 9; ++n)
        for (int marca = -1; marca < n; ++marca)
            for (int outro = -1; outro < n; ++outro)
                for (const char c : {'x', '/', ':', ',', '\x80', '\xc9'}) {
                    QByteArray b(n, '0');
                    for (int j = 0; j < n; ++j)
                        b[j] = char('1' + (j * 7 + n) % 9);
                    if (marca >= 0)
                        b[marca] = marca % 2 ? '.' : ',';
                    if (outro >= 0)
                        b[outro] = c;
                    casos.push_back(b);
                }
    for (int k = 0; k < 40000; ++k)
        casos.push_back(bytesSorteados(gerador));
    for (const QByteArray &b : casos) {
        const QString texto = text::fromWin1252(b);
        long double primeiro = 0;
        bool primeiroQualquerModo = false;
        for (int m = 0; m < 4; ++m) {
            std::fesetround(modos[m]);
            int posicao = -1, posicaoTexto = -2, posicaoDoisArgs = -3;
            bool qualquerModo = true, qualquerModoTexto = false;
            const long double lido = converteNumeroDosBytes(b, posicao, qualquerModo);
            const long double esperado = converteNumero(texto, posicaoTexto, qualquerModoTexto);
            const long double doisArgs = converteNumero(texto, posicaoDoisArgs);
            int posicaoSimples = -4;
            const long double simples = numeroDigitoADigito(texto, posicaoSimples);
            std::fesetround(antes);
            SCOPED_TRACE(texto.toStdString() + " modo " + std::to_string(modos[m]));
            ASSERT_EQ(posicao, posicaoTexto);
            ASSERT_EQ(posicao, posicaoDoisArgs);
            ASSERT_EQ(qualquerModo, qualquerModoTexto);
            // What was read up to a character that is no digit too (tentaTextoParaFloat gives it).
            ASSERT_EQ(lido, esperado);
            ASSERT_EQ(lido, doisArgs);
            ASSERT_EQ(posicao, posicaoSimples);
            ASSERT_EQ(lido, simples);
            if (m == 0) {
                primeiro = lido;
                primeiroQualquerModo = qualquerModo;
            } else if (posicao == 0) {
                ASSERT_EQ(qualquerModo, primeiroQualquerModo);
                if (qualquerModo) {
                    ASSERT_EQ(lido, primeiro);
                }
            }
            // Only an integer is said to be the same in every mode.
            if (posicao == 0 && qualquerModo) {
                ASSERT_EQ(lido, std::floor(lido));
            }
        }
    }
    EXPECT_EQ(std::fegetround(), antes);
}

// The upper case written in place is QString::toUpper's, for every character of the first
// planes' start and for keys made of them.
TEST(ValidatorUtils, UpperCaseInPlaceIsQtsUpperCase)
{
    QString destino = QStringLiteral("texto anterior, mais longo que os outros");
    for (char16_t c = 0; c < 0x600; ++c) {
        const QString t = QStringLiteral("0ø1ø") + QChar(c) + QStringLiteral("aZ");
        maiusculasEm(destino, t);
        ASSERT_EQ(destino, t.toUpper()) << int(c);
    }
    for (const char *t : {"", "abc", "0ø1øp1ø55ø00ø1ø1234ø05032014", "straße", "ÿ", "µ", "àéîõüçñ÷", "ABC123|x"}) {
        maiusculasEm(destino, s(t));
        EXPECT_EQ(destino, s(t).toUpper()) << t;
    }
    const QString fonte = s("chave");
    QString copia = fonte;
    maiusculasEm(copia, copia);
    EXPECT_EQ(copia, s("CHAVE"));
    EXPECT_EQ(fonte, s("chave"));
}

TEST(ValidatorUtils, AppendingInUpperCaseAddsWhatToUpperGives)
{
    for (char16_t c = 0; c < 0x600; ++c) {
        const QString t = QStringLiteral("0ø1ø") + QChar(c) + QStringLiteral("aZ");
        QString destino = s("xø");
        acrescentaMaiusculas(destino, t);
        ASSERT_EQ(destino, s("xø") + t.toUpper()) << int(c);
    }
    for (const char *t : {"", "abc", "straße", "ÿ", "µ", "àéîõüçñ÷", "ABC123|x"}) {
        QString destino = s("chave");
        acrescentaMaiusculas(destino, s(t));
        EXPECT_EQ(destino, s("chave") + s(t).toUpper()) << t;
    }
    // A part of the destination itself, appended while the destination grows.
    for (const char *t : {"abcé", "chave-ç", "straße"}) {
        QString destino = s(t);
        destino.squeeze();
        acrescentaMaiusculas(destino, QStringView(destino).mid(1));
        EXPECT_EQ(destino, s(t) + s(t).mid(1).toUpper()) << t;
    }
}

// Accumulator names are looked up in a map ordered as QString orders them regardless of case.
TEST(ValidatorUtils, ComparingWithoutCaseOrdersAsQStringDoes)
{
    const char *textos[] = {"", "a", "A", "b", "_", "[", "@", "`", "{", "ITENS_CFOP", "itens_cfop", "ITENS", "ITENS_CFOQ",
                            "DOCS_C020", "docs_c02", "Docs_C0201", "0", "9", "Z", "z", "ação", "AÇÃO", "acao", "ÿ",
                            "Ÿ", "straße", "STRASSE", "µ", "ab\u00e9", "AB\u00c9x", "a\U0001F600", "A\U0001F601"};
    auto sinal = [](int v) { return (v > 0) - (v < 0); };
    for (const char *a : textos)
        for (const char *b : textos) {
            const QString x = s(a), y = s(b);
            ASSERT_EQ(sinal(comparaSemCaixa(x, y)), sinal(QString::compare(x, y, Qt::CaseInsensitive)))
                << a << " / " << b;
        }
    // Every pair of ASCII characters, alone and before a longer tail.
    for (char16_t u = 0; u < 0x80; ++u)
        for (char16_t v = 0; v < 0x80; ++v) {
            const QString x = QString(QChar(u)) + QStringLiteral("k"), y = QString(QChar(v));
            ASSERT_EQ(sinal(comparaSemCaixa(x, y)), sinal(QString::compare(x, y, Qt::CaseInsensitive))) << int(u) << " " << int(v);
        }
}

TEST(ValidatorUtils, IntegerConversion)
{
    EXPECT_EQ(textoParaInteiro(s("  -12")), -12);
    EXPECT_EQ(textoParaInteiro(s("+3")), 3);
    try {
        textoParaInteiro(s("12a"));
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), s("Erro de conversão na posição 3 de \"12a\""));
    }
    EXPECT_THROW(textoParaInteiro(QString()), EConvertError);
    EXPECT_THROW(textoParaInteiro(s("99999999999")), EConvertError);
    EXPECT_EQ(textoParaInteiroDef(s("x"), 7), 7);

    struct Row { const char *text; const char *want; };
    const Row rows[] = {{" 00123 ", "123"}, {"000,5", "0,5"}, {"000", "000"}, {",5", ",5"}, {"0", "0"}, {"10", "10"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(tiraZerosEsquerda(s(r.text)), s(r.want));
    }
}

TEST(ValidatorUtils, AsciiUpperCaseKeepsTheCodes)
{
    // Code-form characters such as the NOT IN code, the PRECISION code and the marks have
    // upper-case partners elsewhere in Unicode; they must stay as they are.
    EXPECT_EQ(maiusculasAscii(s("abc xyz \"não\" \u00DF\u00F1\u00E5\u00FE\u00FD\u00B5")),
              s("ABC XYZ \"NãO\" \u00DF\u00F1\u00E5\u00FE\u00FD\u00B5"));
    EXPECT_EQ(maiusculasAscii(QString()), QString());
}

TEST(ValidatorUtils, DateTexts)
{
    struct Row { const char *text; const char *want; };
    const Row rows[] = {
        {"052019", "20190501"}, {"201905", "20190501"}, {"122020", "20201201"}, {"202013", "20201301"},
        {"31012024", "20240131"}, {"29022024", "20240229"}, {"31022024", "31022024"}, {"20240131", "20240131"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(normalizaData(s(r.text)), s(r.want));
    }
    EXPECT_THROW(normalizaData(QString()), EConvertError);
    EXPECT_THROW(normalizaData(s("ab2019")), EConvertError);
    EXPECT_THROW(normalizaData(s("3101")), EConvertError);

    EXPECT_EQ(diaDaData(s("31012024")), 31);
    EXPECT_EQ(mesDaData(s("31012024")), 1);
    EXPECT_EQ(anoDaData(s("31012024")), 2024);
    EXPECT_EQ(mesAnoDaData(s("31012024")), 12024);
    EXPECT_EQ(anoMesDaData(s("052019")), 201905);
}

// A date of 8 or 6 digits read straight from its digits gives what its normalized text gives,
// valid dates or not, in either order of month and year.
TEST(ValidatorUtils, DateNumbersFromTheirDigits)
{
    auto confere = [](const QString &t) {
        SCOPED_TRACE(t.toStdString());
        const QString n = normalizaData(t);
        EXPECT_EQ(numeroDaData(t), textoParaFloat(n));
        EXPECT_EQ(anoMesDaData(t), textoParaInteiro(n.mid(0, 4) + n.mid(4, 2)));
    };
    for (const char *ano : {"0000", "0001", "1900", "2000", "2023", "2024", "9999"})
        for (int mes = 0; mes <= 13; ++mes)
            for (int dia = 0; dia <= 32; ++dia)
                confere(QStringLiteral("%1%2%3").arg(dia, 2, 10, QLatin1Char('0')).arg(mes, 2, 10, QLatin1Char('0')).arg(s(ano)));
    for (int primeiros = 0; primeiros <= 99; ++primeiros)
        for (const char *resto : {"0000", "2024", "1201", "9913", "0012"})
            confere(QStringLiteral("%1%2").arg(primeiros, 2, 10, QLatin1Char('0')).arg(s(resto)));
    // Other texts go the long way, the same as before.
    for (const char *t : {"2024-01-0", "31/12/2024", "3112202", "", "1234567", "311220241", "3112202a", "12 024",
                          "/1122024", "3112202:", "31.220", "1:2024", "3112 024", "-12024", "+1122024"}) {
        SCOPED_TRACE(t);
        bool lancouAntes = false, lancouAgora = false;
        long double antes = 0, agora = 0;
        try {
            antes = textoParaFloat(normalizaData(s(t)));
        } catch (const EConvertError &) {
            lancouAntes = true;
        }
        try {
            agora = numeroDaData(s(t));
        } catch (const EConvertError &) {
            lancouAgora = true;
        }
        EXPECT_EQ(lancouAgora, lancouAntes);
        EXPECT_EQ(agora, antes);
    }
}

// A part of a date kept as an integer not yet written reads as the date its written text reads as,
// whatever the width of zeros in front; any text of other than 8 or 6 digits is left to the text.
TEST(ValidatorUtils, DateNumbersOfIntegersNotWritten)
{
    std::vector<long double> numeros = {0, 1, 9, 10, 99999, 100000, 101999, 122024, 130000, 202401, 202413, 999999,
                                        1000000, 9999999, 10000000, 12012024, 31022024, 29022023, 20240131,
                                        99999999, 100000000, -202401, 202401.5L, 1e12L};
    for (int primeiros = 0; primeiros <= 99; ++primeiros)
        for (int resto : {0, 2024, 1201, 9913, 12})
            numeros.push_back(primeiros * 10000 + resto);
    for (int dia : {0, 1, 28, 29, 30, 31, 32})
        for (int mes : {0, 1, 2, 4, 12, 13})
            for (int ano : {0, 1, 1900, 2000, 2023, 2024, 9999})
                numeros.push_back(static_cast<long double>(dia) * 1000000 + mes * 10000 + ano);
    int lidos = 0;
    for (long double n : numeros)
        for (int largura : {1, 2, 4, 5, 6, 7, 8, 9}) {
            const QString texto = floatParaTextoInteiro(largura, n);
            SCOPED_TRACE(texto.toStdString());
            long double data = -1;
            const bool lido = numeroDaDataDoInteiro(n, largura, data);
            const bool digitos = (texto.size() == 6 || texto.size() == 8) &&
                                 std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.isDigit(); });
            // A fraction is rounded in the text: left to the text.
            EXPECT_EQ(lido, digitos && n == std::floor(n));
            if (lido) {
                EXPECT_EQ(data, numeroDaData(texto));
                ++lidos;
            }
        }
    EXPECT_GT(lidos, 500);
}

TEST(ValidatorUtils, NumbersAsText)
{
    struct Row { const char *name; QString got; const char *want; };
    const Row rows[] = {
        {"comma, no filling", floatParaTextoDecimal(0, 2, 1234.5L), "1234,50"},
        {"blanks stay", floatParaTextoDecimal(5, 2, 1.5L), "    1,50"},
        {"zeros without decimals", floatParaTextoDecimal(3, 0, 7), "0007"},
        {"negative", floatParaTextoDecimal(0, 2, -0.125L), "-0,13"},
        {"one tenth", floatParaTexto(0.1L), "0.1"},
        {"three", floatParaTexto(3), "3"},
        {"one and a half", floatParaTexto(1.5L), "1.5"},
        {"sixth decimal", floatParaTexto(2.0000004L), "2"},
        {"integer width", floatParaTextoInteiro(5, 42.5L), "00043"},
        {"integer wider than width", floatParaTextoInteiro(2, 12345), "12345"},
        {"zeros", inteiroComZeros(42, 5), "00042"},
        {"zeros too long", inteiroComZeros(123456, 3), "123456"},
        {"zeros before the minus sign", inteiroComZeros(-5, 4), "00-5"},
        {"zero width", inteiroComZeros(-17, 0), "-17"},
        {"negative width pads after", inteiroComZeros(7, -3), "7  "},
        {"largest", inteiroComZeros(9223372036854775807LL, 20), "09223372036854775807"},
        {"smallest", inteiroComZeros(-9223372036854775807LL - 1, 1), "-9223372036854775808"},
        {"leading blanks", zerosAEsquerda(s("  1 2")), "001 2"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.got, s(r.want));
    }
}

TEST(ValidatorUtils, IntegerWithZerosWrittenOverATextLeavesItsCopiesAlone)
{
    // Written into a text another one shares: the copy keeps what it held.
    QString texto = s("um texto mais longo");
    const QString copia = texto;
    escreveInteiroComZeros(texto, 42, 5);
    EXPECT_EQ(texto, s("00042"));
    EXPECT_EQ(copia, s("um texto mais longo"));
    // Written again into its own storage: the text is whatever the last number gives.
    escreveInteiroComZeros(texto, -3, 0);
    EXPECT_EQ(texto, s("-3"));
    escreveInteiroComZeros(texto, 123456, 9);
    EXPECT_EQ(texto, s("000123456"));
}

TEST(ValidatorUtils, NodeNumberTextIsTheRoutinesAndLeavesHeldTextsAlone)
{
    // A node's number is written when its text is first read, into the storage the node holds
    // alone: texts read earlier and kept by others stay as they were, a field's text the node
    // held is let go untouched, and with nobody else holding it the storage is written again.
    struct Caso { bool inteiro; int casasOuLargura; long double numero; };
    const Caso casos[] = {{false, 2, 1234.5L}, {true, 5, 42.5L}, {true, 5, -12}, {false, 0, -0.4L},
                          {true, 2, 12345}, {false, 5, 0.000005L}, {true, 18, 7}, {false, 2, -0.125L},
                          {true, 1, 0}, {false, 3, 99999999999.9995L}};
    TTextoValor v;
    QString campo = s("ÁREA DO CAMPO");
    v = campo;
    std::vector<std::pair<QString, QString>> guardados;
    for (const Caso &c : casos) {
        const QString esperado = c.inteiro ? floatParaTextoInteiro(c.casasOuLargura, c.numero)
                                           : floatParaTextoDecimal(0, c.casasOuLargura, c.numero);
        if (c.inteiro)
            v.defineInteiro(c.numero, c.casasOuLargura);
        else
            v.defineNumero(c.numero, c.casasOuLargura);
        EXPECT_FALSE(v.isEmpty());
        EXPECT_EQ(v.texto(), esperado);
        guardados.emplace_back(v.texto(), esperado);
    }
    EXPECT_EQ(campo, s("ÁREA DO CAMPO"));
    EXPECT_TRUE(campo.isDetached());
    for (const auto &[guardado, esperado] : guardados)
        EXPECT_EQ(guardado, esperado);

    guardados.clear();
    v.defineNumero(1, 2);
    const QChar *lugar = v.texto().constData();
    v.defineNumero(22.5L, 2);
    EXPECT_EQ(v.texto(), s("22,50"));
    EXPECT_EQ(v.texto().constData(), lugar);
    v.defineInteiro(3, 4);
    EXPECT_EQ(v.texto(), s("0003"));
    EXPECT_EQ(v.texto().constData(), lugar);
}

// A value is "that very text" only for the same characters of the same storage (or the same
// static text); a copy of a value takes the other's text whether or not it held it already.
TEST(ValidatorUtils, NodeTextIsThatVeryTextOnlyInTheSameStorage)
{
    static const QString estatico = QStringLiteral("T");
    const QString texto = s("12,50");
    const QString partilhado = texto;
    const QString igualNoutroLugar = QString(texto.constData(), texto.size());
    TTextoValor v;
    EXPECT_TRUE(v.ehOTexto(QString()));
    v = texto;
    struct Caso { const QString &outro; bool mesmo; };
    const Caso casos[] = {{texto, true}, {partilhado, true}, {igualNoutroLugar, false}, {estatico, false},
                          {QString(), false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.outro.toStdString());
        EXPECT_EQ(v.ehOTexto(c.outro), c.mesmo);
    }
    v = estatico;
    EXPECT_TRUE(v.ehOTexto(estatico));
    EXPECT_FALSE(v.ehOTexto(s("T")));
    v.defineNumero(12.5L, 2);
    EXPECT_FALSE(v.ehOTexto(texto));
    EXPECT_EQ(v.texto(), texto); // written now, into a storage of its own
    EXPECT_FALSE(v.ehOTexto(texto));

    // Copies: over the same text, over another one and over a number not yet written.
    TTextoValor a = texto, b = texto;
    b = a;
    EXPECT_TRUE(b.ehOTexto(texto));
    TTextoValor c = igualNoutroLugar;
    c = a;
    EXPECT_TRUE(c.ehOTexto(texto));
    EXPECT_EQ(c.texto(), texto);
    TTextoValor d;
    d.defineNumero(7, 2);
    d = a;
    EXPECT_TRUE(d.ehOTexto(texto));
    EXPECT_EQ(d.texto(), texto);
    EXPECT_EQ(igualNoutroLugar, texto);
}

// A text assigned to a value is held as that very text whatever the value held before (a number
// not yet written, another text, a static text, nothing, the same text), and the text held before
// is let go: nothing keeps a reference to it.
TEST(ValidatorUtils, NodeTextAssignedTakesThatTextAndLetsTheEarlierOneGo)
{
    const QString novo = s("Novo texto");
    enum class Antes { numero, texto, estatico, vazio, oMesmo };
    for (Antes antes : {Antes::numero, Antes::texto, Antes::estatico, Antes::vazio, Antes::oMesmo}) {
        SCOPED_TRACE(static_cast<int>(antes));
        QString anterior = s("Texto anterior");
        TTextoValor v;
        switch (antes) {
        case Antes::numero: v.defineNumero(12.5L, 2); break;
        case Antes::texto: v = anterior; break;
        case Antes::estatico: v.defineLogico(true); break;
        case Antes::vazio: break;
        case Antes::oMesmo: v = novo; break;
        }
        EXPECT_EQ(anterior.isDetached(), antes != Antes::texto);
        v = novo;
        EXPECT_TRUE(v.ehOTexto(novo));
        EXPECT_FALSE(v.numeroPorEscrever());
        EXPECT_EQ(v.texto(), s("Novo texto"));
        EXPECT_TRUE(anterior.isDetached());
        EXPECT_EQ(anterior, s("Texto anterior"));
        // Its own text assigned again changes nothing.
        v = v.texto();
        EXPECT_TRUE(v.ehOTexto(novo));
        v = QString();
        EXPECT_TRUE(v.isEmpty());
        EXPECT_TRUE(novo.isDetached());
    }
}

// A logical value is "T" or "F" whatever the value held before, and answers as textoParaLogico
// of its text; written again with the same answer it keeps its text, and it never writes into a
// storage another value holds.
TEST(ValidatorUtils, LogicalNodeTextsAreTAndFOverAnyEarlierValue)
{
    const QString outro = s("Texto de outro nó");
    for (bool v : {true, false}) {
        SCOPED_TRACE(v);
        const QString esperado = v ? s("T") : s("F");
        TTextoValor numero, texto = outro, vazio, logico;
        numero.defineNumero(12.5L, 2);
        logico.defineLogico(!v);
        for (TTextoValor *antes : {&numero, &texto, &vazio, &logico}) {
            antes->defineLogico(v);
            EXPECT_FALSE(antes->numeroPorEscrever());
            EXPECT_EQ(antes->texto(), esperado);
            EXPECT_EQ(antes->ehVerdade(), v);
            EXPECT_TRUE(antes->ehCaractere(esperado.at(0).unicode()));
            const QChar *lugar = antes->texto().constData();
            antes->defineLogico(v);
            EXPECT_EQ(antes->texto().constData(), lugar);
            EXPECT_EQ(antes->texto(), esperado);
            // Its text is static: appending to a copy writes a text of the copy's own.
            TTextoValor copia = *antes;
            copia += s("X");
            EXPECT_EQ(copia.texto(), esperado + s("X"));
            EXPECT_EQ(antes->texto(), esperado);
        }
        EXPECT_EQ(outro, s("Texto de outro nó"));
    }
    // Any text answers as textoParaLogico does, a failure included; a number is written first.
    const char *textos[] = {"T", "F", "t", "f", "V", "v", "S", "N", "1", "0", "", "TRUE", "false", "x", "TT"};
    for (const char *t : textos) {
        SCOPED_TRACE(t);
        TTextoValor v = s(t);
        bool esperado = false;
        bool falhou = false;
        try {
            esperado = textoParaLogico(s(t));
        } catch (const std::exception &) {
            falhou = true;
        }
        if (falhou)
            EXPECT_ANY_THROW(v.ehVerdade());
        else
            EXPECT_EQ(v.ehVerdade(), esperado);
    }
    TTextoValor numero;
    numero.defineInteiro(1, 1);
    EXPECT_EQ(numero.ehVerdade(), textoParaLogico(s("1")));
    EXPECT_EQ(numero.texto(), s("1"));
}

// The text a node writes anew takes the units asked for, in a storage of its own while another
// value holds the one written last, and in the same storage once nobody does.
TEST(ValidatorUtils, AlternatingNodeTextsNeverOverwriteAHeldText)
{
    TTextoAlternado t;
    std::vector<QString> guardados;
    const char *textos[] = {"", "1", "0102", "um texto bem mais longo do que os outros", "ab", "", "xyz"};
    for (const char *texto : textos) {
        const QString esperado = s(texto);
        char16_t *u = t.paraEscrever(esperado.size());
        for (qsizetype i = 0; i < esperado.size(); ++i)
            u[i] = esperado.at(i).unicode();
        EXPECT_EQ(t.atual(), esperado);
        EXPECT_EQ(t.atual().size(), esperado.size());
        EXPECT_EQ(t.atual().constData()[esperado.size()], QChar(u'\0'));
        guardados.push_back(t.atual());
    }
    for (size_t i = 0; i < guardados.size(); ++i)
        EXPECT_EQ(guardados[i], s(textos[i]));
    guardados.clear();
    // Nobody holds either storage: the next text is written in place.
    t.paraEscrever(3);
    const QChar *lugar = t.atual().constData();
    char16_t *u = t.paraEscrever(2);
    u[0] = u'o';
    u[1] = u'k';
    EXPECT_EQ(t.atual().constData(), lugar);
    EXPECT_EQ(t.atual(), s("ok"));
}

// A node value written anew, line after line: the texts held by other values from earlier
// evaluations never change, and once nobody else holds the value's storage the value writes into
// it in place (after a number not yet written, a static text or another value's text too).
TEST(ValidatorUtils, NodeValueWrittenInPlaceOnlyWhenNoOtherValueHoldsItsText)
{
    const auto escreve = [](TTextoValor &v, TTextoAlternado &reserva, const char *texto) {
        const QString t = s(texto);
        char16_t *u = v.paraEscrever(t.size(), reserva);
        for (qsizetype i = 0; i < t.size(); ++i)
            u[i] = t.at(i).unicode();
    };
    enum class Antes { nada, numero, estatico, outroTexto };
    for (Antes antes : {Antes::nada, Antes::numero, Antes::estatico, Antes::outroTexto}) {
        SCOPED_TRACE(static_cast<int>(antes));
        const QString outro = s("texto de outro valor");
        TTextoValor v;
        TTextoAlternado reserva;
        switch (antes) {
        case Antes::nada: break;
        case Antes::numero: v.defineNumero(12.5L, 2); break;
        case Antes::estatico: v.defineLogico(true); break;
        case Antes::outroTexto: v = outro; break;
        }
        std::vector<TTextoValor> guardados;
        const char *textos[] = {"5102", "", "um texto mais longo que os outros", "ab", "6", "1234"};
        for (const char *texto : textos) {
            escreve(v, reserva, texto);
            EXPECT_FALSE(v.numeroPorEscrever());
            EXPECT_EQ(v.texto(), s(texto));
            EXPECT_EQ(v.texto().constData()[v.texto().size()], QChar(u'\0'));
            guardados.push_back(v); // held by another value, as a node reading this one keeps it
        }
        for (size_t i = 0; i < guardados.size(); ++i)
            EXPECT_EQ(guardados[i].texto(), s(textos[i]));
        EXPECT_EQ(outro, s("texto de outro valor"));
        guardados.clear();
        // Nobody else holds it now: after one more text the value writes where it wrote last.
        escreve(v, reserva, "123");
        const QChar *lugar = v.texto().constData();
        for (const char *texto : {"12", "987", "x"}) {
            escreve(v, reserva, texto);
            EXPECT_EQ(v.texto().constData(), lugar);
            EXPECT_EQ(v.texto(), s(texto));
            EXPECT_TRUE(v.texto().isDetached());
        }
        // A copy taken now keeps its text while the value goes on writing.
        const TTextoValor copia = v;
        escreve(v, reserva, "novo");
        EXPECT_EQ(copia.texto(), s("x"));
        EXPECT_EQ(v.texto(), s("novo"));
    }
}

// An integer's text with zeros in front is floatParaTextoInteiro's, whatever the width, sign or
// size; any other number is left to it.
TEST(ValidatorUtils, IntegerTextWithZerosIsFloatParaTextoInteiros)
{
    const long double inteiros[] = {0, -0.0L, 1, 7, -5, 9, 10, 99, 100, 202012, 12022020, -123456, 4294967296.0L,
                                    9007199254740993.0L, 99999999999999999.0L, -99999999999999999.0L,
                                    12345678901234567.0L};
    const long double outros[] = {0.5L, -0.5L, 2.7L, 1e17L, -1e17L, 1e20L, 0.001L,
                                  std::numeric_limits<long double>::infinity(),
                                  std::numeric_limits<long double>::quiet_NaN()};
    for (TModoArredondamento modo : kTodosOsModos) {
        TEscopoArredondamento escopo(modo);
        for (int largura : {1, 2, 4, 8, 20}) {
            for (long double n : inteiros) {
                SCOPED_TRACE(::testing::Message() << static_cast<double>(n) << " " << largura);
                QString texto = s("lixo de antes");
                ASSERT_TRUE(internal::escreveInteiroComZeros(texto, n, largura));
                EXPECT_EQ(texto, floatParaTextoInteiro(largura, n));
                TTextoValor v;
                v.defineInteiro(n, largura);
                EXPECT_EQ(v.texto(), floatParaTextoInteiro(largura, n));
            }
            for (long double n : outros) {
                SCOPED_TRACE(::testing::Message() << static_cast<double>(n) << " " << largura);
                QString texto = s("fica");
                EXPECT_FALSE(internal::escreveInteiroComZeros(texto, n, largura));
                EXPECT_EQ(texto, s("fica"));
                if (std::isfinite(n)) {
                    TTextoValor v;
                    v.defineInteiro(n, largura);
                    EXPECT_EQ(v.texto(), floatParaTextoInteiro(largura, n));
                }
            }
        }
    }
}

TEST(ValidatorUtils, PositionOfAText)
{
    const QString list = s("|01|02|03|");
    EXPECT_EQ(posicaoTexto(s("|01|"), list, 1), 1);
    EXPECT_EQ(posicaoTexto(s("|01|"), list, 2), 0);
    EXPECT_EQ(posicaoTexto(s("|03|"), list, 1), 7);
    EXPECT_EQ(posicaoTexto(s("|04|"), list, 1), 0);
    EXPECT_EQ(posicaoTexto(QString(), list, 1), 0);
    EXPECT_EQ(posicaoTexto(s("|01|"), QString(), 1), 0);
    EXPECT_EQ(posicaoTexto(s("|01|"), list, 0), 0);
    EXPECT_EQ(posicaoTexto(s("|03|"), list, 8), 0);
    EXPECT_EQ(posicaoTexto(s("|02|"), list, 4), 4);
    EXPECT_EQ(posicaoTexto(s("a"), s("A"), 1), 0);
    EXPECT_EQ(crcTexto(s("123456789")), s("CBF43926"));
}

TEST(ValidatorUtils, FieldCheckDigits)
{
    struct Row { const char *text; bool cpf; bool cnpj; };
    const Row rows[] = {
        {"12345678909", true, false}, {"11111111111", true, false}, {"00000000000", false, false},
        {"12345678900", false, false}, {"1234567890", false, false},
        {"11222333000181", false, true}, {"00000000000191", false, true}, {"00000000000000", false, false},
        {"1122233300018", false, false}, {"11222333000180", false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(cpfValido(s(r.text)), r.cpf);
        EXPECT_EQ(cnpjValido(s(r.text)), r.cnpj);
    }

    struct Crc { const char *text; bool valid; };
    const Crc crcs[] = {
        {"SP123456O1", true}, {"DV000001P9", true}, {"RJ123456X1", false}, {"XX123456O1", false},
        {"SP12345AO1", false}, {"SP123456O", false}, {"SP123456OA", false}, {"SP123456O,", true}, {"sp123456O1", false},
    };
    for (const Crc &r : crcs) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(crcValido(s(r.text)), r.valid);
    }
}

TEST(ValidatorUtils, LayoutXmlReaders)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray(
        "<Campo><Nome>CNPJ</Nome><TAMANHO>14</TAMANHO><Obrig>S</Obrig><Chave>True</Chave><Lixo>abc</Lixo>"
        "<Vazio/><Num>x1</Num><Flag>N</Flag></Campo>")));
    const QDomNode campo = doc.documentElement();
    EXPECT_EQ(obtemValorAtributoXML(campo, s("nome")), s("CNPJ"));
    EXPECT_EQ(obtemValorAtributoXMLInteiro(campo, s("Tamanho")), 14);
    EXPECT_EQ(obtemValorAtributoXMLInteiro(campo, s("Num")), 0);
    EXPECT_EQ(obtemValorAtributoXMLInteiro(campo, s("Falta")), 0);
    EXPECT_TRUE(obtemValorAtributoXMLBooleano(campo, s("Obrig")));
    EXPECT_TRUE(obtemValorAtributoXMLBooleano(campo, s("Chave")));
    EXPECT_FALSE(obtemValorAtributoXMLBooleano(campo, s("Lixo")));
    EXPECT_FALSE(obtemValorAtributoXMLBooleano(campo, s("Flag")));
    EXPECT_FALSE(obtemValorAtributoXMLBooleano(campo, s("Vazio")));
    EXPECT_TRUE(obtemAtributoXML(campo, s("Falta")).isNull());
    EXPECT_EQ(obtemTextoNoXML(QDomNode()), QString());
    EXPECT_EQ(formataTextoParaXML(s("A < B & C")), s("A < B & C"));
    EXPECT_EQ(formataTextoDeXML(s("x")), s("x"));
}

TEST(ValidatorUtils, StackOfOpenRecords)
{
    TPilhaZET stack;
    auto *a = reinterpret_cast<TRegistroZET *>(0x10);
    auto *b = reinterpret_cast<TRegistroZET *>(0x20);
    EXPECT_EQ(stack.Peek(), nullptr);
    EXPECT_EQ(stack.Pop(), nullptr);
    stack.Push(a);
    stack.Push(b);
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.IndexOf(a), 0);
    EXPECT_EQ(stack.IndexOf(b), 1);
    EXPECT_EQ(stack.Peek(), b);
    EXPECT_EQ(stack.Pop(), b);
    EXPECT_EQ(stack.IndexOf(b), -1);
    EXPECT_EQ(stack.Count(), 1);
}

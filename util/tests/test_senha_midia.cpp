/*
 * Checks the reading of 20-letter media codes that carry two passwords of up to eight characters.
 * A small encoder builds the codes: eight letters for the first password, a start letter, a fixed
 * "x", eight letters for the second password and two check letters. A running value, set by the
 * start letter, links the letters and passes from the first half into the second. The tests decode
 * what the encoder made, then try codes that must be refused and look at the message and at the
 * passwords left behind.
 */
#include "util/senha_midia.h"

#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// The encoder of the scheme (the media subsystem's side), written from the decoding rule: each
// output character at place p of a half and table index t needs the letter whose value is
// previous + p + t, less 52 past the end of the letters.
const char kValores[] = "kQzRbNwTfLyHcVmPxDgJsAuEoKiBtMqZaWvCnXhYeFlUrGdSpOjI";
// The index of the start letter in this table, 0 to 51, is the running value before the first
// character; "K" gives 8.
const char kInicio[] = "MnBvCxZlKjHgFdSaPoIuYtReWqmNbVcXzLkJhGfDsApOiUyTrEwQ";
// The blank stands at index 0 and "Z" at 36. A character that is not in this table has no valid
// index, so test passwords may hold only blanks, digits and capitals.
const QString kSaida = QStringLiteral(" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// anterior is read and updated, so the second half goes on from the last value of the first; the
// halves must be encoded in that order.
QString metade(const QString &senha, int &anterior)
{
    QString out;
    // Blanks fill the password to eight places, so blanks at its end cannot be told from the
    // filling after decoding.
    const QString s = senha.leftJustified(8, u' ');
    for (int i = 0; i < 8; ++i) {
        // Start "K" is 8 and "S" has index 29, so at place 1 the value is 8 + 1 + 29 = 38, the
        // letter "h". An "E", index 15, at place 2 then gives 38 + 2 + 15 = 55, which wraps to 3,
        // the letter "R".
        int v = anterior + (i + 1) + int(kSaida.indexOf(s.at(i)));
        // One subtraction is enough: the largest sum is 51 + 8 + 36 = 95, which leaves 43.
        if (v >= 52)
            v -= 52;
        out.append(QLatin1Char(kValores[v]));
        anterior = v;
    }
    return out;
}

QString codifica(const QString &senha1, const QString &senha2, char inicio = 'K')
{
    int anterior = int(QByteArray(kInicio).indexOf(inicio));
    QString codigo = metade(senha1, anterior) + QLatin1Char(inicio) + QLatin1Char('x');
    codigo += metade(senha2, anterior);
    // The check letters are worked out with "AA" in their own two places, and only then added to
    // the 18 letters before them.
    codigo += digitosSenhaMidia(codigo + QStringLiteral("AA"));
    return codigo;
}

TEST(SenhaMidia, SenhasDeCodigosValidosVoltamComoForamFeitas)
{
    struct Caso
    {
        QString senha1, senha2;
        char inicio;
    };
    // "M" and "Q" are the first and last letters of the start table, values 0 and 51. The
    // passwords cover full length, short ones and an empty one.
    const Caso casos[] = {
        {QStringLiteral("SENHA1"), QStringLiteral("OUTRA22"), 'K'},
        {QStringLiteral("ABCDEFGH"), QStringLiteral("12345678"), 'M'},
        {QStringLiteral("ZZZZZZZZ"), QStringLiteral("Z"), 'Q'},
        {QStringLiteral("9"), QString(), 'a'},
    };
    for (const Caso &c : casos) {
        const QString codigo = codifica(c.senha1, c.senha2, c.inicio);
        SCOPED_TRACE(codigo.toStdString());
        ASSERT_EQ(codigo.size(), 20);
        // The old content shows whether the call really sets all three, the message included.
        QString s1 = QStringLiteral("antes"), s2 = QStringLiteral("antes"), msg = QStringLiteral("antes");
        ASSERT_TRUE(extraiSenhasMidia(s1, s2, QStringLiteral("  ") + codigo + QStringLiteral(" "), msg)) << msg.toStdString();
        EXPECT_EQ(s1, c.senha1);
        EXPECT_EQ(s2, c.senha2);
        EXPECT_TRUE(msg.isEmpty());
    }
}

TEST(SenhaMidia, MensagensDaVerificacao)
{
    const QString valido = codifica(QStringLiteral("SENHA1"), QStringLiteral("OUTRA22"));
    QString digito = valido;
    // Place 4 lies in the first half. The length stays 20, so the complaint is about the
    // character.
    digito[4] = u'7';
    QString troca = valido;
    // Only the last check letter changes, to another valid letter, so length and alphabet pass and
    // the check alone fails.
    troca[19] = troca[19] == u'A' ? u'B' : u'A';
    struct Caso
    {
        QString codigo;
        bool valido;
        QString mensagem;
    };
    // An empty or blank code counts as valid and gives no message.
    const Caso casos[] = {
        {QString(), true, QString()},
        {QStringLiteral("    "), true, QString()},
        {QStringLiteral(" ") + valido + QStringLiteral("  "), true, QString()},
        {valido.left(19), false, QStringLiteral("O tamanho da Senha não pode ser diferente de [20].")},
        {digito, false,
         QStringLiteral("O caracter \"7\" não é um caracter válido para Senha.\r\rSó são aceitos : A..Z e a..z.")},
        {troca, false, QStringLiteral("O formato da Senha inválido.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo.toStdString());
        QString codigo = c.codigo, msg = QStringLiteral("antes");
        EXPECT_EQ(validaSenhaMidia(codigo, msg), c.valido);
        EXPECT_EQ(msg, c.mensagem);
        // The code is changed in place: the caller gets it back trimmed, even when it is refused.
        EXPECT_EQ(codigo, c.codigo.trimmed()) << "o código volta sem brancos";
    }

    // An empty code yields two empty passwords; a refused one leaves them as they were.
    QString s1 = QStringLiteral("x"), s2 = QStringLiteral("y"), msg;
    EXPECT_TRUE(extraiSenhasMidia(s1, s2, QStringLiteral("   "), msg));
    EXPECT_EQ(s1, QString());
    EXPECT_EQ(s2, QString());
    s1 = QStringLiteral("x");
    EXPECT_FALSE(extraiSenhasMidia(s1, s2, digito, msg));
    EXPECT_EQ(s1, QStringLiteral("x"));
    EXPECT_TRUE(msg.startsWith(QStringLiteral("O caracter \"7\"")));
}

TEST(SenhaMidia, CodigoDeFormaCertaQueOEsquemaNaoFazERecusado)
{
    // Two equal letters in a row step back 52 places, past every character of a password.
    QString codigo = QStringLiteral("kkkkkkkkKxkkkkkkkk");
    // The check letters are made right on purpose, so validaSenhaMidia accepts the code and only
    // the decoding can refuse it. Between two letters of a real code the value moves by 1 to 8 +
    // 36 = 44; a repeated letter means 52, and 52 less a place of at most 8 leaves 44 or more,
    // beyond index 36.
    codigo += digitosSenhaMidia(codigo + QStringLiteral("AA"));
    QString s1 = QStringLiteral("x"), s2 = QStringLiteral("y"), msg, copia = codigo;
    ASSERT_TRUE(validaSenhaMidia(copia, msg)) << msg.toStdString();
    EXPECT_FALSE(extraiSenhasMidia(s1, s2, codigo, msg));
    // The message is the same as for wrong check letters, so the text alone does not tell the two
    // cases apart.
    EXPECT_EQ(msg, QStringLiteral("O formato da Senha inválido."));
    EXPECT_EQ(s1, QStringLiteral("x"));
}

} // namespace

/*
 * Checks the conversion of an edit mask into a Qt input mask, and the value kept from a text typed
 * under such a mask. A mask has up to three parts split by semicolons: the pattern, a 0 or 1
 * telling whether literals are kept, and the blank character. The first test runs a table through
 * converteMascara, and the second gives valorDaMascara the same masks with filled-in texts.
 */
#include "platform/ui/mascara_edicao.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace tavir {
namespace {

TEST(MascaraEdicao, ConversaoParaOKitDeWidgets)
{
    struct Caso
    {
        const char *nome;
        const char16_t *mascara;
        const char16_t *inputMask;
        bool salvaLiterais;
        char branco;
    };
    // The digit symbols trade places: an optional 9 becomes Qt's 0 and a required 0 becomes Qt's
    // 9, so !00/00/0000 gives 99/99/9999, without the leading !. Literals that Qt would read as
    // symbols, such as N, X and H, get a backslash. A mask without its last two parts, like 000,
    // keeps literals and uses _ as blank.
    const Caso casos[] = {
        {"cnpj", u"99.999.999/9999-99;0; ", u"00.000.000/0000-00; ", false, ' '},
        {"cpf", u"999.999.999-99;0; ", u"000.000.000-00; ", false, ' '},
        {"cpf_com_barra", u"999.999.999\\-99;0; ", u"000.000.000-00; ", false, ' '},
        {"periodo_escapado", u"99\\/9999;0; ", u"00/0000; ", false, ' '},
        {"ie_da_casa", u"9999999-99;0; ", u"0000000-00; ", false, ' '},
        {"inscricao_antiga", u"99.9.999.9999999-9;0; ", u"00.0.000.0000000-0; ", false, ' '},
        {"codigo_receita", u"999-9;0; ", u"000-0; ", false, ' '},
        {"digito_obrigatorio", u"!00/00/0000;1;_", u"99/99/9999;_", true, '_'},
        {"letras_maiusculas", u">LLl;1;_", u">AAa;_", true, '_'},
        {"alfanumerico_e_qualquer", u"AaCc;1;_", u"NnXx;_", true, '_'},
        {"fim_de_caixa", u">L<l<>L;1;_", u">A<a!A;_", true, '_'},
        {"literais_especiais_do_kit", u"NX-H 0;1;_", u"\\N\\X-\\H 9;_", true, '_'},
        {"ponto_e_virgula_escapado", u"00\\;00;0;*", u"99\\;99;*", false, '*'},
        {"sem_campos", u"000", u"999;_", true, '_'},
        {"sinal", u"#99", u"#00;_", true, '_'},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        const TMascaraEdicao m = converteMascara(QString::fromUtf16(k.mascara));
        EXPECT_EQ(m.inputMask, QString::fromUtf16(k.inputMask));
        EXPECT_EQ(m.salvaLiterais, k.salvaLiterais);
        EXPECT_EQ(m.branco, QLatin1Char(k.branco));
    }
    EXPECT_EQ(converteMascara(QString()), TMascaraEdicao());
}

TEST(MascaraEdicao, ValorGuardadoSemLiterais)
{
    EXPECT_EQ(valorDaMascara(QStringLiteral("99.999.999/9999-99;0; "), QStringLiteral("11.222.333/0001-81")),
              QStringLiteral("11222333000181"));
    EXPECT_EQ(valorDaMascara(QStringLiteral("!00/00/0000;1;_"), QStringLiteral("01/02/2024")), QStringLiteral("01/02/2024"));
    // Unfilled places go as well as the dash: 1234567- followed by two blanks is stored as
    // 1234567.
    EXPECT_EQ(valorDaMascara(QStringLiteral("9999999-99;0; "), QStringLiteral("1234567-  ")), QStringLiteral("1234567"));
}

} // namespace
} // namespace tavir

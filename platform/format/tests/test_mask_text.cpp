#include "platform/format/mask_text.h"

#include <gtest/gtest.h>

using namespace tavir::format;

TEST(MaskText, TheEditMasksOfTheReports)
{
    struct Caso { const char *mascara; const char *valor; const char *texto; };
    const Caso casos[] = {
        // Filled from the right: the state registration with its check digits.
        {"!9999999\\-99;0;", "123456789", "1234567-89"},
        {"!9999999\\-99;0;", "12345", "    123-45"},
        {"!9999999\\-99;0;", "1234567890", "12345678-90"}, // nothing of a longer value is lost
        {"!000\\.000\\.000\\-00;0;", "12345678901", "123.456.789-01"},
        // CNPJ, CPF, CEP and phone.
        {"99.999.999/9999-99;0; ", "11222333000181", "11.222.333/0001-81"},
        {"99.999.999\\/9999-99;0; ", "11222333000181", "11.222.333/0001-81"},
        {"!99\\.999\\.999\\/9999\\-99;0;", "11222333000181", "11.222.333/0001-81"},
        {"999.999.999\\-99;0; ", "12345678909", "123.456.789-09"},
        {"999.999.999-99;0; ", "1234567890", "123.456.789-0 "},
        {"999.999.999\\-99;0;_", "123456", "123.456.___-__"},
        {"99.999-999;0; ", "70040010", "70.040-010"},
        {"99999\\-999;0; ", "70040010", "70040-010"},
        {"!99999\\-999;0;", "7004001", " 7004-001"},
        {"(99)9999-9999;0; ", "6132221234", "(61)3222-1234"},
        {"!\\(99\\)9999-9999;0;", "32221234", "(  )3222-1234"},
        {"!\\(99\\)9999\\-9999;0;", "6132221234", "(61)3222-1234"},
        // Other masks of the books.
        {"99\\/9999;0; ", "032015", "03/2015"},
        {"9.9.9.99;0; ", "10102", "1.0.1.02"},
        {"aa-aaaaaa/a-a;0; ", "DF012345O4", "DF-012345/O-4"},
        {">LLL-9999;0; ", "abc1234", "abc-1234"}, // case directives write nothing
        {"9999.99.99;0; ", "27101259", "2710.12.59"},
        {";0; ", "livre", "livre"},
        {"", "livre", "livre"},
        // A value that keeps its literals has them in place, or has them added.
        {"!99/9999;1; ", "03/2015", "03/2015"},
        {"99/9999;1;_", "032015", "03/2015"},
        {"99.999;1; ", "12.345", "12.345"},
        // An empty value gives the blanks and the literals.
        {"99.999-999;0; ", "", "  .   -   "},
        {"99_99;0;", "1234", "12 34"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.mascara) + " <- " + c.valor);
        EXPECT_EQ(formatMaskText(QString::fromUtf8(c.mascara), QString::fromUtf8(c.valor)), QString::fromUtf8(c.texto));
    }
}

// The registration of the home state through its mask; every other state's as the state writes it
// (a São Paulo IE is not cut into the home state's picture).
TEST(MaskText, InscricaoEstadualDeCadaUF)
{
    struct Caso { const char *uf; const char *ie; const char *texto; };
    const Caso casos[] = {
        {"DV", "123456789", "1234567-89"},
        {" dv ", "123456789", "1234567-89"},
        {"SP", "789191075109", "789191075109"},
        {"BA", "123456789", "123456789"},
        {"MG", " 0620011130087 ", "0620011130087"},
        {"SP", "", ""},
        {"RJ", "123456789012345", "12345678901234"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(inscricaoEstadualExibida(QString::fromLatin1(c.uf), QString::fromLatin1(c.ie)), QString::fromLatin1(c.texto))
            << c.uf << " " << c.ie;
}

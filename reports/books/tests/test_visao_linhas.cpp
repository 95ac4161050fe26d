// The row views the payload writers read: rows in memory and the fields of a client dataset.

#include "reports/books/visao_linhas.h"

#include "platform/dataset/client_data_set.h"
#include "platform/dataset/currency.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Amounts are cut towards zero after two decimals, never rounded: "0,999" gives 99 and "-0,999"
// gives -99. Comma and point both serve as the decimal mark, a single decimal is filled up
// ("1234,5" gives 123450), and empty text counts as zero.
TEST(VisaoLinhas, CentavosDeTextoCortaSemArredondar)
{
    struct
    {
        const char *texto;
        qint64 centavos;
    } const casos[] = {
        {"1234,5", 123450}, {"1234.5", 123450},           {"0,999", 99}, {"-0,999", -99}, {" 12 ", 1200}, {"", 0},
        {"-10,50", -1050},  {"123456789,99", 12345678999}};
    for (const auto &k : casos) {
        SCOPED_TRACE(k.texto);
        EXPECT_EQ(visao::centavosDeTexto(QString::fromUtf8(k.texto)), k.centavos);
    }
    // Text with two separators, letters, a thousands point or an exponent is refused with an
    // exception instead of being read in part.
    for (const char *ruim : {"12,3,4", "abc", "1.234,56", "1e3"}) {
        SCOPED_TRACE(ruim);
        EXPECT_THROW(visao::centavosDeTexto(QString::fromUtf8(ruim)), EConvertError);
    }
}

// Empty or blank text means no date and gives 0, whereas text that is present but wrong raises
// EConvertError. Day and month may have one digit and the seconds may be left out, but 29/02/2015
// fails because 2015 is not a leap year.
TEST(VisaoLinhas, DataEHoraDeTexto)
{
    EXPECT_EQ(visao::dataDeTexto(QStringLiteral("25/03/2015")), format::encodeDate(2015, 3, 25));
    EXPECT_EQ(visao::dataDeTexto(QStringLiteral(" 5/3/2015 ")), format::encodeDate(2015, 3, 5));
    EXPECT_EQ(visao::dataDeTexto(QString()), 0);
    EXPECT_EQ(visao::dataDeTexto(QStringLiteral("   ")), 0);
    EXPECT_THROW(visao::dataDeTexto(QStringLiteral("29/02/2015")), EConvertError);
    EXPECT_THROW(visao::dataDeTexto(QStringLiteral("2015-03-25")), EConvertError);

    EXPECT_EQ(visao::horaDeTexto(QStringLiteral("09:05:07")), format::encodeTime(9, 5, 7, 0));
    EXPECT_EQ(visao::horaDeTexto(QStringLiteral("9:05")), format::encodeTime(9, 5, 0, 0));
    EXPECT_EQ(visao::horaDeTexto(QString()), 0);
    EXPECT_THROW(visao::horaDeTexto(QStringLiteral("24:00:00")), EConvertError);
    EXPECT_THROW(visao::horaDeTexto(QStringLiteral("09h05")), EConvertError);
}

TEST(VisaoLinhas, CamposDeUmDataSetPelaPosicaoDaLista)
{
    TClientDataSet ds(QStringLiteral("cdsImpressao"));
    ds.FieldDefs().Add(QStringLiteral("Texto"), TFieldType::ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("Dinheiro"), TFieldType::ftCurrency);
    ds.FieldDefs().Add(QStringLiteral("Real"), TFieldType::ftFloat);
    ds.FieldDefs().Add(QStringLiteral("Data"), TFieldType::ftDate);
    ds.FieldDefs().Add(QStringLiteral("Inteiro"), TFieldType::ftInteger);
    ds.CreateDataSet();
    // Appends one row. A date of 0 is not written, so the field stays null and the view can be
    // checked on it.
    const auto linha = [&](const char *texto, qint64 dinheiro, double real, format::TDateTime data, int inteiro) {
        ds.Append();
        ds.FieldByName(QStringLiteral("Texto")).setAsString(QString::fromUtf8(texto));
        // The scaled value carries four decimals, so 12345678 stands for 1234.5678.
        ds.FieldByName(QStringLiteral("Dinheiro")).setAsCurrency(Currency::fromScaled(dinheiro));
        ds.FieldByName(QStringLiteral("Real")).setAsFloat(real);
        if (data != 0)
            ds.FieldByName(QStringLiteral("Data")).setAsDateTime(data);
        ds.FieldByName(QStringLiteral("Inteiro")).setAsInteger(inteiro);
        ds.Post();
    };
    linha("05/03/2015", 12345678, 1234.569, format::encodeDate(2015, 3, 25), 7);
    // The negative amount is -10.5099, which must give -1050 cents: the cut goes towards zero here
    // too.
    linha("", -105099, -10.5, 0, -5);

    // The writer's own order, not the dataset's.
    const TVisaoDataSet v(ds, {QStringLiteral("Inteiro"), QStringLiteral("Dinheiro"), QStringLiteral("Real"),
                               QStringLiteral("Data"), QStringLiteral("Texto")});
    ASSERT_EQ(v.RecordCount(), 2);
    // Column 0 is the field Inteiro, though the dataset holds it last, because positions follow
    // the list given to the view.
    EXPECT_EQ(v.Inteiro(0, 0), 7);
    EXPECT_EQ(v.Centavos(0, 1), 123456); // 1234.5678 cut to 1234.56
    // The float 1234.569 separates the two rules: cutting gives 123456, rounding would give
    // 123457.
    EXPECT_EQ(v.Centavos(0, 2), 123456);
    EXPECT_EQ(v.Data(0, 3), format::encodeDate(2015, 3, 25));
    // Column 4 is a text field, so its content is parsed as a date; the column before it holds a
    // real date field.
    EXPECT_EQ(v.Data(0, 4), format::encodeDate(2015, 3, 5));
    EXPECT_EQ(v.Centavos(1, 1), -1050);
    EXPECT_EQ(v.Centavos(1, 2), -1050);
    // A null date field and an empty text both read as 0.
    EXPECT_EQ(v.Data(1, 3), 0);
    EXPECT_EQ(v.Data(1, 4), 0);
    EXPECT_EQ(v.Inteiro(1, 0), -5);
    EXPECT_EQ(v.Texto(0, 4), QStringLiteral("05/03/2015"));
    // An unknown field name fails when the view is built, before any row is read.
    EXPECT_THROW(TVisaoDataSet(ds, {QStringLiteral("Ausente")}), EDatabaseError);
}

// Cells of one column may hold different types. An integer is taken as cents already, so 1050
// stays 1050, while the text "10,5" is parsed and also gives 1050. Null cells read as empty text
// or zero, but text that is no number raises EConvertError.
TEST(VisaoLinhas, LinhasEmMemoria)
{
    const TLinhasMemoria m(
        {{QVariant(QStringLiteral("12")), QVariant(qint64(1050)), QVariant(QDate(2015, 3, 25)), QVariant()},
         {QVariant(QStringLiteral("x")), QVariant(QStringLiteral("10,5")), QVariant(QStringLiteral("")), QVariant()}});
    EXPECT_EQ(m.Inteiro(0, 0), 12);
    EXPECT_EQ(m.Centavos(0, 1), 1050);
    EXPECT_EQ(m.Centavos(1, 1), 1050);
    EXPECT_EQ(m.Data(0, 2), format::encodeDate(2015, 3, 25));
    EXPECT_EQ(m.Data(1, 2), 0);
    EXPECT_EQ(m.Texto(0, 3), QString());
    EXPECT_EQ(m.Centavos(0, 3), 0);
    EXPECT_EQ(m.Texto(0, 9), QString()); // a cell the row lacks is null
    EXPECT_THROW(m.Inteiro(1, 0), EConvertError);
}

} // namespace
} // namespace tavir::test

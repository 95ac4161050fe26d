// The names of generated files and capsules: every form of the name over its pieces with the
// clock fixed, the kind and finality tables, the names read from a fixture period and the
// package sequence through the key generator.

#include "generation/tests/geracao_teste.h"

#include "generation/formata_nome_capsula.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/texto_teste.h"

namespace tavir::test {
namespace {

// The seconds are not zero on purpose of the check: expected names end in 20160215-1432, so the
// time is cut to the minute, where rounding 14:32:50 would give 1433.
const QDateTime kMomento(QDate(2016, 2, 15), QTime(14, 32, 50));

// Null pointers are enough here because the forms tested with this object receive every piece of
// the name as an argument; the forms that take a period number need the fixture further down.
TFormataNomeCapsula comRelogio()
{
    TFormataNomeCapsula f(nullptr, nullptr);
    f.Relogio = [] { return kMomento; };
    return f;
}

TEST(FormataNomeCapsula, ExemploDoArquivoEDaCapsula)
{
    const TFormataNomeCapsula f = comRelogio();
    // Traced: UF DV, the inscription's digits 012345678, "_", G as the letter of obligation S, the
    // period 201601, O for finality 0, then "_D" and GI, the acronym of S. The CNPJ is left out
    // because the inscription is filled.
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zet(s("DV"), s("12.345.678/0001-95"), s("01.234.567-8"), s("201601"), s("0"), s("S")),
              s("DV012345678_G201601O_DGI"));
    EXPECT_EQ(f.getNomeArquivoTexto(s("DV"), s("01.234.567-8"), s("201601"), s("0"), s("S")), s("DV012345678_G201601O_DGI20160215-1432"));
    // Blanks around the UF go; the time is of the moment the name is composed.
    TFormataNomeCapsula outro = comRelogio();
    outro.Relogio = [] { return QDateTime(QDate(2016, 2, 15), QTime(9, 5)); };
    // The hyphen in 2016-01 is dropped as well, and 9:05 is padded to 0905, so the time part stays
    // four digits wide.
    EXPECT_EQ(outro.getNomeArquivoTexto(s(" DV "), s("01.234.567-8"), s("2016-01"), s("0"), s("S")),
              s("DV012345678_G201601O_DGI20160215-0905"));
}

TEST(FormataNomeCapsula, TiposDeDocumento)
{
    // Letter and acronym are separate lookups: B and D share LA but have letters B and E. C, H, J,
    // R and Z expect 0 with RC, while an empty obligation expects 9 with RC. SX expects what S
    // gives, so a longer text must not fall to the default.
    const struct
    {
        const char *obrigatoriedade;
        char letra;
        const char *sigla;
    } casos[] = {{"A", 'C', "DF"}, {"B", 'B', "LA"}, {"D", 'E', "LA"}, {"E", 'G', "GI"}, {"F", 'G', "GI"}, {"G", 'B', "LA"},
                 {"I", 'E', "LA"}, {"K", 'I', "EC"}, {"L", 'I', "EC"}, {"M", 'F', "LC"}, {"N", 'F', "LC"}, {"O", 'F', "LC"},
                 {"P", 'H', "LC"}, {"Q", 'J', "GI"}, {"S", 'G', "GI"}, {"X", '0', "EX"}, {"C", '0', "RC"}, {"H", '0', "RC"},
                 {"J", '0', "RC"}, {"R", '0', "RC"}, {"Z", '0', "RC"}, {"SX", 'G', "GI"}, {"", '9', "RC"}};
    for (const auto &c : casos) {
        const QString o = QString::fromLatin1(c.obrigatoriedade);
        EXPECT_EQ(TFormataNomeCapsula::letraTipoDocumento(o), QLatin1Char(c.letra)) << c.obrigatoriedade;
        EXPECT_EQ(TFormataNomeCapsula::siglaTipoDocumento(o), QLatin1String(c.sigla)) << c.obrigatoriedade;
    }
    // The 0 before 201601 is the document letter of X, not part of the period; the empty
    // obligation below puts a 9 in the same place.
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zet(s("DV"), QString(), s("1"), s("201601"), s("0"), s("X")), s("DV1_0201601O_DEX"));
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zet(s("DV"), QString(), s("1"), s("201601"), s("0"), QString()), s("DV1_9201601O_DRC"));
}

TEST(FormataNomeCapsula, Finalidades)
{
    // Blank and unknown codes differ: an empty or all-blank code gives E, while 5 and A give no
    // letter at all. Blanks around a known code are ignored, so " 1" still gives S.
    const std::pair<const char *, const char *> letras[] = {{"0", "O"}, {"1", "S"}, {"6", "I"}, {"7", "T"}, {"8", "D"}, {"9", "M"},
                                                            {"5", ""},  {"A", ""},  {"", "E"},  {"  ", "E"}, {" 1", "S"}};
    for (const auto &[codigo, letra] : letras)
        EXPECT_EQ(TFormataNomeCapsula::letraFinalidade(QLatin1String(codigo)), QLatin1String(letra)) << codigo;
    // A code that reads as an integer loses its blanks and leading zeros, so " 007 " becomes 7.
    // Other text such as 1a comes back unchanged, and an empty code stays empty instead of turning
    // into 0, which would mean the original file.
    const std::pair<const char *, const char *> normais[] = {{"01", "1"}, {" 007 ", "7"}, {"0", "0"}, {"1a", "1a"}, {"", ""}};
    for (const auto &[codigo, normal] : normais)
        EXPECT_EQ(TFormataNomeCapsula::normalizaFinalidade(QLatin1String(codigo)), QLatin1String(normal)) << codigo;
    // "01" is the substitute file in the capsule and file names, the original in the block form.
    const TFormataNomeCapsula f = comRelogio();
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zet(s("DV"), QString(), s("12"), s("201601"), s("01"), s("S")), s("DV12_G201601S_DGI"));
    EXPECT_EQ(f.getNomeArquivoTexto(s("DV"), s("12"), s("201601"), s("01"), s("S")), s("DV12_G201601S_DGI20160215-1432"));
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zetD(s("DV"), QString(), s("12"), s("201601"), s(" C "), s("01")), s("DV12DF201601CO"));
    // A finality that is no integer stays as it is: no letter for it.
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zet(s("DV"), QString(), s("12"), s("201601"), s("x"), s("S")), s("DV12_G201601_DGI"));
}

TEST(FormataNomeCapsula, InscricaoVaziaUsaOCnpj)
{
    const TFormataNomeCapsula f = comRelogio();
    // The fallback takes the first nine digits of the CNPJ: 12345678000195 gives 123456780.
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zet(s("DV"), s("12.345.678/0001-95"), QString(), s("201601"), s("0"), s("S")),
              s("DV123456780_G201601O_DGI"));
    // An inscription made only of punctuation and blanks counts as empty, so emptiness has to be
    // judged after the cleaning.
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zet(s("DV"), s("12.345.678/0001-95"), s(" .-/ "), s("201601"), s("0"), s("S")),
              s("DV123456780_G201601O_DGI"));
    // The file name then has no inscription between the UF and "_".
    EXPECT_EQ(f.getNomeArquivoTexto(s("DV"), QString(), s("201601"), s("0"), s("S")), s("DV_G201601O_DGI20160215-1432"));
}

TEST(FormataNomeCapsula, FormasDeOutrosDocumentos)
{
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zet(s("DV"), s("12.345.678/0001-95"), s("2016"), s("1"), s("K")), s("DV123456780EC2016IS"));
    // The last argument goes between the inscription and the year exactly as given, underscore and
    // case included.
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zetC(s("DV"), s("01.234.567-8"), s("2016"), s("_Cx")), s("DV012345678_Cx2016"));
    EXPECT_EQ(TFormataNomeCapsula::getNomeCapsula_zetL(s("DV"), s("01.234.567-8"), s("2016"), s("L")), s("DV012345678L2016"));
}

// Fixture for names that need an imported period or the key generator. The formatter comes by
// reference from obtemInstancia and is not owned here, so a clock set through nomes() has to be
// taken off again after each test.
class NomesDoPeriodo : public Geracao
{
protected:
    TFormataNomeCapsula &nomes()
    {
        TFormataNomeCapsula &f = TFormataNomeCapsula::obtemInstancia(&dm(), dm().Contexto());
        f.Relogio = [] { return kMomento; };
        return f;
    }
    void TearDown() override
    {
        // Runs before the base TearDown because it still goes through dm() and its context.
        TFormataNomeCapsula::obtemInstancia(&dm(), dm().Contexto()).Relogio = {};
        Geracao::TearDown();
    }
};

TEST_F(NomesDoPeriodo, NomesLidosDoPeriodo)
{
    const int m = importa(5, 2023, false);
    ASSERT_GT(m, 0);
    // The import is for 2023, so these values replace what the names are read from: the start date
    // gives 201601, finality 1 gives S, and obligation S gives G and GI.
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_UF = 'DV', T101_IE = '01.234.567-8', T101_CNPJ = '12345678000195', "
                            "T101_DT_INI = '2016-01-01', T101_COD_FIN = 1 where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("update MOVIMENTO set OBRIGATORIEDADE = 'S' where MOVIMENTO = %1").arg(m)});
    TFormataNomeCapsula &f = nomes();
    EXPECT_EQ(f.getNomeCapsula_zet(m, QString()), s("DV012345678_G201601S_DGI"));
    EXPECT_EQ(f.getNomeArquivoTexto(m, QString()), s("DV012345678_G201601S_DGI20160215-1432"));
    // The caller's obligation wins over the period's.
    EXPECT_EQ(f.getNomeCapsula_zet(m, s("D")), s("DV012345678_E201601S_DLA"));
    // A substitute UF: its UF and IE, the identification's CNPJ when its IE is empty.
    EXPECT_EQ(f.getNomeCapsula_zet(m, QString(), s("BA"), s("123456789")), s("BA123456789_G201601S_DGI"));
    EXPECT_EQ(f.getNomeCapsula_zet(m, QString(), s("BA"), QString()), s("BA123456780_G201601S_DGI"));
    // A filled inscription is kept whole, here twelve digits; the cut to nine applies only to the
    // CNPJ fallback.
    EXPECT_EQ(f.getNomeArquivoTexto(m, QString(), s("SP"), s("110.042.490.114")), s("SP110042490114_G201601S_DGI20160215-1432"));
}

TEST_F(NomesDoPeriodo, PeriodoDesconhecidoLevanta)
{
    TFormataNomeCapsula &f = nomes();
    // The third call supplies UF and inscription itself and must still raise, since the rest of
    // the name comes from the period.
    for (const auto &chama : std::vector<std::function<QString()>>{
             [&] { return f.getNomeCapsula_zet(987654, QString()); }, [&] { return f.getNomeArquivoTexto(987654, QString()); },
             [&] { return f.getNomeArquivoTexto(987654, QString(), s("BA"), s("1")); }}) {
        try {
            chama();
            ADD_FAILURE() << "no error for a period that does not exist";
        } catch (const TavirError &e) {
            // The message has to carry the period number, so that the user can tell which one was
            // not found.
            EXPECT_TRUE(e.message().contains(s("987654"))) << e.message().toStdString();
        }
    }
}

TEST_F(NomesDoPeriodo, SequenciaDoPacote)
{
    TFormataNomeCapsula &f = nomes();
    // Each combination of UF, inscription, period and block counts on its own.
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(f.getNomeCapsula_zetP(s("DV"), s("12.345.678/0001-95"), s("01.234.567-8"), s("201601"), s("C")),
                  s("DV012345678DF201601C") + (i < 10 ? s("0") : QString()) + QString::number(i));
    EXPECT_EQ(f.getNomeCapsula_zetP(s("DV"), s("12.345.678/0001-95"), s("01.234.567-8"), s("201601"), s("E")), s("DV012345678DF201601E01"));
    EXPECT_EQ(f.getNomeCapsula_zetP(s("DV"), s("12.345.678/0001-95"), QString(), s("201601"), s("C")), s("DV123456780DF201601C01"));
    EXPECT_EQ(f.getNomeCapsula_zetP(s("DV"), s("12.345.678/0001-95"), s("01.234.567-8"), s("201602"), s("C")), s("DV012345678DF201602C01"));
    // The counter's key is the cleaned pieces joined by semicolons. It still reads 100 after the
    // calls for block E, the CNPJ and the next period, which shows that they did not advance it.
    EXPECT_EQ(dm().GeradorChaves().getID(s("DV;012345678;201601;C"), s("Sequencia_Pacote_zetP")), 100);
}

TEST_F(NomesDoPeriodo, BlocoDoRegistro)
{
    TFormataNomeCapsula &f = nomes();
    // With a register code and a date, the block letter is worked out from the code (C020 gives C)
    // and the full date 20160131 takes the place of year and month. A code that leads to no block,
    // like Q999 below, raises instead of giving a name without a letter.
    EXPECT_EQ(f.getNomeCapsula_zetD(s("DV"), QString(), s("01.234.567-8"), s("C020"), QDate(2016, 1, 31)), s("DV012345678DF20160131C"));
    EXPECT_EQ(f.getNomeCapsula_zetI(s("DV"), QString(), s("01.234.567-8"), s("E020"), QDate(2016, 1, 31)), s("DV012345678DF20160131E"));
    EXPECT_THROW(f.getNomeCapsula_zetD(s("DV"), QString(), s("1"), s("Q999"), QDate(2016, 1, 31)), TavirError);
}

} // namespace
} // namespace tavir::test

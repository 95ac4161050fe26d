// The conversions of the older system's codes and texts, case by case, and the municipality
// table read once per run.

#include "maintenance/conversoes_migracao.h"
#include "tools/gera_dados_zet1/gera_dados_zet1.h"

#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace tavir::test {
namespace {

// A row of the shared text table. The expected text is compared with what the row's function
// returns for the input; the operation's name serves just to label a failure.
struct CasoTexto
{
    const char *operacao;
    std::function<QString(const QString &)> funcao;
    const char *entrada;
    const char *esperado;
};

TEST(ConversoesMigracao, TextosEspeciesESituacoes)
{
    // The lambdas bring the conversions to the one-argument form a row can hold; the one for
    // RetiraCaractere fixes the removed character as the bar.
    const auto modelo = [](const QString &t) { return ConverteModelo(t); };
    const auto situacao = [](const QString &t) { return ConverteSituacao(t); };
    const auto digitos = [](const QString &t) { return SomenteDigitos(t); };
    const auto semDigitos = [](const QString &t) { return SemDigitos(t); };
    const auto serie = [](const QString &t) { return LimpaSerie(t); };
    const auto asterisco = [](const QString &t) { return ValorOuAsterisco(t); };
    const auto barra = [](const QString &t) { return RetiraCaractere(t, QLatin1Char('|')); };
    // Model and situation codes match whole and case-sensitively, so "nfe" and "NFE " give an
    // empty text. SomenteDigitos answers "0" when there is no digit, yet keeps leading zeros
    // ("007"). ValorOuAsterisco replaces a blank text but returns " X" with its space. The order
    // of the rows has no effect.
    const std::vector<CasoTexto> casos = {
        {"ConverteModelo", modelo, "NFE", "55"},
        {"ConverteModelo", modelo, "NF", "01"},
        {"ConverteModelo", modelo, "CF", "2D"},
        {"ConverteModelo", modelo, "CFBP", "2E"},
        {"ConverteModelo", modelo, "NFCEE", "06"},
        {"ConverteModelo", modelo, "CTA", "10"},
        {"ConverteModelo", modelo, "NFSTL", "22"},
        {"ConverteModelo", modelo, "BPA", "14"},
        {"ConverteModelo", modelo, "CTE", "57"},
        {"ConverteModelo", modelo, "nfe", ""},
        {"ConverteModelo", modelo, "NFE ", ""},
        {"ConverteModelo", modelo, "XYZ", ""},
        {"ConverteModelo", modelo, "", ""},
        {"ConverteSituacao", situacao, "N", "00"},
        {"ConverteSituacao", situacao, "S", "90"},
        {"ConverteSituacao", situacao, "E", "00"},
        {"ConverteSituacao", situacao, "X", "90"},
        {"ConverteSituacao", situacao, "D", "91"},
        {"ConverteSituacao", situacao, "n", ""},
        {"ConverteSituacao", situacao, "", ""},
        {"SomenteDigitos", digitos, "AB-12/3", "123"},
        {"SomenteDigitos", digitos, "ABC", "0"},
        {"SomenteDigitos", digitos, "", "0"},
        {"SomenteDigitos", digitos, "007", "007"},
        {"SemDigitos", semDigitos, "AB-12/3", "AB-/"},
        {"SemDigitos", semDigitos, "123", ""},
        {"LimpaSerie", serie, " A/1-B ", "A1B"},
        {"LimpaSerie", serie, "   ", ""},
        {"LimpaSerie", serie, "-/", ""},
        {"ValorOuAsterisco", asterisco, "   ", "*"},
        {"ValorOuAsterisco", asterisco, "", "*"},
        {"ValorOuAsterisco", asterisco, " X", " X"},
        {"RetiraCaractere", barra, "A|B||C", "ABC"},
        {"RetiraCaractere", barra, "sem barra", "sem barra"},
    };
    for (const CasoTexto &c : casos) {
        SCOPED_TRACE(std::string(c.operacao) + "(\"" + c.entrada + "\")");
        // An empty expected text accepts a null QString as well, since Qt compares the two as
        // equal.
        EXPECT_EQ(c.funcao(s(c.entrada)), s(c.esperado));
    }
}

TEST(ConversoesMigracao, ClassesDeConsumo)
{
    struct Caso
    {
        // The class given to both conversions; the next two fields are the code each must return,
        // with -1 for a class that has none.
        int classe;
        int telecomunicacao;
        int energia;
    };
    // The rows sit at the edges of the class ranges, where the two conversions part: class 6 has a
    // telecommunication code and no energy code, class 11 the reverse, and 90 has neither.
    const std::vector<Caso> casos = {
        {0, -1, -1},  {1, 30, 62},  {5, 30, 62},  {6, 30, -1},  {10, 30, 40}, {11, -1, 40}, {20, 10, 10},
        {21, 10, 10}, {29, 10, -1}, {30, -1, 70}, {31, -1, 70}, {40, 10, 50}, {49, 10, -1}, {50, -1, 30},
        {60, 21, 50}, {70, 61, 20}, {80, 60, 91}, {89, 60, -1}, {90, -1, -1}, {-1, -1, -1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.classe);
        EXPECT_EQ(ConverteClasseConsumo(c.classe), c.telecomunicacao);
        EXPECT_EQ(ConverteClasseConsumoEnergia(c.classe), c.energia);
    }
    // Every class of the telecommunication table, and only those, has a code.
    int comCodigo = 0;
    for (int c = -5; c < 200; ++c)
        comCodigo += ConverteClasseConsumo(c) != -1;
    // The total agrees with the edges above: 1-10, 20-29, 40-49 and 80-89 give 40 classes, and 60
    // and 70 make 42.
    EXPECT_EQ(comCodigo, 42);
    int energia = 0;
    for (int c = -5; c < 200; ++c)
        energia += ConverteClasseConsumoEnergia(c) != -1;
    // Likewise 1-5 give five, the pairs 10-11, 20-21 and 30-31 six, and 40, 50, 60, 70 and 80
    // five: 16.
    EXPECT_EQ(energia, 16);
}

TEST(ConversoesMigracao, ModelosDasTrintaEOitoEspecies)
{
    // The literals join into one text, so the space that ends each of the first two separates its
    // last pair from the next. Several species share a model, such as NFEE and NFCEE with 06, so a
    // model does not lead back to one species.
    const char *const tabela =
        "NF=01 NFVC=02 CF=2D CFBP=2E NFPR=04 NFEE=06 NFCEE=06 NFTR=07 CTRC=08 CTAQ=09 CTAR=10 CTFC=11 BPR=13 "
        "BPAQ=14 BPNB=15 BPF=16 DT=17 RMD=18 OCC=20 NFSC=21 NFTL=22 GNRE=23 ACT=24 MC=25 CTMC=26 NFTF=27 NFFG=28 "
        "NFFA=29 MV=30 BRP=31 NFE=55 CTE=57 CTA=10 CTAC=09 NFSTR=07 NFSTL=22 NFP=04 BPA=14";
    const QStringList pares = s(tabela).split(QLatin1Char(' '));
    // Catches a pair dropped or run into its neighbour before the loop, which checks just the
    // pairs it finds.
    EXPECT_EQ(pares.size(), 38);
    for (const QString &par : pares) {
        SCOPED_TRACE(par.toStdString());
        EXPECT_EQ(ConverteModelo(par.section(QLatin1Char('='), 0, 0)), par.section(QLatin1Char('='), 1, 1));
        EXPECT_EQ(ConverteModelo(par.section(QLatin1Char('='), 0, 0).toLower()), QString());
    }
}

TEST(ConversoesMigracao, CodigoDeOperacaoDoCFOP)
{
    // An in-memory table stands for the CFOP lookup; ObtemCOP receives it as an argument, so the
    // test needs no database.
    TClientDataSet mdtCFOP(s("mdtCFOP"));
    mdtCFOP.FieldDefs().Add(s("CFOP"), TFieldType::ftInteger);
    mdtCFOP.FieldDefs().Add(s("COP"), TFieldType::ftString, 10);
    mdtCFOP.CreateDataSet();
    for (const auto &[cfop, cop] : {std::pair{1102, "OP01"}, std::pair{5102, "OP02"}, std::pair{5405, "OP03"}}) {
        mdtCFOP.Append();
        mdtCFOP.FieldByName(s("CFOP")).setAsInteger(cfop);
        mdtCFOP.FieldByName(s("COP")).setAsString(s(cop));
        mdtCFOP.Post();
    }
    struct Caso
    {
        const char *cfop;
        int situacao;
        const char *cop;
    };
    // "OP00" is the answer when nothing applies. Situation 79 still looks the CFOP up, while 80,
    // 90 and 91 give "OP00" even for 5102, which is in the table. The CFOP must be a plain number:
    // a leading space, a trailing letter or a value beyond 32 bits gives "OP00" and no exception.
    const std::vector<Caso> casos = {
        {"5102", 0, "OP02"}, {"1102", 79, "OP01"}, {"5405", 0, "OP03"}, {"", 0, "OP00"},
        {"5102", 90, "OP00"}, {"5102", 80, "OP00"}, {"5102", 91, "OP00"}, {"6102", 0, "OP00"},
        {" 5102", 0, "OP00"}, {"5102a", 0, "OP00"}, {"99999999999", 0, "OP00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.cfop) + "/" + std::to_string(c.situacao));
        EXPECT_EQ(ObtemCOP(s(c.cfop), c.situacao, mdtCFOP), s(c.cop));
    }
}

TEST(ConversoesMigracao, InscricaoEstadualAntiga)
{
    struct Caso
    {
        const char *ie;
        const char *convertida;
    };
    // 0000123: weights 2..8 from the right give 3·2+2·3+1·4 = 16, 16 mod 11 = 5, digit 6; with
    // 6 appended, 6·2+3·3+2·4+1·5 = 34, 34 mod 11 = 1, digit 0.
    const std::vector<Caso> casos = {
        {"ISENTO", "ISENTO"},
        {"", ""},
        {"073000000012399", "000012360"},
        {"07300000001230", "000012360"},
        {"0730010735100X", "073510033"},
        {"0730000000000", "000000000"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.ie);
        const QString r = ConverteInscricaoEstadual(s(c.ie));
        EXPECT_EQ(r, s(c.convertida));
        // Shorter texts, such as "ISENTO" and the empty one, come back unchanged and have no check
        // digits to verify.
        if (QByteArray(c.ie).size() >= 13) {
            EXPECT_EQ(r.size(), 9);
            // The seven digits kept start at the seventh character: "0730010735100X" gives
            // 0735100, and the check digits 33 follow. What comes after the thirteenth character
            // is dropped, which is why that X does no harm.
            EXPECT_EQ(r.left(7), s(c.ie).mid(6, 7));
        }
    }
    // Here the bad character is the seventh, inside the digits that are kept, so the conversion
    // must throw.
    for (const char *ruim : {"073000A0012399", "073000 0012399", "073000-0012399"}) {
        SCOPED_TRACE(ruim);
        try {
            ConverteInscricaoEstadual(s(ruim));
            ADD_FAILURE() << "aceita";
        } catch (const EConvertError &e) {
            // The message must carry the whole refused registration, so that the record it came
            // from can be found.
            EXPECT_TRUE(e.message().contains(s(ruim))) << e.message().toStdString();
        }
    }
}

TEST(ConversoesMigracao, MunicipioDaInscricaoLidoUmaVezPorExecucao)
{
    // Until the real table is supplied, rows of a fixture in the older system's data-packet
    // format stand in for it.
    const QString arquivo = tempDir() + s("/Dados/MunicipioZET1.cds");
    // Code "001" appears twice with different municipalities; the lookups below expect the first
    // row to win. "07 " keeps its trailing space.
    std::vector<std::vector<FbValue>> linhas;
    for (const auto &[antigo, atual] : {std::pair{"001", 5300108}, std::pair{"07 ", 5300109}, std::pair{"001", 1}})
        linhas.push_back({FbValue(s(antigo)), FbValue(atual)});
    zet1::gravaPacote(arquivo, {zet1::texto(s("CODMUNICIPIO"), 3), zet1::inteiro(s("CODMUNICIPIO2"))}, zet1::registros(linhas));
    TTabelaMunicipioZET1 tabela(arquivo);
    // The municipality is the fourth to sixth characters. Blank there, or a text that ends before
    // them, gives 0 without opening the file.
    EXPECT_EQ(ConverteMunicipio(s("073   00001230"), tabela), 0);
    EXPECT_EQ(ConverteMunicipio(s("073"), tabela), 0);
    EXPECT_FALSE(tabela.lida()) << "blanks answer without the table";
    struct Caso
    {
        const char *ie;
        int codigo;
    };
    // The three characters are compared as they stand: "07 " is found, while " 07" and the cut-off
    // "07" are not. A registration may end right after the code, as "0730010" does.
    const std::vector<Caso> casos = {
        {"07300100001230", 5300108}, {"07307 00001230", 5300109}, {"073 0700001230", 0},
        {"07399900001230", 0},       {"0730010", 5300108},        {"07307", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.ie);
        EXPECT_EQ(ConverteMunicipio(s(c.ie), tabela), c.codigo);
    }
    EXPECT_TRUE(tabela.lida());
    // Read once: the file may go away during the run.
    ASSERT_TRUE(QFile::remove(arquivo));
    EXPECT_EQ(ConverteMunicipio(s("07300100001230"), tabela), 5300108);

    // Still true with the file gone: it tells what the reading found, not what is on disk now.
    EXPECT_TRUE(tabela.existe());

    // A new object is needed, because the first one answers from memory. A missing file counts as
    // read and gives 0 for a code the table had.
    TTabelaMunicipioZET1 semArquivo(arquivo);
    EXPECT_EQ(ConverteMunicipio(s("07300100001230"), semArquivo), 0);
    EXPECT_TRUE(semArquivo.lida());
    EXPECT_FALSE(semArquivo.existe());

    // A file of this program's own dataset format is not the older system's table.
    {
        TClientDataSet cds;
        cds.FieldDefs().Add(s("CODMUNICIPIO"), TFieldType::ftString, 3);
        cds.FieldDefs().Add(s("CODMUNICIPIO2"), TFieldType::ftInteger);
        cds.CreateDataSet();
        cds.SaveToFile(arquivo);
    }
    // Again a fresh object, so that the file just saved at the same path is really read. Unlike a
    // missing file, one in the wrong format throws instead of answering 0.
    TTabelaMunicipioZET1 outroFormato(arquivo);
    EXPECT_THROW(ConverteMunicipio(s("07300100001230"), outroFormato), EInOutError);
}

} // namespace
} // namespace tavir::test

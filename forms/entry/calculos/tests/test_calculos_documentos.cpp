// The supply notes' rules: the kind of each menu code, the CFOP model of the partial values, the
// consumption classes that give an exit note its number, the fuel rule and the order of dates.

#include "forms/entry/calculos/calculos_documentos.h"

#include <gtest/gtest.h>

namespace tavir::lancamento {
namespace {

// Walks both sides of the supply codes and then the refusals, so a code added to tipoFornecimento
// needs a row here with its side, model and lookup name.
TEST(Fornecimento, CadaCodigoTemLadoModeloEListaDeClasses)
{
    struct Caso
    {
        double codigo;
        bool saida;
        const char *modelo, *lookup;
    };
    // An empty lookup means the code has no class list: entry codes 227 and 233 have none, while
    // the exit codes with the same models, 229 and 234, use the electricity list.
    const Caso casos[] = {
        {29, false, "29", "LookUpClasseConsumoAguaCanalisada"}, {30, false, "06", "LookUpClasseConsumoEnergiaEletrica"},
        {33, false, "22", "LookUpClasseConsumoServicoComunicacao"}, {227, false, "01", ""}, {233, false, "55", ""},
        {42, true, "29", "LookUpClasseConsumoAguaCanalisada"}, {229, true, "01", "LookUpClasseConsumoEnergiaEletrica"},
        {234, true, "55", "LookUpClasseConsumoEnergiaEletrica"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        const auto t = tipoFornecimento(c.codigo);
        // The checks below dereference t, which is undefined on an empty optional, so a missing
        // code has to end the test here.
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->Saida, c.saida);
        EXPECT_EQ(t->Modelo, QLatin1String(c.modelo));
        EXPECT_EQ(t->LookUpClasse, QLatin1String(c.lookup));
    }
    // The match is on the exact number: 29 is a supply code but 29.01 is not, so the fraction must
    // not be truncated or rounded away.
    for (double outro : {34.0, 29.01, 0.0, 228.0})
        EXPECT_FALSE(tipoFornecimento(outro).has_value()) << outro;
}

TEST(Fornecimento, ModeloDosCFOPsDoValorParcial)
{
    // Here the fraction is required: 29.01 gives "29" while plain 29 gives an empty text. The
    // model can also differ from the note's own: 233 is a "55" note, yet 233.01 looks up its CFOPs
    // under "06".
    const std::pair<double, const char *> casos[] = {{29.01, "29"}, {30.01, "06"}, {227.01, "01"}, {233.01, "06"}, {43.01, "06"},
                                                     {229.01, "01"}, {234.01, "06"}, {46.01, "22"}, {29, ""}, {34.01, ""}};
    for (const auto &[codigo, modelo] : casos)
        EXPECT_EQ(modeloCFOPFornecimento(codigo), QLatin1String(modelo)) << codigo;
}

TEST(Fornecimento, ClasseDeConsumoDaONumeroSoNaListaDoCodigoDeSaida)
{
    struct Caso
    {
        double codigo;
        const char *classe;
        int numero; // -1: the number is left as typed
    };
    // The same class can count for one code and not for another: "60" sets the number under 44 but
    // leaves it alone under 43. Surrounding blanks are ignored, so " 20 " under 43 gives 20.
    const Caso casos[] = {
        {43, "61", 61}, {229, "61", 61}, {234, "61", 61}, {43, "10", -1}, {43, "60", -1}, {44, "60", 60}, {42, "90", 90},
        {44, "20", -1}, {45, "21", 21}, {46, "61", 61}, {46, "50", -1}, {43, " 20 ", 20}, {43, "", -1},
        // The entry side never sets the number.
        {30, "61", -1}, {29, "60", -1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.codigo << " '" << c.classe << "'");
        const auto n = numeroDaClasseConsumo(c.codigo, QLatin1String(c.classe));
        EXPECT_EQ(n.value_or(-1), c.numero);
    }
}

TEST(Fornecimento, DataDeEntradaAntesDaEmissao)
{
    // The emission date goes first and the entry date second. Equal dates pass, and a missing date
    // on either side is never reported; a null QDate sorts before valid ones, so a bare comparison
    // would flag the last case.
    const QDate dia10(2024, 3, 10), dia9(2024, 3, 9);
    EXPECT_TRUE(entradaAntesDaEmissao(dia10, dia9));
    EXPECT_FALSE(entradaAntesDaEmissao(dia10, dia10));
    EXPECT_FALSE(entradaAntesDaEmissao(dia9, dia10));
    EXPECT_FALSE(entradaAntesDaEmissao(QDate(), dia9));
    EXPECT_FALSE(entradaAntesDaEmissao(dia10, QDate()));
}

TEST(Fornecimento, RegraDeCombustivelPorIndicadorDoPeriodoECFOP)
{
    using R = TRegraCombustivelFornecimento;
    struct Caso
    {
        std::optional<int> periodo;
        const char *cfop;
        R regra;
    };
    const R nenhum{};
    // Period 0 gives code 0 whatever the CFOP. Periods 1 to 3 offer codes only for a fuel CFOP:
    // 1652 under period 2 gives 0 and 2, under period 3 gives 0, 1 and 2. A CFOP of "0" acts like
    // the non-fuel 1102, not like a blank one. An unknown or null period gives the default rule
    // even for 1652.
    const Caso casos[] = {
        {0, "", {{0}, false, false}},       {0, "0", {{0}, false, false}},      {0, "1102", {{0}, false, false}},
        {0, "1652", {{0}, false, false}},   {1, "", nenhum},                    {1, "0", {{}, true, false}},
        {1, "1102", {{}, true, false}},     {1, "1652", {{0, 1}, false, false}}, {2, "", nenhum},
        {2, "0", {{}, true, false}},        {2, "1102", {{}, true, false}},     {2, "1652", {{0, 2}, false, false}},
        {3, "", {{}, false, true}},         {3, "0", {{}, true, true}},         {3, "1102", {{}, true, true}},
        {3, "1652", {{0, 1, 2}, false, false}}, {4, "1652", nenhum},            {std::nullopt, "1652", nenhum},
        // Fuel CFOPs of the fiscal notes that are not fuel CFOPs here.
        {1, "1658", {{}, true, false}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << "IND_PETR " << c.periodo.value_or(-1) << " CFOP '" << c.cfop << "'");
        // The optional itself is passed, so the null period is tested as null; the -1 above
        // appears only in the trace.
        const R r = AtIndPetrFornecimento(c.periodo, QLatin1String(c.cfop));
        EXPECT_EQ(r.Codigos, c.regra.Codigos);
        EXPECT_EQ(r.EsvaziaIndicador, c.regra.EsvaziaIndicador);
        EXPECT_EQ(r.EsvaziaEditores, c.regra.EsvaziaEditores);
    }
}

} // namespace
} // namespace tavir::lancamento

namespace tavir::lancamento {
namespace {

TEST(Transporte, CadaCodigoTemLadoModeloEEmitente)
{
    struct Caso
    {
        double codigo;
        bool saida;
        const char *modelo;
        int emitente;
    };
    // Model and side don't identify a code: 175 and 176 are both entries of model "09" and differ
    // only in Emitente.
    const Caso casos[] = {{28, false, "07", 1},  {175, false, "09", 0}, {176, false, "09", 1}, {177, false, "08", 0},
                          {181, false, "57", 1}, {36, true, "18", 0},   {38, true, "07", 0},   {198, true, "57", 0}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        const auto t = tipoTransporte(c.codigo);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->Saida, c.saida);
        EXPECT_EQ(t->Modelo, QLatin1String(c.modelo));
        EXPECT_EQ(t->Emitente, c.emitente);
    }
    // 29 is a supply code and is refused here, and 36.01 must not fall back to 36.
    EXPECT_FALSE(tipoTransporte(29).has_value());
    EXPECT_FALSE(tipoTransporte(36.01).has_value());
}

TEST(CFOPDiario, ColunaPorCodigoDeMenu)
{
    // These whole codes carry the column themselves, whereas the ones below need their .01 form.
    for (double c : {36.0, 188.0, 190.0, 192.0})
        EXPECT_EQ(colunaCFOPDiario(c), QStringLiteral("CFOP_BILHETE")) << c;
    EXPECT_EQ(colunaCFOPDiario(41.01), QStringLiteral("CFOP_NFVC"));
    EXPECT_EQ(colunaCFOPDiario(187.01), QStringLiteral("CFOP_BILHETE"));
    EXPECT_EQ(colunaCFOPDiario(47.01), QStringLiteral("CFOP_ECF"));
    EXPECT_EQ(colunaCFOPDiario(97.01), QStringLiteral("CFOP_ECF"));
    // 187, 41 and 47 get no column although 187.01, 41.01 and 47.01 do, so a caller must pass the
    // full code and be ready for an empty name.
    for (double c : {38.0, 187.0, 41.0, 47.0, 0.0})
        EXPECT_TRUE(colunaCFOPDiario(c).isEmpty()) << c;
}

} // namespace
} // namespace tavir::lancamento

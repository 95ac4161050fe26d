// The fuel rule of the entry partial values, the operation of a CFOP over a restricted CFOP list
// and the lookup lists a form puts back as it found them.

#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_lancamento.h"
#include "layout/contexto_zet.h"
#include "layout/tabela_referencia.h"

#include <gtest/gtest.h>

namespace tavir::lancamento {
namespace {

// A CFOP complement: the 27 model flags (the given 1-based positions marked), then the operation
// and two further columns.
QString complemento(std::initializer_list<int> pPosicoes, const QString &pCop)
{
    QStringList p(27);
    for (int i : pPosicoes)
        p[i - 1] = QStringLiteral("X");
    return p.join(QLatin1Char(';')) + QLatin1Char(';') + pCop + QStringLiteral(";A;B");
}

QStringList visiveis(TMemData &l, const char *pCampo)
{
    QStringList out;
    for (int r = 0; r < l.viewRowCount(); ++r)
        out << l.valueAt(r, l.FieldByName(QLatin1String(pCampo))).toText();
    return out;
}

class Listas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTabelaReferencia *cfop = ctx.TabelasReferencia().add(QStringLiteral("DV_CFOP"));
        const struct
        {
            const char *codigo, *cop;
            std::initializer_list<int> modelos;
        } linhas[] = {{"1102", "E102", {1, 2, 3}}, {"1556", "E556", {1}}, {"1652", "E652", {1, 2}},
                      {"5102", "S102", {1, 2}},    {"6102", "S602", {1}}};
        for (const auto &l : linhas)
            cfop->addItem(QString(), QLatin1String(l.codigo), QStringLiteral("CFOP ") + QLatin1String(l.codigo),
                          complemento(l.modelos, QLatin1String(l.cop)));
        combos.DataModuleCreate();
        combos.CarregarTabelasReferencia(ctx);
        lista = combos.Lista(QStringLiteral("mdtCFOP"));
        ASSERT_NE(lista, nullptr);
        ASSERT_EQ(lista->RecordCount(), 5);
    }
    TContextoZET ctx;
    TDMCombos combos;
    TMemData *lista = nullptr;
};

TEST(RegraCombustivel, CodigosOferecidosEIndicadorPorPeriodoECFOP)
{
    struct Caso
    {
        std::optional<int> periodo;
        const char *cfop;
        TRegraCombustivel esperado;
    };
    const TRegraCombustivel so0Livre{{0}, false, true}, so0Vazio{{0}, false, false}, zera{{0}, true, false};
    const Caso casos[] = {
        // A period without fuel operations: code 0 only, whatever the CFOP, and the editors stay usable.
        {0, "", so0Livre}, {0, "0", so0Livre}, {0, "1102", so0Livre}, {0, "1652", so0Livre}, {0, "3651", so0Livre},
        // An empty CFOP leaves the indicator alone; "0" and a CFOP of no fuel make it "0".
        {1, "", so0Vazio}, {1, "0", zera}, {1, "1102", zera}, {1, "1652", {{0, 1}, false, true}}, {1, "3651", {{0, 1}, false, true}},
        {2, "", so0Vazio}, {2, "0", zera}, {2, "1102", zera}, {2, "1652", {{0, 2}, false, true}}, {2, "3651", {{0, 2}, false, true}},
        {3, "", so0Vazio}, {3, "0", zera}, {3, "1102", zera}, {3, "1652", {{0, 1, 2}, false, true}},
        {3, "3651", {{0, 1, 2}, false, true}},
        // A period indicator outside 0 to 3, or none, offers no fuel code.
        {4, "1652", zera}, {std::nullopt, "1652", zera}, {std::nullopt, "", so0Vazio},
        // The CFOP typed with blanks around it.
        {1, " 2651 ", {{0, 1}, false, true}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << "IND_PETR " << (c.periodo ? *c.periodo : -1) << " CFOP '" << c.cfop << "'");
        const TRegraCombustivel r = AtIndPetr(c.periodo, QLatin1String(c.cfop));
        EXPECT_EQ(r.Codigos, c.esperado.Codigos);
        EXPECT_EQ(r.ZeraIndicador, c.esperado.ZeraIndicador);
        EXPECT_EQ(r.EditoresHabilitados, c.esperado.EditoresHabilitados);
    }
    EXPECT_TRUE(ehCFOPCombustivel(QStringLiteral("3653")));
    EXPECT_FALSE(ehCFOPCombustivel(QStringLiteral("1102")));
}

TEST_F(Listas, ListaDeCombustiveisMostraSoOsCodigosDaRegra)
{
    TMemData *comb = combos.Lista(QStringLiteral("mdtIndOperCombustivel"));
    ASSERT_NE(comb, nullptr);
    ASSERT_EQ(comb->RecordCount(), 3);
    filtraCodigosCombustivel(*comb, {0, 2});
    EXPECT_EQ(visiveis(*comb, "CODIGO"), (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
    // Each run replaces the filter.
    filtraCodigosCombustivel(*comb, {0});
    EXPECT_EQ(visiveis(*comb, "CODIGO"), QStringList{QStringLiteral("0")});
}

TEST_F(Listas, OperacaoDoCFOPEmTodaALista)
{
    // The list shows only exits of model 01 and stands on 6102.
    combos.FiltrarCFOPMDataSet(*lista, 1, QStringLiteral("01"));
    ASSERT_EQ(visiveis(*lista, "CFOP"), (QStringList{QStringLiteral("5102"), QStringLiteral("6102")}));
    lista->Last();
    EXPECT_EQ(copDoCFOP(*lista, QStringLiteral("1102")), QStringLiteral("E102")) << "a CFOP the filter hides has its operation";
    EXPECT_EQ(copDoCFOP(*lista, QStringLiteral(" 5102")), QStringLiteral("S102"));
    EXPECT_EQ(copDoCFOP(*lista, QStringLiteral("9999")), std::nullopt);
    EXPECT_EQ(copDoCFOP(*lista, QStringLiteral("1102x")), std::nullopt);
    EXPECT_EQ(copDoCFOP(*lista, QString()), std::nullopt);
    EXPECT_EQ(visiveis(*lista, "CFOP"), (QStringList{QStringLiteral("5102"), QStringLiteral("6102")})) << "the filter is kept";
    EXPECT_EQ(lista->FieldByName(QStringLiteral("CFOP")).AsInteger(), 6102) << "and so is the row";
}

TEST_F(Listas, RestricoesVoltamComoEstavamNaCriacao)
{
    TMemData *comb = combos.Lista(QStringLiteral("mdtIndOperCombustivel"));
    // One list under a programmed filter, one under a filter text, one unfiltered.
    combos.FiltrarCFOPMDataSet(*lista, 0, QStringLiteral("55"));
    const QStringList cfops = visiveis(*lista, "CFOP");
    ASSERT_EQ(cfops, (QStringList{QStringLiteral("1102"), QStringLiteral("1652")}));
    combos.RestaurarFiltroMDataSet(*comb, QStringLiteral("CODIGO <> 1"));
    ASSERT_EQ(visiveis(*comb, "CODIGO"), (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
    TMemData *imun = combos.Lista(QStringLiteral("mdtInd_Imun"));
    ASSERT_NE(imun, nullptr);
    const QStringList imunes = visiveis(*imun, "CODIGO");

    TRestricoesListas r;
    r.registra(lista);
    r.registra(comb);
    r.registra(imun);
    r.registra(lista);
    r.registra(nullptr);
    combos.FiltrarCFOPMDataSet(*lista, 1, QStringLiteral("01"));
    filtraCodigosCombustivel(*comb, {0});
    combos.FiltrarCodigoMDataSet(*imun, QStringLiteral("CODIGO"), QStringLiteral("1"));
    r.restaura();
    EXPECT_TRUE(r.vazia());
    EXPECT_EQ(visiveis(*lista, "CFOP"), cfops);
    EXPECT_TRUE(lista->Programado());
    EXPECT_EQ(visiveis(*comb, "CODIGO"), (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
    EXPECT_EQ(comb->Filter(), QStringLiteral("CODIGO <> 1"));
    EXPECT_TRUE(comb->Filtered());
    EXPECT_EQ(visiveis(*imun, "CODIGO"), imunes);
    EXPECT_FALSE(imun->Filtered());
}

TEST(CodigoDeMenu, FilhoComparadoComTolerancia)
{
    EXPECT_TRUE(mesmoCodigo(47 + 0.01, 47.01));
    EXPECT_TRUE(mesmoCodigo(34.01, 34.01005));
    EXPECT_FALSE(mesmoCodigo(34.01, 34.02));
    EXPECT_FALSE(mesmoCodigo(34.01, 34));
}

} // namespace
} // namespace tavir::lancamento

// The fiscal-benefit registry's rules and its removals over a real database file of the test
// layout: codes offered, the distribution centre's single sub-apuração, and removals that stay
// pending until the confirm writes them in one transaction, of the open period only.

#include "database/datamodules/tests/inicio_teste.h"
#include "forms/entry/calculos/calculos_beneficios.h"
#include "platform/errors/errors.h"

using namespace tavir;
using namespace tavir::test;
using namespace tavir::beneficios;

namespace {

TEST(BeneficiosRegras, CodigosEQuantidades)
{
    QList<int> esperado;
    for (int i = 3; i <= 20; ++i)
        if (i != 5)
            esperado << i;
    EXPECT_EQ(codigosOferecidos({1, 2, 5, 21}), esperado);
    EXPECT_FALSE(codigosOferecidos({}).contains(1));
    EXPECT_EQ(codigosOferecidos({}).size(), 19);

    EXPECT_TRUE(aceitaNovaSubApuracao(kTipoCentroDistribuicao, 0));
    EXPECT_FALSE(aceitaNovaSubApuracao(kTipoCentroDistribuicao, 1));
    EXPECT_TRUE(aceitaNovaSubApuracao(1, 3));
    EXPECT_FALSE(podeRemover(1));
    EXPECT_TRUE(podeRemover(2));

    TRemocoesBeneficio r;
    EXPECT_EQ(r.remove({7, 1, 1, 1}, 1), std::nullopt);
    EXPECT_EQ(r.remove({7, 1, 1, 2}, 2), 21);
    EXPECT_EQ(r.remove({7, 1, 1, 2}, 2), std::nullopt) << "once";
    EXPECT_EQ(r.remove({7, 1, 1, 3}, 3), 22);
    r.cancela();
    EXPECT_TRUE(r.Removidas().empty());
    EXPECT_EQ(r.remove({7, 1, 1, 3}, 3), 21);
}

TEST(Beneficios, SoLeituraSemIncentivoNoPerfilNemNoPeriodo)
{
    const struct
    {
        int codBf, indQaf;
        const char *comMovimento, *obrigatoriedade;
        bool soLeitura;
    } casos[] = {
        {1, 0, "1", "A", true},  {1, 0, "0", "P", true},  {1, 0, "1", "P", false}, {0, 0, "0", "A", false},
        {1, 1, "0", "A", false}, {1, 2, "1", "A", false}, {1, 0, " 1", "PB", false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(beneficiosSomenteLeitura(c.codBf, c.indQaf, QLatin1String(c.comMovimento), QLatin1String(c.obrigatoriedade)), c.soLeitura)
            << c.codBf << ' ' << c.indQaf << ' ' << c.comMovimento << ' ' << c.obrigatoriedade;
}

class RemocoesBeneficio : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        ASSERT_TRUE(inicia());
        QStringList l;
        // Period 7: a benefit with sub-apuração 1 (no items), 2 (three items) and an old mark 22;
        // period 8: a mark 25 of its own and a sub-apuração 2 with an item.
        for (int m : {7, 8})
            if (coluna(QStringLiteral("select count(*) from T811_QAF where T000_MOVIMENTO = %1").arg(m)).value(0) == u"0")
                l << QStringLiteral("insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL, T811_IND_GIAF) values (%1, 1, 1)").arg(m);
        l << QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) "
                            "values (7, 1, 1, 1)")
          << QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) "
                            "values (8, 1, 1, 1)");
        const auto sub = [&](int m, int inc, int codigo) {
            l << QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T832_IND_AP) values (%1, 1, 1, %2, %3)")
                     .arg(m)
                     .arg(inc)
                     .arg(codigo);
        };
        sub(7, 1, 1);
        sub(7, 2, 2);
        sub(7, 3, 22);
        sub(8, 1, 25);
        sub(8, 2, 2);
        const auto item = [&](int m, int inc2, int inc3, const char *codigo) {
            l << QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                "T002_2_INCREMENTO, T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM) values (%1, 1, 1, %2, %3, '%4', 'Item')")
                     .arg(m)
                     .arg(inc2)
                     .arg(inc3)
                     .arg(QLatin1String(codigo));
        };
        item(7, 2, 1, "A");
        item(7, 2, 2, "B");
        item(7, 2, 3, "C");
        item(8, 2, 1, "D");
        executa(l);
    }
    QString subs(int m)
    {
        return coluna(QStringLiteral("select list(T832_IND_AP, ',') from (select T832_IND_AP from T832_QAFSUBAPURACAOBENEFICIO "
                                     "where T000_MOVIMENTO = %1 order by T832_IND_AP)")
                          .arg(m))
            .value(0);
    }
    QString itens(int m)
    {
        return coluna(QStringLiteral("select list(T829_COD_ITEM || ':' || T002_2_INCREMENTO, ',') from (select * from "
                                     "T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = %1 order by T829_COD_ITEM)")
                          .arg(m))
            .value(0);
    }
};

TEST_F(RemocoesBeneficio, ConfirmarMoveOsItensEApagaSoDoPeriodo)
{
    TRemocoesBeneficio r;
    ASSERT_EQ(r.remove({7, 1, 1, 2}, 2), 21);
    // Nothing is written before the confirm.
    EXPECT_EQ(subs(7), QStringLiteral("1,2,22"));
    EXPECT_EQ(itens(7), QStringLiteral("A:2,B:2,C:2"));
    bool antes = false;
    EXPECT_EQ(r.confirma(dm->sqlCon, 7, [&] { antes = true; }), 3);
    EXPECT_TRUE(antes);
    EXPECT_EQ(subs(7), QStringLiteral("1"));
    EXPECT_EQ(itens(7), QStringLiteral("A:1,B:1,C:1"));
    // The other period keeps its mark and its items.
    EXPECT_EQ(subs(8), QStringLiteral("2,25"));
    EXPECT_EQ(itens(8), QStringLiteral("D:2"));
    // The removals stay until the caller's transaction commits; it then empties the list, and a
    // new edit starts its marks at 21 again.
    EXPECT_EQ(r.Removidas().size(), 1);
    r.cancela();
    EXPECT_TRUE(r.Removidas().empty());
    EXPECT_EQ(r.remove({7, 1, 1, 9}, 3), 21);
}

TEST_F(RemocoesBeneficio, CancelarOuFalharDevolveTudo)
{
    TRemocoesBeneficio r;
    ASSERT_EQ(r.remove({7, 1, 1, 2}, 2), 21);
    r.cancela();
    EXPECT_EQ(r.confirma(dm->sqlCon, 7), 0);
    EXPECT_EQ(itens(7), QStringLiteral("A:2,B:2,C:2"));
    EXPECT_EQ(subs(7), QStringLiteral("1,2")) << "only the old mark went";

    // A failing write of the benefit inside the transaction leaves everything as it was.
    ASSERT_EQ(r.remove({7, 1, 1, 2}, 2), 21);
    EXPECT_THROW(r.confirma(dm->sqlCon, 7, [] { throw TavirError(QStringLiteral("falhou")); }), TavirError);
    EXPECT_EQ(itens(7), QStringLiteral("A:2,B:2,C:2"));
    EXPECT_EQ(subs(7), QStringLiteral("1,2"));
    EXPECT_EQ(r.Removidas().size(), 1) << "still pending";
    EXPECT_EQ(r.confirma(dm->sqlCon, 7), 3);
    EXPECT_EQ(itens(7), QStringLiteral("A:1,B:1,C:1"));
}

} // namespace

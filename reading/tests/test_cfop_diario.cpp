/*
 * Checks that DefineCFOPs fills CFOPDIARIO with one row per day of a month, working from three
 * default codes on the contributor row and from ticket records. The tests store defaults and
 * tickets first, run DefineCFOPs, then read the rows back as text and compare them by day. A run
 * can also rewrite the NFVC default, so the contributor row is checked afterwards too.
 */
#include "reading/tests/leitura_teste.h"

#include "reading/cfop_diario.h"

using namespace tavir;
using namespace tavir::test;

namespace {

class CfopDiario : public Leitura
{
protected:
    void padroes(const char *ecf, const char *nfvc, const char *bilhete)
    {
        executa({QStringLiteral("update CONTRIBUINTE set CFOP_PREP_ECF = %1, CFOP_PREP_NFVC = %2, CFOP_PREP_BILHETE = %3 where CONTRIBUINTE = 1")
                     .arg(QLatin1String(ecf), QLatin1String(nfvc), QLatin1String(bilhete))});
    }
    // Takes a new document number for each ticket, so two tickets with the same day and code still
    // differ. The count restarts in each test, because GoogleTest builds a new fixture object.
    void bilhete(int movimento, const char *data, int cfop)
    {
        insere(QStringLiteral("T381_LANCBILHETE"), {{QStringLiteral("T000_MOVIMENTO"), n(movimento)},
                                                    {QStringLiteral("T381_DT_DOC"), QStringLiteral("'%1'").arg(QLatin1String(data))},
                                                    {QStringLiteral("T381_CFOP"), n(cfop)},
                                                    {QStringLiteral("T381_NUM_DOC_INI"), n(++numero)}});
    }
    int numero = 0;

    // Rows are sorted by T001_SEQUENCIAL, so after a full run index 2 is day 3.
    QStringList linhas(int movimento)
    {
        return coluna(QStringLiteral("select T001_SEQUENCIAL || ' ' || DATA || ' ' || CFOP_ECF || ' ' || CFOP_NFVC || ' ' || CFOP_BILHETE "
                                     "from CFOPDIARIO where T000_MOVIMENTO = %1 order by T001_SEQUENCIAL")
                          .arg(movimento));
    }
};

TEST_F(CfopDiario, UmaLinhaPorDiaDoMesDoPeriodo)
{
    padroes("5102", "5405", "5357");
    EXPECT_TRUE(precisaDefinirCFOPs(*dm, m));
    // The period text is month then year: 022024 is February of a leap year, hence 29 rows.
    executa({QStringLiteral("update MOVIMENTO set PERIODO_FISCAL = '022024' where MOVIMENTO = %1").arg(m)});
    DefineCFOPs(*dm, m);
    const QStringList l = linhas(m);
    ASSERT_EQ(l.size(), 29);
    EXPECT_EQ(l.front(), QStringLiteral("1 2024-02-01 5102 5405 5357"));
    EXPECT_EQ(l.back(), QStringLiteral("29 2024-02-29 5102 5405 5357"));
    EXPECT_FALSE(precisaDefinirCFOPs(*dm, m));

    // A fiscal period that is not a number covers the current month.
    const int outro = motor->criarMovimento(novo(u"D", u"042024"));
    executa({QStringLiteral("update MOVIMENTO set PERIODO_FISCAL = 'xx2024' where MOVIMENTO = %1").arg(outro)});
    DefineCFOPs(*dm, outro, [] { return QDate(2024, 6, 15); });
    const QStringList j = linhas(outro);
    ASSERT_EQ(j.size(), 30);
    // April, the period outro was created with, also has 30 days, so the row count alone would not
    // show that June was used.
    EXPECT_TRUE(j.front().startsWith(QStringLiteral("1 2024-06-01 ")));
}

TEST_F(CfopDiario, BilhetesDoPeriodoTrocamO5909DoDiaSeguinteEmDiante)
{
    padroes("5102", "5909", "5357");
    // Another period of the same month has more tickets on day 2: they must not decide.
    const int outro = motor->criarMovimento(novo(u"E", u"032024"));
    for (int i = 0; i < 3; ++i)
        bilhete(outro, "2024-03-02", 6102);
    // On day 3 two tickets with 5102 outnumber one with 5353, so 5102 replaces 5909, but from day
    // 4 on: l[2] still expects 5909.
    bilhete(m, "2024-03-03", 5102);
    bilhete(m, "2024-03-03", 5102);
    bilhete(m, "2024-03-03", 5353);
    DefineCFOPs(*dm, m);
    const QStringList l = linhas(m);
    ASSERT_EQ(l.size(), 31);
    EXPECT_EQ(l[1], QStringLiteral("2 2024-03-02 5102 5909 5357"));
    EXPECT_EQ(l[2], QStringLiteral("3 2024-03-03 5102 5909 5357"));
    EXPECT_EQ(l[3], QStringLiteral("4 2024-03-04 5102 5102 5357"));
    EXPECT_EQ(l[30], QStringLiteral("31 2024-03-31 5102 5102 5357"));
    // The replacement is expected in the contributor's default as well, not just in the daily
    // rows.
    EXPECT_EQ(coluna(QStringLiteral("select CFOP_PREP_NFVC from CONTRIBUINTE where CONTRIBUINTE = 1")), QStringList{QStringLiteral("5102")});
    EXPECT_TRUE(checkRegContribuinteConfere(1));
}

TEST_F(CfopDiario, OutroPadraoNuncaMudaEFalhaNaoGravaNada)
{
    padroes("5102", "5405", "5357");
    bilhete(m, "2024-03-03", 5102);
    DefineCFOPs(*dm, m);
    EXPECT_EQ(coluna(QStringLiteral("select distinct CFOP_NFVC from CFOPDIARIO where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("5405")});

    // A day already taken fails the insert: nothing of the run stays.
    const int outro = motor->criarMovimento(novo(u"D", u"042024"));
    padroes("5102", "5909", "5357");
    bilhete(outro, "2024-04-01", 5102);
    executa({QStringLiteral("insert into CFOPDIARIO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 20)").arg(outro)});
    EXPECT_THROW(DefineCFOPs(*dm, outro), EDatabaseError);
    // The one row left is the planted number 20. The default must still be 5909, although the
    // ticket of day 1 gave the run a reason to replace it.
    EXPECT_EQ(linhas(outro).size(), 1);
    EXPECT_EQ(coluna(QStringLiteral("select CFOP_PREP_NFVC from CONTRIBUINTE where CONTRIBUINTE = 1")), QStringList{QStringLiteral("5909")});

    // Without all three defaults the period opening does not ask for the table.
    executa({QStringLiteral("update CONTRIBUINTE set CFOP_PREP_BILHETE = null where CONTRIBUINTE = 1")});
    // No daily rows were written for this new movement, so the false answer comes from the null
    // default.
    const int terceiro = motor->criarMovimento(novo(u"D", u"052024"));
    EXPECT_FALSE(precisaDefinirCFOPs(*dm, terceiro));
}

} // namespace

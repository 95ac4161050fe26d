// The apuração sums and the per-UF list of ICMS-ST owed read from a real database file of the
// test layout, with the period and the UF bound as values.

#include "database/datamodules/tests/inicio_teste.h"
#include "forms/entry/calculos/calculos_apuracao.h"

using namespace tavir;
using namespace tavir::test;
using namespace tavir::apuracao;

namespace {

// Both primary keys span movement, sequence and increment, so rows that differ only in UF or code
// still need distinct increments. SetUp also inserts into T382 and T388, which are not created
// here, so the base layout must already hold them.
const QStringList kTabelas = {
    QStringLiteral("create table T386_ICMSAJUSTEAPURACAO (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T002_2_INCREMENTO integer not null, T386_UF_AJ varchar(2), T386_COD_AJ integer, T386_VL_AJ numeric(15,2), "
                   "primary key (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO))"),
    QStringLiteral("create table T387_ICMSOBRIGACAORECOLHER (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T002_2_INCREMENTO integer not null, T387_UF_OR varchar(2), T387_COD_OR integer, T387_COD_REC varchar(4), "
                   "T387_VL_ICMS_REC numeric(15,2), primary key (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO))"),
};

// Gives each test the same rows. Period 7 is the open one, and period 8 repeats codes 60 and 890
// with larger amounts, so a query that lost its period bound would return a visibly wrong sum.
class ConsultasApuracao : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        // A failed ASSERT leaves SetUp at once and GoogleTest then skips the test body, so no row
        // is written unless inicia() succeeded.
        ASSERT_TRUE(inicia());
        completaEsquema(kTabelas);
        // One counter serves both lambdas and both periods: adjustments take 1 to 8 and
        // obligations 9 to 13, which keeps every primary key unique.
        int inc = 0;
        QStringList linhas;
        // The period-apuração and apuração header rows the adjustments and obligations belong to.
        for (int m : {7, 8})
            linhas << QStringLiteral("insert into T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1)").arg(m)
                   << QStringLiteral("insert into T388_ICMSAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1)").arg(m);
        // Amounts travel as text, so 300.10 enters the statement without passing through a binary
        // floating-point value.
        const auto ajuste = [&](int m, const char *uf, int cod, const char *valor) {
            linhas << QStringLiteral("insert into T386_ICMSAJUSTEAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, "
                                     "T386_UF_AJ, T386_COD_AJ, T386_VL_AJ) values (%1, 1, %2, '%3', %4, %5)")
                          .arg(m)
                          .arg(++inc)
                          .arg(QLatin1String(uf))
                          .arg(cod)
                          .arg(QLatin1String(valor));
        };
        const auto obrigacao = [&](int m, const char *uf, int cod, const char *valor) {
            linhas << QStringLiteral("insert into T387_ICMSOBRIGACAORECOLHER (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, "
                                     "T387_UF_OR, T387_COD_OR, T387_COD_REC, T387_VL_ICMS_REC) values (%1, 1, %2, '%3', %4, '0000', %5)")
                          .arg(m)
                          .arg(++inc)
                          .arg(QLatin1String(uf))
                          .arg(cod)
                          .arg(QLatin1String(valor));
        };
        ajuste(7, "DV", 60, "300.10");
        ajuste(7, "DV", 60, "199.90");
        ajuste(7, "SP", 61, "80.00");
        ajuste(7, "SP", 210, "30.25");
        ajuste(7, "SP", 210, "10.00");
        ajuste(7, "GO", 210, "5.00");
        ajuste(7, "DV", 210, "1.00");
        ajuste(8, "DV", 60, "1000.00"); // another period
        obrigacao(7, "SP", 890, "100.00");
        obrigacao(7, "MG", 890, "20.00");
        obrigacao(7, "MG", 890, "21.00"); // a later row of the UF replaces the earlier
        // The code is 803, not 890, so this amount must stay out of the list and DV must read as
        // zero.
        obrigacao(7, "DV", 803, "999.00");
        obrigacao(8, "SP", 890, "5000.00");
        executa(linhas);
        // The queries take no period argument but follow this shared context, so a test changes
        // period by assigning here.
        dm->ContextoAplicacao()->DadosMovimento().Movimento = 7;
    }
};

// An empty UF lifts the UF bound. For code 210 that gives 30.25 + 10.00 + 5.00 + 1.00 = 46.25, or
// 4625 centavos, while SP alone gives 4025. A UF or code without rows gives zero.
TEST_F(ConsultasApuracao, SomaDoCodigoDoPeriodoAbertoPorUF)
{
    const struct
    {
        int codigo;
        const char *uf;
        Centavos soma;
    } casos[] = {
        {60, "", 50000}, {61, "", 8000}, {210, "", 4625}, {210, "SP", 4025}, {210, "GO", 500},
        {210, "RJ", 0},  {580, "", 0},
        // A UF with a quote is a value, never part of the statement.
        {210, "SP' or '1'='1", 0}, {210, "S'", 0},
    };
    for (const auto &c : casos)
        EXPECT_EQ(obtemValorAjusteCodAj(*dm, c.codigo, QString::fromLatin1(c.uf)), c.soma) << c.codigo << " " << c.uf;

    // The next call must see the new period with no reload: its one adjustment is 1000.00 under
    // code 60, and it has none under 210.
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 8;
    EXPECT_EQ(obtemValorAjusteCodAj(*dm, 60), 100000);
    EXPECT_EQ(obtemValorAjusteCodAj(*dm, 210), 0);
}

TEST_F(ConsultasApuracao, ListaORDasObrigacoesOuDosAjustes)
{
    TListaOR &lista = TListaOR::getInstance();
    EXPECT_EQ(&lista, &TListaOR::getInstance());

    // From the 890 obligations: each UF's value plus its 210 adjustments.
    lista.carregaLista(*dm, false);
    // SP's 100.00 plus its 40.25 of adjustments; the 5000.00 of period 8 must not count.
    EXPECT_EQ(lista.obtemValorUF(QStringLiteral("SP")), 10000 + 4025);
    EXPECT_EQ(lista.obtemValorUF(QStringLiteral("MG")), 2100);
    EXPECT_EQ(lista.obtemValorUF(QStringLiteral("DV")), 0);
    EXPECT_EQ(lista.itens().size(), 2);

    // From the 210 adjustments of UFs other than DV: the last row of a UF, then its 210 sum added.
    lista.carregaLista(*dm, true);
    // Still two, now SP and GO: a reload must drop the MG entry of the earlier load.
    EXPECT_EQ(lista.itens().size(), 2);
    // Either SP row may come last, so both 10.00 and 30.25 are accepted as the starting value.
    EXPECT_TRUE(lista.obtemValorUF(QStringLiteral("SP")) == 1000 + 4025 || lista.obtemValorUF(QStringLiteral("SP")) == 3025 + 4025);
    // GO's single 5.00 row counts twice, once as the last row and once in the sum.
    EXPECT_EQ(lista.obtemValorUF(QStringLiteral("GO")), 1000);
    EXPECT_EQ(lista.obtemValorUF(QStringLiteral("DV")), 0);
    // The update replaces the value: adding would give 10,01 instead of 0,01.
    lista.atualizaValorUF(QStringLiteral("GO"), 1);
    EXPECT_EQ(lista.texto().last(), QStringLiteral("GO=0,01"));
}

} // namespace

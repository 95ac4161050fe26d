// The DeSTDA pivots over the declaration's tables: read and written back unchanged, a state
// without rows left alone, the totals per state and overall, a kind typed without its row, the
// amounts around the warnings and the decimals of a typed value.

#include "forms/entry/calculos/calculos_stda.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavir::stda {
namespace {

// Amounts are written with a decimal comma, as in "25,5". A literal that does not parse is
// reported by EXPECT, since ASSERT cannot be used in a function that returns a value.
Currency reais(const char *pTexto)
{
    Currency c;
    EXPECT_TRUE(Currency::fromText(QLatin1String(pTexto), c)) << pTexto;
    return c;
}

// The tables hold one row per kind; the pivots hold one column per kind. lerRegistros turns T545
// into one pivoST row per state and T541 into a single pivoDA row, the tests type into the pivots,
// and escreveDA and escreveST carry the values back and renew the totals in T540, T544 and TA02.
class PivosSTDA : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tables with several rows per declaration get the increment as a third key column. The
        // expected texts below list fields in the order they are defined, so moving a definition
        // changes them.
        const auto chave = [](TClientDataSet &c, bool pInc) {
            c.FieldDefs().Add(QStringLiteral("T000_MOVIMENTO"), TFieldType::ftInteger);
            c.FieldDefs().Add(QStringLiteral("T001_SEQUENCIAL"), TFieldType::ftInteger);
            if (pInc)
                c.FieldDefs().Add(QStringLiteral("T002_1_INCREMENTO"), TFieldType::ftInteger);
        };
        chave(t540, false);
        t540.FieldDefs().Add(QStringLiteral("T540_VL_TOT_DA"), TFieldType::ftCurrency);
        chave(t541, true);
        t541.FieldDefs().Add(QStringLiteral("T541_IND_SIT"), TFieldType::ftInteger);
        t541.FieldDefs().Add(QStringLiteral("T541_VL_TOT_DA_ANTC"), TFieldType::ftCurrency);
        chave(t544, false);
        t544.FieldDefs().Add(QStringLiteral("T544_VL_TOT_ST_DEC"), TFieldType::ftCurrency);
        t544.FieldDefs().Add(QStringLiteral("T544_VL_TOT_ST_COMB"), TFieldType::ftCurrency);
        chave(ta02, true);
        ta02.FieldDefs().Add(QStringLiteral("TA02_UF"), TFieldType::ftString, 2);
        ta02.FieldDefs().Add(QStringLiteral("TA02_VL_TOT_ST_DEC"), TFieldType::ftCurrency);
        ta02.FieldDefs().Add(QStringLiteral("TA02_VL_TOT_ST_COMB"), TFieldType::ftCurrency);
        chave(t545, true);
        t545.FieldDefs().Add(QStringLiteral("T545_UF"), TFieldType::ftString, 2);
        t545.FieldDefs().Add(QStringLiteral("T545_IND_TP_ST"), TFieldType::ftInteger);
        t545.FieldDefs().Add(QStringLiteral("T545_VL_TOT_DEC_ST"), TFieldType::ftCurrency);
        // The fields have to be defined before the dataset is created from them.
        for (TClientDataSet *c : {&t540, &t541, &t544, &ta02, &t545})
            c->CreateDataSet();
        criaPivoST(pivoST);
        criaPivoDA(pivoDA);

        linha(t540, {{"T540_VL_TOT_DA", "0"}});
        linha(t544, {{"T544_VL_TOT_ST_DEC", "0"}});
        int inc = 0;
        // The order SP, AC, MG, BA differs from that of the pivot on purpose: the pivot is sorted,
        // while the table keeps its own order. The 7 is a marker that has to be overwritten for
        // states with T545 rows and to survive for BA.
        for (const char *uf : {"SP", "AC", "MG", "BA"})
            linha(ta02, {{"T002_1_INCREMENTO", QByteArray::number(++inc).constData()}, {"TA02_UF", uf}, {"TA02_VL_TOT_ST_DEC", "7"}});
        // SP: kinds 0 and 3; AC: kind 1; MG: kind 2. BA has no T545 row.
        inc = 0;
        // inc is captured by reference, so the four rows take increments 1 to 4 in the order of
        // the calls, and a row added by a test is expected to get 5.
        const auto st = [&](const char *uf, int tipo, const char *v) {
            linha(t545, {{"T002_1_INCREMENTO", QByteArray::number(++inc).constData()}, {"T545_UF", uf},
                         {"T545_IND_TP_ST", QByteArray::number(tipo).constData()}, {"T545_VL_TOT_DEC_ST", v}});
        };
        st("SP", 0, "100");
        st("SP", 3, "25,5");
        st("AC", 1, "10");
        // MG has a row whose amount is 0; the row, not the amount, is what gives a state its place
        // in the pivot.
        st("MG", 2, "0");
        // Only kinds 0 and 2 have a row, which leaves 1 and 3 free for the tests that type a new
        // kind.
        linha(t541, {{"T002_1_INCREMENTO", "1"}, {"T541_IND_SIT", "0"}, {"T541_VL_TOT_DA_ANTC", "5"}});
        linha(t541, {{"T002_1_INCREMENTO", "2"}, {"T541_IND_SIT", "2"}, {"T541_VL_TOT_DA_ANTC", "6"}});
    }

    // Each row belongs to period 3 and sequence 1, the open declaration. Values go in as text and
    // the field converts them, so amounts need the decimal comma.
    static void linha(TClientDataSet &c, std::initializer_list<std::pair<const char *, const char *>> pValores)
    {
        c.Append();
        c.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsString(QStringLiteral("3"));
        c.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsString(QStringLiteral("1"));
        for (const auto &[n, v] : pValores)
            c.FieldByName(QLatin1String(n)).setAsString(QLatin1String(v));
        c.Post();
    }

    // Every row of a dataset as text, in order.
    static QStringList conteudo(TDataSet &c)
    {
        QStringList r;
        c.First();
        while (!c.Eof()) {
            QStringList l;
            for (int i = 0; i < c.FieldCount(); ++i)
                l << c.Fields(i).AsString();
            r << l.join(QLatin1Char('|'));
            c.Next();
        }
        // Leaves the cursor on the first row, not where it was, so a single field read afterwards
        // comes from that row.
        c.First();
        return r;
    }

    QStringList tudo() { return conteudo(t540) + conteudo(t541) + conteudo(t544) + conteudo(ta02) + conteudo(t545); }

    // On success the cursor stays on the state's row, which is what digitaST goes on to edit.
    bool vaiPara(const char *uf)
    {
        pivoST.First();
        while (!pivoST.Eof()) {
            if (pivoST.FieldByName(QStringLiteral("T545_UF")).AsString() == QLatin1String(uf))
                return true;
            pivoST.Next();
        }
        return false;
    }

    // Types one amount: the text passes through completaDecimais and goes to the column whose
    // suffix is the kind. A failed ASSERT ends this helper only, not the calling test.
    void digitaST(const char *uf, int tipo, const char *v)
    {
        ASSERT_TRUE(vaiPara(uf)) << uf;
        pivoST.Edit();
        pivoST.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_%1").arg(tipo)).setAsString(completaDecimais(QLatin1String(v)));
        pivoST.Post();
    }

    // The five pointers have the same type, so the compiler would accept a swapped pair; TA02
    // stands before T545.
    TTabelasSTDA tabelas() { return {&t540, &t541, &t544, &ta02, &t545}; }

    TClientDataSet t540{QStringLiteral("cdsGIEFSTDADA")}, t541{QStringLiteral("cdsGIEFSTDADAUF")}, t544{QStringLiteral("cdsGIEFSTDAST")},
        ta02{QStringLiteral("cdsGIEFSTDASTTotalUF")}, t545{QStringLiteral("cdsGIEFSTDASTUF")};
    TClientDataSet pivoST{QStringLiteral("cdsSTSubstTrib")}, pivoDA{QStringLiteral("cdsICMSEntrada")};
};

TEST_F(PivosSTDA, LeituraNaOrdemDosEstadosSemOsEstadosSemLinhas)
{
    // The third column of a pivoST row follows the order of the states: 0 for AC, 12 for MG, 24
    // for SP. After the UF come the amounts of kinds 0 to 3, and a kind without a row reads as 0.
    lerRegistros(tabelas(), 3, pivoST, pivoDA);
    // AC (Acre) first, then MG, then SP; BA has no T545 row and no pivot row.
    ASSERT_EQ(conteudo(pivoST), (QStringList{QStringLiteral("3|1|0|AC|0|10|0|0"), QStringLiteral("3|1|12|MG|0|0|0|0"),
                                             QStringLiteral("3|1|24|SP|100|0|0|25,5")}));
    // The whole declaration gives one DA row: the two T541 rows become its columns for kinds 0 and
    // 2.
    ASSERT_EQ(pivoDA.RecordCount(), 1);
    EXPECT_EQ(pivoDA.FieldByName(QStringLiteral("T541_VL_TOT_DA_ANTC_0")).AsCurrency(), reais("5"));
    EXPECT_EQ(pivoDA.FieldByName(QStringLiteral("T541_VL_TOT_DA_ANTC_2")).AsCurrency(), reais("6"));
    EXPECT_EQ(pivoDA.FieldByName(QStringLiteral("T002_1_INCREMENTO")).AsInteger(), 2);
    EXPECT_EQ(ordemUF().size(), 27);
    EXPECT_EQ(ordemUF().front(), QStringLiteral("AC"));
    EXPECT_EQ(ordemUF().back(), QStringLiteral("TO"));
}

TEST_F(PivosSTDA, LerEEscreverSemMudancasDevolveAsMesmasTabelasSalvoOsTotais)
{
    lerRegistros(tabelas(), 3, pivoST, pivoDA);
    // Only T541 and T545 are expected to come back unchanged; the other three tables hold totals,
    // which the writing recalculates.
    const QStringList antes = conteudo(t541) + conteudo(t545);
    EXPECT_EQ(escreveDA(tabelas(), pivoDA, 3), reais("11"));
    // 100 + 25,5 for SP, 10 for AC and 0 for MG.
    EXPECT_EQ(escreveST(tabelas(), pivoST, 3), reais("135,5"));
    // The pivots also have columns for kinds without a row. Those still hold 0 and must not create
    // rows, otherwise reading and saving alone would fill the tables.
    EXPECT_EQ(conteudo(t541) + conteudo(t545), antes);
    // The totals: T540 the DA sum, T544 all states, TA02 each state's parts; BA untouched.
    EXPECT_EQ(t540.FieldByName(QStringLiteral("T540_VL_TOT_DA")).AsCurrency(), reais("11"));
    EXPECT_EQ(t544.FieldByName(QStringLiteral("T544_VL_TOT_ST_DEC")).AsCurrency(), reais("135,5"));
    // Kind 3 is counted twice on purpose: within the overall total of 135,5 and alone in this
    // column.
    EXPECT_EQ(t544.FieldByName(QStringLiteral("T544_VL_TOT_ST_COMB")).AsCurrency(), reais("25,5"));
    // SP has 100 + 25,5 = 125,5, of which 25,5 is kind 3. The rows keep their table order, and BA
    // keeps its 7 and its empty last column.
    EXPECT_EQ(conteudo(ta02), (QStringList{QStringLiteral("3|1|1|SP|125,5|25,5"), QStringLiteral("3|1|2|AC|10|0"),
                                           QStringLiteral("3|1|3|MG|0|0"), QStringLiteral("3|1|4|BA|7|")}));
    // Read again, the pivots are the same.
    const QStringList pivo = conteudo(pivoST);
    // A second reading replaces the pivot rows and does not add to them.
    lerRegistros(tabelas(), 3, pivoST, pivoDA);
    EXPECT_EQ(conteudo(pivoST), pivo);
}

TEST_F(PivosSTDA, TresEstadosDe40MilSomam120MilETipoSemLinhaGanhaLinha)
{
    lerRegistros(tabelas(), 3, pivoST, pivoDA);
    digitaST("SP", 0, "40000");
    // Typing 0 over the 25,5 keeps the existing row and stores 0 in it.
    digitaST("SP", 3, "0");
    digitaST("AC", 1, "30000");
    digitaST("AC", 3, "10000"); // AC has no fuels row
    digitaST("MG", 2, "40000,00");
    // Summed from the pivot before anything is written: 0 for SP, 10000 for AC and 0 for MG.
    EXPECT_EQ(somaColuna(pivoST, QStringLiteral("T545_VL_TOT_DEC_ST_3")), reais("10000"));
    const Currency total = escreveST(tabelas(), pivoST, 3);
    EXPECT_EQ(total, reais("120000"));
    // The limit applies to the sum over the states; none of them exceeds it alone with 40000.
    EXPECT_TRUE(total > kLimiteST);
    EXPECT_EQ(t544.FieldByName(QStringLiteral("T544_VL_TOT_ST_DEC")).AsCurrency(), reais("120000"));
    EXPECT_EQ(conteudo(ta02), (QStringList{QStringLiteral("3|1|1|SP|40000|0"), QStringLiteral("3|1|2|AC|40000|10000"),
                                           QStringLiteral("3|1|3|MG|40000|0"), QStringLiteral("3|1|4|BA|7|")}));
    // The fuels value of AC is stored in a new row of its own.
    EXPECT_EQ(t545.RecordCount(), 5);
    // The new row continues the numbering after the four existing ones and takes the key of the
    // open declaration.
    EXPECT_TRUE(conteudo(t545).contains(QStringLiteral("3|1|5|AC|3|10000")));
    lerRegistros(tabelas(), 3, pivoST, pivoDA);
    ASSERT_TRUE(vaiPara("AC"));
    EXPECT_EQ(pivoST.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_3")).AsCurrency(), reais("10000"));
}

TEST_F(PivosSTDA, DAComTipoNovoEOsLimitesDosAvisos)
{
    lerRegistros(tabelas(), 3, pivoST, pivoDA);
    // The pivot is not posted before escreveDA, which therefore has to take the values of a row
    // still in edit.
    pivoDA.Edit();
    pivoDA.FieldByName(QStringLiteral("T541_VL_TOT_DA_ANTC_0")).setAsString(completaDecimais(QStringLiteral("150")));
    pivoDA.FieldByName(QStringLiteral("T541_VL_TOT_DA_ANTC_1")).setAsString(QStringLiteral("9850"));
    pivoDA.FieldByName(QStringLiteral("T541_VL_TOT_DA_ANTC_2")).setAsString(QStringLiteral("0"));
    // 150 + 9850 + 0 reaches the limit exactly.
    const Currency total = escreveDA(tabelas(), pivoDA, 3);
    EXPECT_EQ(total, reais("10000"));
    EXPECT_FALSE(total > kLimiteDA); // exactly 10.000,00: no warning
    EXPECT_TRUE(reais("10000,01") > kLimiteDA);
    EXPECT_FALSE(reais("100000") > kLimiteST);
    // The comparison uses all four decimal places: an excess that would vanish when rounded to
    // cents already counts.
    EXPECT_TRUE(reais("100000,0001") > kLimiteST);
    // Kind 1 had no row and is added at the end with increment 3, so the rows are not in order of
    // kind. Kind 2 keeps its row with 0.
    EXPECT_EQ(conteudo(t541), (QStringList{QStringLiteral("3|1|1|0|150"), QStringLiteral("3|1|2|2|0"), QStringLiteral("3|1|3|1|9850")}));
    EXPECT_EQ(t540.FieldByName(QStringLiteral("T540_VL_TOT_DA")).AsCurrency(), reais("10000"));
}

// Datasets that also hold another period's rows, placed before the open period's (a filter
// taken off, a dataset opened for the wrong period): the pivots read the open period's rows
// only, and every write lands on them; the other period's rows stay as they were.
TEST_F(PivosSTDA, LinhasDeOutroPeriodoNaoSaoLidasNemGravadas)
{
    // Going to the first row and inserting puts the foreign row ahead of those of period 3, so
    // code that took the first row, or the first match by state and kind, would land on the wrong
    // one.
    const auto doOutro = [&](TClientDataSet &c, std::initializer_list<std::pair<const char *, const char *>> pValores) {
        c.First();
        c.Insert();
        c.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsString(QStringLiteral("9"));
        c.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsString(QStringLiteral("4"));
        for (const auto &[n, v] : pValores)
            c.FieldByName(QLatin1String(n)).setAsString(QLatin1String(v));
        c.Post();
    };
    doOutro(t540, {{"T540_VL_TOT_DA", "1"}});
    doOutro(t541, {{"T002_1_INCREMENTO", "50"}, {"T541_IND_SIT", "0"}, {"T541_VL_TOT_DA_ANTC", "1"}});
    doOutro(t544, {{"T544_VL_TOT_ST_DEC", "2"}});
    doOutro(ta02, {{"T002_1_INCREMENTO", "60"}, {"TA02_UF", "SP"}, {"TA02_VL_TOT_ST_DEC", "2"}});
    // Same state and kind as a row of the open period, so only the period tells them apart; RJ in
    // the next row exists in period 9 alone and must not reach the pivot.
    doOutro(t545, {{"T002_1_INCREMENTO", "70"}, {"T545_UF", "SP"}, {"T545_IND_TP_ST", "0"}, {"T545_VL_TOT_DEC_ST", "2"}});
    doOutro(t545, {{"T002_1_INCREMENTO", "71"}, {"T545_UF", "RJ"}, {"T545_IND_TP_ST", "1"}, {"T545_VL_TOT_DEC_ST", "3"}});
    const auto doPeriodo = [](TDataSet &c, const char *pMov) {
        QStringList r;
        // The period is the first column, and the bar in the prefix keeps "3" from also matching a
        // period such as 30.
        for (const QString &l : conteudo(c))
            if (l.startsWith(QLatin1String(pMov) + QLatin1Char('|')))
                r << l;
        return r;
    };
    const auto outros = [&] {
        QStringList r;
        for (TClientDataSet *c : {&t540, &t541, &t544, &ta02, &t545})
            r += doPeriodo(*c, "9");
        return r;
    };
    const QStringList antes = outros();
    // One row in each of four tables and two in T545. The count is asserted so that the later
    // comparison cannot pass on two empty lists.
    ASSERT_EQ(antes.size(), 6);
    ASSERT_TRUE(conteudo(t545).first().startsWith(QStringLiteral("9|"))) << "the other period's row comes first";

    lerRegistros(tabelas(), 3, pivoST, pivoDA);
    // No RJ from the other period; SP as the open period has it.
    ASSERT_EQ(conteudo(pivoST), (QStringList{QStringLiteral("3|1|0|AC|0|10|0|0"), QStringLiteral("3|1|12|MG|0|0|0|0"),
                                             QStringLiteral("3|1|24|SP|100|0|0|25,5")}));
    EXPECT_EQ(pivoDA.FieldByName(QStringLiteral("T541_VL_TOT_DA_ANTC_0")).AsCurrency(), reais("5"));
    // Kind 0 of SP exists in both periods and has to change in period 3 only; kind 1 in the next
    // line has no row for SP yet and must get one.
    digitaST("SP", 0, "4500");
    digitaST("SP", 1, "7");
    pivoDA.Edit();
    pivoDA.FieldByName(QStringLiteral("T541_VL_TOT_DA_ANTC_0")).setAsString(QStringLiteral("8"));
    pivoDA.FieldByName(QStringLiteral("T541_VL_TOT_DA_ANTC_3")).setAsString(QStringLiteral("4"));
    // 8 typed, 6 unchanged and 4 for the new kind 3.
    EXPECT_EQ(escreveDA(tabelas(), pivoDA, 3), reais("18"));
    // SP gives 4500 + 7 + 25,5 = 4532,5, and the 10 of AC completes the total.
    EXPECT_EQ(escreveST(tabelas(), pivoST, 3), reais("4542,5"));
    EXPECT_EQ(outros(), antes);
    // The new row gets increment 5, not 72: the numbering looks at the open period only, although
    // period 9 goes up to 71.
    EXPECT_EQ(doPeriodo(t545, "3"), (QStringList{QStringLiteral("3|1|1|SP|0|4500"), QStringLiteral("3|1|2|SP|3|25,5"),
                                                 QStringLiteral("3|1|3|AC|1|10"), QStringLiteral("3|1|4|MG|2|0"),
                                                 QStringLiteral("3|1|5|SP|1|7")}));
    EXPECT_EQ(doPeriodo(t541, "3"), (QStringList{QStringLiteral("3|1|1|0|8"), QStringLiteral("3|1|2|2|6"), QStringLiteral("3|1|3|3|4")}));
    EXPECT_EQ(doPeriodo(t540, "3"), QStringList{QStringLiteral("3|1|18")});
    EXPECT_EQ(doPeriodo(t544, "3"), QStringList{QStringLiteral("3|1|4542,5|25,5")});
    EXPECT_EQ(doPeriodo(ta02, "3").value(0), QStringLiteral("3|1|1|SP|4532,5|25,5"));
}

TEST(CompletaDecimais, SemVirgulaGanhaZeros)
{
    EXPECT_EQ(completaDecimais(QStringLiteral("150")), QStringLiteral("150,00"));
    // Any comma leaves the text as typed, even with a single decimal place.
    EXPECT_EQ(completaDecimais(QStringLiteral("150,5")), QStringLiteral("150,5"));
    EXPECT_EQ(completaDecimais(QStringLiteral(" 7 ")), QStringLiteral("7,00"));
    // An empty text stays empty, so a cleared amount does not turn into ",00".
    EXPECT_EQ(completaDecimais(QString()), QString());
}

TEST_F(PivosSTDA, RodapeSoComOTotalEmEdicao)
{
    lerRegistros(tabelas(), 3, pivoST, pivoDA);
    // T544 is not in edit at this point, so the call has to leave the stored 0 alone; rodapeST
    // does not open an edit by itself.
    rodapeST(pivoST, t544);
    EXPECT_EQ(t544.FieldByName(QStringLiteral("T544_VL_TOT_ST_DEC")).AsCurrency(), Currency{});
    t544.Edit();
    // With the edit open, the same pivot now gives 135,5 overall and 25,5 for kind 3.
    rodapeST(pivoST, t544);
    EXPECT_EQ(t544.FieldByName(QStringLiteral("T544_VL_TOT_ST_DEC")).AsCurrency(), reais("135,5"));
    EXPECT_EQ(t544.FieldByName(QStringLiteral("T544_VL_TOT_ST_COMB")).AsCurrency(), reais("25,5"));
    t544.Post();
}

} // namespace
} // namespace tavir::stda

// The accumulated-credit balances and refusals, the value-added detail kinds, the inventory's
// header totals and item value, and the product import as one write over a real database file
// of the test layout, with the period, sequence and item code bound as values.

#include "database/datamodules/tests/inicio_teste.h"
#include "forms/entry/calculos/calculos_quadros.h"

using namespace tavir;
using namespace tavir::test;
using namespace tavir::quadros;

namespace {

// Amounts here are whole ten-thousandths, so a count of cents is multiplied by 100: 10000 cents,
// which is 100.00, becomes 1000000. Bare literals further down, such as 49 or -50, are already in
// that unit.
Valor4 v4(qint64 pCentavos) { return pCentavos * 100; }

TEST(QuadrosQVA, SoOsTiposDigitadosSeAlteram)
{
    // The loop runs past both ends of the accepted kinds and over the gap at 8, so a plain range
    // check from 5 to 9 would fail here.
    for (int t = 0; t <= 10; ++t)
        EXPECT_EQ(detalheDigitado(t), t == 5 || t == 6 || t == 7 || t == 9) << t;
    // The same four kinds as text, in ascending order; this list and detalheDigitado have to
    // change together.
    EXPECT_EQ(tiposDetalheDigitados(), (QStringList{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("9")}));
}

TEST(QuadrosQCC, SaldosDosCreditosEUtilizacoes)
{
    // One set of balances is carried through the whole test, so each call starts from what the one
    // before left. Anterior and Utilizado are given; the calls derive the rest.
    TSaldosQCC s;
    s.Anterior = 1000;
    s.Utilizado = 3000;
    // Both halves of a credit pair count: 10000 + 5000 = 15000 obtained, plus the earlier 1000
    // makes 16000 available, less 3000 used leaves 13000.
    recalculaCreditos(s, {{10000, 5000}});
    EXPECT_EQ(s.Obtido, 15000);
    EXPECT_EQ(s.Disponivel, 16000);
    EXPECT_EQ(s.Restante, 13000);
    EXPECT_FALSE(recusaSaldo(s));

    // Empty values count 0; no credit gives 0 obtained.
    recalculaCreditos(s, {{std::nullopt, 250}, {100, std::nullopt}});
    EXPECT_EQ(s.Obtido, 350);
    recalculaCreditos(s, {});
    EXPECT_EQ(s.Obtido, 0);
    EXPECT_EQ(s.Disponivel, 1000);
    // Utilizado still holds the 3000 from the start, so 1000 - 3000 = -2000. A negative remainder
    // is kept as it is, not cut at zero, because recusaSaldo depends on its sign.
    EXPECT_EQ(s.Restante, -2000);

    // The utilisations change the used and remaining credit only.
    recalculaUtilizacoes(s, {400, std::nullopt, 601});
    // 400 + 601 with the empty entry counting nothing; Disponivel keeps the 1000 of the call
    // before, so one unit is missing.
    EXPECT_EQ(s.Utilizado, 1001);
    EXPECT_EQ(s.Disponivel, 1000);
    EXPECT_EQ(s.Restante, -1);
    EXPECT_EQ(recusaSaldo(s), kMsgCreditoInsuficiente);
    recalculaUtilizacoes(s, {1000});
    // Using exactly what is available is accepted: the refusal begins below zero.
    EXPECT_EQ(s.Restante, 0);
    EXPECT_FALSE(recusaSaldo(s));
}

TEST(QuadrosQCC, TipoDaUtilizacaoComCompensacoes)
{
    // A refusal needs compensations and a kind other than 2 among these cases: kinds 3 and 0 are
    // refused with a single one, kind 2 passes with four, and kinds 3 and 4 pass with none.
    const struct
    {
        int tipo, compensacoes;
        bool recusa;
    } casos[] = {{3, 1, true}, {3, 0, false}, {2, 4, false}, {0, 1, true}, {4, 0, false}};
    for (const auto &c : casos)
        EXPECT_EQ(recusaTipoUtilizacao(c.tipo, c.compensacoes).has_value(), c.recusa) << c.tipo << " " << c.compensacoes;
    EXPECT_EQ(recusaTipoUtilizacao(3, 1), kMsgTipoUtilizacaoComCompensacao);
}

TEST(QuadrosInventario, TotaisDoCabecalho)
{
    // 100.00 and 50.00 with 10.00 of ICMS on one: IPI, PIS and COFINS empty, stock less ICMS.
    TTotaisInventario t = totaisInventario({{v4(10000), v4(1000), {}, {}, {}, v4(1000)}, {v4(5000), {}, {}, {}, {}, {}}});
    // An item lists its value, then four recoverable taxes with ICMS first and COFINS last, then
    // its non-cumulative tax. An empty stock would have to be told from 0, hence the optional
    // totals.
    EXPECT_EQ(t.Estoque, v4(15000));
    EXPECT_EQ(t.ICMS, v4(1000));
    EXPECT_FALSE(t.IPI);
    EXPECT_FALSE(t.PIS);
    EXPECT_FALSE(t.COFINS);
    EXPECT_EQ(t.TribNC, v4(1000));
    // 150.00 less the 10.00 of recoverable ICMS.
    EXPECT_EQ(t.EstoqueNC, v4(14000));

    // No recoverable value: the stock as it is.
    t = totaisInventario({{v4(12345), {}, {}, {}, {}, {}}});
    EXPECT_EQ(t.EstoqueNC, v4(12345));
    EXPECT_FALSE(t.ICMS);

    // No item: seven zeros.
    const TTotaisInventario zero{0, 0, 0, 0, 0, 0, 0};
    // These zeros are values, not empties: a list without items states 0 in each total, whereas a
    // list whose items carry no tax leaves the tax totals empty.
    EXPECT_EQ(totaisInventario({}), zero);

    // A negative sum is empty; a recoverable sum below 0.01 leaves the stock as it is.
    t = totaisInventario({{v4(1000), -50, {}, {}, 49, {}}, {v4(-3000), {}, {}, {}, {}, {}}});
    // 10.00 - 30.00 = -20.00, so the stock total is empty.
    EXPECT_FALSE(t.Estoque);
    EXPECT_FALSE(t.ICMS);
    EXPECT_EQ(t.COFINS, 49);
    // The blanking of negative sums does not reach this total, which still carries the -20.00. The
    // recoverable -50 and 49 stay under 0.01, which is 100 units, so nothing is subtracted.
    EXPECT_EQ(t.EstoqueNC, v4(-2000));

    // Four places, exactly: 0.0001 ten thousand times is 1.
    QList<TItemInventario> miudos(10000, TItemInventario{1, 1, {}, {}, {}, {}});
    t = totaisInventario(miudos);
    // Whole units add up without drift, so the comparison can be exact; ten thousand additions of
    // 0.0001 in binary floating point could miss 1.
    EXPECT_EQ(t.Estoque, 10000);
    EXPECT_EQ(t.ICMS, 10000);
    EXPECT_EQ(t.EstoqueNC, 0);
}

TEST(QuadrosInventario, TributoNaoCumulativoDoItem)
{
    // The first and last fields take no part in the sum; with the four taxes between them empty,
    // there is no result at all.
    EXPECT_FALSE(tributoNaoCumulativo({v4(100), {}, {}, {}, {}, v4(99)}));
    EXPECT_EQ(tributoNaoCumulativo({{}, {}, {}, v4(250), {}, {}}), v4(250));
    // 1 + 2 + 3 + 4 units, that is 0.0010: the 0.01 minimum of the header does not apply to an
    // item.
    EXPECT_EQ(tributoNaoCumulativo({{}, 1, 2, 3, 4, {}}), 10);
    // A tax typed as 0 is a value, so the result is 0 and not empty.
    EXPECT_EQ(tributoNaoCumulativo({{}, 0, {}, {}, {}, {}}), 0);
}

TEST(QuadrosInventario, NcmEmOitoDigitos)
{
    EXPECT_EQ(ncmOitoDigitos(QStringLiteral("84713012")), QStringLiteral("84713012"));
    // The blanks go before the zeros are put on the left; otherwise they would take up places
    // among the eight.
    EXPECT_EQ(ncmOitoDigitos(QStringLiteral(" 1012 ")), QStringLiteral("00001012"));
    EXPECT_EQ(ncmOitoDigitos(QString()), QStringLiteral("00000000"));
    // A code with anything but digits is not repaired: the dot turns the whole result into zeros,
    // not into 00008471.
    EXPECT_EQ(ncmOitoDigitos(QStringLiteral("84.71")), QStringLiteral("00000000"));
}

// Fills two periods. Period 7 is the one imported into; period 8 has a row in each of the same
// tables, so a statement that is not restricted to its period shows up as a change there.
class ImportacaoInventario : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        // A failed assertion in SetUp makes gtest skip the test body, so the tests use dm->sqlCon
        // only after inicia() has succeeded.
        ASSERT_TRUE(inicia());
        QStringList linhas;
        linhas << QStringLiteral("insert into T551_INVENTARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T551_DT_INV, T551_IND_DT, T551_VL_ESTQ, "
                                 "T551_VL_ICMS_REC) values (7, 70001, '2024-12-31', 0, 500.00, 12.00)")
               << QStringLiteral("insert into T551_INVENTARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T551_DT_INV, T551_IND_DT, T551_VL_ESTQ) "
                                 "values (8, 80001, '2024-12-31', 0, 9.00)");
        // Five old items against three products: overwriting by position would leave items 4 and 5
        // behind. The kinds and prices are not zero, so the zeros expected later must come from
        // the import.
        for (int i = 1; i <= 5; ++i)
            linhas << QStringLiteral("insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                     "T552_IND_ITEM, T552_IND_POSSE, T552_COD_ITEM, T552_QTD, T552_VL_UNIT, T552_VL_ITEM) "
                                     "values (7, 70001, %1, 4, 1, 'ANTIGO%1', 1, 100.00, 100.00)")
                          .arg(i);
        linhas << QStringLiteral("insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                 "T552_IND_ITEM, T552_IND_POSSE, T552_COD_ITEM, T552_QTD, T552_VL_UNIT, T552_VL_ITEM) "
                                 "values (8, 80001, 1, 0, 0, 'OUTRO', 1, 9.00, 9.00)");
        // The apostrophe in O'LEITE would break a statement that pasted the code into its text; a
        // bound value passes through unchanged.
        const char *produtos[] = {"PAO01", "O'LEITE", "CAFE-3"};
        int seq = 0;
        // The fixture does build its SQL as text, so the apostrophe is doubled here. The second
        // arg fills both places of %2, the code and the description.
        for (const char *p : produtos)
            linhas << QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                                     "values (7, %1, '%2', 'Produto %2')")
                          .arg(++seq)
                          .arg(QString::fromLatin1(p).replace(QLatin1String("'"), QLatin1String("''")));
        linhas << QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                                 "values (8, 9, 'DE8', 'Outro período')");
        executa(linhas);
    }
    // One text per item in increment order, so whole lists can be compared. In SQL a null part
    // makes the joined text null, so the columns named here must be filled.
    QStringList itens(int m)
    {
        return coluna(QStringLiteral("select T002_1_INCREMENTO || '|' || T552_COD_ITEM || '|' || T552_IND_POSSE || '|' || T552_IND_ITEM "
                                     "|| '|' || T552_VL_UNIT || '|' || T552_QTD || '|' || T552_VL_ITEM from T552_INVENTARIODETALHE "
                                     "where T000_MOVIMENTO = %1 order by T002_1_INCREMENTO")
                          .arg(m));
    }
    // The -1 stands for an empty total: it keeps the joined text from becoming null and keeps
    // empty apart from a stored 0.
    QStringList cabecalho(int m)
    {
        return coluna(QStringLiteral("select coalesce(T551_VL_ESTQ, -1) || '|' || coalesce(T551_VL_ICMS_REC, -1) || '|' || "
                                     "coalesce(T551_VL_IPI_REC, -1) || '|' || coalesce(T551_VL_PIS_REC, -1) || '|' || "
                                     "coalesce(T551_VL_COFINS_REC, -1) || '|' || coalesce(T551_VL_TRIB_NC, -1) || '|' || "
                                     "coalesce(T551_VL_ESTQ_NC, -1) from T551_INVENTARIO where T000_MOVIMENTO = %1")
                          .arg(m));
    }
};

TEST_F(ImportacaoInventario, SubstituiOsItensPelosProdutosEZeraOsTotais)
{
    const QStringList outroPeriodo = itens(8), outroCabecalho = cabecalho(8);
    const TResultadoImportacao r = importaProdutos(dm->sqlCon, 7, 70001);
    EXPECT_EQ(r.Fim, TFimImportacao::Importado);
    EXPECT_EQ(r.Produtos, 3);
    EXPECT_EQ(r.Mensagem, kMsgImportacaoConcluida);
    // Holds what the import wrote, not what is expected of it.
    const QStringList esperado = itens(7);
    ASSERT_EQ(esperado.size(), 3);
    QStringList codigos;
    for (int i = 0; i < 3; ++i) {
        const QStringList c = esperado[i].split(QLatin1Char('|'));
        // The numbering starts again at 1 and does not go on from the five deleted items.
        EXPECT_EQ(c[0], QString::number(i + 1));
        codigos << c[1];
        EXPECT_EQ(c.mid(2, 2), (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
        for (const QString &v : c.mid(4))
            EXPECT_EQ(v.toDouble(), 0.0) << esperado[i].toStdString();
    }
    // Sorted because the test does not fix the order in which the products are read.
    codigos.sort();
    EXPECT_EQ(codigos, (QStringList{QStringLiteral("CAFE-3"), QStringLiteral("O'LEITE"), QStringLiteral("PAO01")}));
    const QStringList h = cabecalho(7).value(0).split(QLatin1Char('|'));
    ASSERT_EQ(h.size(), 7);
    for (const QString &v : h)
        EXPECT_EQ(v.toDouble(), 0.0) << cabecalho(7).value(0).toStdString();
    // The other period is untouched.
    EXPECT_EQ(itens(8), outroPeriodo);
    EXPECT_EQ(cabecalho(8), outroCabecalho);
}

TEST_F(ImportacaoInventario, FalhaNoSegundoProdutoDeixaTudoComoEstava)
{
    const QStringList antes = itens(7), cabecalhoAntes = cabecalho(7);
    ASSERT_EQ(antes.size(), 5);
    // The exception comes in the middle of the import. For the five items and the header to be as
    // before, deletion, insertion and totals have to share one transaction.
    const TResultadoImportacao r = importaProdutos(dm->sqlCon, 7, 70001, [](int n) {
        if (n == 2)
            throw EDatabaseError(QStringLiteral("falha provocada"));
    });
    EXPECT_EQ(r.Fim, TFimImportacao::ErroImportar);
    // The exception does not leave importaProdutos; its text is appended to the fixed message.
    EXPECT_EQ(r.Mensagem, kMsgErroImportarProduto + QStringLiteral("falha provocada"));
    EXPECT_EQ(itens(7), antes);
    EXPECT_EQ(cabecalho(7), cabecalhoAntes);
    // The connection is usable afterwards.
    EXPECT_EQ(importaProdutos(dm->sqlCon, 7, 70001).Produtos, 3);
}

TEST_F(ImportacaoInventario, PeriodoSemProdutosNaoMudaNada)
{
    // The product of period 8 stays in the table, so a search over all periods would still find
    // one and replace the items.
    executa({QStringLiteral("delete from T112_PRODUTO where T000_MOVIMENTO = 7")});
    const QStringList antes = itens(7);
    const TResultadoImportacao r = importaProdutos(dm->sqlCon, 7, 70001);
    // The lack of products has to be found before the old items are deleted.
    EXPECT_EQ(r.Fim, TFimImportacao::SemProdutos);
    EXPECT_EQ(r.Mensagem, kMsgSemProdutos);
    EXPECT_EQ(itens(7), antes);
}

TEST_F(ImportacaoInventario, DescricaoDoProdutoComCodigoLigado)
{
    EXPECT_EQ(descricaoProduto(dm->sqlCon, 7, QStringLiteral("O'LEITE")), QStringLiteral("Produto O'LEITE"));
    // As a bound value this is merely a code no product has; inside the statement its quotes would
    // end the literal and the comparison would match rows.
    EXPECT_EQ(descricaoProduto(dm->sqlCon, 7, QStringLiteral("x' or '1'='1")), QString());
    // The code exists, but only in period 8: period and code together identify a product.
    EXPECT_EQ(descricaoProduto(dm->sqlCon, 7, QStringLiteral("DE8")), QString());
    EXPECT_EQ(descricaoProduto(dm->sqlCon, 8, QStringLiteral("DE8")), QStringLiteral("Outro período"));
    EXPECT_EQ(descricaoProduto(dm->sqlCon, 7, QString()), QString());
}

} // namespace

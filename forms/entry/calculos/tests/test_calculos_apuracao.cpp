// The ICMS and IPI apuração rules that need no window: blocked codes, tab totals and the header
// totals that follow, the dialogs' limits and UF rule, the revenue step and the locate table.

#include "forms/entry/calculos/calculos_apuracao.h"

#include <gtest/gtest.h>

namespace tavir::apuracao {
namespace {

constexpr Centavos R(double pReais) { return static_cast<Centavos>(pReais * 100 + (pReais >= 0 ? 0.5 : -0.5)); }

// The two code lists are separate: no row of the table is blocked in both. Neighbours such as 61
// and 62, 500 and 501, or 799 and 800 pin down where blocking starts and stops, and -1 and 1000
// show that numbers outside the ranges are simply not blocked.
TEST(CodigosBloqueados, ListasDeAjusteEObrigacao)
{
    const struct
    {
        int codigo;
        bool ajuste, obrigacao;
    } casos[] = {
        {0, true, false},    {1, true, false},     {2, true, false},     {60, true, false},   {61, true, false},
        {501, true, false},  {799, true, false},   {750, true, false},   {795, true, false},  {100, false, false},
        {201, false, false}, {210, false, false},  {605, false, false},  {500, false, false}, {62, false, false},
        {800, false, true},  {803, false, true},   {850, false, true},   {851, false, true},  {890, false, true},
        {801, false, false}, {804, false, false},  {810, false, false},  {-1, false, false},  {1000, false, false},
    };
    // The code is streamed into each check because a failure inside the loop would otherwise not
    // tell which row broke.
    for (const auto &c : casos) {
        EXPECT_EQ(codigosAjusteBloqueado(c.codigo), c.ajuste) << c.codigo;
        EXPECT_EQ(codigosObrigacaoBloqueado(c.codigo), c.obrigacao) << c.codigo;
    }
}

TEST(AbasAjusteICMS, FiltrosCodigosELimites)
{
    // The array counts from 0 while the tabs are numbered from 1, so abas[5] is tab 6 and abas[6]
    // is tab 7.
    const auto &abas = abasAjusteICMS();
    // The filter is compared character by character, spaces included. It writes the code as 060
    // where the integer lists hold 60.
    EXPECT_EQ(abas[5].Filtro, QStringLiteral("(T386_COD_AJ = 060 OR T386_COD_AJ = 201 OR T386_COD_AJ = 580)"));
    EXPECT_EQ(abas[6].Filtro, QStringLiteral(" ((T386_COD_AJ = 061 OR T386_COD_AJ = 210) AND T386_UF_AJ<>'DV')"));
    EXPECT_EQ(abas[4].TituloAjuste, QStringLiteral("Deduções"));
    // Every tab's codes appear in its filter text, and no code is in two tabs.
    QList<int> vistos;
    for (int i = 0; i < 7; ++i) {
        // Tabs 6 and 7 are the ones with a ceiling on the amount, and tab 7 alone offers the
        // states without DV.
        EXPECT_EQ(abas[i].LimitarValor, i >= 5) << i;
        EXPECT_EQ(abas[i].UFsSemDV, i == 6) << i;
        for (int c : abas[i].Codigos) {
            // Codes gather across the seven tabs, so a code added to a second tab fails here. A
            // shared code would make the lookup from code to tab ambiguous.
            EXPECT_FALSE(vistos.contains(c)) << c;
            vistos << c;
        }
    }
    EXPECT_EQ(abas[0].Codigos.size(), 5 + 10 + 4);
    EXPECT_FALSE(abas[0].Codigos.contains(105));
    // The codes offered for a new row can be fewer than those the tab shows: tab 6 displays 060 as
    // well but offers 201 and 580, since a 060 row may not be changed by hand.
    EXPECT_EQ(abas[4].CodigosNovo, (QList<int>{500, 550, 599}));
    EXPECT_EQ(abas[5].CodigosNovo, (QList<int>{201, 580}));
    EXPECT_EQ(abas[6].CodigosAlterar, (QList<int>{210}));
    // These results are tab numbers counted from 1, not array positions. One menu number may open
    // a single tab, a pair, or, for 231, all seven.
    EXPECT_EQ(abasVisiveisICMS(261), (QList<int>{5}));
    EXPECT_EQ(abasVisiveisICMS(278), (QList<int>{6, 7}));
    EXPECT_EQ(abasVisiveisICMS(257), (QList<int>{1, 2}));
    EXPECT_EQ(abasVisiveisICMS(259), (QList<int>{3, 4}));
    EXPECT_EQ(abasVisiveisICMS(231).size(), 7);
}

// Codes 201, 580 and 210 are subtracted and the other codes used here are added, with the result
// held at zero or above. For example, 500 under code 60 less 100 and 150 gives 250, while 100 less
// 100.01 gives 0 and not -0.01.
TEST(TotalAba, SubtraiCodigosSTENuncaNegativo)
{
    const struct
    {
        QList<TLinhaAjuste> linhas;
        Centavos total;
    } casos[] = {
        {{}, 0},
        {{{100, R(10.50)}, {101, R(0.25)}}, R(10.75)},
        {{{60, R(500)}, {201, R(100)}, {580, R(150)}}, R(250)},
        {{{60, R(100)}, {201, R(100.01)}}, 0},           // negative → 0
        {{{61, R(80)}, {210, R(30)}, {210, R(50)}}, 0},  // exactly zero
        {{{210, R(1)}}, 0},
        {{{400, R(0.10)}, {400, R(0.20)}}, R(0.30)},      // exact, no floating sum
    };
    for (const auto &c : casos)
        EXPECT_EQ(totalAba(c.linhas), c.total);
}

TEST(TotalAba, ValorMaximoDaAlteracaoDevolveOValorDaLinha)
{
    // Tab 6: 060 rows 500,00; other 201/580 rows 150,00; the row edited is a 201 of 100,00.
    const QList<TLinhaAjuste> aba6{{60, R(300)}, {60, R(200)}, {201, R(50)}, {580, R(100)}, {201, R(100)}};
    // The tab totals 500 - 50 - 100 - 100 = 250. The row being edited already took its own 100 out
    // of that, so the amount goes back in and the ceiling is 350. Without this, saving a large row
    // unchanged could be refused.
    const Centavos maximo = valorMaximoAlteracao(aba6, R(100));
    EXPECT_EQ(maximo, R(350));
    TConfigDialogoAjuste cfg;
    cfg.LimitarValor = true;
    cfg.ValorMaximo = maximo;
    // The ceiling itself is accepted; one centavo more is refused.
    EXPECT_FALSE(recusaConfirmacaoAjuste(cfg, QStringLiteral("DV"), R(350)).has_value());
    EXPECT_EQ(recusaConfirmacaoAjuste(cfg, QStringLiteral("DV"), R(350.01)),
              QStringLiteral("Os estornos/deduções não podem ser maior que os débitos/saldos"));
    // A blank state is refused although the amount of 1 is well under the ceiling, and spaces
    // count as blank.
    EXPECT_EQ(recusaConfirmacaoAjuste(cfg, QStringLiteral("  "), R(1)), QStringLiteral("Informe a UF"));
    // With the limit switched off the maximum left in the configuration is ignored.
    cfg.LimitarValor = false;
    EXPECT_FALSE(recusaConfirmacaoAjuste(cfg, QStringLiteral("DV"), R(99999)).has_value());
}

// One header goes through the whole test, so the order of the calls matters: later steps rely on
// the values set at the top and on what earlier calls left behind.
TEST(AtualizaTotalAba, ValorDaAbaETotaisDependentes)
{
    TApuracaoICMS ap;
    // Seven different amounts make a missing or doubled addend visible in the VL_08 sum.
    for (int i = 1; i <= 7; ++i)
        ap.VL[i] = R(i);
    ap.VL[9] = R(1000);
    ap.VL[10] = R(20);
    ap.VL[11] = R(30);
    ap.VL[14] = R(400);

    atualizaTotalAba(ap, 1, {{100, R(10)}, {600, R(5)}});
    EXPECT_EQ(ap.VL[5], R(15));
    // Tab 1 replaced the 5 in VL_05 with 15, and VL_08 follows at once: 38 instead of 28.
    EXPECT_EQ(ap.VL[8], R(1 + 2 + 3 + 4 + 15 + 6 + 7));

    // The last row of tab 4 gone: VL_11 cleared, VL_12 back to VL_09 + VL_10.
    atualizaTotalAba(ap, 4, {});
    // A tab without rows leaves its field empty, not zero. The next case shows the other outcome,
    // where rows exist but their total is held at 0.
    EXPECT_FALSE(ap.VL[11].has_value());
    EXPECT_EQ(ap.VL[12], R(1020));

    // A tab whose rows total a negative amount writes 0.
    atualizaTotalAba(ap, 6, {{60, R(10)}, {201, R(20)}});
    EXPECT_EQ(ap.VL[19], 0);
    atualizaTotalAba(ap, 7, {{61, R(70)}, {210, R(20)}});
    // Tab 7 writes to VL_99, a member of its own outside the VL array: 70 less 20 is 50.
    EXPECT_EQ(ap.VL_99, R(50));

    // VL_16: VL_15 above VL_14 → empty; equal → 0; below → the difference.
    const struct
    {
        Centavos deducao;
        Valor vl16;
    } casos[] = {{R(400.01), std::nullopt}, {R(400), Valor(0)}, {R(150), Valor(R(250))}};
    // VL_14 stays at 400 from the setup, so the three deductions fall just above it, on it and
    // below it. Each pass replaces the deduction of the one before.
    for (const auto &c : casos) {
        atualizaTotalAba(ap, 5, {{500, c.deducao}});
        EXPECT_EQ(ap.VL[15], c.deducao);
        EXPECT_EQ(ap.VL[16], c.vl16) << c.deducao;
    }
    atualizaTotalAba(ap, 5, {});
    EXPECT_FALSE(ap.VL[15].has_value());
    // With the deductions gone VL_15 is empty and counts as nothing, so the full 400 comes back.
    EXPECT_EQ(ap.VL[16], R(400));
}

TEST(RecusasAjuste, ItensBloqueadosENovasLinhasST)
{
    // The second argument chooses between change and delete, which shows in the verb of the
    // message. The flag in the refusal is true here, unlike the refusals of a new row further
    // down.
    EXPECT_EQ(recusaItemAjuste(61, false), (TRecusa{QStringLiteral("Não é permitido alterar este item"), true}));
    EXPECT_EQ(recusaItemAjuste(60, true), (TRecusa{QStringLiteral("Não é permitido excluir este item"), true}));
    EXPECT_FALSE(recusaItemAjuste(210, false).has_value());
    EXPECT_FALSE(recusaItemAjuste(201, true).has_value());
    EXPECT_EQ(recusaAjusteBloqueado(799, QStringLiteral("incluir"), QStringLiteral("799 - Outros")),
              QStringLiteral("Não é permitido incluir o registro referente a: 799 - Outros"));
    // A code that is not blocked gives no refusal, even when the description is empty.
    EXPECT_FALSE(recusaAjusteBloqueado(580, QStringLiteral("alterar"), QString()).has_value());

    const QString semSaldoDV = QStringLiteral("Não é possível inserir mais ajustes, não existe saldo devedor de ICMS-ST p/ o Estado. ");
    const QString semDebitoDV = QStringLiteral("Não é possível inserir mais ajustes (ICMS-ST p/ o Estado). \r\nNão foi registrado "
                                               "Débito para saídas internas, relativo ao ICMS da substituição tributária");
    const QString semSaldoUF =
        QStringLiteral("Não é possível inserir mais ajustes, não existe saldo devedor de ICMS-ST p/ outros estados. ");
    const struct
    {
        int aba;
        Valor vl19, vl99;
        Centavos debito;
        std::optional<QString> recusa;
        Centavos maximo;
    } casos[] = {
        // VL_19 0 refuses even with a 060 debit.
        {6, Valor(0), std::nullopt, R(500), semSaldoDV, 0},
        {6, std::nullopt, std::nullopt, R(500), semSaldoDV, 0},
        {6, Valor(R(10)), std::nullopt, 0, semDebitoDV, 0},
        {6, Valor(R(10)), std::nullopt, R(500), std::nullopt, R(10)},
        {7, Valor(R(10)), Valor(-1), R(500), semSaldoUF, 0},
        {7, std::nullopt, Valor(R(7)), R(1), std::nullopt, R(7)},
        {1, std::nullopt, std::nullopt, 0, std::nullopt, 0},
        {5, Valor(R(10)), Valor(R(10)), 0, std::nullopt, 0},
    };
    // A fresh header per case keeps VL_19 and VL_99 from leaking into the next. Tab 6 looks at
    // VL_19 and tab 7 at VL_99; the balance is tested before the debit, so a zero balance is
    // refused even with a debit of 500.
    for (const auto &c : casos) {
        TApuracaoICMS ap;
        ap.VL[19] = c.vl19;
        ap.VL_99 = c.vl99;
        const TNovoAjuste n = novoAjuste(c.aba, ap, c.debito);
        // The refusal is reduced to its message, or to nothing, so one comparison covers both
        // accepted and refused cases.
        EXPECT_EQ(n.Recusa ? std::optional<QString>(n.Recusa->Mensagem) : std::nullopt, c.recusa) << c.aba;
        if (n.Recusa) {
            EXPECT_FALSE(n.Recusa->Excecao);
        }
        // The maximum equals the tab's balance when the row is accepted. It is 0 when refused, and
        // also for tabs 1 and 5, which set no ceiling and ask for no debit.
        EXPECT_EQ(n.ValorMaximo, c.maximo) << c.aba;
    }
    TApuracaoICMS ap;
    ap.VL_99 = R(1);
    // Having a balance is not enough: with no debit, tab 7 refuses too, with a text about
    // interstate sales in place of tab 6's text about internal ones.
    EXPECT_TRUE(novoAjuste(7, ap, 0).Recusa->Mensagem.contains(QStringLiteral("saídas interestaduais")));
}

TEST(RecusasObrigacao, ItensENovasLinhasPorTipo)
{
    const struct
    {
        int tipo, codigo;
        bool alterar, excluir;
    } itens[] = {{0, 800, false, false}, {3, 803, false, false}, {5, 850, false, false}, {5, 810, true, true},
                 {6, 890, false, false}, {4, 804, true, true},   {2, 802, true, true}};
    // The last two columns say what is permitted, whereas the function returns a refusal, hence
    // the negation.
    for (const auto &c : itens) {
        EXPECT_EQ(!recusaItemObrigacao(c.tipo, c.codigo, false).has_value(), c.alterar) << c.tipo;
        EXPECT_EQ(!recusaItemObrigacao(c.tipo, c.codigo, true).has_value(), c.excluir) << c.tipo;
    }
    EXPECT_EQ(recusaItemObrigacao(0, 800, true)->Mensagem, QStringLiteral("Não é permitido excluir este item"));

    TApuracaoICMS ap;
    ap.VL[16] = R(50);
    ap.VL[17] = R(1000);
    // Kind 1 is capped by VL_17, so the 1000 there becomes the largest amount, while the 50 in
    // VL_16 plays no part.
    TNovaObrigacao n = novaObrigacao(1, 0, ap);
    EXPECT_FALSE(n.Recusa.has_value());
    EXPECT_TRUE(n.LimitarValor);
    EXPECT_EQ(n.ValorMaximo, R(1000));
    EXPECT_EQ(novaObrigacao(6, 0, ap).Recusa, (TRecusa{QStringLiteral("Não é possível inserir ajustes"), true}));
    // The same kind 0 is refused when the current row has code 800 and accepted when the code is
    // 0, as long as VL_16 holds a balance.
    EXPECT_EQ(novaObrigacao(0, 800, ap).Recusa, (TRecusa{QStringLiteral("Não é possível inserir ajustes"), true}));
    EXPECT_FALSE(novaObrigacao(5, 850, ap).Recusa.has_value()); // "Outras obrigações" over a blocked row
    EXPECT_FALSE(novaObrigacao(0, 0, ap).Recusa.has_value());
    // One balance is emptied and the other set to 0, which shows that both states count as having
    // no balance.
    ap.VL[16].reset();
    ap.VL[17] = 0;
    EXPECT_EQ(novaObrigacao(0, 0, ap).Recusa,
              (TRecusa{QStringLiteral("Não é possível inserir ajustes, não existe saldo ICMS normal. "), false}));
    n = novaObrigacao(1, 0, ap);
    EXPECT_EQ(n.Recusa, (TRecusa{QStringLiteral("Não é possível inserir mais ajustes, não existe saldo devedor de ICMS-ST p/entradas. "),
                                 false}));
    // A refused row carries no limit, so the flag that was true above is false again.
    EXPECT_FALSE(n.LimitarValor);
}

// The expected new state has three meanings: no value leaves the field alone, an empty text clears
// it, and "DV" fills it in. Code 210 with DV clears the field, because its list excludes DV; with
// the field already blank there is nothing to change.
TEST(RegraUF, PorCodigoDigitado)
{
    const struct
    {
        const char *codigo, *uf;
        TListaUFs lista;
        bool editavel, habilitado;
        std::optional<QString> nova;
    } casos[] = {
        {"104", "DV", TListaUFs::TodasMenosDV, true, true, QString()},
        {"61", "SP", TListaUFs::TodasMenosDV, true, true, std::nullopt},
        {"210", "DV", TListaUFs::TodasMenosDV, true, true, QString()},
        {"210", "", TListaUFs::TodasMenosDV, true, true, std::nullopt},
        {"799", "SP", TListaUFs::Inalterada, false, false, QString()},
        {"100", "SP", TListaUFs::Todas, false, false, QStringLiteral("DV")},
        {"100", "", TListaUFs::Todas, false, false, QStringLiteral("DV")},
        {"201", "DV", TListaUFs::Todas, false, false, std::nullopt},
        {"061", "SP", TListaUFs::Todas, false, false, QStringLiteral("DV")}, // the rule reads the text as typed
    };
    for (const auto &c : casos) {
        // Code 201 with DV already present yields no new state, while code 100 with SP is switched
        // to DV. The rule reports a value when the field has to change.
        const TRegraUF r = regraUF(QLatin1String(c.codigo), QLatin1String(c.uf));
        EXPECT_EQ(r.Lista, c.lista) << c.codigo;
        EXPECT_EQ(r.UFEditavel, c.editavel) << c.codigo;
        EXPECT_EQ(r.Habilitado, c.habilitado) << c.codigo;
        EXPECT_EQ(r.NovaUF, c.nova) << c.codigo << " " << c.uf;
    }
    // An empty code changes nothing.
    const TRegraUF vazio = regraUF(QString(), QStringLiteral("SP"));
    // With no code typed the list is reported as unchanged, so the screen keeps the list it had.
    EXPECT_EQ(vazio.Lista, TListaUFs::Inalterada);
    EXPECT_FALSE(vazio.NovaUF.has_value());
}

// The pair holds the menu number and the tab, counted from 1, and agrees with the tabs that each
// menu opens. The state matters for 61 and 210: they belong to tab 7, whose filter leaves DV out,
// so 210 with DV or 61 with a blank state leads nowhere. Code 61 can be located although it may
// not be edited.
TEST(LocalizaAjuste, CodigoParaMenuEAba)
{
    using L = TLocalizacaoAjuste;
    const struct
    {
        int codigo;
        const char *uf;
        std::optional<L> esperado;
    } casos[] = {
        {100, "DV", L{257, 1}}, {115, "DV", L{257, 1}}, {603, "DV", L{257, 1}}, {105, "DV", std::nullopt},
        {200, "DV", L{257, 2}}, {605, "DV", L{257, 2}}, {307, "DV", L{259, 3}}, {606, "DV", L{259, 3}},
        {434, "DV", L{259, 4}}, {604, "DV", L{259, 4}}, {501, "DV", L{261, 5}}, {599, "DV", L{261, 5}},
        {60, "DV", L{278, 6}},  {580, "DV", L{278, 6}}, {61, "SP", L{278, 7}},  {210, "GO", L{278, 7}},
        {210, "DV", std::nullopt}, {61, "", std::nullopt}, {799, "DV", std::nullopt}, {0, "DV", std::nullopt},
    };
    for (const auto &c : casos)
        EXPECT_EQ(localizaAjusteICMS(c.codigo, QLatin1String(c.uf)), c.esperado) << c.codigo << " " << c.uf;

    // The key is text, and the menus do not rise with it: 3 leads to 256 and 4 to 255. Any other
    // key tested, including an empty one, gives no menu.
    const struct
    {
        const char *chave;
        std::optional<int> menu;
    } ipi[] = {{"1", 251}, {"2", 253}, {"3", 256}, {"4", 255}, {"5", std::nullopt}, {"", std::nullopt}};
    for (const auto &c : ipi)
        EXPECT_EQ(menuLocalizaIPI(QLatin1String(c.chave)), c.menu) << c.chave;
}

TEST(ValoresUF, ListaPorUFComAjustes210Negativos)
{
    TValoresUF l;
    // Asking for a state before anything is loaded gives 0 instead of failing.
    EXPECT_EQ(l.getValorUF(QStringLiteral("SP")), 0);
    l.carregaLista({{61, R(100), QStringLiteral("SP")}, {210, R(30.5), QStringLiteral("SP")}, {61, R(7.25), QStringLiteral("GO")}});
    // Rows of one state are merged and code 210 is subtracted: 100 - 30.50 = 69.50.
    EXPECT_EQ(l.getValorUF(QStringLiteral("SP")), R(69.5));
    EXPECT_EQ(l.getValorUF(QStringLiteral("GO")), R(7.25));
    // The text uses a decimal comma with two places, and the states appear in the order they were
    // first loaded.
    EXPECT_EQ(l.texto(), (QStringList{QStringLiteral("SP=69,50"), QStringLiteral("GO=7,25")}));
    l.add(QStringLiteral("GO"), R(-10));
    // Adding accumulates on the state's entry, 7.25 - 10 = -2.75. Unlike a tab total, this sum may
    // go below zero.
    EXPECT_EQ(l.getValorUF(QStringLiteral("GO")), R(-2.75));
    l.limpaLista();
    EXPECT_TRUE(l.vazia());
}

TEST(Obrigacoes, TotaisPorCodigoEReceita)
{
    TApuracaoICMS ap;
    // The three totals start at 9 to show that the recalculation replaces them instead of adding
    // to them.
    ap.VL[18] = R(9);
    ap.VL[20] = R(9);
    ap.VL[21] = R(9);
    // A row counts when both its obligation code and its revenue code fit the total. The rows of
    // 1000 are decoys that fit one condition or neither, so a wrong match shows up as a jump of
    // 1000. What remains is 10 + 5 for VL_18, 20 for VL_20 and 1 + 2 for VL_21.
    atualizaObrigacoes(ap, {
                               {802, QStringLiteral("0086"), R(10)},
                               {802, QStringLiteral("1006"), R(5)},
                               {802, QStringLiteral("0051"), R(1000)}, // revenue outside VL_18's list
                               {804, QStringLiteral("0175"), R(20)},
                               {804, QStringLiteral("0086"), R(1000)},
                               {810, QStringLiteral("0051"), R(1)},
                               {850, QStringLiteral("0990"), R(2)},
                               {879, QStringLiteral("0086"), R(1000)}, // 0086 is not in VL_21's list
                               {800, QStringLiteral("0051"), R(1000)}, // ICMS normal counts in none
                               {811, QStringLiteral(""), R(1000)},
                           });
    EXPECT_EQ(ap.VL[18], R(15));
    EXPECT_EQ(ap.VL[20], R(20));
    EXPECT_EQ(ap.VL[21], R(3));

    // Only rows whose revenue code is outside the lists: every total null.
    atualizaObrigacoes(ap, {{802, QStringLiteral("9999"), R(1)}, {804, QStringLiteral("0051"), R(1)}, {810, QStringLiteral("005"), R(1)}});
    EXPECT_FALSE(ap.VL[18].has_value());
    EXPECT_FALSE(ap.VL[20].has_value());
    EXPECT_FALSE(ap.VL[21].has_value());

    // VL_22 over VL_16..VL_21, empty at 0.
    recalculaVL22(ap);
    EXPECT_FALSE(ap.VL[22].has_value());
    ap.VL[16] = R(100);
    ap.VL[19] = R(0.01);
    // VL_16 and VL_19 are the two fields filled, so the empty ones must count as zero: 100 + 0.01
    // = 100.01.
    recalculaVL22(ap);
    EXPECT_EQ(ap.VL[22], R(100.01));
}

TEST(Obrigacoes, TiposPassoDeReceitaELimite)
{
    const auto &tipos = tiposObrigacaoICMS();
    EXPECT_EQ(tipos[0].Titulo, QStringLiteral("ICMS normal"));
    // The leading and trailing spaces belong to the expected filter text and make the comparison
    // fail if dropped.
    EXPECT_EQ(tipos[0].Filtro, QStringLiteral(" T387_UF_OR='DV' AND (T387_COD_OR = 800) "));
    EXPECT_EQ(tipos[5].Obrigacoes.size(), 7);
    EXPECT_EQ(tipos[5].Receitas.size(), 22);
    EXPECT_TRUE(tipos[6].Receitas.isEmpty());
    EXPECT_TRUE(tipos[6].UFsSemDV);

    const struct
    {
        int codigo;
        std::optional<TPassoReceita> passo;
    } casos[] = {
        {850, TPassoReceita{{QStringLiteral("0990")}, QStringLiteral("0990")}},
        {851, TPassoReceita{{QStringLiteral("0990")}, QStringLiteral("0990")}},
        {811, TPassoReceita{{QStringLiteral("0094"), QStringLiteral("0728")}, QString()}},
        {810, TPassoReceita{{QStringLiteral("0051")}, QStringLiteral("0051")}},
        {813, TPassoReceita{{QStringLiteral("0116")}, QStringLiteral("0116")}},
        {820, TPassoReceita{{QStringLiteral("0612"), QStringLiteral("1073")}, QString()}},
        {800, std::nullopt},
    };
    // A single revenue code on offer is also chosen, as with 810; two or more leave the choice
    // blank, as with 811. Code 800 has no revenue step at all, which is different from a step with
    // an empty choice.
    for (const auto &c : casos)
        EXPECT_EQ(passoReceita(c.codigo), c.passo) << c.codigo;
    // The arrow reads straight from the optional, so code 879 must have a revenue step for this
    // line to be valid.
    EXPECT_EQ(passoReceita(879)->Oferecidos.size(), 16);
    EXPECT_TRUE(passoReceita(879)->CodRec.isEmpty());

    TConfigDialogoObrigacao cfg;
    cfg.LimitarValor = true;
    cfg.ValorMaximo = R(1000);
    // As with adjustments, the maximum itself passes, one centavo above it is refused, and
    // switching the limit off lets the same amount through.
    EXPECT_FALSE(recusaConfirmacaoObrigacao(cfg, R(1000)).has_value());
    EXPECT_EQ(recusaConfirmacaoObrigacao(cfg, R(1000.01)), QStringLiteral("Valor ultrapassa o valor máximo permitido"));
    cfg.LimitarValor = false;
    EXPECT_FALSE(recusaConfirmacaoObrigacao(cfg, R(1000.01)).has_value());
}

TEST(ApuracaoIPI, TotaisDasAbasESaldo)
{
    TApuracaoIPI ap;
    // Starts from an outdated amount because a zero sum must clear VL_008, not just leave it
    // untouched.
    ap.VL[8] = R(123); // a stale credit total
    // Credits and debits all zero: VL_017 0, VL_016 empty, VL_008 cleared.
    recalculaCreditosIPI(ap);
    // Zero and empty differ here: VL_006 and VL_017 hold a real 0, while VL_016 and VL_008 hold no
    // value.
    EXPECT_EQ(ap.VL[6], 0);
    EXPECT_EQ(ap.VL[17], 0);
    EXPECT_FALSE(ap.VL[16].has_value());
    EXPECT_FALSE(ap.VL[8].has_value());

    ap.VL[1] = R(100);
    ap.VL[7] = R(50);
    // One call updates the whole credit chain: the rows give 10.50 in VL_005, adding the 100 of
    // VL_001 makes 110.50 in VL_006, and the 50 of VL_007 brings VL_008 to 160.50.
    atualizaTotalAbaIPI(ap, 2, {R(10), R(0.5)}); // "Outros créditos" → VL_005
    EXPECT_EQ(ap.VL[5], R(10.5));
    EXPECT_EQ(ap.VL[6], R(110.5));
    EXPECT_EQ(ap.VL[8], R(160.5));

    const struct
    {
        Centavos debito;
        Valor vl16, vl17;
    } casos[] = {
        {R(160.5), std::nullopt, Valor(0)},      // equal to the credits
        {R(160.51), Valor(1), std::nullopt},     // one centavo owed
        {R(60.5), std::nullopt, Valor(R(100))},
    };
    // Credits stay at 160.50 while the debit varies. A debit of 160.51 leaves 1 centavo in VL_016
    // and empties VL_017; a debit of 60.50 puts 100 in VL_017 and empties VL_016. On a tie the 0
    // goes to VL_017.
    for (const auto &c : casos) {
        ap.VL[9] = c.debito;
        // Passing no rows for tab 4 clears VL_011 and recalculates the debits, so VL_013 equals
        // the debit alone and the balance follows without a separate call.
        atualizaTotalAbaIPI(ap, 4, {}); // "Ressarcimentos" gone: VL_011 cleared, debits again
        EXPECT_FALSE(ap.VL[11].has_value());
        EXPECT_EQ(ap.VL[13], c.debito);
        EXPECT_EQ(ap.VL[16], c.vl16) << c.debito;
        EXPECT_EQ(ap.VL[17], c.vl17) << c.debito;
    }
    EXPECT_EQ(abasVisiveisIPI(255), QList<int>{});
    EXPECT_EQ(abasVisiveisIPI(256), QList<int>{6});
    EXPECT_EQ(abasVisiveisIPI(253), (QList<int>{3, 4, 5}));
    // Position 3 is tab 4, and its header field 11 is the VL_011 cleared in the loop above.
    EXPECT_EQ(abasAjusteIPI()[3].CampoCabecalho, 11);
}

} // namespace
} // namespace tavir::apuracao

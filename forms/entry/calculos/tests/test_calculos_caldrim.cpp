// The incentive groups typed by hand: the chains of G1, G3 with its bands and G4 as the user types,
// the exact arithmetic and its rounding to the column, the amount read from a box's pt-BR text,
// and the checks of a save and of a sub-apuração.

#include "forms/entry/calculos/calculos_caldrim.h"

#include <gtest/gtest.h>

using namespace tavir::caldrim;

namespace {

//! An amount from its pt-BR text ("1.000,00"); empty for "".
Valor v(const char *pTexto) { return valorDaCaixa(QString::fromUtf8(pTexto)); }

struct Passo
{
    int campo;
    const char *valor;
};

struct Esperado
{
    int campo;
    const char *valor; // "" for empty
};

void confere(const TGrupoCaldrim &g, std::initializer_list<Esperado> pEsperados)
{
    for (const Esperado &e : pEsperados)
        EXPECT_EQ(g.valor(e.campo), v(e.valor)) << "campo " << e.campo;
}

TEST(CaldrimValorMoeda, LeOTextoDaCaixaEmPtBR)
{
    const struct
    {
        const char *texto;
        qint64 valor;
        bool vazio;
    } casos[] = {{"", 0, true},           {"   ", 0, true},          {"1.000,00", 10000000, false}, {"1.234,5678", 12345678, false},
                 {"-0,5", -5000, false},  {"85,01", 850100, false},  {"abc", 0, false},             {"1,2,3", 0, false},
                 {"12.5", 1250000, false}, {"0,00005", 1, false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(ValorMoeda(QString::fromUtf8(c.texto)), c.valor);
        EXPECT_EQ(valorDaCaixa(QString::fromUtf8(c.texto)), c.vazio ? Valor() : Valor(c.valor));
    }
}

TEST(CaldrimG1, CreditoForaDoNordesteEACadeia)
{
    const struct
    {
        const char *nome;
        std::vector<Passo> passos;
        std::vector<Esperado> esperados;
    } casos[] = {
        // 85 is still the band of k = 15: 1000 − 1000 × 15 / 15 = 0 (k = 30 would give −1000).
        {"85 usa k 15", {{3, "1"}, {4, "100.000"}, {1, "85"}, {6, "1.000"}}, {{7, "0"}, {8, "1.000"}}},
        // Above 85 the credit is 0 (k = 15 would give −0,67).
        {"85,01 zera", {{3, "1"}, {4, "100.000"}, {1, "85,01"}, {6, "1.000"}}, {{7, "0"}, {8, "1.000"}}},
        {"70 usa k 15", {{3, "1"}, {4, "100.000"}, {1, "70"}, {6, "1.000"}}, {{7, "500"}, {8, "500"}}},
        // 1000 − 1000 × 30 / 30,01 = 0,3332… stored 0,33.
        {"69,99 usa k 30", {{3, "1"}, {4, "100.000"}, {1, "69,99"}, {6, "1.000"}}, {{7, "0,33"}, {8, "999,67"}}},
        // x = 250 above the limit L = 5 % of 100: the limit; then the whole chain.
        {"limite e cadeia",
         {{3, "1"}, {5, "2.000"}, {1, "80"}, {6, "1.000"}, {4, "100"}},
         {{7, "5"}, {8, "995"}, {9, "796"}, {10, "801"}, {11, "1.199"}}},
        // The same typed in another order reaches the same values.
        {"outra ordem",
         {{3, "1"}, {4, "100"}, {6, "1.000"}, {5, "2.000"}, {1, "80"}},
         {{7, "5"}, {8, "995"}, {9, "796"}, {10, "801"}, {11, "1.199"}}},
        // No incentivised exits: G1_09 and G1_10 stay empty, G1_11 is the whole balance.
        {"G1_03 zero", {{3, "0"}, {5, "2.000"}, {1, "80"}, {6, "1.000"}, {4, "100"}}, {{7, "5"}, {8, "995"}, {9, ""}, {10, ""}, {11, "2.000"}}},
        {"G1_03 vazio", {{5, "2.000"}, {1, "80"}, {6, "1.000"}, {4, "100"}, {9, "12"}}, {{9, ""}, {10, ""}, {11, "2.000"}}},
        // G1_09 = G1_08 × G1_01 / 100 rounded half away from zero on both signs.
        {"arredonda G1_09", {{3, "1"}, {1, "50"}, {8, "0,05"}}, {{9, "0,03"}}},
        {"arredonda G1_09 negativo", {{3, "1"}, {1, "50"}, {8, "-0,05"}}, {{9, "-0,03"}}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        TGrupoG1 g;
        for (const Passo &p : c.passos)
            g.digita(p.campo, v(p.valor));
        for (const Esperado &e : c.esperados)
            EXPECT_EQ(g.valor(e.campo), v(e.valor)) << "campo " << e.campo;
    }
}

TEST(CaldrimG1, EscreveSoOQueMudaSalvoOCredito)
{
    TGrupoG1 g;
    for (const Passo &p : std::initializer_list<Passo>{{3, "1"}, {5, "2.000"}, {1, "80"}, {6, "1.000"}, {4, "100"}})
        g.digita(p.campo, v(p.valor));
    g.limpaEscritas();

    // A box that is not watched, or a value typed again, runs nothing.
    g.digita(2, v("7"));
    g.digita(6, v("1.000"));
    EXPECT_TRUE(g.Escritas().isEmpty());

    // A change of the limit follows the chain through.
    g.digita(4, v("100,00"));
    g.digita(4, v("120"));
    EXPECT_EQ(g.Escritas(), QList<int>({7, 8, 9, 10, 11}));
    confere(g, {{7, "6"}, {8, "994"}, {9, "795,2"}, {10, "801,2"}, {11, "1.198,8"}});
    // Below its limit the credit is x, and it is written again even when unchanged; nothing follows.
    g.digita(4, v("100.000"));
    confere(g, {{7, "250"}, {8, "750"}, {9, "600"}, {10, "850"}, {11, "1.150"}});
    g.limpaEscritas();
    g.digita(4, v("200.000"));
    EXPECT_EQ(g.Escritas(), QList<int>({7}));
    g.limpaEscritas();
    g.digita(5, v("1.000"));
    EXPECT_EQ(g.Escritas(), QList<int>({11}));
    EXPECT_EQ(g.valor(11), v("150"));
    g.limpaEscritas();

    // Leaving G1_03 with 0 empties the presumed credit and the total; the balance follows.
    g.define(3, v("0"));
    g.saiG1_03();
    confere(g, {{9, ""}, {10, ""}, {11, "1.000"}});
    // With 0 in G1_03 nothing fills them again.
    g.digita(1, v("75"));
    confere(g, {{9, ""}, {10, ""}});
}

TEST(CaldrimG3, FaixasCreditosESaldo)
{
    TGrupoG3 g;
    const int base4 = TGrupoG3::campoFaixa(4, 11), credito4 = TGrupoG3::campoFaixa(4, 12);
    g.define(base4, v("1.000,00"));
    g.saiG3_11(4);
    EXPECT_EQ(g.valor(credito4), v("100,00"));
    g.define(base4, std::nullopt);
    g.saiG3_11(4);
    EXPECT_EQ(g.valor(credito4), Valor());

    // Each band's rate: 3,5, 6, 8 and 10 %; half a centavo goes up.
    const struct
    {
        int faixa;
        const char *base, *credito;
    } faixas[] = {{1, "1.000", "35"}, {2, "1.000", "60"}, {3, "1.000", "80"}, {4, "1.000", "100"}, {1, "1,30", "0,05"}, {1, "0,10", "0"}};
    for (const auto &f : faixas) {
        TGrupoG3 h;
        h.define(TGrupoG3::campoFaixa(f.faixa, 11), v(f.base));
        h.saiG3_11(f.faixa);
        EXPECT_EQ(h.valor(TGrupoG3::campoFaixa(f.faixa, 12)), v(f.credito)) << f.faixa << " " << f.base;
    }

    // The balance: G3_08 − G3_07 − the band credits, never below 0.
    TGrupoG3 s;
    s.digita(8, v("1.000"));
    EXPECT_EQ(s.valor(9), v("1.000"));
    s.define(4, v("10"));
    s.define(6, v("1.000"));
    s.saiG3_06();
    EXPECT_EQ(s.valor(7), v("100"));
    EXPECT_EQ(s.valor(9), v("900"));
    s.define(TGrupoG3::campoFaixa(1, 11), v("1.000"));
    s.saiG3_11(1);
    EXPECT_EQ(s.valor(9), v("865"));
    s.digita(TGrupoG3::campoFaixa(2, 12), v("900"));
    EXPECT_EQ(s.valor(9), v("0"));
    EXPECT_EQ(s.totalCreditosFaixas(), *v("935"));
    s.digita(TGrupoG3::campoFaixa(2, 12), std::nullopt);
    EXPECT_EQ(s.valor(9), v("865"));
    // G3_06 emptied empties G3_07 and gives its share back to the balance.
    s.define(6, std::nullopt);
    s.saiG3_06();
    EXPECT_EQ(s.valor(7), Valor());
    EXPECT_EQ(s.valor(9), v("965"));
}

TEST(CaldrimG4, CadeiaDaTelaEDaSubApuracao)
{
    TGrupoG4 g;
    for (const Passo &p : std::initializer_list<Passo>{{7, "1.000"}, {3, "10.000"}, {1, "3,5"}})
        g.digita(p.campo, v(p.valor));
    confere(g, {{8, "350"}, {10, "350"}, {11, "650"}});
    g.digita(6, v("5.000"));
    g.digita(4, v("4"));
    confere(g, {{9, "200"}, {10, "550"}, {11, "450"}});
    // A credit typed by hand moves the total and the balance only.
    g.digita(9, v("1.200"));
    confere(g, {{8, "350"}, {10, "1.550"}, {11, "-550"}});
    // 3,33 % of 0,50 is 0,01665: 0,02.
    g.digita(3, v("0,5"));
    g.digita(1, v("3,33"));
    EXPECT_EQ(g.valor(8), v("0,02"));

    // The sub-apuração's percentages: credit and total always written, the balance left alone.
    TGrupoG4 s;
    s.define(3, v("10.000"));
    s.define(6, v("5.000"));
    s.define(9, v("200"));
    s.define(11, v("77"));
    s.define(1, v("3"));
    s.alteraPercentualSubApuracao(1);
    confere(s, {{8, "300"}, {10, "500"}, {11, "77"}});
    EXPECT_EQ(s.Escritas(), QList<int>({8, 10}));
    s.limpaEscritas();
    s.alteraPercentualSubApuracao(1);
    EXPECT_EQ(s.Escritas(), QList<int>({8, 10}));
    s.limpaEscritas();
    s.define(4, v("4"));
    s.alteraPercentualSubApuracao(4);
    confere(s, {{9, "200"}, {10, "500"}});
    EXPECT_EQ(s.Escritas(), QList<int>({9, 10}));
}

TEST(CaldrimCriticas, G1EG4)
{
    TGrupoG1 g1;
    g1.define(6, v("100"));
    g1.define(7, v("100"));
    g1.define(5, v("50"));
    g1.define(10, v("50"));
    EXPECT_TRUE(criticasG1(g1).empty());
    g1.define(7, v("100,01"));
    g1.define(10, v("50,01"));
    EXPECT_EQ(criticasG1(g1), (std::vector<TCritica>{{QStringLiteral("G1_07"), kMsgValorMaiorPermitido},
                                                      {QStringLiteral("G1_10"), kMsgValorMaiorPermitido}}));

    const struct
    {
        const char *percentual;
        bool passa;
    } percentuais[] = {{"0", true}, {"3", true}, {"3,5", true}, {"4", true}, {"2,99", false}, {"4,01", false}, {"-1", false}};
    for (const auto &p : percentuais) {
        SCOPED_TRACE(p.percentual);
        TGrupoG4 g;
        g.define(1, v(p.percentual));
        g.define(4, v("3"));
        g.define(10, v("0"));
        g.define(11, v("0"));
        const auto c = criticasG4(g);
        if (p.passa)
            EXPECT_TRUE(c.empty());
        else
            EXPECT_EQ(c, (std::vector<TCritica>{{kRotuloPctEntrada, kMsgPctEntradaFaixa}}));
        // The exits' percentage has its own label and message.
        g.define(1, v("3"));
        g.define(4, v(p.percentual));
        if (p.passa)
            EXPECT_TRUE(criticasG4(g).empty());
        else
            EXPECT_EQ(criticasG4(g), (std::vector<TCritica>{{kRotuloPctSaida, kMsgPctSaidaFaixa}}));
    }
    EXPECT_TRUE(kMsgPctEntradaFaixa.endsWith(QStringLiteral("entre 3 e 4 % ou igual a 0 (zero).")));

    TGrupoG4 vazio;
    EXPECT_EQ(criticasG4(vazio), (std::vector<TCritica>{{kRotuloPctEntrada, kMsgPctEntradaNulo},
                                                        {kRotuloPctSaida, kMsgPctSaidaNulo},
                                                        {kRotuloTotalIncentivos, kMsgCalculadoNulo},
                                                        {kRotuloSaldoDevedor, kMsgCalculadoNulo}}));

    // Incentives above the ICMS before deductions: the balance goes below 0 and the save fails.
    TGrupoG4 negativo;
    for (const Passo &p : std::initializer_list<Passo>{{1, "4"}, {4, "0"}, {7, "100"}, {3, "5.000"}})
        negativo.digita(p.campo, v(p.valor));
    EXPECT_EQ(negativo.valor(11), v("-100"));
    EXPECT_EQ(criticasG4(negativo), (std::vector<TCritica>{{kRotuloSaldoDevedor, kMsgCalculadoNegativo}}));
    EXPECT_TRUE(kMsgCalculadoNegativo.endsWith(QStringLiteral("menor do que 0 (zero).")));
    negativo.define(10, v("-0,01"));
    negativo.define(11, v("0"));
    EXPECT_EQ(criticasG4(negativo), (std::vector<TCritica>{{kRotuloTotalIncentivos, kMsgCalculadoNegativo}}));
}

TEST(CaldrimCriticas, SubApuracao)
{
    EXPECT_TRUE(criticasSubApuracao(v("99,99"), false, nullptr).empty());
    EXPECT_TRUE(criticasSubApuracao(std::nullopt, false, nullptr).empty());
    EXPECT_EQ(criticasSubApuracao(v("100"), false, nullptr), (std::vector<TCritica>{{kRotuloPctBeneficio, kMsgPctBeneficioExcedido}}));
    EXPECT_EQ(criticasSubApuracao(v("99,991"), true, nullptr),
              (std::vector<TCritica>{{kRotuloPctBeneficio, kMsgPctBeneficioExcedido}, {kRotuloCodigoSubApuracao, kMsgCodigoSubApuracaoVazio}}));

    // A distribution-centre benefit checks the two G4 percentages with the sub-apuração's labels.
    TGrupoG4 g;
    EXPECT_EQ(criticasSubApuracao(v("5"), false, &g),
              (std::vector<TCritica>{{kRotuloPercentualNulo, kMsgPctEntradaNulo}, {kRotuloPercentualNulo, kMsgPctSaidaNulo}}));
    g.define(1, v("4,01"));
    g.define(4, v("2,99"));
    EXPECT_EQ(criticasSubApuracao(v("5"), false, &g),
              (std::vector<TCritica>{{kRotuloPercentualInvalido, kMsgSubPctEntradaFaixa}, {kRotuloPercentualInvalido, kMsgSubPctSaidaFaixa}}));
    g.define(1, v("0"));
    g.define(4, v("3,5"));
    EXPECT_TRUE(criticasSubApuracao(v("5"), false, &g).empty());
}

} // namespace

// Block B ISS entries and ledger: keys (rates and day counts among them), text order of the
// partial values, the assessment's lists, and a balance built from a record it does not hold.

#include "layout/campo_zet.h"
#include "records/base/colecao_zet_reg.h"
#include "records/tests/blocos_abd_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

namespace tavir::test::test_bloco_b {

TEST(BlocoB, KeysAndLocatesOfEveryClass)
{
    const QDate dia(2014, 3, 5);
    confereChaves({
        // The series and subseries are part of the entry's key, as of its locate.
        {u"TLancNFS", "B020",
         {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"}, {"COD_MOD", "99"}, {"COD_SIT", "00"},
          {"SER", "A"}, {"SUB", "1"}, {"NUM_DOC", "15"}, {"DT_DOC", "10022015"}},
         "01P1990A11520150210",
         u"T251_IND_OPER; T251_IND_EMIT; T251_COD_PART; T251_COD_MOD; T251_COD_SIT; T251_SER; T251_SUB; "
         u"T251_NUM_DOC;T251_DT_DOC",
         {0, 1, s("P1"), s("99"), 0, s("A"), 1, 15, QDate(2015, 2, 10)}},
        {u"TLancNFSValorParcial", "B025", {{"ALIQ_ISS", "2,50"}}, "2,5", u"T252_ALIQ_ISS", {2.5}},
        {u"TLancNFSS", "B030",
         {{"COD_MOD", "13"}, {"SER", "U"}, {"SUB", "1"}, {"NUM_DOC_INI", "1"}, {"NUM_DOC_FIN", "50"},
          {"DT_DOC", "05032014"}},
         "13U115020140305", u"T253_COD_MOD; T253_SER; T253_SUB; T253_NUM_DOC_INI; T253_NUM_DOC_FIN; T253_DT_DOC",
         {s("13"), s("U"), 1, 1, 50, dia}},
        {u"TLancNFSSValorParcial", "B035", {{"ALIQ_ISS", "5,00"}}, "5", u"T254_ALIQ_ISS", {5.0}},
        // The date stands fifth, between the Z counter and the first coupon.
        {u"TLancCFSReducaoZ", "B040",
         {{"COD_MOD", "2D"}, {"ECF_CX", "1"}, {"CRO", "3"}, {"CRZ", "120"}, {"DT_DOC", "05032014"},
          {"NUM_DOC_INI", "100"}, {"NUM_DOC_FIN", "180"}},
         "2D1312020140305100180",
         u"T255_COD_MOD; T255_ECF_CX; T255_CRO; T255_CRZ;T255_DT_DOC;T255_NUM_DOC_INI; T255_NUM_DOC_FIN",
         {s("2D"), 1, 3, 120, dia, 100, 180}},
        {u"TLancCFSReducaoZValorParc", "B045", {{"ALIQ_ISS", "10,00"}}, "10", u"T256_ALIQ_ISS", {10.0}},
        // The summary map's date enters its key as the day count (1 January 2014 is day 41640),
        // its locate as a date.
        {u"TLancMRS", "B050", {{"IND_TOT", "1"}, {"COD_MOD", "99"}, {"NUM_MR", "7"}, {"DT_DOC", "01012014"}},
         "199741640", u"T257_IND_TOT; T257_COD_MOD; T257_NUM_MR; T257_DT_DOC", {1, s("99"), 7, QDate(2014, 1, 1)}},
        {u"TLancMRS", "B050", {{"IND_TOT", "1"}, {"COD_MOD", "99"}, {"NUM_MR", "7"}}, "19970",
         u"T257_IND_TOT; T257_COD_MOD; T257_NUM_MR; T257_DT_DOC", {1, s("99"), 7, QDate(1899, 12, 30)}},
        {u"TLancMRSValorParcial", "B055", {{"ALIQ_ISS", "0,75"}}, "0,75", u"T258_ALIQ_ISS", {0.75}},
        {u"TLancSIB", "B350", {{"DT_DOC", "05032014"}, {"COD_CTA", "7.1.1"}, {"COD_LST", "1401"}},
         "201403057.1.11401", u"T259_DT_DOC; T259_COD_CTA; T259_COD_LST", {dia, s("7.1.1"), 1401}},
        {u"TLancSIB", "B350", {{"COD_CTA", "7.1.1"}, {"COD_LST", "1401"}}, "189912307.1.11401",
         u"T259_DT_DOC; T259_COD_CTA; T259_COD_LST", {QDate(1899, 12, 30), s("7.1.1"), 1401}},
        {u"TISSPeriodoApuracao", "B400", {{"DT_INI", "01032014"}, {"DT_FIN", "31032014"}}, "", u"", {}},
        {u"TISSLancamentoDiario", "B405",
         {{"IND_MRO", "0"}, {"IND_OPER", "1"}, {"DT_DOC", "31012014"}, {"COP", "X1"}},
         "0120140131X1", u"T261_IND_MRO; T261_IND_OPER; T261_DT_DOC; T261_COP",
         {0, 1, QDate(2014, 1, 31), s("X1")}},
        {u"TISSTotalAquisicoes", "B450", {{"IND_TOT", "1"}}, "1", u"T262_IND_TOT", {1}},
        {u"TISSSaldoApurado", "B455", {{"VL_CONT", "1,00"}}, "", u"", {}},
        {u"TISSDeducao", "B460", {{"IND_DED", "1"}}, "", u"", {}},
        {u"TISSCompensacao", "B465", {{"IND_COMP", "2"}}, "2", u"T264_IND_COMP", {2}},
        {u"TISSObrigacaoRecFilial", "B475", {{"COD_PART", "0001"}}, "0001", u"T266_COD_PART", {s("0001")}},
        {u"TISSObrigacaoRecolher", "B490", {{"COD_OR", "1"}}, "", u"", {}},
        {u"TISSRegistroContrato", "B700", {{"CART_REG", "CEI-123"}}, "CEI-123", u"T269_CART_REG", {s("CEI-123")}},
    });
}

// Two entries of the same document in different series are two entries.
TEST(BlocoB, EntriesOfAnotherSeriesOrSubseriesAreNotDuplicates)
{
    const std::vector<ValorLinha> base{{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"}, {"COD_MOD", "99"},
                                       {"COD_SIT", "00"}, {"SER", "A"},      {"SUB", "1"},       {"NUM_DOC", "15"},
                                       {"DT_DOC", "10022015"}};
    auto variante = [&](const char *campo, const char *valor) {
        std::vector<ValorLinha> v = base;
        for (auto &[nome, texto] : v) {
            if (std::string(nome) == campo)
                texto = valor;
        }
        return daLinha(u"TLancNFS", nullptr, "B020", v);
    };
    TColecaoZetReg lancamentos;
    auto a1 = daLinha(u"TLancNFS", nullptr, "B020", base);
    auto b1 = variante("SER", "B");
    auto a2 = variante("SUB", "2");
    lancamentos.Add(a1);
    lancamentos.Add(b1);
    lancamentos.Add(a2);
    EXPECT_EQ(lancamentos.Count(), 3);
    auto repetido = daLinha(u"TLancNFS", nullptr, "B020", base);
    EXPECT_THROW(lancamentos.Add(repetido), EOperacaoInvalida);
}

// Partial values stand in the text order of their rates, one per rate.
TEST(BlocoB, PartialValuesAreOrderedByTheTextOfTheirRate)
{
    struct Caso
    {
        const char16_t *entrada;
        const char *idEntrada;
        const char16_t *parcial;
        const char *idParcial;
        std::vector<const char *> aliquotas;
        QStringList ordem;
    };
    const Caso casos[] = {
        {u"TLancNFS", "B020", u"TLancNFSValorParcial", "B025", {"5,00", "10,00"}, {s("10"), s("5")}},
        {u"TLancNFSS", "B030", u"TLancNFSSValorParcial", "B035", {"5,00", "2,50"}, {s("2,5"), s("5")}},
        {u"TLancCFSReducaoZ", "B040", u"TLancCFSReducaoZValorParc", "B045", {"3,00", "12,50", "2,00"},
         {s("12,5"), s("2"), s("3")}},
        {u"TLancMRS", "B050", u"TLancMRSValorParcial", "B055", {"0,50", "0,05", "5,00"}, {s("0,05"), s("0,5"), s("5")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.idParcial);
        auto entrada = daLinha(c.entrada, nullptr, c.idEntrada, {{"COD_MOD", "99"}});
        EXPECT_EQ(reg(entrada).Dono(), nullptr);
        TColecaoZetReg *parciais = reg(entrada).Lista(u"ValoresParciais");
        ASSERT_NE(parciais, nullptr);
        for (const char *a : c.aliquotas) {
            auto p = daLinha(c.parcial, entrada.get(), c.idParcial, {{"ALIQ_ISS", a}});
            EXPECT_EQ(reg(p).Dono(), entrada.get());
            parciais->Add(p);
        }
        EXPECT_EQ(chaves(*parciais), c.ordem);
        // A second value of a rate is refused, and the message shows the rate.
        auto repetido = daLinha(c.parcial, entrada.get(), c.idParcial, {{"ALIQ_ISS", c.aliquotas.front()}});
        try {
            parciais->Add(repetido);
            ADD_FAILURE() << "a second value of the same rate was taken";
        } catch (const EOperacaoInvalida &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("(") + repetido->Key() + QStringLiteral(")")))
                << e.message().toStdString();
        }
        EXPECT_EQ(parciais->Count(), int(c.aliquotas.size()));
    }
}

// The assessment owns its entries, totals and balances; the balance its deductions, branch
// obligations and obligations to pay; the deduction its compensations.
TEST(BlocoB, TheAssessmentTree)
{
    auto periodo = daLinha(u"TISSPeriodoApuracao", nullptr, "B400", {{"DT_INI", "01032014"}, {"DT_FIN", "31032014"}});
    TRegistroDeclarado &p = reg(periodo);
    for (const char16_t *lista : {u"LancamentosDiarios", u"OperacoesMunicipio", u"TotalAquisicoes", u"SaldosApurados"}) {
        ASSERT_NE(p.Lista(lista), nullptr);
        EXPECT_EQ(p.Lista(lista)->Count(), 0);
    }

    // Two totals of one indicator: the second is refused. Two balances: both are kept.
    auto total = daLinha(u"TISSTotalAquisicoes", periodo.get(), "B450", {{"IND_TOT", "1"}});
    ASSERT_NE(reg(total).Lista(u"Deducoes"), nullptr);
    p.Lista(u"TotalAquisicoes")->Add(total);
    auto outroTotal = daLinha(u"TISSTotalAquisicoes", periodo.get(), "B450", {{"IND_TOT", "1"}});
    EXPECT_THROW(p.Lista(u"TotalAquisicoes")->Add(outroTotal), EOperacaoInvalida);
    TZetReg *saldos[2] = {};
    for (TZetReg *&saldo : saldos) {
        auto b = daLinha(u"TISSSaldoApurado", periodo.get(), "B455", {{"VL_CONT", "1,00"}});
        EXPECT_EQ(reg(b).Dono(), periodo.get());
        saldo = b.get();
        p.Lista(u"SaldosApurados")->Add(b);
    }
    EXPECT_EQ(p.Lista(u"SaldosApurados")->Count(), 2);

    // Under one balance: deductions without key, branches by participant code as written,
    // obligations without key; the obligation's owner is the balance.
    TRegistroDeclarado &saldo = reg(*saldos[0]);
    TZetReg *deducoes[2] = {};
    for (TZetReg *&d : deducoes) {
        auto b = daLinha(u"TISSDeducao", saldos[0], "B460", {{"IND_DED", "1"}});
        d = b.get();
        saldo.Lista(u"Deducao")->Add(b);
    }
    for (const char *part : {"0001", "1"}) {
        auto b = daLinha(u"TISSObrigacaoRecFilial", saldos[0], "B475", {{"COD_PART", part}});
        saldo.Lista(u"ObrigacoesRecFilial")->Add(b);
    }
    EXPECT_EQ(saldo.Lista(u"ObrigacoesRecFilial")->Count(), 2);
    auto filial = daLinha(u"TISSObrigacaoRecFilial", saldos[0], "B475", {{"COD_PART", "1"}});
    EXPECT_THROW(saldo.Lista(u"ObrigacoesRecFilial")->Add(filial), EOperacaoInvalida);
    for (int i = 0; i < 2; ++i) {
        auto b = daLinha(u"TISSObrigacaoRecolher", saldos[0], "B490", {{"COD_OR", "1"}});
        EXPECT_EQ(reg(b).Dono(), saldos[0]);
        saldo.Lista(u"ObrigacoesRecolher")->Add(b);
    }
    EXPECT_EQ(saldo.Lista(u"ObrigacoesRecolher")->Count(), 2);

    // A compensation indicator repeats under another deduction, never under the same one.
    for (TZetReg *d : deducoes) {
        auto b = daLinha(u"TISSCompensacao", d, "B465", {{"IND_COMP", "1"}});
        EXPECT_EQ(reg(b).Dono(), d);
        reg(*d).Lista(u"Compensacoes")->Add(b);
    }
    auto compensacao = daLinha(u"TISSCompensacao", deducoes[0], "B465", {{"IND_COMP", "1"}});
    EXPECT_THROW(reg(*deducoes[0]).Lista(u"Compensacoes")->Add(compensacao), EOperacaoInvalida);

    // The contracts stand alone.
    auto contrato = daLinha(u"TISSRegistroContrato", periodo.get(), "B700", {{"CART_REG", "CEI-1"}});
    EXPECT_EQ(reg(contrato).Dono(), nullptr);
}

// B470 has no class of its own: the balance class is what a B470 line reaches, and the line
// gives an empty balance (its kind, no maps, no lists, no owner).
TEST(BlocoB, ALineOfB470GivesAnEmptyBalance)
{
    const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
    EXPECT_EQ(catalogo.porId(u"B470"), nullptr);
    const TClasseRegistro *saldo = catalogo.porId(u"B455");
    ASSERT_NE(saldo, nullptr);
    EXPECT_EQ(saldo, catalogo.porNome(u"TISSSaldoApurado"));
    EXPECT_EQ(saldo->indiceMapa(u"B470"), -1);

    auto periodo = daLinha(u"TISSPeriodoApuracao", nullptr, "B400", {{"DT_INI", "01032014"}});
    TInterfaceRegistro linha(&leiaute());
    preenche(linha, "B470", {{"VL_CONT", "10,00"}, {"VL_ISS", "0,50"}});
    auto vazio = criaRegistroDaLinha(*saldo, periodo.get(), linha);
    TRegistroDeclarado &v = reg(vazio);
    EXPECT_EQ(v.Kind(), s("LinB455"));
    EXPECT_EQ(v.ZetKind(), skLinB455);
    EXPECT_FALSE(v.Completo());
    EXPECT_EQ(v.InfoCampos(u"B455"), nullptr);
    EXPECT_EQ(v.Dono(), nullptr);
    for (const char16_t *lista : {u"Deducao", u"ObrigacoesRecFilial", u"ObrigacoesRecolher"})
        EXPECT_EQ(v.Lista(lista), nullptr);
    EXPECT_EQ(v.Real(u"Valor_Contabil"), 0);
    EXPECT_EQ(v.Key(), QString());
    QString campos = s("x");
    TVariantArray valores{FbValue(1)};
    v.ResgataLocate(campos, valores);
    EXPECT_TRUE(campos.isEmpty());
    EXPECT_TRUE(valores.empty());
    // An empty balance writes nothing into its dataset.
    auto ds = dataSetDaTabela(s("CDSISSSALDOAPURADO"), tabela("ISSSALDOAPURADO"));
    ds->Append();
    v.ResgataDataSet(*ds);
    ds->Post();
    EXPECT_TRUE(ds->FieldByName(s("T265_VL_CONT")).IsNull());
}

TEST(BlocoB, EveryFieldOfTheBlockIsMapped) { confereMapasDoBloco(u'B', 18, {s("B470")}); }

} // namespace tavir::test::test_bloco_b

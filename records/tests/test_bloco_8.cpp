// Block 8 quadros and the incentive quadro: keys, the parts that count only when present, the
// order and refusals of the owners' lists, locate values, empty objects and dataset names.

#include "platform/dataset/client_data_set.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/classe_registro.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavir;
using test::s;
using test::reg;
using test::le;
using test::chaves;
using test::adiciona;
using test::leiaute;
using test::preencheLinha;

// The key texts of the quadro records.
TEST(Bloco8, KeysAsTheRecordsComposeThem)
{
    struct Caso
    {
        const char *nome, *id;
        std::initializer_list<test::ValorLinha> valores;
        const char *chave;
    };
    const Caso casos[] = {
        {"8030 without detail", "8030", {{"IND_TOT", "1"}, {"IND_OPER", "0"}, {"COD_MUN", "77"}}, "1077"},
        {"8030 with detail", "8030", {{"IND_TOT", "1"}, {"IND_OPER", "0"}, {"IND_DET", "2"}, {"COD_MUN", "77"}}, "10277"},
        {"8030 with neither", "8030", {{"IND_TOT", "1"}, {"IND_OPER", "0"}}, "10"},
        {"8030 detail 0 counts", "8030", {{"IND_TOT", "1"}, {"IND_OPER", "0"}, {"IND_DET", "0"}}, "100"},
        {"8040 indicator and CFOP", "8040", {{"IND_CFOP", "1"}, {"CFOP", "5102"}}, "15102"},
        {"8310 consumer type and class", "8310", {{"IND_CC", "2"}, {"COD_CONS", "10"}}, "210"},
        {"8050 empty key", "8050", {{"VL_TS", "1,00"}}, ""},
        {"8530 document", "8530",
         {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"}, {"COD_MOD", "55"}, {"SER", "1"},
          {"NUM_DOC", "123"}, {"DT_DOC", "05032014"}},
         "01P155112320140305"},
        {"8540 whole rate", "8540", {{"CFOP", "5101"}, {"ALIQ_ICMS", "17,00"}, {"IND_AP", "1"}, {"IND_ESP", "0"}},
         "51011710"},
        {"8540 rate with the program's decimal comma", "8540",
         {{"CFOP", "5101"}, {"ALIQ_ICMS", "12,50"}, {"IND_AP", "1"}, {"IND_ESP", "0"}}, "510112,510"},
        {"8545 benefit code as stored", "8545", {{"COD_BF_ICMS", "07"}, {"IND_AP", "2"}, {"IND_ESP", "1"}}, "0721"},
        {"8525 item and unit", "8525", {{"COD_ITEM", "A"}, {"UNID", "1KG"}}, "A1KG"},
        {"8550 CFOP", "8550", {{"CFOP", "5102"}}, "5102"},
        {"8565 negative adjustment code", "8565", {{"COD_AJ", "-3"}}, "-3"},
        {"8560 empty key", "8560", {{"VL_01", "1,00"}}, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(le(c.id, c.valores)->Key(), s(c.chave));
    }
}

// 8030's detail and municipality count only when the line or the row had them; the null state
// is the one recorded when the map was built, whatever the object holds later. Records whose
// texts run together stay apart, and the list keeps them in the order of their parts.
TEST(Bloco8, MunicipalityDetailPartsCountOnlyWhenPresent)
{
    auto qva = le("8020", {{"IND_QVA", "0"}});
    auto detalhe = [&](const char *det, const char *mun, const char *oper = "0") {
        return le("8030", {{"IND_TOT", "1"}, {"IND_OPER", oper}, {"IND_DET", det}, {"COD_MUN", mun}}, qva.get());
    };
    auto semDetalhe = detalhe("", "77");
    reg(semDetalhe).setInteiro(u"IndDetalhamento", 5);
    EXPECT_EQ(semDetalhe->Key(), s("1077")) << "the map's null flag decides";

    std::vector<std::unique_ptr<TZetReg>> detalhes;
    detalhes.push_back(detalhe("2", "77"));
    detalhes.push_back(detalhe("", ""));
    detalhes.push_back(detalhe("", "77"));
    detalhes.push_back(detalhe("77", ""));
    for (auto &r : detalhes)
        ASSERT_TRUE(adiciona(*qva, u"DetalhamentoMunicipio", std::move(r)));
    // Part by part: an absent part before any present one.
    EXPECT_EQ(chaves(*reg(qva).Lista(u"DetalhamentoMunicipio")), (QStringList{s("10"), s("1077"), s("10277"), s("1077")}));
    EXPECT_FALSE(adiciona(*qva, u"DetalhamentoMunicipio", detalhe("2", "77")));
    // (1, 2, 3, -) and (1, 23, -, -) show the text 123 and are two records.
    EXPECT_TRUE(adiciona(*qva, u"DetalhamentoMunicipio", detalhe("3", "", "2")));
    EXPECT_TRUE(adiciona(*qva, u"DetalhamentoMunicipio", le("8030", {{"IND_TOT", "1"}, {"IND_OPER", "23"}}, qva.get())));

    // Four locate values whatever is null.
    QString colunas;
    TVariantArray valores;
    reg(detalhe("", "")).ResgataLocate(colunas, valores);
    EXPECT_EQ(colunas, s("T803_IND_TOT; T803_IND_OPER; T803_IND_DET; T803_COD_MUN"));
    EXPECT_EQ(valores.size(), 4u);

    // From a dataset row the null columns decide the same way.
    auto ds = test::dataSetDaTabela(s("CdsQVADetalhamentoMunicipio"), test::tabela("QVADETALHAMENTOMUNICIPIO"));
    for (const auto &r : {detalhe("", "77"), detalhe("2", "")}) {
        ds->Append();
        reg(r).ResgataDataSet(*ds);
        ds->Post();
        auto lido = criaRegistroDoDataSet(reg(r).Classe(), qva.get(), *ds);
        EXPECT_EQ(lido->Key(), r->Key());
        EXPECT_EQ(reg(lido).InfoCampos(u"8030")->FieldByName(u"IND_DET")->IsNull(),
                  reg(r).InfoCampos(u"8030")->FieldByName(u"IND_DET")->IsNull());
    }
}

// The lists of the quadros: refusals within one owner, text order, empty keys kept in the order
// added, keys whose parts run together kept apart.
TEST(Bloco8, OwnersListsOrderAndRefuse)
{
    auto qab = le("8100", {{"IND_QAB", "0"}});
    for (const char *origem : {"10", "0", "1"})
        ASSERT_TRUE(adiciona(*qab, u"QABAquisicaoBem", le("8110", {{"IND_ORIG", origem}}, qab.get())));
    EXPECT_EQ(chaves(*reg(qab).Lista(u"QABAquisicaoBem")), (QStringList{s("0"), s("1"), s("10")}));
    EXPECT_FALSE(adiciona(*qab, u"QABAquisicaoBem", le("8110", {{"IND_ORIG", "1"}}, qab.get())));

    auto qcc = le("8160", {{"IND_QCA", "0"}});
    auto credito = le("8165", {{"VL_REM", "1,00"}}, qcc.get());
    for (const char *proc : {"P2", "P1"})
        ASSERT_TRUE(adiciona(*credito, u"CreditoAcumuladoPeriodo", le("8170", {{"NUM_PROC", proc}}, credito.get())));
    const TColecaoZetReg &periodo = *reg(credito).Lista(u"CreditoAcumuladoPeriodo");
    EXPECT_EQ(static_cast<TRegistroDeclarado *>(periodo.getItem(0))->Texto(u"NumeroProcesso"), s("P2"));
    EXPECT_EQ(static_cast<TRegistroDeclarado *>(periodo.getItem(1))->Texto(u"NumeroProcesso"), s("P1"));
    auto utilizacao = le("8175", {{"IND_UT", "1"}}, credito.get());
    EXPECT_EQ(reg(utilizacao).Dono(), credito.get());
    ASSERT_TRUE(adiciona(*utilizacao, u"CompensacaoDebito", le("8180", {{"IND_CD", "1"}}, utilizacao.get())));
    EXPECT_FALSE(adiciona(*utilizacao, u"CompensacaoDebito", le("8180", {{"IND_CD", "1"}}, utilizacao.get())));
    ASSERT_TRUE(adiciona(*credito, u"UtilizacaoCredAcumulado", std::move(utilizacao)));

    auto qva = le("8020", {{"IND_QVA", "0"}});
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(adiciona(*qva, u"CalcValorAdicionado", le("8050", {{"VL_TS", "1,00"}}, qva.get())));

    auto sub = le("8515", {{"IND_AP", "1"}});
    auto a = le("8525", {{"COD_ITEM", "A"}, {"UNID", "1KG"}}, sub.get());
    auto b = le("8525", {{"COD_ITEM", "A1"}, {"UNID", "KG"}}, sub.get());
    EXPECT_EQ(a->Key(), b->Key());
    QString colunas;
    TVariantArray valores;
    reg(b).ResgataLocate(colunas, valores);
    EXPECT_EQ(colunas, s("T829_COD_ITEM;T829_UNID"));
    EXPECT_EQ(valores, (TVariantArray{FbValue(s("A1")), FbValue(s("KG"))}));
    EXPECT_TRUE(adiciona(*sub, u"QAFItemIncentivado", std::move(a)));
    EXPECT_TRUE(adiciona(*sub, u"QAFItemIncentivado", std::move(b)));

    auto apuracao = le("8545", {{"COD_BF_ICMS", "07"}, {"IND_AP", "2"}, {"IND_ESP", "1"}});
    reg(apuracao).ResgataLocate(colunas, valores);
    EXPECT_EQ(colunas, s("T815_COD_BF_ICMS; T815_IND_AP;T815_IND_ESP"));
    EXPECT_EQ(valores, (TVariantArray{FbValue(s("07")), FbValue(2), FbValue(1)}));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(adiciona(*apuracao, u"AjusteSaldo", le("8560", {{"VL_01", "1,00"}}, apuracao.get())));
    reg(le("8570", {}, apuracao.get())).ResgataLocate(colunas, valores);
    EXPECT_TRUE(colunas.isEmpty());
    EXPECT_TRUE(valores.empty());
    reg(le("8550", {{"CFOP", "5102"}}, apuracao.get())).ResgataLocate(colunas, valores);
    EXPECT_EQ(colunas, s("T816_CFOP "));
}

// A line of another record or a dataset of another name gives an object with its kind only;
// names are compared upper-cased; objects built from rows take records into their lists.
TEST(Bloco8, EmptyObjectsAndDatasetNames)
{
    const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
    TInterfaceRegistro linha(&leiaute());
    preencheLinha(linha, "8175", {{"IND_UT", "1"}});
    auto utilizacao = le("8175", {{"IND_UT", "1"}});
    auto compensacao = criaRegistroDaLinha(*catalogo.porNome(u"TQCCCreditoAcumuladoCompDb"), utilizacao.get(), linha);
    EXPECT_FALSE(reg(compensacao).Completo());
    EXPECT_EQ(reg(compensacao).Dono(), nullptr);
    EXPECT_EQ(compensacao->Kind(), s("Lin8180"));
    compensacao.reset();

    struct Caso
    {
        const char16_t *classe;
        const char *dataset, *tabela;
        bool completo;
    };
    const Caso casos[] = {
        {u"TQCC", "CDSQVC", "QCC", false},
        {u"TQVA", "CdsQVA", "QVA", true},
        {u"TQVA", "CDSQAB", "QVA", false},
        {u"TQAFLanc", "CdsQAFLanc", "QAFLANC", true},
        {u"TQAFAjusteBeneficio", "CdsQAFAjusteBeneficio", "QAFAJUSTEBENEFICIO", true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.dataset);
        auto ds = test::dataSetDaTabela(s(c.dataset), test::tabela(c.tabela));
        ds->Append();
        ds->Post();
        const TClasseRegistro &classe = *catalogo.porNome(c.classe);
        auto r = criaRegistroDoDataSet(classe, nullptr, *ds);
        EXPECT_EQ(reg(r).Completo(), c.completo);
        for (const auto &f : classe.Filhos)
            EXPECT_EQ(reg(r).Lista(f.propriedade) != nullptr, c.completo) << f.propriedade.toStdString();
    }

    // An entry read from its row takes its items and partial values, and frees them with itself.
    auto ds = test::dataSetDaTabela(s("CDSQAFLANC"), test::tabela("QAFLANC"));
    ds->Append();
    ds->FieldByName(s("T812_NUM_DOC")).setAsInteger(5);
    ds->Post();
    auto lanc = criaRegistroDoDataSet(*catalogo.porNome(u"TQAFLanc"), nullptr, *ds);
    EXPECT_TRUE(adiciona(*lanc, u"ItensIcentivados", le("8535", {{"NUM_ITEM", "1"}}, lanc.get())));
    EXPECT_TRUE(adiciona(*lanc, u"ValoresParciais", le("8540", {{"CFOP", "5101"}}, lanc.get())));
    lanc.reset();

    // The writer of 8510 fills a dataset of its name in any case.
    auto ajuste = le("8510", {{"DE_BF_AJ", "123"}, {"IND_NAT_AJ", "1"}});
    auto dsAjuste = test::dataSetDaTabela(s("CdsQAFAjusteBeneficio"), test::tabela("QAFAJUSTEBENEFICIO"));
    dsAjuste->Append();
    reg(ajuste).ResgataDataSet(*dsAjuste);
    EXPECT_EQ(dsAjuste->FieldByName(s("T828_DE_BF_AJ")).AsInteger(), 123);
}

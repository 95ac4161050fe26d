// Blocks I, J and Z: keys as the records compose them, the order and refusals of the owners'
// lists, and the dataset writer's name compare.

#include "platform/dataset/client_data_set.h"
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

// The key texts of the records, as the messages of a refused record show them.
TEST(BlocosIJZ, KeysAsTheRecordsComposeThem)
{
    // One row of the table: the name shown when it fails, the record, the fields put in its line
    // and the key expected. valores only refers to its pairs, which live as long as casos because
    // the table is brace-initialised in place.
    struct Caso
    {
        const char *nome, *id;
        std::initializer_list<test::ValorLinha> valores;
        const char *chave;
    };
    // Key parts are joined with no separator, so account 1.1 and cost centre 01 read 1.101.
    // Integers lose their leading zeros (0007 gives 7), texts keep even a leading space, dates
    // read as yyyymmdd, and a missing key date reads as 30/12/1899 instead of vanishing.
    const Caso casos[] = {
        {"I050 date then account", "I050", {{"DT_ALT", "01012014"}, {"COD_CTA", "1.01"}}, "201401011.01"},
        {"I050 without date: the zero day", "I050", {{"COD_CTA", "1.01"}}, "189912301.01"},
        {"I150 both dates", "I150", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}}, "2014010120140131"},
        {"I100 date and cost centre", "I100", {{"DT_ALT", "05022014"}, {"COD_CCUS", "CC1"}}, "20140205CC1"},
        {"I155 account and cost centre", "I155", {{"COD_CTA", "1.1"}, {"COD_CCUS", "01"}}, "1.101"},
        {"I250 account, cost centre and side", "I250", {{"COD_CTA", "3.1"}, {"COD_CCUS", "CC1"}, {"IND_DC", "D"}},
         "3.1CC1D"},
        {"I012 order number without zeros", "I012", {{"NUM_ORD", "0007"}}, "7"},
        {"I015 empty key", "I015", {{"COD_CTA_RES", "1.1"}}, ""},
        {"J100 code and group", "J100", {{"COD_AGL", "1"}, {"IND_GRP_BAL", "A"}}, "1A"},
        {"J930 CPF as stored", "J930", {{"IDENT_CPF", " 11144477735"}}, " 11144477735"},
        {"Z020 movement, participant, title kind and number", "Z020",
         {{"IND_MOV", "0"}, {"COD_PART", "P1"}, {"IND_TIT", "1"}, {"NUM_TIT", "77"}}, "0P1177"},
        {"Z050 movement and date", "Z050", {{"IND_MOV", "2"}, {"DT_OPER", "03022014"}}, "220140203"},
        {"Z050 without date: the zero day", "Z050", {{"IND_MOV", "2"}}, "218991230"},
        {"Z200 asset code", "Z200", {{"COD_BEM", "B-01"}}, "B-01"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(le(c.id, c.valores)->Key(), s(c.chave));
    }
}

// Two items of one entry on the same account are told apart by cost centre and side; the same
// account, cost centre and side is refused; the same item under another entry is accepted.
TEST(BlocosIJZ, EntryItemsOnOneAccountDifferByCostCentreAndSide)
{
    auto lancamento = le("I200", {{"NUM_LCTO", "L1"}});
    auto outro = le("I200", {{"NUM_LCTO", "L2"}});
    // Builds an item that knows its owner but is not yet in the owner's list; adiciona puts it
    // there. Each call makes a new object, so the repeated item below has an equal key without
    // being the same instance.
    auto item = [&](TZetReg *dono, const char *conta, const char *centro, const char *lado) {
        return le("I250", {{"COD_CTA", conta}, {"COD_CCUS", centro}, {"IND_DC", lado}, {"VL_DC", "1,00"}}, dono);
    };
    EXPECT_TRUE(adiciona(*lancamento, u"PartidasLancamento", item(lancamento.get(), "3.1", "CC1", "D")));
    EXPECT_TRUE(adiciona(*lancamento, u"PartidasLancamento", item(lancamento.get(), "3.1", "CC2", "D")));
    EXPECT_TRUE(adiciona(*lancamento, u"PartidasLancamento", item(lancamento.get(), "3.1", "CC1", "C")));
    EXPECT_TRUE(adiciona(*lancamento, u"PartidasLancamento", item(lancamento.get(), "3.1", "", "C")));
    EXPECT_FALSE(adiciona(*lancamento, u"PartidasLancamento", item(lancamento.get(), "3.1", "CC1", "D")));
    EXPECT_TRUE(adiciona(*outro, u"PartidasLancamento", item(outro.get(), "3.1", "CC1", "D")));
    // Four were accepted: the refused repeat left the list as it was, and the item of L2 went to
    // that entry's own list.
    EXPECT_EQ(reg(lancamento).Lista(u"PartidasLancamento")->Count(), 4);

    QString colunas;
    TVariantArray valores;
    // The item is a temporary that dies at the end of this statement, so only what ResgataLocate
    // put in colunas and valores can be checked afterwards: one value for each column named.
    reg(item(nullptr, "3.1", "CC1", "D")).ResgataLocate(colunas, valores);
    EXPECT_EQ(colunas, s("T614_COD_CTA; T614_COD_CCUS; T614_IND_DC"));
    EXPECT_EQ(valores.size(), 3u);

    // Accounts 2, 10 and 1 are held as texts order them.
    auto ordem = le("I200", {{"NUM_LCTO", "L3"}});
    for (const char *conta : {"2", "10", "1"})
        ASSERT_TRUE(adiciona(*ordem, u"PartidasLancamento", item(ordem.get(), conta, "", "D")));
    // Keys are compared part by part. As joined texts 10D would come before 1D, because the digit
    // 0 sorts before D; with the account compared on its own, 1 comes before 10 and 10 before 2.
    EXPECT_EQ(chaves(*reg(ordem).Lista(u"PartidasLancamento")), (QStringList{s("1D"), s("10D"), s("2D")}));
}

// The owners' lists: duplicates refused within one owner, accepted under another or in the
// other list; empty keys never refused; keys whose parts run together kept apart.
TEST(BlocosIJZ, OwnersListsOrderAndRefuse)
{
    auto termo = le("J900", {{"NUM_ORD", "1"}});
    auto termo2 = le("J900", {{"NUM_ORD", "2"}});
    auto signatario = [&](TZetReg *dono) { return le("J930", {{"IDENT_CPF", "11144477735"}}, dono); };
    EXPECT_TRUE(adiciona(*termo, u"IdSignatariosEscrituracao", signatario(termo.get())));
    EXPECT_FALSE(adiciona(*termo, u"IdSignatariosEscrituracao", signatario(termo.get())));
    EXPECT_TRUE(adiciona(*termo2, u"IdSignatariosEscrituracao", signatario(termo2.get())));

    auto demonstracao = le("J005", {{"ID_DEM", "1"}});
    auto balanco = [&] { return le("J100", {{"COD_AGL", "1"}, {"IND_GRP_BAL", "A"}}, demonstracao.get()); };
    EXPECT_TRUE(adiciona(*demonstracao, u"BalancosPatrimoniais", balanco()));
    // The same code and letter in the other list of the same owner: duplicates are looked for
    // within one list.
    EXPECT_TRUE(adiciona(*demonstracao, u"ResultadosExercicios",
                         le("J150", {{"COD_AGL", "1"}, {"IND_VL", "A"}}, demonstracao.get())));
    EXPECT_FALSE(adiciona(*demonstracao, u"BalancosPatrimoniais", balanco()));

    auto titulo = le("Z020", {{"IND_MOV", "0"}, {"COD_PART", "P1"}, {"IND_TIT", "1"}, {"NUM_TIT", "77"}});
    for (int n = 1; n <= 12; ++n)
        ASSERT_TRUE(adiciona(*titulo, u"Parcelas",
                             le("Z025", {{"NUM_PARC", QByteArray::number(n).constData()}}, titulo.get())));
    // The numbers order as texts, which puts 10, 11 and 12 between 1 and 2; position n in the list
    // is not instalment n.
    EXPECT_EQ(chaves(*reg(titulo).Lista(u"Parcelas")).join(u','), s("1,10,11,12,2,3,4,5,6,7,8,9"));
    EXPECT_FALSE(adiciona(*titulo, u"Parcelas", le("Z025", {{"NUM_PARC", "10"}}, titulo.get())));

    auto livro = le("I012", {{"NUM_ORD", "1"}});
    // I015 has an empty key, as the table of keys above shows, so three equal records are
    // accepted.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(adiciona(*livro, u"IdentificacaoContas", le("I015", {{"COD_CTA_RES", "1.1"}}, livro.get())));
    auto saldo = le("I150", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}});
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(adiciona(*saldo, u"SaldosPeriodicosAssDigital", le("I151", {{"ASSIN_DIG", "AB"}}, saldo.get())));
    // Both results start with leftovers, to show that a record without a key clears them and does
    // not merely leave them untouched.
    QString colunas = s("x");
    TVariantArray valores{FbValue(1)};
    reg(le("I151", {})).ResgataLocate(colunas, valores);
    EXPECT_TRUE(colunas.isEmpty());
    EXPECT_TRUE(valores.empty());

    // 1.1 + 01 and 1.10 + 1 show the same text but are different balances.
    auto a = le("I155", {{"COD_CTA", "1.1"}, {"COD_CCUS", "01"}}, saldo.get());
    auto b = le("I155", {{"COD_CTA", "1.10"}, {"COD_CCUS", "1"}}, saldo.get());
    // Compared before the two calls below, which move a and b away and leave them null.
    EXPECT_EQ(a->Key(), b->Key());
    EXPECT_TRUE(adiciona(*saldo, u"DetalheSaldosPeriodicos", std::move(a)));
    EXPECT_TRUE(adiciona(*saldo, u"DetalheSaldosPeriodicos", std::move(b)));
    EXPECT_FALSE(adiciona(*saldo, u"DetalheSaldosPeriodicos",
                          le("I155", {{"COD_CTA", "1.1"}, {"COD_CCUS", "01"}}, saldo.get())));
}

// The dataset writer compares the dataset's name upper-cased; another dataset is left alone, and
// a dataset row of another name builds an empty object.
TEST(BlocosIJZ, DatasetWriterComparesTheNameUpperCased)
{
    auto plano = le("I050", {{"DT_ALT", "01012014"}, {"COD_CTA", "1.01"}, {"CTA", "Caixa"}});
    for (const auto &[nome, escreve] : std::vector<std::pair<QString, bool>>{
             {s("CdsPlanoContas"), true}, {s("CDSPLANOCONTAS"), true}, {s("CdsCentroCusto"), false}}) {
        SCOPED_TRACE(nome.toStdString());
        // The columns are those of PLANOCONTAS in each of the three cases, so the name alone
        // decides whether the row is written.
        auto ds = test::dataSetDaTabela(nome, test::tabela("PLANOCONTAS"));
        ds->Append();
        reg(plano).ResgataDataSet(*ds);
        // Under the other name the column was not set and stays null, which AsString gives as an
        // empty text.
        EXPECT_EQ(ds->FieldByName(s("T606_COD_CTA")).AsString(), escreve ? s("1.01") : QString());
        ds->Post();
        // Reading applies the same name check: under CdsCentroCusto the object comes back not
        // Completo, so its key is not compared, while its Kind still comes from the class.
        auto lido = criaRegistroDoDataSet(reg(plano).Classe(), nullptr, *ds);
        EXPECT_EQ(reg(lido).Completo(), escreve);
        if (escreve) {
            EXPECT_EQ(lido->Key(), plano->Key());
        }
        EXPECT_EQ(lido->Kind(), s("LinI050"));
    }
}

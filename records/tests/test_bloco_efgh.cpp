// The ICMS and IPI ledgers of block E, blocks F, G and H: keys, order and duplicates of their
// lists, locate values, and every record going line -> object -> database -> dataset -> line
// unchanged, with the per-state ST totals rebuilt from the rows written.

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/tests/inicio_teste.h"
#include "database/layout_schema.h"
#include "database/layout_tables.h"
#include "database/tests/base_antiga.h"
#include "database/tests/metadados_teste.h"
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/firebird/fb_error.h"
#include "platform/format/date_time.h"
#include "records/base/classe_registro.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <QDir>

#include <iterator>
#include <tuple>

namespace test_bloco_efgh {

using namespace tavir;
using test::s;
using test::reg;
using test::chaves;

using test::preencheLinha;
using test::tabela;

namespace {

const TClasseRegistro &classe(const QString &nome)
{
    // The lookup gives null for an unknown name. Throwing with the name in the message stops the
    // test at the misspelt class, and callers can use the returned reference without a check.
    const TClasseRegistro *c = TCatalogoClasses::instancia().porNome(nome);
    if (!c)
        throw std::runtime_error("unknown class " + nome.toStdString());
    return *c;
}

// An object of the class whose line constructor takes the id, from a line with those values.
std::unique_ptr<TZetReg> novo(const char *id, std::initializer_list<test::ValorLinha> valores, TZetReg *dono = nullptr)
{
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, id, valores);
    // The class is found from the same id that filled the line, so the object and its line agree.
    // To build an object from a line of another record, a test has to call criaRegistroDaLinha
    // itself with the class it wants.
    const TClasseRegistro *c = TCatalogoClasses::instancia().porId(QString::fromUtf8(id));
    if (!c)
        throw std::runtime_error(std::string("no class for ") + id);
    return criaRegistroDaLinha(*c, dono, linha);
}

// Adds the objects in turn; true for each one the list took.
std::vector<bool> adiciona(TColecaoZetReg &lista, std::vector<std::unique_ptr<TZetReg>> objetos)
{
    // The result has one entry per object, in the order given, so {true, false, true} says that
    // the second was refused.
    std::vector<bool> out;
    for (auto &o : objetos) {
        // A refusal shows itself as EOperacaoInvalida, and that is the one exception turned into
        // false. Another kind of error leaves the function and fails the test.
        try {
            lista.Add(o);
            out.push_back(true);
        } catch (const EOperacaoInvalida &) {
            out.push_back(false);
        }
    }
    return out;
}

// These 54 ids drive both the layout check and the database round trip. An owner need not stand
// before its children here, because the round trip writes a missing owner when it first needs one.
const char *const kIds[] = {"E300", "E305", "E310", "E330", "E340", "E350", "E360", "E500", "E520", "E525",
                            "E540", "E550", "E560", "F025", "F030", "F035", "F205", "F210", "F215", "F220",
                            "F225", "F230", "F255", "G025", "G030", "G050", "G175", "G200", "G210", "G215",
                            "G220", "G230", "G240", "G260", "G270", "G400", "G410", "G420", "G430", "G440",
                            "G450", "G460", "G600", "G605", "G610", "G615", "G620", "G621", "G625", "H020",
                            "H030", "H040", "H050", "H060"};

} // namespace

// Each record id of these blocks has its class, the class's kind is "Lin" and the id, and every
// field the layout gives the record is in the class's map; the map's other entries are columns
// of the database that no line carries.
TEST(BlocosEFGH, EveryRecordHasItsClassWithEveryLayoutField)
{
    for (const char *id : kIds) {
        SCOPED_TRACE(id);
        const TClasseRegistro *c = TCatalogoClasses::instancia().porId(s(id));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Kind, s("Lin") + s(id));
        const TRegistroZET *r = test::leiaute().Registros().getById(s(id));
        ASSERT_NE(r, nullptr);
        // Both lists keep their order, and the comparison at the end includes it: a class map that
        // holds the right fields in a different order from the layout fails as well.
        QStringList doLeiaute, doMapa;
        for (int i = 0; i < r->Count(); ++i) {
            if (r->getCampoZET(i)->Nome() != QLatin1String("LIN"))
                doLeiaute << r->getCampoZET(i)->Nome();
        }
        // Just the first map of the class is compared. Its entries marked soBanco are kept out of
        // the list, but are checked the other way round: their names must not appear in the
        // layout's record.
        for (const auto &campo : c->Mapas.front().campos) {
            if (!campo.soBanco)
                doMapa << campo.nome;
            else
                EXPECT_FALSE(doLeiaute.contains(campo.nome)) << campo.nome.toStdString();
        }
        EXPECT_EQ(doMapa, doLeiaute);
    }
    // The kinds of the STDA records have no value of their own.
    auto g600 = novo("G600", {});
    // The class of G600 has the text kind LinG600, as the loop above checked, yet its enumerated
    // kind is undefined. Code that chooses by ZetKind cannot recognise this record and has to use
    // the text.
    EXPECT_EQ(g600->ZetKind(), skIndefinido);
    auto h060 = novo("H060", {});
    EXPECT_EQ(h060->ZetKind(), skLinH060);
}

// Keys as the lists compare them and show them in messages.
TEST(BlocosEFGH, KeysOfTheRecords)
{
    // Each row has the fields set on the line and the key they must give. Parts are joined without
    // separators, for example SP, 1, 52013, 100099 and 20130610 for G440.
    struct Caso
    {
        const char *id;
        std::initializer_list<test::ValorLinha> valores;
        const char *chave;
    };
    // Numbers lose what does not change their value: ALIQ_ISS 2,00 shows as 2, COD_AJ 005 as 5 and
    // COD_NCM 01012100 as 1012100. Text keeps its zeros, as in COD_MOD 01. For E310 an absent
    // IND_IMUN adds nothing to the key, while a given 0 adds "0", so 5102 and 51020 are different
    // texts. A missing date shows as 18991230.
    const Caso casos[] = {
        {"E305", {{"IND_MRO", "0"}, {"IND_OPER", "1"}, {"DT_DOC", "05032014"}, {"COP", "ST"}}, "0120140305ST"},
        {"E305", {{"IND_MRO", "0"}, {"IND_OPER", "1"}, {"COP", "ST"}}, "0118991230ST"},
        {"E310", {{"CFOP", "5102"}}, "5102"},
        {"E310", {{"CFOP", "5102"}, {"IND_IMUN", "1"}}, "51021"},
        {"E310", {{"CFOP", "5102"}, {"IND_IMUN", "0"}}, "51020"},
        {"E330", {{"IND_TOT", "2"}}, "2"},
        {"E520", {{"CFOP", "5101"}}, "5101"},
        {"E525", {{"IND_TOT", "1"}}, "1"},
        {"F025", {{"NUM_AUT", "AUT7"}, {"COD_PART", "P1"}}, "AUT7P1"},
        {"F030", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "10"}}, "01A10"},
        {"F035", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "0"}, {"NUM_DOC", "15"}}, "01A015"},
        {"F205", {{"BOMBA", "B1"}, {"EQP_CNPJ", "11222333000181"}}, "B1"},
        {"F210", {{"COD_ITEM", "GAS"}}, "GAS"},
        {"F215", {{"IND_TOT", "0"}, {"DT_MOV", "31012014"}}, "020140131"},
        {"F220", {{"TANQUE", "T1"}}, "T1"},
        {"F230", {{"BOMBA", "B1"}, {"BICO", "2"}}, "B12"},
        {"F255", {{"ID_VEIC", "JKL1234"}}, "JKL1234"},
        {"G025", {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "0"}}, "0101A0"},
        {"G030", {{"COD_MOD", "2D"}, {"ECF_CX", "3"}, {"CRO", "12"}}, "2D312"},
        {"G050", {{"IND_MRO", "1"}, {"IND_OPER", "0"}, {"DT_DOC", "02012014"}, {"COP", "VN"}}, "1020140102VN"},
        {"G175", {{"IND_MOV", "2"}, {"DT_OPER", "15022014"}}, "220140215"},
        {"G200", {{"COP", "PS"}}, "PS"},
        {"G210", {{"ALIQ_ISS", "2,00"}}, "2"},
        {"G210", {{"ALIQ_ISS", "2,50"}}, "2,5"},
        {"G215", {{"IND_OPER", "1"}, {"COD_MUN", "5300108"}}, "15300108"},
        {"G220", {{"IND_TOT", "3"}}, "3"},
        {"G240", {{"COD_PART", "FIL1"}}, "FIL1"},
        {"G260", {{"COD_MUN_OR", "5300108"}, {"COD_OR", "2"}, {"PER_REF", "12014"}, {"COD_REC", "R9"}}, "53001082R9"},
        {"G270", {{"IND_OPER", "0"}, {"COD_PART", "T3"}}, "0T3"},
        {"G400", {{"CFOP", "6102"}}, "6102"},
        {"G410", {{"IND_TOT", "1"}}, "1"},
        {"G430", {{"COD_AJ", "005"}}, "5"},
        {"G440", {{"UF_OR", "SP"}, {"COD_OR", "1"}, {"PER_REF", "52013"}, {"COD_REC", "100099"}, {"DT_VCTO", "10062013"}},
         "SP15201310009920130610"},
        {"G450", {{"IND_OPER", "1"}}, "1"},
        {"G460", {{"UF", "BA"}}, "BA"},
        {"G605", {{"IND_SIT", "10"}}, "10"},
        {"G615", {{"UF", "GO"}}, "GO"},
        {"G620", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}}, "1"},
        {"G621", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"UF", "SP"}}, "10SP"},
        {"G625", {{"UF", "SP"}, {"IND_TP_ST", "1"}}, "SP1"},
        {"H020", {{"IND_DT", "0"}, {"DT_INV", "31122013"}}, "020131231"},
        {"H020", {{"IND_DT", "0"}}, "018991230"},
        {"H030", {{"IND_POSSE", "1"}, {"COD_ITEM", "23"}, {"UNID", "UN"}}, "123UN"},
        {"H040", {{"IND_POSSE", "2"}}, "2"},
        {"H050", {{"IND_ITEM", "10"}}, "10"},
        {"H060", {{"COD_NCM", "01012100"}}, "1012100"},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(std::string(caso.id) + " " + caso.chave);
        auto r = novo(caso.id, caso.valores);
        // A record built from a line of its own id must be complete, even when that line gives
        // just a few of its fields. The key is read after this is known.
        ASSERT_TRUE(reg(r).Completo());
        EXPECT_EQ(r->Key(), s(caso.chave));
    }
    // These records have no key, so nothing in their values can make them duplicates, and no
    // search columns exist for them.
    for (const char *id : {"E300", "E340", "E350", "E360", "E500", "E540", "E550", "E560", "F225", "G230", "G420",
                           "G600", "G610"}) {
        SCOPED_TRACE(id);
        auto r = novo(id, {});
        EXPECT_TRUE(r->Key().isEmpty());
        // Both outputs start with something in them, so the test sees that ResgataLocate clears
        // what the caller passed in. If it merely left them untouched, "x" and the value 1 would
        // still be there.
        QString campos = s("x");
        TVariantArray valores{FbValue(1)};
        r->ResgataLocate(campos, valores);
        EXPECT_TRUE(campos.isEmpty());
        EXPECT_TRUE(valores.empty());
    }
}

// The locate columns and their typed values, in the order of the columns.
TEST(BlocosEFGH, LocateColumnsAndValues)
{
    // The column list is compared as text, including whether a space follows each semicolon, and
    // the values are compared with their types, so 5102 as a number is not the same as "5102".
    struct Caso
    {
        const char *id;
        std::initializer_list<test::ValorLinha> valores;
        const char *colunas;
        TVariantArray esperados;
    };
    // An IND_IMUN that the line leaves out gives 0 here, although it adds nothing to the key text.
    // The locate can also hold more than the key shows: G605 has the key 10 from IND_SIT alone but
    // searches by three amounts too, and G620 shows IND_OPER but searches by IND_EMIT as well.
    const Caso casos[] = {
        {"E305",
         {{"IND_MRO", "0"}, {"IND_OPER", "1"}, {"DT_DOC", "05032014"}, {"COP", "ST"}},
         "T383_IND_MRO; T383_IND_OPER; T383_DT_DOC; T383_COP",
         {FbValue(0), FbValue(1), FbValue(QDate(2014, 3, 5)), FbValue(s("ST"))}},
        {"E310", {{"CFOP", "5102"}}, "T384_CFOP;T384_IND_IMUN", {FbValue(5102), FbValue(0)}},
        {"E520", {{"CFOP", "1101"}}, "T392_CFOP", {FbValue(1101)}},
        {"F215", {{"IND_TOT", "1"}, {"DT_MOV", "02012014"}}, "T410_IND_TOT; T410_DT_MOV", {FbValue(1), FbValue(QDate(2014, 1, 2))}},
        {"F035",
         {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", "0"}, {"NUM_DOC", "15"}},
         "T404_COD_MOD; T404_SER; T404_SUB; T404_NUM_DOC",
         {FbValue(s("01")), FbValue(s("A")), FbValue(0), FbValue(15)}},
        {"G210", {{"ALIQ_ISS", "2,50"}}, "T508_ALIQ_ISS", {FbValue(2.5)}},
        {"G440",
         {{"UF_OR", "SP"}, {"COD_OR", "1"}, {"PER_REF", "52013"}, {"COD_REC", "100099"}, {"DT_VCTO", "10062013"}},
         "T518_UF_OR; T518_COD_OR; T518_PER_REF; T518_COD_REC; T518_DT_VCTO",
         {FbValue(s("SP")), FbValue(1), FbValue(52013), FbValue(s("100099")), FbValue(QDate(2013, 6, 10))}},
        {"G605",
         {{"IND_SIT", "1"}, {"VL_TOT_ANTC_NF", "1,50"}, {"VL_TOT_AJ_ANTC", "2,00"}, {"VL_TOT_DA_ANTC", "3,25"}},
         "T541_IND_SIT; T541_VL_TOT_ANTC_NF; T541_VL_TOT_AJ_ANTC; T541_VL_TOT_DA_ANTC",
         {FbValue(1), FbValue(1.5), FbValue(2.0), FbValue(3.25)}},
        {"G620", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}}, "T544_IND_OPER;T544_IND_EMIT", {FbValue(1), FbValue(0)}},
        {"G621", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"UF", "BA"}}, "TA02_IND_OPER;TA02_IND_EMIT;TA02_UF",
         {FbValue(1), FbValue(0), FbValue(s("BA"))}},
        // Every column of the key, so that two types of one state are told apart.
        {"G625", {{"UF", "SP"}, {"IND_TP_ST", "2"}}, "T545_UF; T545_IND_TP_ST", {FbValue(s("SP")), FbValue(2)}},
        {"H020", {{"IND_DT", "0"}, {"DT_INV", "31122013"}}, "T551_IND_DT; T551_DT_INV", {FbValue(0), FbValue(QDate(2013, 12, 31))}},
        {"H030",
         {{"IND_POSSE", "1"}, {"COD_PART", "P2"}, {"COD_ITEM", "3"}, {"UNID", "UN"}},
         "T552_IND_POSSE; T552_COD_PART;T552_COD_ITEM; T552_UNID",
         {FbValue(1), FbValue(s("P2")), FbValue(s("3")), FbValue(s("UN"))}},
        {"H060", {{"COD_NCM", "01012100"}}, "T555_COD_NCM", {FbValue(1012100)}},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.id);
        auto r = novo(caso.id, caso.valores);
        QString campos;
        TVariantArray valores;
        r->ResgataLocate(campos, valores);
        EXPECT_EQ(campos, s(caso.colunas));
        // The values must match the column list in number and position, because the two are used
        // as pairs in a search.
        EXPECT_EQ(valores, caso.esperados);
    }
}

// What the owners' lists accept, refuse and in which order they hold it.
TEST(BlocosEFGH, ListsOrderAndRefuseByKey)
{
    // E300 is the owner for the first group of checks. Its six lists must be there and empty
    // before a child is added.
    auto e300 = novo("E300", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}});
    for (const char *lista : {"MapasResumo", "ValoresCFOP", "ValoresEntradaSaida", "AjustesApuracao", "ObrigacoesRecolher",
                              "Apuracoes"}) {
        ASSERT_NE(reg(e300).Lista(s(lista)), nullptr) << lista;
        EXPECT_EQ(reg(e300).Lista(s(lista))->Count(), 0) << lista;
    }
    TColecaoZetReg &cfops = *reg(e300).Lista(u"ValoresCFOP");
    std::vector<std::unique_ptr<TZetReg>> e310;
    e310.push_back(novo("E310", {{"CFOP", "5102"}}, e300.get()));
    e310.push_back(novo("E310", {{"CFOP", "5102"}}, e300.get()));
    e310.push_back(novo("E310", {{"CFOP", "5102"}, {"IND_IMUN", "1"}}, e300.get()));
    // The second 5102 equals the first and is refused. The third has IND_IMUN 1, which makes its
    // key 51021, so the same CFOP can stand twice in the period.
    EXPECT_EQ(adiciona(cfops, std::move(e310)), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(chaves(cfops), (QStringList{s("5102"), s("51021")}));
    EXPECT_EQ(cfops.getItem(0)->Kind(), s("LinE310"));

    std::vector<std::unique_ptr<TZetReg>> e330;
    e330.push_back(novo("E330", {{"IND_TOT", "1"}}, e300.get()));
    e330.push_back(novo("E330", {{"IND_TOT", "1"}}, e300.get()));
    EXPECT_EQ(adiciona(*reg(e300).Lista(u"ValoresEntradaSaida"), std::move(e330)), (std::vector<bool>{true, false}));

    // Any number of apurações, adjustments and obligations, in the order added.
    std::vector<std::unique_ptr<TZetReg>> e340;
    // E340 has no key, so both are kept, and the index then follows the order of adding: item 0 is
    // the one with VL_01 equal to 1,00.
    e340.push_back(novo("E340", {{"VL_01", "1,00"}}, e300.get()));
    e340.push_back(novo("E340", {{"VL_01", "2,00"}}, e300.get()));
    EXPECT_EQ(adiciona(*reg(e300).Lista(u"Apuracoes"), std::move(e340)), (std::vector<bool>{true, true}));
    // The list gives back the base type. The cast is needed to read values and lists by name, and
    // it relies on the list holding declared records, as novo created them here.
    auto *apuracao = static_cast<TRegistroDeclarado *>(reg(e300).Lista(u"Apuracoes")->getItem(0));
    EXPECT_EQ(apuracao->Real(u"VL_01"), 1.0L);
    EXPECT_EQ(apuracao->Dono(), e300.get());
    EXPECT_EQ(apuracao->Lista(u"ICMSAjusteApuracao")->Count(), 0);
    EXPECT_EQ(apuracao->Lista(u"ICMSObrigacaoRecolher")->Count(), 0);

    auto e500 = novo("E500", {});
    std::vector<std::unique_ptr<TZetReg>> e520;
    e520.push_back(novo("E520", {{"CFOP", "5101"}}, e500.get()));
    e520.push_back(novo("E520", {{"CFOP", "1101"}}, e500.get()));
    e520.push_back(novo("E520", {{"CFOP", "5101"}}, e500.get()));
    EXPECT_EQ(adiciona(*reg(e500).Lista(u"ValoresCFOP"), std::move(e520)), (std::vector<bool>{true, true, false}));
    // 1101 was added second but comes first, so keyed records are sorted while they are added; the
    // position in the list says nothing about when a record came.
    EXPECT_EQ(chaves(*reg(e500).Lista(u"ValoresCFOP")), (QStringList{s("1101"), s("5101")}));

    // Keys compare as texts.
    auto f025 = novo("F025", {{"NUM_AUT", "1"}});
    std::vector<std::unique_ptr<TZetReg>> f030;
    for (const char *sub : {"1", "2", "10", "2"})
        f030.push_back(novo("F030", {{"COD_MOD", "01"}, {"SER", "A"}, {"SUB", sub}}, f025.get()));
    EXPECT_EQ(adiciona(*reg(f025).Lista(u"DocumentoSolicitado"), std::move(f030)), (std::vector<bool>{true, true, true, false}));
    // As text, 01A10 stands before 01A2. Code that walks this list must not expect the SUB values
    // in numeric order.
    EXPECT_EQ(chaves(*reg(f025).Lista(u"DocumentoSolicitado")), (QStringList{s("01A1"), s("01A10"), s("01A2")}));

    auto f220 = novo("F220", {{"TANQUE", "T1"}});
    EXPECT_EQ(reg(f220).Lista(u"Encerrante")->Count(), 0);
    std::vector<std::unique_ptr<TZetReg>> f225;
    // The numbers are added as 3, 1, 2 and must stay so: without a key there is neither sorting
    // nor refusal. The checks below look at the first and the last to show it.
    for (const char *doc : {"3", "1", "2"})
        f225.push_back(novo("F225", {{"NUM_DOC", doc}}, f220.get()));
    EXPECT_EQ(adiciona(*reg(f220).Lista(u"TanqueEntrada"), std::move(f225)), (std::vector<bool>{true, true, true}));
    TColecaoZetReg &entradas = *reg(f220).Lista(u"TanqueEntrada");
    EXPECT_EQ(static_cast<TRegistroDeclarado *>(entradas.getItem(0))->Inteiro(u"NUM_DOC"), 3);
    EXPECT_EQ(static_cast<TRegistroDeclarado *>(entradas.getItem(2))->Inteiro(u"NUM_DOC"), 2);

    auto g600 = novo("G600", {});
    std::vector<std::unique_ptr<TZetReg>> g605;
    for (const char *sit : {"1", "2", "10", "1"})
        g605.push_back(novo("G605", {{"IND_SIT", sit}}, g600.get()));
    EXPECT_EQ(adiciona(*reg(g600).Lista(u"SubtotaisUF"), std::move(g605)), (std::vector<bool>{true, true, true, false}));
    // Situation 10 stands between 1 and 2, the same text order as for the other numeric keys.
    EXPECT_EQ(chaves(*reg(g600).Lista(u"SubtotaisUF")), (QStringList{s("1"), s("10"), s("2")}));

    // One G621 per state under one G620; the same operation, issuer and state twice is refused.
    auto g620 = novo("G620", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}});
    std::vector<std::unique_ptr<TZetReg>> g621;
    for (const char *uf : {"SP", "BA", "SP"})
        g621.push_back(novo("G621", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"UF", uf}}, g620.get()));
    EXPECT_EQ(adiciona(*reg(g620).Lista(u"GIEFSTDASTTotalUF"), std::move(g621)), (std::vector<bool>{true, true, false}));
    std::vector<std::unique_ptr<TZetReg>> g625;
    for (const auto &[uf, tipo] : std::vector<std::pair<const char *, const char *>>{{"SP", "1"}, {"SP", "2"}, {"BA", "1"}, {"SP", "1"}})
        g625.push_back(novo("G625", {{"UF", uf}, {"IND_TP_ST", tipo}}, g620.get()));
    // SP may appear once for each type, so (SP, 1) and (SP, 2) are both taken, and the second (SP,
    // 1) is refused.
    EXPECT_EQ(adiciona(*reg(g620).Lista(u"GIEFSTDASTUF"), std::move(g625)), (std::vector<bool>{true, true, true, false}));

    auto g450 = novo("G450", {{"IND_OPER", "0"}});
    std::vector<std::unique_ptr<TZetReg>> g460;
    for (const char *uf : {"BA", "AL", "SP", "AL"})
        g460.push_back(novo("G460", {{"UF", uf}}, g450.get()));
    EXPECT_EQ(adiciona(*reg(g450).Lista(u"SubtotaisUF"), std::move(g460)), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(chaves(*reg(g450).Lista(u"SubtotaisUF")), (QStringList{s("AL"), s("BA"), s("SP")}));

    std::vector<std::unique_ptr<TZetReg>> g430;
    for (const char *aj : {"6", "50", "5"})
        g430.push_back(novo("G430", {{"COD_AJ", aj}}));
    // The lists of this group belong to no record, which shows that order and refusal come from
    // the list and the objects' keys, not from an owner.
    TColecaoZetReg ajustes;
    adiciona(ajustes, std::move(g430));
    EXPECT_EQ(chaves(ajustes), (QStringList{s("5"), s("50"), s("6")}));

    // Records that differ only outside their key are duplicates.
    std::vector<std::unique_ptr<TZetReg>> g260;
    g260.push_back(novo("G260", {{"COD_MUN_OR", "5300108"}, {"COD_OR", "1"}, {"PER_REF", "12014"}, {"COD_REC", "R"}}));
    g260.push_back(novo("G260", {{"COD_MUN_OR", "5300108"}, {"COD_OR", "1"}, {"PER_REF", "22014"}, {"COD_REC", "R"}}));
    TColecaoZetReg obrigacoes;
    // The two differ in PER_REF alone, 12014 and 22014, and that field is not part of the G260
    // key. The obligation of the second period is therefore refused by a list that already holds
    // the first.
    EXPECT_EQ(adiciona(obrigacoes, std::move(g260)), (std::vector<bool>{true, false}));

    auto h020 = novo("H020", {{"IND_DT", "0"}, {"DT_INV", "31122013"}});
    std::vector<std::unique_ptr<TZetReg>> h030;
    h030.push_back(novo("H030", {{"IND_POSSE", "1"}, {"COD_ITEM", "23"}, {"UNID", "UN"}}, h020.get()));
    h030.push_back(novo("H030", {{"IND_POSSE", "1"}, {"COD_PART", "2"}, {"COD_ITEM", "3"}, {"UNID", "UN"}}, h020.get()));
    h030.push_back(novo("H030", {{"IND_POSSE", "0"}, {"COD_ITEM", "23"}, {"UNID", "UN"}}, h020.get()));
    // The first two show the same key, but their parts differ: neither line is lost.
    EXPECT_EQ(h030[0]->Key(), s("123UN"));
    // The keys are read before h030 is handed over, because the move below leaves the vector
    // without its objects. The first has no participant and item 23; the second has participant 2
    // and item 3.
    EXPECT_EQ(h030[1]->Key(), s("123UN"));
    h030.push_back(novo("H030", {{"IND_POSSE", "1"}, {"COD_ITEM", "23"}, {"UNID", "UN"}}, h020.get()));
    // The third differs in IND_POSSE and the fourth repeats the first in each part, so only the
    // fourth is refused. A comparison of the joined texts would have refused the second as well.
    EXPECT_EQ(adiciona(*reg(h020).Lista(u"DetalhesInventario"), std::move(h030)),
              (std::vector<bool>{true, true, true, false}));
    std::vector<std::unique_ptr<TZetReg>> h040, h050;
    for (const char *p : {"2", "0", "1"})
        h040.push_back(novo("H040", {{"IND_POSSE", p}}, h020.get()));
    for (const char *i : {"2", "10", "1", "2"})
        h050.push_back(novo("H050", {{"IND_ITEM", i}}, h020.get()));
    adiciona(*reg(h020).Lista(u"SubtotaisPossuidor"), std::move(h040));
    EXPECT_EQ(adiciona(*reg(h020).Lista(u"SubtotaisTipoItem"), std::move(h050)), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(chaves(*reg(h020).Lista(u"SubtotaisPossuidor")), (QStringList{s("0"), s("1"), s("2")}));
    // Of the four types added, the repeated 2 is gone and 10 stands before 2, again by text.
    EXPECT_EQ(chaves(*reg(h020).Lista(u"SubtotaisTipoItem")), (QStringList{s("1"), s("10"), s("2")}));
    EXPECT_EQ(reg(h020).Lista(u"SubtotaisNCM")->Count(), 0);
}

// A line of another record gives an empty object: no maps, no lists, nothing written.
TEST(BlocosEFGH, LineOfAnotherRecordGivesAnEmptyObject)
{
    TInterfaceRegistro linha(&test::leiaute());
    // Each pair is a class and the id of a record that is not its own. The class is therefore
    // chosen by name and not found from the id, as novo would do.
    for (const auto &[classeNome, outro] : std::vector<std::pair<const char *, const char *>>{
             {"TDocumentoLiberado", "F030"}, {"TGIEFDocumento", "G030"}, {"TGIEFICMSConsolidadoCFOP", "G410"},
             {"TICMSPeriodoApuracao", "E500"}, {"TInventarioTotalNCM", "H050"}, {"TGIEFSTDAST", "G625"}}) {
        SCOPED_TRACE(classeNome);
        preencheLinha(linha, outro, {});
        auto r = criaRegistroDaLinha(classe(s(classeNome)), nullptr, linha);
        // The mismatch is not reported by an exception: the object is created, but Completo() is
        // false. Callers have to ask before they use its fields.
        EXPECT_FALSE(reg(r).Completo());
        // The object keeps the kind of its class even when empty, except for the class of G620,
        // whose kind becomes "Indefinido".
        EXPECT_EQ(r->Kind(), classe(s(classeNome)).Kind == s("LinG620") ? s("Indefinido") : classe(s(classeNome)).Kind);
        TSQLDataSet work;
        // An incomplete object gives no statement even for its own table, so nothing can be
        // executed for it by accident.
        EXPECT_EQ(reg(r).ResgataSql(tabela(classe(s(classeNome)).Tabela.toUtf8().constData()), work, nullptr), nullptr);
    }
    // The per-state totals are never written from a line, on their own table or any other.
    preencheLinha(linha, "G621", {{"IND_OPER", "1"}, {"UF", "SP"}});
    auto g621 = criaRegistroDaLinha(classe(s("TGIEFSTDASTTotalUF")), nullptr, linha);
    // The difference from the cases above is that this object is complete. It has no statement
    // because of its class, not because its line was the wrong one.
    ASSERT_TRUE(reg(g621).Completo());
    TSQLDataSet work;
    TParams copia;
    for (const char *t : {"GIEFSTDASTTOTALUF", "GIEFSTDASTUF"}) {
        EXPECT_EQ(reg(g621).ResgataSql(tabela(t), work, nullptr), nullptr) << t;
        // Null comes back from the step that fills the parameters too, not just from the one that
        // prepares the statement. The rows of this table come from AtualizaG621, which the
        // database test below calls.
        EXPECT_EQ(reg(g621).ResgataParametroSql(tabela(t), work, 1, copia, nullptr, &work), nullptr) << t;
    }
}

namespace {

// A value of a layout field that its own writer gives back unchanged.
QString valorDeTeste(const TCampoZET &c, int variante)
{
    switch (c.Tipo.toUpper().unicode()) {
    // Variant 0 gives 10022024, day first. The day grows with the variant and stays valid up to
    // 19, since February 2024 has 29 days.
    case u'D': return QString::number(10 + variante) + s("022024");
    case u'N':
        // The decimal part has exactly as many digits as the field declares, so that nothing is
        // rounded or padded on the way back: two decimals in variant 0 give 12,55.
        if (c.Decimal > 0)
            return QString::number(12 + variante) + QLatin1Char(',') + QString(c.Decimal, QLatin1Char('5'));
        // The writer pads integers to at most 9 digits: a longer one takes every digit.
        if (c.Tamanho > 9)
            return s("12345678901234567890").left(c.Tamanho);
        // Shorter integers are filled with zeros on the left up to their size, so a size of 3
        // gives 007 in variant 0, the same text the writer produces.
        return QString::number(7 + variante).rightJustified(c.Tamanho, QLatin1Char('0'));
    // The variant digit stands last, and the cut is made from the left so that it survives. Size 5
    // gives ABCD0; size 1 builds A0 and keeps just 0; size 0 has no limit to respect and gives A0.
    default: return (s("ABCDEFGH").left(c.Tamanho > 1 ? c.Tamanho - 1 : 1) + QString::number(variante)).right(c.Tamanho > 0 ? c.Tamanho : 8);
    }
}

// Selects the record in the line and gives every field but LIN a test value.
QString linhaCompleta(TInterfaceRegistro &IR, const QString &id, int variante = 0)
{
    // The id is set before Clear and again after it, so that the line stands on this record
    // whatever Clear leaves selected. The id must be one that the layout holds, because its record
    // is used below without a check.
    IR.setIdRegistro(id);
    IR.Clear();
    IR.setIdRegistro(id);
    const TRegistroZET *r = test::leiaute().Registros().getById(id);
    for (int i = 0; i < r->Count(); ++i) {
        const QString nome = r->getCampoZET(i)->Nome();
        // LIN is the record's own id, which setIdRegistro has already chosen. A test value in it
        // would name a different record.
        if (nome == QLatin1String("LIN"))
            continue;
        TCampoZET *c = IR.FieldByName(nome);
        c->setAsString(valorDeTeste(*c, variante));
    }
    return IR.AsString();
}

// A database of the test layout under a started main data module, written through the
// records' statements on the module's connection.
class BlocosEFGHBanco : public test::Inicio
{
protected:
    // The order matters: the base prepares the folders, the hook may put a database in them, and
    // then the data module starts. The three datasets can be connected only afterwards, because
    // they use the module's connection.
    void SetUp() override
    {
        Inicio::SetUp();
        antesDeIniciar();
        // The lambda is called at once and runs only if the start failed, so the failure shows the
        // messages collected during the start.
        ASSERT_TRUE(inicia()) << [this] {
            std::string out;
            for (const auto &m : mensagens)
                out += m.second.toStdString() + "\n";
            return out;
        }();
        leiaute::completaCamposControle(test::leiaute().Tabelas());
        // Row numbers are drawn from a counter kept in the layout's tables. Setting them back to 0
        // makes the first row of a table number 1, whatever was written earlier with the same
        // layout.
        for (int i = 0; i < test::leiaute().Tabelas().Count(); ++i)
            test::leiaute().Tabelas().getItem(i)->IdSeq = 0;
        for (TSQLDataSet *ds : {&insert, &update, &consulta})
            ds->setSQLConnection(&dm->sqlCon);
    }

    //! What a test needs in the data folder before the data module starts.
    virtual void antesDeIniciar() {}

    // Every record of the ids goes line -> object -> its table row (through the statements) ->
    // dataset row -> object -> line unchanged; records without a statement go through their dataset.
    void confereIdaEVolta(const std::vector<const char *> &ids)
    {
        const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
        TInterfaceRegistro linha(&test::leiaute());
        // The three maps hold one entry per class for the whole run. They keep the owners alive
        // while children point to them, and they keep the line text for the comparison at the end.
        std::map<const TClasseRegistro *, std::unique_ptr<TParams>> escritos;
        std::map<const TClasseRegistro *, std::unique_ptr<TZetReg>> objetos;
        std::map<const TClasseRegistro *, QString> linhas;
        // A lambda cannot call itself by name, hence the std::function. It writes a class after
        // its owner and returns the row's key parameters, which the children need as their parent.
        std::function<TParams *(const TClasseRegistro &)> escreve = [&](const TClasseRegistro &c) -> TParams * {
            // An owner shared by several children is written once. For a class without a statement
            // the entry is empty and the result is null.
            if (objetos.count(&c))
                return escritos[&c].get();
            TParams *pai = nullptr;
            TZetReg *dono = nullptr;
            if (!c.ClasseDono.isEmpty()) {
                // The owner goes first, up to the top of the chain, because the child's row takes
                // the owner's keys and its object needs the owner's address.
                const TClasseRegistro &d = *catalogo.porNome(c.ClasseDono);
                pai = escreve(d);
                dono = objetos[&d].get();
            } else if (tabela(c.Tabela.toUtf8().constData()).Relacionada()) {
                // The block's top-level rows hang from the period's identification row.
                pai = identificacao(1);
            }
            linhas[&c] = linhaCompleta(linha, c.Ids.front());
            objetos[&c] = criaRegistroDaLinha(c, dono, linha);
            // A class without a statement, such as the one of G621, gets an object and a line but
            // no row; its part of the test goes through a dataset in memory instead.
            if (c.Sql)
                escritos[&c] = grava(reg(objetos[&c]), 1, pai);
            return escritos[&c].get();
        };
        for (const char *id : ids) {
            SCOPED_TRACE(id);
            const TClasseRegistro &c = *catalogo.porId(s(id));
            escreve(c);
            TTabela &t = tabela(c.Tabela.toUtf8().constData());
            std::unique_ptr<TDataSet> ds;
            if (c.Sql) {
                // The ASSERT ends the check here if the row was not written, since the condition
                // below is built from its parameters.
                ASSERT_TRUE(escritos[&c]);
                const TParams &chaves = *escritos[&c];
                QStringList condicao;
                // The row is found by its complete key. The values are put into the text without
                // quotes, which works as long as the key columns hold numbers; a text key would
                // need quotes here.
                for (const QString &k : t.KeyCompletoSl())
                    condicao << k + s(" = ") + chaves.FindParam(k)->AsString();
                auto lidos = le(s("SELECT * FROM ") + t.NomeCompleto() + s(" WHERE ") + condicao.join(s(" AND ")), c.DataSet);
                // Exactly one row must match. None would mean that the row was not stored, more
                // than one that the columns do not identify it.
                ASSERT_EQ(lidos->RecordCount(), 1);
                ds = std::move(lidos);
            } else {
                auto cds = test::dataSetDaTabela(c.DataSet, t);
                cds->Append();
                reg(objetos[&c]).ResgataDataSet(*cds);
                cds->Post();
                ds = std::move(cds);
            }
            // The object is read back under the same owner as the one written, so that the owner
            // check below compares like with like.
            TZetReg *dono = c.ClasseDono.isEmpty() ? nullptr : objetos[catalogo.porNome(c.ClasseDono)].get();
            auto lido = criaRegistroDoDataSet(c, dono, *ds);
            ASSERT_TRUE(reg(lido).Completo());
            EXPECT_EQ(reg(lido).Dono(), dono);
            EXPECT_EQ(reg(lido).Key(), reg(objetos[&c]).Key());
            // A new line is used for the way back. The one that produced the original text still
            // holds the values of the last record written and could hide a field that was not
            // restored.
            TInterfaceRegistro volta(&test::leiaute());
            reg(lido).ResgataLinha(volta);
            EXPECT_EQ(volta.AsString(), linhas[&c]);
        }
    }

    // Writes one object as the importers do: its table's INSERT, its parameters, the recovery.
    std::unique_ptr<TParams> grava(const TRegistroDeclarado &r, int movimento, const TParams *pai)
    {
        TTabela &t = tabela(r.Classe().Tabela.toUtf8().constData());
        // The call prepares the INSERT in the shared dataset and returns its parameters, or null
        // when the class has no statement for this table. In that case the failure is recorded and
        // null is returned to the caller.
        auto p = r.ResgataSql(t, insert, pai);
        EXPECT_TRUE(p) << r.Classe().Nome.toStdString();
        if (!p)
            return p;
        // Movement, own values and the parent's keys go into the parameters here, so this has to
        // come after the statement is prepared and before it is executed.
        EXPECT_NE(r.ResgataParametroSql(t, insert, movimento, *p, pai, &update), nullptr);
        try {
            EXPECT_EQ(insert.ExecSQL(), 1);
        } catch (const EDatabaseError &e) {
            // A database error on the INSERT does not end the test by itself. It goes to the
            // records' own handling of duplicates, which works with the other two datasets and the
            // same parameters.
            TZetReg::TratamentoRegDuplicado(t, e, e.message(), update, consulta, *p);
        }
        // The parameters outlive the statement, because they hold the keys that the children's
        // rows refer to.
        return p;
    }

    // The identification row of a period, written once; its keys are the parent of the blocks' rows.
    TParams *identificacao(int movimento)
    {
        // The reference points into the map, so assigning p below stores the row's keys for the
        // next call. A std::map keeps its entries in place, which makes the pointer returned stay
        // good when further periods are added.
        auto &p = identificacoes[movimento];
        if (!p) {
            TInterfaceRegistro linha(&test::leiaute());
            preencheLinha(linha, "0000", {{"DT_INI", "01012014"}, {"DT_FIN", "31012014"}, {"CNPJ", "11222333000181"}});
            // The object is kept beside its keys. The periods of these tests share the same dates
            // and CNPJ and differ in the movement number alone.
            identificacoesObj[movimento] = criaRegistroDaLinha(classe(s("TIdentificacao")), nullptr, linha);
            p = grava(reg(identificacoesObj[movimento]), movimento, nullptr);
        }
        return p.get();
    }

    std::unique_ptr<TSQLDataSet> le(const QString &sql, const QString &nome = {})
    {
        // The name is given to the dataset, as for CDSCADASTROBOMBA, when an object is to be read
        // from it; plain queries leave it empty. The caller owns the opened dataset.
        auto ds = std::make_unique<TSQLDataSet>(nome);
        ds->setSQLConnection(&dm->sqlCon);
        ds->setCommandText(sql);
        ds->Open();
        return ds;
    }

    // grava uses these for each row it writes: insert for the statement, the other two for the
    // handling of duplicates. What one call prepares is replaced by the next.
    TSQLDataSet insert;
    TSQLDataSet update;
    TSQLDataSet consulta;
    std::map<int, std::unique_ptr<TParams>> identificacoes;
    std::map<int, std::unique_ptr<TZetReg>> identificacoesObj;
};

} // namespace

// Every record of these blocks goes line -> object -> its table row (through the statements) ->
// dataset row -> object -> line unchanged; the per-state totals, which have no statement, go
// through their dataset. Block F takes a 14-digit CNPJ, and the ST totals of a G620 whose G625
// rows name two states are rebuilt per state.
TEST_F(BlocosEFGHBanco, EveryRecordRoundTripsAndTheStateTotalsAreRebuilt)
{
    // This part writes under period 1. The later parts use periods 2 and 3, so its rows do not mix
    // with their totals.
    confereIdaEVolta(std::vector<const char *>(std::begin(kIds), std::end(kIds)));
    TInterfaceRegistro linha(&test::leiaute());

    // A pump with a real CNPJ of 14 digits, stored and read back whole.
    preencheLinha(linha, "F205", {{"BOMBA", "B9"}, {"EQP_FAB", "SN-77"}, {"EQP_CNPJ", "11222333000181"}, {"IND_BOMB", "1"}});
    const QString textoBomba = linha.AsString();
    auto bomba = criaRegistroDaLinha(classe(s("TCadastroBomba")), nullptr, linha);
    // Fourteen digits do not fit into 32 bits, so the value is read with the 64-bit accessor.
    EXPECT_EQ(reg(bomba).Inteiro64(u"CNPJFabricante"), Q_INT64_C(11222333000181));
    grava(reg(bomba), 1, identificacao(1));
    auto bombas = le(s("SELECT * FROM T405_CADASTROBOMBA WHERE T405_BOMBA = 'B9'"), s("CDSCADASTROBOMBA"));
    ASSERT_EQ(bombas->RecordCount(), 1);
    // The line's field EQP_CNPJ is stored in the participant column, as text with each of its 14
    // digits.
    EXPECT_EQ(bombas->FieldByName(s("T405_COD_PART")).AsString(), s("11222333000181"));
    auto bombaLida = criaRegistroDoDataSet(classe(s("TCadastroBomba")), nullptr, *bombas);
    TInterfaceRegistro volta(&test::leiaute());
    reg(bombaLida).ResgataLinha(volta);
    EXPECT_EQ(volta.AsString(), textoBomba);

    // Period 2: one G620 with the ST values of two states; the totals per state follow them.
    tabela("GIEFSTDAST").IdSeq = 0;
    preencheLinha(linha, "G620", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"VL_TOT_ST_DEC", "60,00"}});
    auto g620 = criaRegistroDaLinha(classe(s("TGIEFSTDAST")), nullptr, linha);
    struct Uf
    {
        const char *uf, *tipo, *valor;
    };
    // SP has two types, 10,00 and 15,50, which must add up to 25,50, and BA has one of 34,50.
    // Together they make the 60,00 declared in the G620.
    for (const Uf &u : {Uf{"SP", "0", "10,00"}, Uf{"SP", "3", "15,50"}, Uf{"BA", "0", "34,50"}}) {
        preencheLinha(linha, "G625", {{"UF", u.uf}, {"IND_TP_ST", u.tipo}, {"VL_TOT_DEC_ST", u.valor}});
        auto g625 = criaRegistroDaLinha(classe(s("TGIEFSTDASTUF")), g620.get(), linha);
        reg(g620).Lista(u"GIEFSTDASTUF")->Add(g625);
    }
    for (const char *uf : {"SP", "BA"}) {
        preencheLinha(linha, "G621", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"UF", uf}});
        auto g621 = criaRegistroDaLinha(classe(s("TGIEFSTDASTTotalUF")), g620.get(), linha);
        // These objects are put in the owner's list but not saved: the code below writes the G620
        // and its G625 rows, and the totals read later come from AtualizaG621.
        reg(g620).Lista(u"GIEFSTDASTTotalUF")->Add(g621);
    }
    EXPECT_EQ(reg(g620).Lista(u"GIEFSTDASTTotalUF")->Count(), 2);
    auto chavesG620 = grava(reg(g620), 2, identificacao(2));
    ASSERT_TRUE(chavesG620);
    EXPECT_EQ(chavesG620->FindParam(s("T001_SEQUENCIAL"))->AsInteger(), 1);
    TColecaoZetReg &porUf = *reg(g620).Lista(u"GIEFSTDASTUF");
    for (int i = 0; i < porUf.Count(); ++i)
        grava(*static_cast<TRegistroDeclarado *>(porUf.getItem(i)), 2, chavesG620.get());
    // The rebuild works from rows in the database, so it is called after the G625 rows are
    // written.
    dm->AtualizaG621(2);
    auto totais = le(s("SELECT TA02_UF, TA02_IND_OPER, TA02_IND_EMIT, TA02_VL_TOT_ST_DEC FROM TA02_GIEFSTDASTTOTALUF "
                       "WHERE T000_MOVIMENTO = 2 ORDER BY TA02_UF"));
    // Amounts are compared as scaled integers, with no rounding: FbNumeric{2550, 2} is 25.50. The
    // query sorts by state, so BA is expected first.
    std::vector<std::tuple<QString, int, int, FbNumeric>> obtidos;
    for (totais->First(); !totais->Eof(); totais->Next())
        obtidos.emplace_back(totais->FieldByName(s("TA02_UF")).AsString(), totais->FieldByName(s("TA02_IND_OPER")).AsInteger(),
                             totais->FieldByName(s("TA02_IND_EMIT")).AsInteger(),
                             totais->FieldByName(s("TA02_VL_TOT_ST_DEC")).Value().toNumeric());
    const std::vector<std::tuple<QString, int, int, FbNumeric>> esperados{{s("BA"), 1, 0, FbNumeric{3450, 2}},
                                                                          {s("SP"), 1, 0, FbNumeric{2550, 2}}};
    EXPECT_EQ(obtidos, esperados);
    // Rebuilt again after another row of SP: the same rows, the new sum.
    preencheLinha(linha, "G625", {{"UF", "SP"}, {"IND_TP_ST", "1"}, {"VL_TOT_DEC_ST", "4,50"}});
    auto mais = criaRegistroDaLinha(classe(s("TGIEFSTDASTUF")), g620.get(), linha);
    // The new row is written without entering the owner's list, since the rebuild depends on the
    // table and not on the objects.
    grava(reg(mais), 2, chavesG620.get());
    dm->AtualizaG621(2);
    auto soma = le(s("SELECT count(*) AS N, sum(TA02_VL_TOT_ST_DEC) AS T FROM TA02_GIEFSTDASTTOTALUF WHERE T000_MOVIMENTO = 2"));
    // Still one row for each of the two states: a rebuild that added rows beside the old ones
    // would count more. The sum grows from 60.00 to 64.50, the 4,50 of the new SP row.
    EXPECT_EQ(soma->FieldByName(s("N")).AsInteger(), 2);
    EXPECT_EQ(soma->FieldByName(s("T")).Value().toNumeric(), (FbNumeric{6450, 2}));

    // Period 3: the key drawn for a new state's total is another state's row already. The rebuild
    // says so instead of leaving the state without its total.
    tabela("GIEFSTDAST").IdSeq = 0;
    preencheLinha(linha, "G620", {{"IND_OPER", "1"}, {"IND_EMIT", "0"}});
    auto g620b = criaRegistroDaLinha(classe(s("TGIEFSTDAST")), nullptr, linha);
    auto chavesB = grava(reg(g620b), 3, identificacao(3));
    ASSERT_TRUE(chavesB);
    // The two rows sit under sequential 1, the number that the G620 of this period gets after the
    // counter was reset. They name SE and AL, states for which no G625 exists here, and occupy
    // increments 1 and 2.
    for (const char *sql : {"insert into TA02_GIEFSTDASTTOTALUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, TA02_UF) "
                            "values (3, 1, 1, 'SE')",
                            "insert into TA02_GIEFSTDASTTOTALUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, TA02_UF) "
                            "values (3, 1, 2, 'AL')"}) {
        TSQLDataSet cmd;
        cmd.setSQLConnection(&dm->sqlCon);
        cmd.setCommandText(s(sql));
        cmd.ExecSQL();
    }
    preencheLinha(linha, "G625", {{"UF", "GO"}, {"IND_TP_ST", "0"}, {"VL_TOT_DEC_ST", "1,00"}});
    auto goias = criaRegistroDaLinha(classe(s("TGIEFSTDASTUF")), g620b.get(), linha);
    grava(reg(goias), 3, chavesB.get());
    // GO is the state that needs a new total. The error has to reach the caller; the count below
    // confirms that no row for GO was left behind.
    EXPECT_THROW(dm->AtualizaG621(3), EDatabaseError);
    auto semGoias = le(s("SELECT count(*) AS N FROM TA02_GIEFSTDASTTOTALUF WHERE T000_MOVIMENTO = 3 AND TA02_UF = 'GO'"));
    EXPECT_EQ(semGoias->FieldByName(s("N")).AsInteger(), 0);
}

namespace {

// The same six names are used twice: to take these tables back to their earlier columns, and to
// compare them after the upgrade. The registers T412 and T413 are named separately because the
// earlier database lacks them altogether.
const QStringList kTabelasDoPosto{s("T405_CADASTROBOMBA"), s("T406_COMBUSTIVEL"), s("T407_TANQUEMOVIMENTACAO"),
                                  s("T408_ENCERRANTE"), s("T410_COMBUSTIVELMOVIMENTACAO"), s("T411_TANQUEENTRADA")};

// The layout's tables as a database of schema 1.06 held them: the fuel-station tables with the
// fields' own columns, before the upgrade renamed, retyped and added theirs, and no tank or
// nozzle register.
std::vector<LayoutTable> tabelasAntesDoPosto(const TContextoZET &ctx)
{
    std::vector<LayoutTable> out;
    // Each table is copied by value, so its columns can be changed here without touching what the
    // layout gives. Tables outside the fuel station go into the result unchanged.
    for (LayoutTable t : layoutTables(ctx.Tabelas())) {
        if (t.name == QLatin1String("T412_CADASTROTANQUE") || t.name == QLatin1String("T413_BICOBOMBA"))
            continue;
        if (kTabelasDoPosto.contains(t.name)) {
            // The layout knows the table without its prefix, so the part after the first
            // underscore is taken: T405_CADASTROBOMBA is looked up as CADASTROBOMBA. The id of its
            // first record is then used to find the fields.
            const TTabela *tabela = ctx.Tabelas().getTabelaByName(t.name.section(QLatin1Char('_'), 1));
            const QString idRegistro = tabela->getRegistro(0)->Id();
            std::vector<LayoutColumn> colunas;
            for (LayoutColumn c : t.columns) {
                bool fica = true;
                // Columns that have no entry for this table in colunasDoBanco pass through as they
                // are; an entry means that the database differs from the line's field.
                for (const ColunaDoBanco &d : colunasDoBanco()) {
                    if (d.tabela != t.name || d.coluna.name != c.name)
                        continue;
                    // An entry without a field is a column that no line carries. It came with the
                    // upgrade, so the earlier table must not have it.
                    if (d.campo.isEmpty()) {
                        fica = false;
                    } else {
                        const TCampoZET *campo = ctx.Campos().getCampoByName(idRegistro, d.campo);
                        // An entry with a field is undone: the column takes the name made of the
                        // table's alias and the field, with the field's own type, size and
                        // decimals.
                        c = LayoutColumn{t.alias + QLatin1Char('_') + d.campo, campo->Tipo, campo->Tamanho, campo->Decimal};
                    }
                }
                if (fica)
                    colunas.push_back(c);
            }
            t.columns = colunas;
        }
        out.push_back(t);
    }
    return out;
}

// A database of schema 1.06 in the data folder, with the fuel-station tables the test layout then
// gave; the data module's start upgrades it.
class BlocoFBaseAtualizada : public BlocosEFGHBanco
{
protected:
    void SetUp() override
    {
        // The folders of the test before, with its template and its database, go first.
        QDir(test::tempDir() + s("/instalacao/Dados")).removeRecursively();
        // Both folders must go before the base's SetUp, because that call runs the hook that
        // creates the earlier database and then starts the data module on it.
        QDir(test::tempDir() + s("/dados")).removeRecursively();
        BlocosEFGHBanco::SetUp();
    }

    void antesDeIniciar() override
    {
        // A separate layout is read from the installation's rule files, so building the earlier
        // schema does not touch the one that the tests share.
        TContextoZET ctx;
        ASSERT_TRUE(ctx.carregarContextoTxt(pastas.instalacao + s("/RegrasValidacao")));
        // The database needs both groups of tables: the fixed ones, and those derived from the
        // layout after its fuel-station part has been taken back.
        std::vector<SchemaTable> tabelas = test::tabelasFixasAntigas();
        for (SchemaTable &t : layoutSchema(tabelasAntesDoPosto(ctx)))
            tabelas.push_back(std::move(t));
        // The data folder was removed at the start of SetUp, so its path is created again before a
        // database file can be placed in it.
        ASSERT_TRUE(QDir().mkpath(pastas.dados));
        FbConnectParams p;
        p.database = banco();
        p.userName = s("SYSDBA");
        test::criaBaseVersao1(p, tabelas, {}, 6, "0", 0);
        FbAttachment a;
        a.attach(p);
        // These two checks confirm the starting point. If the participant column or the nozzle
        // table were already there, the comparison after the start would say nothing about the
        // upgrade. The attachment is local and gone before the data module starts.
        EXPECT_FALSE(test::leTabela(a, s("T405_CADASTROBOMBA")).coluna(s("T405_COD_PART")));
        EXPECT_FALSE(test::leTabela(a, s("T413_BICOBOMBA")).existe);
    }
};

} // namespace

// A database upgraded from before the fuel-station changes holds block F's tables exactly as one
// the program creates now, and every record of block F goes through its statements into it and
// back unchanged, the 14-digit CNPJ as the pump's participant text.
TEST_F(BlocoFBaseAtualizada, BlockFWrittenIntoADatabaseUpgradedToTheCurrentSchema)
{
    FbAttachment atualizada;
    anexa(atualizada);
    // The version is checked first: it shows that the start really upgraded the database to 1.13,
    // so the comparison below is not made on an untouched one.
    EXPECT_EQ(test::consultaColuna(atualizada, s("select Versao || '.' || ReleaseVersao from ControleVersao")), QStringList{s("1.13")});
    FbConnectParams p;
    // The other side of the comparison is the template database, which has the present schema
    // without having gone through the upgrade.
    p.database = modelo();
    p.userName = s("SYSDBA");
    FbAttachment nova;
    nova.attach(p);
    for (const QString &nome : kTabelasDoPosto + QStringList{s("T412_CADASTROTANQUE"), s("T413_BICOBOMBA")}) {
        SCOPED_TRACE(nome.toStdString());
        const test::MetaTabela a = test::leTabela(atualizada, nome);
        const test::MetaTabela n = test::leTabela(nova, nome);
        ASSERT_TRUE(a.existe);
        ASSERT_TRUE(n.existe);
        QStringList colunasA, colunasN;
        for (const SchemaColumn &c : a.colunas)
            colunasA.append(test::descreve(c));
        for (const SchemaColumn &c : n.colunas)
            colunasN.append(test::descreve(c));
        // Columns are compared as descriptions and in their order, so a column that the upgrade
        // added in another position or with another type fails here.
        EXPECT_EQ(colunasA, colunasN);
        EXPECT_EQ(a.chavePrimaria, n.chavePrimaria);
        EXPECT_EQ(a.indices, n.indices);
        // With equal counts, and each key of the new database found in the upgraded one below,
        // neither side can have a foreign key the other lacks.
        EXPECT_EQ(a.chavesEstrangeiras.size(), n.chavesEstrangeiras.size());
        for (const auto &[fk, meta] : n.chavesEstrangeiras) {
            // This has to stop the test when the key is missing, because at() on the next lines
            // would throw.
            ASSERT_EQ(a.chavesEstrangeiras.count(fk), 1u) << fk.toStdString();
            EXPECT_EQ(a.chavesEstrangeiras.at(fk).colunas, meta.colunas);
            EXPECT_EQ(a.chavesEstrangeiras.at(fk).regraExclusao, meta.regraExclusao);
        }
        EXPECT_EQ(a.gatilhos, n.gatilhos);
    }
    // The renamed columns and those no line carries, as the upgrade left them.
    EXPECT_EQ(test::descreve(*test::leTabela(atualizada, s("T405_CADASTROBOMBA")).coluna(s("T405_COD_PART"))),
              s("T405_COD_PART VARCHAR(28)"));
    // NOT NULL matters here: no line brings a value for this column, so the statements have to
    // supply one themselves, as the last check of the test shows.
    EXPECT_EQ(test::descreve(*test::leTabela(atualizada, s("T410_COMBUSTIVELMOVIMENTACAO")).coluna(s("T410_VOL_DISP_TOT"))),
              s("T410_VOL_DISP_TOT NUMERIC(13,3) NOT NULL"));

    // The ten records of block F are written with the present statements into the upgraded tables.
    // Owners are written on the way, so the order of the ids is free.
    confereIdaEVolta({"F025", "F030", "F035", "F205", "F210", "F215", "F220", "F225", "F230", "F255"});

    // A pump with a real CNPJ of 14 digits, stored as the participant's text and read back whole.
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "F205", {{"BOMBA", "B9"}, {"EQP_FAB", "SN-77"}, {"EQP_CNPJ", "11222333000181"}, {"IND_BOMB", "1"}});
    const QString textoBomba = linha.AsString();
    auto bomba = criaRegistroDaLinha(classe(s("TCadastroBomba")), nullptr, linha);
    // The identification row of period 1 already exists from the round trip; identificacao returns
    // its stored keys and does not write it again.
    grava(reg(bomba), 1, identificacao(1));
    auto bombas = le(s("SELECT * FROM T405_CADASTROBOMBA WHERE T405_BOMBA = 'B9'"), s("CDSCADASTROBOMBA"));
    ASSERT_EQ(bombas->RecordCount(), 1);
    EXPECT_EQ(bombas->FieldByName(s("T405_COD_PART")).AsString(), s("11222333000181"));
    auto bombaLida = criaRegistroDoDataSet(classe(s("TCadastroBomba")), nullptr, *bombas);
    // The value is read from the object that came out of the database, so the text in the
    // participant column must turn back into the same 64-bit number.
    EXPECT_EQ(reg(bombaLida).Inteiro64(u"CNPJFabricante"), Q_INT64_C(11222333000181));
    TInterfaceRegistro volta(&test::leiaute());
    reg(bombaLida).ResgataLinha(volta);
    EXPECT_EQ(volta.AsString(), textoBomba);
    // The required columns that no line carries hold 0; a movement without unit value too.
    auto zeros = le(s("SELECT T410_VOL_DISP_TOT, T410_VL_ACUM_MES FROM T410_COMBUSTIVELMOVIMENTACAO"));
    // The rows come from the round trip above. Without this check an empty table would leave no
    // row to read the 0 from.
    ASSERT_GT(zeros->RecordCount(), 0);
    // The value is compared with its scale: 0 with three decimals, as the column NUMERIC(13,3)
    // holds it.
    EXPECT_EQ(zeros->FieldByName(s("T410_VOL_DISP_TOT")).Value().toNumeric(), (FbNumeric{0, 3}));
}

} // namespace test_bloco_efgh

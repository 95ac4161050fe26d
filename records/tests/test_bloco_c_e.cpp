/*
 * Checks the objects built from lines of block C and of the block E entries: their keys, duplicate
 * refusal, locates, merged sub-records, single children and fit with the layout. Field texts go
 * through preenche into a line, and daLinha turns that line into an object, whose values are then
 * read back as a key, a line, a dataset row or statement parameters. Lines depend on the shared
 * layout, and classes come from the shared catalogue. A line's record must be selected before its
 * fields are set, and a row must be appended before an object writes into it.
 */
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/params.h"
#include "platform/format/date_time.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/classe_registro.h"
#include "records/base/classes_blocos.h"
#include "records/base/nota.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>
#include <stdexcept>

namespace test_bloco_c_e {

using namespace tavir;
using test::s;
using test::dataSetDaTabela;
using test::leiaute;
using test::tabela;

namespace {

// Looks the class up in the catalogue by name. An unknown name throws with that name in the
// message, so a misspelt table row fails clearly instead of dereferencing null. The reference
// points into the catalogue's single instance.
const TClasseRegistro &classe(const char16_t *nome)
{
    const TClasseRegistro *c = TCatalogoClasses::instancia().porNome(nome);
    if (!c)
        throw std::runtime_error("unknown class " + QString::fromUtf16(nome).toStdString());
    return *c;
}

// The cast is unchecked: the pointer must be set and must hold a TRegistroDeclarado. The reference
// is good only while that object lives.
TRegistroDeclarado &declarado(const std::unique_ptr<TZetReg> &r) { return static_cast<TRegistroDeclarado &>(*r); }

using Valores = std::vector<test::ValorLinha>;

// Selects the record in the line (its values emptied) and gives the named fields their texts.
void preenche(TInterfaceRegistro &IR, const char *id, const Valores &valores)
{
    // The record is selected first because field names are looked up in it. Clear then removes
    // what an earlier use left, since several tests fill the same line more than once; a field not
    // named in the values therefore stays empty.
    IR.setIdRegistro(s(id));
    IR.Clear();
    for (const auto &[nome, valor] : valores) {
        TCampoZET *c = IR.FieldByName(s(nome));
        // A field name that the record lacks stops the test here, rather than leaving a value
        // silently unset.
        if (!c)
            throw std::runtime_error(std::string("record ") + id + " has no field " + nome);
        c->setAsString(s(valor));
    }
}

// An object of the class from a line of its main record with those values.
std::unique_ptr<TZetReg> daLinha(const char16_t *nomeClasse, const Valores &valores, TZetReg *dono = nullptr)
{
    // The line ends with this function, so the returned object has to carry its own values.
    TInterfaceRegistro linha(&leiaute());
    const TClasseRegistro &c = classe(nomeClasse);
    // The first entry of Ids is the main record, the one that creates the object; the sub-records
    // are merged in later by AtualizaLinha.
    preenche(linha, c.Ids.front().toUtf8().constData(), valores);
    auto r = criaRegistroDaLinha(c, dono, linha);
    // An incomplete object could have an empty key, and the cases that expect an empty key would
    // then pass for the wrong reason.
    if (!declarado(r).Completo())
        throw std::runtime_error("the line built an empty object");
    return r;
}

// The classes of this test: the class tables of block C and of the block E entries.
std::vector<const TClasseRegistro *> classesDosBlocos()
{
    // The definitions are looked up again by name, so a class that is in a block table but not in
    // the catalogue throws here. The result points to catalogue entries and owns nothing.
    std::vector<const TClasseRegistro *> out;
    for (const auto *tabelaClasses : {&classesBlocoC(), &classesBlocoELancamentos()})
        for (const TDefinicaoClasse &d : *tabelaClasses)
            out.push_back(&classe(d.nome));
    return out;
}

// The key of this note is 0, 1, P1, 55, 0, 1, 1234 and 20140305 run together. COD_SIT 00 shrinks
// to 0 and the number loses its zeros, because both enter as numbers.
const Valores kNotaC020 = {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"}, {"COD_MOD", "55"},
                           {"COD_SIT", "00"}, {"SER", "1"},      {"NUM_DOC", "000001234"}, {"DT_DOC", "05032014"}};
// COD_MOD is a text, so its 01 keeps the zero in the key, while COD_SIT 00 next to it becomes 0:
// the key reads 01P1, 01, 0, 1, 4521 and the date.
const Valores kLancE020 = {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"}, {"COD_MOD", "01"},
                           {"COD_SIT", "00"}, {"SER", "1"},      {"NUM_DOC", "000004521"}, {"DT_DOC", "05032014"}};
// Used for both E100 and E120, which share these field names and give the same key. SUB 000 counts
// as the number 0, so the middle of the key reads U0987.
const Valores kDocE100 = {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"},  {"COD_MOD", "06"},
                          {"COD_SIT", "00"}, {"SER", "U"},      {"SUB", "000"},       {"NUM_DOC", "000000987"},
                          {"DT_DOC", "05032014"}};

// Returns the base values with those of the second list put over them by field name. The base is
// taken by value, so the shared constants above stay as they are. For example, kNotaC020 with an
// empty DT_DOC keeps its seven other fields and loses only the date.
Valores com(Valores base, const Valores &outros)
{
    for (const auto &o : outros) {
        bool trocou = false;
        for (auto &b : base) {
            // Building a std::string makes this a comparison of characters; two char pointers
            // would be compared by address.
            if (std::string(b.first) == o.first) {
                b.second = o.second;
                trocou = true;
            }
        }
        // A name the base lacks goes to the end. If the second list names it twice, the later
        // value replaces the one just added.
        if (!trocou)
            base.push_back(o);
    }
    return base;
}

} // namespace

// The run's environment is the one its name says, so that the cases below prove something: the Qt
// locale follows LANG, the C library's locale is the Brazilian one where it could be compiled, and
// the time zone is TZ.
TEST(AmbienteBlocosCE, LocaleAndTimeZoneAreTheRunsOwn)
{
    // Only LANG values that begin with pt_BR, or that are exactly C, are checked; with another
    // value this part expects nothing.
    const QString lang = qEnvironmentVariable("LANG");
    if (lang.startsWith(QLatin1String("pt_BR"))) {
        EXPECT_EQ(QLocale::system().name(), s("pt_BR"));
        EXPECT_EQ(QLocale::system().decimalPoint(), s(","));
        // The compiled locale is looked for under LOCPATH, and without that directory the check is
        // left out. localeconv reports the locale the process has set, which is not the same as
        // the LANG variable.
        if (QDir(qEnvironmentVariable("LOCPATH") + s("/pt_BR.UTF-8")).exists()) {
            EXPECT_STREQ(std::localeconv()->decimal_point, ",") << "the C library's Brazilian locale";
        }
    } else if (lang == QLatin1String("C")) {
        EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    }
    // Runs only under this exact zone name. The zone lies far ahead of UTC, so a local time
    // wrongly treated as UTC shows up clearly.
    if (const char *tz = std::getenv("TZ"); tz && std::string(tz) == "Pacific/Apia") {
        std::tm t{};
        // Years count from 1900 and months from 0, so 114 and 0 stand for January 2014.
        t.tm_year = 114;
        t.tm_mon = 0;
        t.tm_mday = 15;
        t.tm_hour = 12;
        // A negative value lets mktime decide whether summer time applies on that day.
        t.tm_isdst = -1;
        const time_t local = std::mktime(&t);
        // The number is 15 January 2014, 12:00 UTC. Noon in Apia comes more than twelve hours
        // earlier. Had the zone been ignored and UTC used, mktime would return this very number
        // and the strict comparison would fail.
        EXPECT_LT(local, time_t(1389787200)) << "noon in Apia comes before noon UTC";
    }
}

// The keys of the documents and entries, whatever the machine's locale and time zone: dates as
// the program writes them, rates with the decimal comma, parts that count only while present.
TEST(ChavesBlocosCE, KeysOfTheDocumentsAndEntries)
{
    // One object and the key expected of it; the name appears in the failure message.
    struct Caso
    {
        const char *nome;
        const char16_t *classe;
        Valores valores;
        const char *chave;
        // An optional change made to the finished object, used for times of day and for rates that
        // the row's line does not give. Left out, it is an empty function and is skipped.
        std::function<void(TRegistroDeclarado &)> ajuste = {};
    };
    // A time of day is a fraction of a day that can be added to a date: 12:00:00 is 0.5.
    const auto hora = [](int h, int m, int sg) { return format::encodeTime(h, m, sg, 0); };
    // Dates enter keys in several forms. The invoice writes 20140305; the supply invoice C700 adds
    // the time, 000000 when there is none. The summary map E080 writes the day count, 41703 for 5
    // March 2014, so noon gives 41703,5 and no date gives 0. The ticket E140 writes 05/03/2014 and
    // adds the time only when there is one. Without a date, day 0 appears as 18991230 in the
    // year-first forms.
    const std::vector<Caso> casos = {
        {"InvoiceC020", u"TDocNF", kNotaC020, "01P15501123420140305"},
        {"InvoiceC020WithoutDateKeepsDayZero", u"TDocNF", com(kNotaC020, {{"DT_DOC", ""}}), "01P15501123418991230"},
        {"BillC030", u"TDocNFFatura", {{"IND_TIT", "01"}, {"NUM_TIT", "23"}}, "123"},
        {"VehicleC260", u"TDocNFTransporteVeiculo", {{"ID_VEIC", "ABC1234"}, {"UF_VEIC", "SP"}}, "ABC1234SP"},
        {"TransportC250", u"TDocNFTransporte", {{"ID_VEIC", "ABC1234"}, {"UF_VEIC", "SP"}}, "ABC1234SP"},
        {"JointNoteC040HasNoKey", u"TDocNFNotaConjugada", {{"VL_ISS", "5,00"}}, ""},
        {"PlaceC255HasNoKey", u"TDocNFTransporteColetaEnt", {{"UF_COL", "SP"}}, ""},
        {"FreightC265HasNoKey", u"TDocNFTransporteFrete", {{"ALIQ_ST_NI", "17,00"}}, ""},
        {"ItemC300", u"TDocNFItem", {{"NUM_ITEM", "10"}}, "10"},
        {"MedicineC315HasNoKey", u"TDocNFItemMedicamento", {{"LOTE", "L1"}}, ""},
        {"ConsumerInvoiceC550", u"TDocNFVC",
         {{"COD_MOD", "02"}, {"COD_SIT", "00"}, {"SER", "D"}, {"SUB", "1"}, {"NUM_DOC", "77"}, {"DT_DOC", "01022014"}},
         "020D17720140201"},
        {"CouponC600", u"TDocCF",
         {{"COD_MOD", "2D"}, {"COD_SIT", "00"}, {"ECF_FAB", "BE0123"}, {"ECF_CX", "3"}, {"CRO", "12"}, {"CRZ", "340"},
          {"NUM_DOC", "5021"}, {"DT_DOC", "28022014"}},
         "2D0312340502120140228"},
        {"CouponC600OtherMakerSameKey", u"TDocCF",
         {{"COD_MOD", "2D"}, {"COD_SIT", "00"}, {"ECF_FAB", "XX9999"}, {"ECF_CX", "3"}, {"CRO", "12"}, {"CRZ", "340"},
          {"NUM_DOC", "5021"}, {"DT_DOC", "28022014"}},
         "2D0312340502120140228"},
        {"SupplyC700", u"TDocNFEE",
         {{"IND_OPER", "1"}, {"IND_EMIT", "1"}, {"COD_PART", "C9"}, {"COD_MOD", "06"}, {"COD_SIT", "00"},
          {"SER", "U"}, {"SUB", "0"}, {"NUM_DOC", "88"}, {"DT_DOC", "31012014"}},
         "11C9060U08820140131000000"},
        {"SupplyC700WithTimeOfDay", u"TDocNFEE",
         {{"IND_OPER", "1"}, {"IND_EMIT", "1"}, {"COD_PART", "C9"}, {"COD_MOD", "06"}, {"COD_SIT", "00"},
          {"SER", "U"}, {"SUB", "0"}, {"NUM_DOC", "88"}, {"DT_DOC", "31012014"}},
         "11C9060U08820140131143005",
         [&](TRegistroDeclarado &r) { r.setData(u"DT_DOC", format::encodeDate(2014, 1, 31) + hora(14, 30, 5)); }},
        {"SupplyC700WithoutDate", u"TDocNFEE",
         {{"IND_OPER", "1"}, {"IND_EMIT", "1"}, {"COD_PART", "C9"}, {"COD_MOD", "06"}, {"COD_SIT", "00"},
          {"SER", "U"}, {"SUB", "0"}, {"NUM_DOC", "88"}},
         "11C9060U08818991230000000"},
        {"SupplyItemC750", u"TDocNFEEItem", {{"NUM_ITEM", "1"}, {"COD_CLASS", "23"}}, "123"},
        {"EntryE020", u"TLancNF", kLancE020, "01P10101452120140305"},
        {"EntryE100", u"TLancNFFornecimento", kDocE100, "01P1060U098720140305"},
        {"EntryE120", u"TLancServTransp", kDocE100, "01P1060U098720140305"},
        {"SummaryMapE080SerialDay", u"TLancMR",
         {{"IND_TOT", "1"}, {"COD_MOD", "2D"}, {"NUM_MR", "12"}, {"DT_DOC", "05032014"}}, "12D1241703"},
        {"SummaryMapE080WithoutDate", u"TLancMR", {{"IND_TOT", "1"}, {"COD_MOD", "2D"}, {"NUM_MR", "12"}}, "12D120"},
        {"SummaryMapE080HalfDay", u"TLancMR",
         {{"IND_TOT", "1"}, {"COD_MOD", "2D"}, {"NUM_MR", "12"}, {"DT_DOC", "05032014"}}, "12D1241703,5",
         [&](TRegistroDeclarado &r) { r.setData(u"DT_DOC", format::encodeDate(2014, 3, 5) + hora(12, 0, 0)); }},
        {"PartialE025RateOnlyWhilePresent", u"TLancNFValorParcial", {{"CFOP", "5102"}, {"ALIQ_ICMS", "12,50"}},
         "510212,5"},
        {"PartialE025AllFourNull", u"TLancNFValorParcial", {{"VL_CONT_P", "10,00"}}, ""},
        {"PartialE025Indicators", u"TLancNFValorParcial",
         {{"CFOP", "1102"}, {"IND_PETR", "1"}, {"IND_IMUN", "0"}}, "110210"},
        {"PartialE055GeneralRate", u"TLancNFVCValorParcial",
         {{"CFOP", "5102"}, {"ALIQ_ICMS", "12,50"}, {"IND_IMUN", "0"}}, "510212,50"},
        {"PartialE065TwoDecimals", u"TLancCFReducaoZVlParcial",
         {{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}, {"IND_IMUN", "0"}}, "510217,000"},
        {"PartialE065RateRoundedToTwoDecimals", u"TLancCFReducaoZVlParcial",
         {{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}, {"IND_IMUN", "0"}}, "510217,000",
         [](TRegistroDeclarado &r) { r.setReal(u"ALIQ_ICMS", 17.004L); }},
        {"PartialE085ThousandsDot", u"TLancMRValorParcial", {{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}},
         "51021.234,500", [](TRegistroDeclarado &r) { r.setReal(u"ALIQ_ICMS", 1234.5L); }},
        {"PartialE085ImmunityShownAsZeroWhenNull", u"TLancMRValorParcial", {{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}},
         "510217,000"},
        {"PartialE105GeneralRate", u"TLancNFFornecimentoVlParc", {{"CFOP", "5102"}, {"ALIQ_ICMS", "12,50"}},
         "510212,5"},
        {"ReductionZE060DateInTheMiddle", u"TLancCFReducaoZ",
         {{"COD_MOD", "2D"}, {"ECF_CX", "1"}, {"CRO", "2"}, {"CRZ", "30"}, {"DT_DOC", "05032014"},
          {"NUM_DOC_INI", "100"}, {"NUM_DOC_FIN", "200"}},
         "2D123020140305100200"},
        {"ConsumerSalesE050", u"TLancNFVC",
         {{"COD_MOD", "02"}, {"SER", "D"}, {"SUB", "1"}, {"NUM_DOC_INI", "10"}, {"NUM_DOC_FIN", "20"},
          {"DT_DOC", "05032014"}},
         "02D1102020140305"},
        {"TicketsE140ShortDate", u"TLancBilhete",
         {{"COD_MOD", "13"}, {"SER", "A"}, {"SUB", "2"}, {"NUM_DOC_INI", "1"}, {"NUM_DOC_FIN", "50"},
          {"DT_DOC", "05032014"}},
         "13A215005/03/2014"},
        {"TicketsE140WithTimeOfDay", u"TLancBilhete",
         {{"COD_MOD", "13"}, {"SER", "A"}, {"SUB", "2"}, {"NUM_DOC_INI", "1"}, {"NUM_DOC_FIN", "50"},
          {"DT_DOC", "05032014"}},
         "13A215005/03/2014 14:30:05",
         [&](TRegistroDeclarado &r) { r.setData(u"DT_DOC", format::encodeDate(2014, 3, 5) + hora(14, 30, 5)); }},
    };
    // The rates need care when reading the expected keys. For E055, 510212,50 is CFOP 5102, rate
    // 12,5 and immunity 0, not a rate with two decimals. E065 and E085 do use two decimals, so
    // 510217,000 is 5102, 17,00 and 0, and E085 also groups thousands: 1234.5 becomes 1.234,50.
    // E025 leaves null parts out, while E085 writes a null immunity as 0.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto r = daLinha(c.classe, c.valores);
        // The change comes after the object is built and before Key is read, so the key must
        // follow the current values and not those of the line.
        if (c.ajuste)
            c.ajuste(declarado(r));
        EXPECT_EQ(r->Key(), s(c.chave));
    }
}

// A list refuses a second object of the same key and keeps its objects in the order of their
// keys as texts; objects of empty keys are all accepted.
TEST(ChavesBlocosCE, ListsRefuseEqualKeysAndOrderByText)
{
    // A list filled in the order of its objects, with the answer expected for each of them.
    struct Caso
    {
        const char *nome;
        const char16_t *classe;
        std::vector<Valores> objetos;
        // Holds one answer per object, at the same position; it must be as long as the list of
        // objects, since it is indexed with the same counter.
        std::vector<bool> aceitos;
        // Receives the object's position too, so that one object of the case can be changed and
        // the others left alone.
        std::function<void(TRegistroDeclarado &, size_t)> ajuste = {};
    };
    // Equal key texts do not by themselves mean a duplicate. Items (1, 23) and (12, 3) both read
    // 123 and are both kept. For E025, a rate of 1 and an indicator of 1 both read 51021 and are
    // told apart. The third E085 object has an immunity of 0 where the first has null: both read
    // 510217,000, yet it is accepted.
    const std::vector<Caso> casos = {
        {"ItemsNumberedFiveTwice", u"TDocNFItem", {{{"NUM_ITEM", "5"}}, {{"NUM_ITEM", "5"}}}, {true, false}},
        {"SupplyItemsRunTogetherAreDifferent", u"TDocNFEEItem",
         {{{"NUM_ITEM", "1"}, {"COD_CLASS", "23"}}, {{"NUM_ITEM", "12"}, {"COD_CLASS", "3"}},
          {{"NUM_ITEM", "12"}, {"COD_CLASS", "3"}}},
         {true, true, false}},
        {"SupplyBillsRunTogetherAreDifferent", u"TDocNFEEFatura",
         {{{"IND_TIT", "1"}, {"NUM_TIT", "23"}}, {{"IND_TIT", "12"}, {"NUM_TIT", "3"}}},
         {true, true}},
        {"PlacesWithoutKey", u"TDocNFTransporteColetaEnt", {{{"UF_COL", "SP"}}, {{"UF_COL", "SP"}}, {{"UF_COL", "RJ"}}},
         {true, true, true}},
        {"PartialE025AllNull", u"TLancNFValorParcial", {{{"VL_CONT_P", "1,00"}}, {{"VL_CONT_P", "2,00"}}},
         {true, true}},
        {"PartialE025RateAndIndicatorTellApart", u"TLancNFValorParcial",
         {{{"CFOP", "5102"}, {"ALIQ_ICMS", "1,00"}}, {{"CFOP", "5102"}, {"IND_PETR", "1"}}}, {true, true}},
        {"PartialE085SameRateToTwoDecimals", u"TLancMRValorParcial",
         {{{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}}, {{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}},
          {{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}, {"IND_IMUN", "0"}}},
         {true, false, true},
         [](TRegistroDeclarado &r, size_t i) {
             // 17.001 is 17,00 to two decimals, so the second object matches the first and is
             // refused although the stored numbers differ.
             if (i == 1)
                 r.setReal(u"ALIQ_ICMS", 17.001L);
         }},
        {"PartialE065SameRateToTwoDecimals", u"TLancCFReducaoZVlParcial",
         {{{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}, {"IND_IMUN", "0"}},
          {{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}, {"IND_IMUN", "0"}}},
         {true, false},
         [](TRegistroDeclarado &r, size_t i) {
             // 17.004 also becomes 17,00, so this class sees the same rate twice.
             if (i == 1)
                 r.setReal(u"ALIQ_ICMS", 17.004L);
         }},
        {"PartialE055GeneralRateKeepsDecimals", u"TLancNFVCValorParcial",
         {{{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}, {"IND_IMUN", "0"}},
          {{"CFOP", "5102"}, {"ALIQ_ICMS", "17,00"}, {"IND_IMUN", "0"}}},
         {true, true},
         [](TRegistroDeclarado &r, size_t i) {
             // The same numbers as in the E065 case, with the opposite answer: this class keeps
             // the further decimals, so 17.004 and 17 are different rates.
             if (i == 1)
                 r.setReal(u"ALIQ_ICMS", 17.004L);
         }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case gets its own empty list, so no object is refused because of an earlier case.
        TColecaoZetReg lista;
        for (size_t i = 0; i < c.objetos.size(); ++i) {
            auto r = daLinha(c.classe, c.objetos[i]);
            // The change must be made before Add, because that is where the list compares the
            // object with those it holds.
            if (c.ajuste)
                c.ajuste(declarado(r), i);
            if (c.aceitos[i]) {
                EXPECT_NO_THROW(lista.Add(r)) << i;
            } else {
                EXPECT_THROW(lista.Add(r), EOperacaoInvalida) << i;
            }
        }
    }

    // Numbers compare as texts: 1, 10, 2 and item 10 before item 9.
    for (const char16_t *nome : {u"TDocNFFaturaParcela", u"TDocNFEEFaturaParcela"}) {
        TColecaoZetReg parcelas;
        for (const char *n : {"1", "2", "10"}) {
            auto p = daLinha(nome, {{"NUM_PARC", n}});
            parcelas.Add(p);
        }
        ASSERT_EQ(parcelas.Count(), 3);
        // The middle position tells the two orders apart: by number it would be 2, by text it is
        // 10.
        EXPECT_EQ(parcelas.getItem(1)->Key(), s("10"));
    }
    auto nf = daLinha(u"TDocNF", kNotaC020);
    // The same invoice but for its number, 1235 instead of 1234, so it is another document with
    // lists of its own.
    auto outra = daLinha(u"TDocNF", com(kNotaC020, {{"NUM_DOC", "000001235"}}));
    for (const char *n : {"9", "10"}) {
        auto item = daLinha(u"TDocNFItem", {{"NUM_ITEM", n}}, nf.get());
        declarado(nf).Lista(u"ItensDocNF")->Add(item);
    }
    EXPECT_EQ(declarado(nf).Lista(u"ItensDocNF")->getItem(0)->Key(), s("10"));
    // Duplicates are judged within one list, so the number 9 taken in the first invoice does not
    // count here.
    auto mesmoNumero = daLinha(u"TDocNFItem", {{"NUM_ITEM", "9"}}, outra.get());
    EXPECT_NO_THROW(declarado(outra).Lista(u"ItensDocNF")->Add(mesmoNumero)) << "another invoice's item 9";
}

// The access key of an NF-e loses its outer blanks and control characters before it is cut to 44
// characters, in the object and in the line; from a dataset row it comes whole.
TEST(ChavesBlocosCE, AccessKeyTrimmedThenCut)
{
    const QString chave = s("35140312345678000195550010000012341000012345");
    // The cases below rest on this length: the fifty characters are these 44 and six more.
    ASSERT_EQ(chave.size(), 44);
    // The text put into the line and the text that object and line must hold afterwards.
    struct Caso
    {
        const char *nome;
        QString lida;
        QString guardada;
    };
    // The order of the two steps matters: cutting first would spend two of the 44 places on the
    // leading blanks and lose the last two digits of the key. A text made up only of blanks and
    // control characters is kept as it came and is not emptied.
    const std::vector<Caso> casos = {
        {"FiftyCharacters", chave + s("999999"), chave},
        {"ExactlyFortyFour", chave, chave},
        {"TwoBlanksFirst", s("  ") + chave, chave},
        {"TabFirst", s("\t") + chave, chave},
        {"ControlsAround", s("\t \x01") + chave + s("\x1f\t"), chave},
        {"OnlyBlanks", s("   "), s("   ")},
        {"OnlyControls", s("\t\x01 "), s("\t\x01 ")},
        {"Empty", QString(), QString()},
    };
    for (const char16_t *nome : {u"TDocNF", u"TLancNF"}) {
        const TClasseRegistro &c = classe(nome);
        for (const Caso &caso : casos) {
            SCOPED_TRACE(std::string(caso.nome) + " " + c.Nome.toStdString());
            TInterfaceRegistro linha(&leiaute());
            // The string view makes this compare characters; two char16_t pointers would be
            // compared by address.
            preenche(linha, c.Ids.front().toUtf8().constData(), nome == std::u16string_view(u"TDocNF") ? kNotaC020 : kLancE020);
            // Set after preenche, which clears the line and would remove it.
            linha.FieldByName(s("CHV_NFE"))->setAsString(caso.lida);
            auto r = criaRegistroDaLinha(c, nullptr, linha);
            EXPECT_EQ(declarado(r).Texto(u"ChaveNFE"), caso.guardada);
            // Building the object also changes the line it reads from, so the field is read again
            // only after that call.
            EXPECT_EQ(linha.FieldByName(s("CHV_NFE"))->AsString(), caso.guardada) << "the line carries the cut key";
        }
        auto ds = dataSetDaTabela(c.DataSet, tabela(c.Tabela.toUtf8().constData()));
        ds->Append();
        // A column name is the class's prefix, an underscore and the field name, such as
        // T301_CHV_NFE for the invoice.
        ds->FieldByName(c.Prefixo + s("_CHV_NFE")).setAsString(chave);
        ds->Post();
        // A column of 44 holds no more: the row's key comes whole, as stored.
        auto doDs = criaRegistroDoDataSet(c, nullptr, *ds);
        EXPECT_EQ(declarado(doDs).Texto(u"ChaveNFE"), chave);
    }
}

// A merged sub-record that never came leaves its columns unwritten and its line fields empty;
// one empty field of a sub-record that came leaves only that one null.
TEST(ChavesBlocosCE, MergedSubRecordsNullUntilTheirLineAndFieldByField)
{
    // A main line, the sub-record that may follow it, and the one field of that sub-record
    // expected to be null.
    struct Caso
    {
        const char *nome;
        const char16_t *classe;
        Valores principal;
        const char *sub;
        Valores valoresSub; // empty: the sub-record never comes
        // Null when no single field is expected to be empty; the comparison below tests for that
        // before it uses the name.
        const char *campoVazio;
    };
    // A field can be empty in two ways, and both must end as null: C310 gives ALIQ_ISS an empty
    // text, while C605 does not name VL_DESC_ISS at all, so it stays as Clear left it. A value of
    // 0,00, as in VL_ISN_ISS_I, is not null.
    const std::vector<Caso> casos = {
        {"ItemWithoutC305", u"TDocNFItem", {{"NUM_ITEM", "1"}, {"CFOP", "5102"}}, "C305", {}, nullptr},
        {"ItemWithoutC310", u"TDocNFItem", {{"NUM_ITEM", "1"}}, "C310", {}, nullptr},
        {"ItemC310RateEmpty", u"TDocNFItem", {{"NUM_ITEM", "1"}}, "C310",
         {{"VL_BC_ISS_I", "100,00"}, {"ALIQ_ISS", ""}, {"VL_ISS_I", "5,00"}, {"CTISS", "000001401"}}, "ALIQ_ISS"},
        {"ItemC305", u"TDocNFItem", {{"NUM_ITEM", "1"}}, "C305", {{"DESCR_COMPL", "Cor azul"}}, nullptr},
        {"CouponWithoutC605", u"TDocCF", {{"COD_MOD", "2D"}, {"NUM_DOC", "1"}, {"DT_DOC", "01032014"}}, "C605", {},
         nullptr},
        {"CouponC605DiscountEmpty", u"TDocCF", {{"COD_MOD", "2D"}, {"NUM_DOC", "1"}, {"DT_DOC", "01032014"}}, "C605",
         {{"VL_CANC_ISS", "1,00"}, {"VL_ACMO_ISS", "2,00"}, {"VL_BC_ISS", "3,00"}, {"VL_ISS", "4,00"},
          {"VL_ISN_ISS", "5,00"}, {"VL_NT_ISS", "6,00"}},
         "VL_DESC_ISS"},
        {"CouponItemWithoutC615", u"TDocCFItem", {{"NUM_ITEM", "1"}}, "C615", {}, nullptr},
        {"CouponItemC615", u"TDocCFItem", {{"NUM_ITEM", "1"}}, "C615",
         {{"VL_BC_ISS_I", "10,00"}, {"ALIQ_ISS", "5,00"}, {"VL_ISS_I", "0,50"}, {"VL_ISN_ISS_I", "0,00"},
          {"VL_NT_ISS_I", ""}},
         "VL_NT_ISS_I"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const TClasseRegistro &cl = classe(c.classe);
        auto r = daLinha(c.classe, c.principal);
        TRegistroDeclarado &obj = declarado(r);
        TInterfaceRegistro linha(&leiaute());
        QString esperada;
        if (!c.valoresSub.empty()) {
            preenche(linha, c.sub, c.valoresSub);
            // Taken before the merge, so the line written later is compared with the text that
            // went in.
            esperada = linha.AsString();
            ASSERT_TRUE(obj.AtualizaLinha(linha));
        }
        // The map is there even if the sub-record never came, so its entries can be checked in
        // both situations.
        const TColecaoCampos &mapa = *obj.InfoCampos(s(c.sub));
        for (int i = 0; i < mapa.Count(); ++i) {
            const TCampoClasseZet &e = *mapa.getCampo(i);
            // If the sub-record never came, its entries are all null; otherwise only the named one
            // is. The pointer is tested before it is turned into a text.
            const bool nulo = c.valoresSub.empty() || (c.campoVazio && e.NomeCampo() == s(c.campoVazio));
            EXPECT_EQ(e.IsNull(), nulo) << e.NomeCampo().toStdString();
        }
        // The line of the sub-record: all empty when it never came, else as it came.
        TInterfaceRegistro saida(&leiaute());
        obj.ResgataLinha(saida, s(c.sub));
        if (c.valoresSub.empty()) {
            // An unfilled line is the record id between bars and then one more bar per field:
            // C305, with its single field, gives |C305||.
            EXPECT_EQ(saida.AsString(), s("|") + s(c.sub) + s("|") + QString(mapa.Count(), QLatin1Char('|')));
        } else {
            EXPECT_EQ(saida.AsString(), esperada);
        }
        // The row: the null entries leave their columns unwritten, the others are written.
        auto ds = dataSetDaTabela(cl.DataSet, tabela(cl.Tabela.toUtf8().constData()));
        ds->Append();
        obj.ResgataDataSet(*ds);
        ds->Post();
        for (int i = 0; i < mapa.Count(); ++i) {
            const TCampoClasseZet &e = *mapa.getCampo(i);
            // The entries were checked against the expected nulls above, so from here on they
            // serve as the measure for the row and the parameters.
            EXPECT_EQ(ds->FieldByName(e.NomeCampoDS()).IsNull(), e.IsNull()) << e.NomeCampoDS().toStdString();
        }
        // The statement's parameters: null where the entry is.
        TParams p;
        // The parameters bear the names of the columns, which is why the same entry name finds
        // both.
        obj.ResgataParametros(p, tabela(cl.Tabela.toUtf8().constData()), s(c.sub));
        for (int i = 0; i < mapa.Count(); ++i) {
            const TCampoClasseZet &e = *mapa.getCampo(i);
            EXPECT_EQ(p.ParamByName(e.NomeCampoDS()).IsNull(), e.IsNull()) << e.NomeCampoDS().toStdString();
        }
        // Read back from the row, the sub-record's nulls are the row's.
        auto lido = criaRegistroDoDataSet(cl, nullptr, *ds);
        // Completes the round trip from object to row to object. The row carries no mark of
        // whether the sub-record's line ever came; its null columns alone decide what is null
        // again.
        const TColecaoCampos &mapaLido = *declarado(lido).InfoCampos(s(c.sub));
        for (int i = 0; i < mapa.Count(); ++i)
            EXPECT_EQ(mapaLido.getCampo(i)->IsNull(), mapa.getCampo(i)->IsNull());
        TInterfaceRegistro volta(&leiaute());
        declarado(lido).ResgataLinha(volta, s(c.sub));
        EXPECT_EQ(volta.AsString(), saida.AsString());
    }

    // A second complement with an empty description makes the entry null again.
    auto item = daLinha(u"TDocNFItem", {{"NUM_ITEM", "1"}});
    // One line object serves both complements; preenche clears it between them.
    TInterfaceRegistro linha(&leiaute());
    preenche(linha, "C305", {{"DESCR_COMPL", "Primeira"}});
    ASSERT_TRUE(declarado(item).AtualizaLinha(linha));
    preenche(linha, "C305", {{"DESCR_COMPL", ""}});
    ASSERT_TRUE(declarado(item).AtualizaLinha(linha));
    EXPECT_TRUE(declarado(item).InfoCampos(u"C305")->getCampo(0)->IsNull());
    // The property still holds the first text although its map entry is null. Writing follows the
    // entry, so the line below comes out empty; code that reads the property alone would see the
    // old description.
    EXPECT_EQ(declarado(item).Texto(u"DescricaoComplementar"), s("Primeira"));
    TInterfaceRegistro saida(&leiaute());
    declarado(item).ResgataLinha(saida, u"C305");
    EXPECT_EQ(saida.AsString(), s("|C305||"));
    // A line of another record merges nothing.
    preenche(linha, "C615", {{"ALIQ_ISS", "1,00"}});
    EXPECT_FALSE(declarado(item).AtualizaLinha(linha));
}

// The locate columns and their typed values, the date as a date (the critique's row is found by
// it); classes without a key locate nothing.
TEST(ChavesBlocosCE, LocateColumnsAndTypedValues)
{
    // An object with the column list and the values expected of its locate.
    struct Caso
    {
        const char *nome;
        const char16_t *classe;
        Valores valores;
        const char *campos;
        std::vector<FbValue> valores_;
    };
    const QDate dia(2014, 3, 5);
    // The column text is compared character by character, blanks included: the invoice C020 puts a
    // bare semicolon before its date, the entry E020 a semicolon and a blank. The values are
    // typed, so 0 is a number and 55 a text. Unlike its key, which leaves null parts out, E025
    // locates by all four parts and gives the null ones as zero.
    const std::vector<Caso> casos = {
        {"InvoiceC020", u"TDocNF", kNotaC020,
         "T301_IND_OPER; T301_IND_EMIT; T301_COD_PART; T301_COD_MOD; T301_COD_SIT; T301_SER; T301_NUM_DOC;T301_DT_DOC",
         {FbValue(0), FbValue(1), FbValue(s("P1")), FbValue(s("55")), FbValue(0), FbValue(s("1")), FbValue(1234),
          FbValue(dia)}},
        {"EntryE020DateIsADate", u"TLancNF", kLancE020,
         "T370_IND_OPER; T370_IND_EMIT; T370_COD_PART; T370_COD_MOD; T370_COD_SIT; T370_SER; T370_NUM_DOC; T370_DT_DOC",
         {FbValue(0), FbValue(1), FbValue(s("P1")), FbValue(s("01")), FbValue(0), FbValue(s("1")), FbValue(4521),
          FbValue(dia)}},
        {"PartialE025AllFourEvenNull", u"TLancNFValorParcial", {{"CFOP", "5102"}},
         "T371_CFOP; T371_ALIQ_ICMS; T371_IND_PETR; T371_IND_IMUN", {FbValue(5102), FbValue(0.0), FbValue(0), FbValue(0)}},
        {"SupplyItemC750", u"TDocNFEEItem", {{"NUM_ITEM", "2"}, {"COD_CLASS", "101"}}, "T319_NUM_ITEM; T319_COD_CLASS",
         {FbValue(2), FbValue(101)}},
        {"ItemC300", u"TDocNFItem", {{"NUM_ITEM", "7"}}, "T309_NUM_ITEM", {FbValue(7)}},
        {"JointNoteC040", u"TDocNFNotaConjugada", {{"VL_ISS", "1,00"}}, "", {}},
        {"GasItemC755", u"TDocNFEEItemGas", {{"ALIQ_ST", "1,00"}}, "", {}},
        {"TicketsE140", u"TLancBilhete",
         {{"COD_MOD", "13"}, {"SER", "A"}, {"SUB", "2"}, {"NUM_DOC_INI", "1"}, {"NUM_DOC_FIN", "50"},
          {"DT_DOC", "05032014"}},
         "T381_COD_MOD; T381_SER; T381_SUB; T381_NUM_DOC_INI; T381_NUM_DOC_FIN; T381_DT_DOC",
         {FbValue(s("13")), FbValue(s("A")), FbValue(2), FbValue(1), FbValue(50), FbValue(dia)}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto r = daLinha(c.classe, c.valores);
        QString campos;
        TVariantArray valores;
        r->ResgataLocate(campos, valores);
        EXPECT_EQ(campos, s(c.campos));
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(valores.size(), c.valores_.size());
        for (size_t i = 0; i < valores.size(); ++i)
            EXPECT_EQ(valores[i], c.valores_[i]) << i;
    }
}

// Every class of the two blocks: the kind of its record, every field of its records mapped, its
// single children stored through a setter that frees and tells what it replaced.
TEST(ClassesBlocosCE, KindsFieldsAndSingleChildren)
{
    // A set, so an id listed by more than one class would count once in the total at the end.
    std::set<QString> ids;
    for (const TClasseRegistro *c : classesDosBlocos()) {
        SCOPED_TRACE(c->Nome.toStdString());
        for (const QString &id : c->Ids)
            ids.insert(id);
        TInterfaceRegistro linha(&leiaute());
        linha.setIdRegistro(c->Ids.front());
        // The line has only its record id and no values, which is enough to build the object and
        // its lists.
        auto r = criaRegistroDaLinha(*c, nullptr, linha);
        EXPECT_EQ(r->Kind(), s("Lin") + c->Ids.front());
        EXPECT_EQ(r->ZetKind(), zetKindDoTexto(s("Lin") + c->Ids.front()));
        // Every field of the layout's records (LIN aside) is in one of the class's maps, but the
        // item's status, which the review forms and the posting keep in the table and no class maps.
        for (const TClasseRegistro::Mapa &mapa : c->Mapas) {
            const TRegistroZET *reg = leiaute().Registros().getById(mapa.id);
            ASSERT_NE(reg, nullptr);
            for (int i = 0; i < reg->Count(); ++i) {
                const QString nome = reg->getCampoZET(i)->Nome();
                if (nome == QLatin1String("LIN") || (mapa.id == QLatin1String("C300") && nome == QLatin1String("IND_CONV")))
                    continue;
                bool mapeado = false;
                for (const auto &campo : mapa.campos)
                    mapeado = mapeado || campo.nome == nome;
                // For the main record, a field that is found only among ColunasInsert also counts
                // as mapped; a field of a sub-record must be in its own map.
                if (mapa.id == c->Ids.front()) {
                    for (const auto &campo : c->ColunasInsert)
                        mapeado = mapeado || campo.nome == nome;
                }
                EXPECT_TRUE(mapeado) << mapa.id.toStdString() << "." << nome.toStdString();
            }
        }
        for (const TClasseRegistro::Filho &f : c->Filhos) {
            // Lists exist from the start, while a single child is null until it is set, so the two
            // kinds need different checks.
            if (f.lista) {
                EXPECT_NE(declarado(r).Lista(f.propriedade), nullptr) << f.propriedade.toStdString();
                continue;
            }
            const TClasseRegistro *cf = TCatalogoClasses::instancia().porId(f.id);
            ASSERT_NE(cf, nullptr);
            // The link is checked from both ends: the parent names the child's record, and the
            // child's class names the parent.
            EXPECT_EQ(cf->ClasseDono, c->Nome);
            EXPECT_EQ(declarado(r).Filho(f.propriedade), nullptr);
            TInterfaceRegistro lf(&leiaute());
            lf.setIdRegistro(f.id);
            auto primeiro = criaRegistroDaLinha(*cf, r.get(), lf);
            auto segundo = criaRegistroDaLinha(*cf, r.get(), lf);
            // The address is kept before the move, to tell later which of the two children is
            // held.
            TZetReg *novo = segundo.get();
            // The result says whether a child was replaced: false here because the place was still
            // empty, true for the next call.
            EXPECT_FALSE(declarado(r).setFilho(f.propriedade, std::move(primeiro)));
            EXPECT_TRUE(declarado(r).setFilho(f.propriedade, std::move(segundo))) << "a second one replaces the first";
            EXPECT_EQ(declarado(r).Filho(f.propriedade), novo);
        }
    }
    EXPECT_EQ(ids.size(), 39u) << "27 record ids of block C and 12 of the block E entries";
}

// Control columns that only the database holds: a layout without them leaves them null and the
// line untouched; any other field the layout lacks is found once, when the layout is checked.
TEST(ClassesBlocosCE, ControlColumnsMissingFromTheLayoutAreNullOthersReported)
{
    // The messages are gathered first, so that a failure shows them all, one to a line.
    QStringList faltas;
    for (const QString &f : TCatalogoClasses::instancia().faltasNoLeiaute(leiaute()))
        faltas.append(f);
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(QLatin1Char('\n')).toStdString();

    // A separate layout is loaded because its fields are renamed below; doing that to the shared
    // one would disturb the other tests.
    TContextoZET outro;
    ASSERT_TRUE(outro.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
    for (const char *nome : {"IND_CONV", "TEM_INCENTIVO"})
        outro.Campos().getCampoByName(s("C020"), s(nome))->setNome(s(nome) + s("_ANTIGO"));
    // Not one of the control columns, so this missing field has to be reported.
    outro.Campos().getCampoByName(s("C030"), s("DESCR_TIT"))->setNome(s("DESCR_TIT_ANTIGO"));
    const QStringList faltasOutro = TCatalogoClasses::instancia().faltasNoLeiaute(outro);
    // Exactly one message is expected: the two fields renamed in C020 are missing as well but are
    // not reported.
    EXPECT_EQ(faltasOutro, QStringList{s("O registro C030 do leiaute não tem o campo DESCR_TIT (classe TDocNFFatura).")});

    TInterfaceRegistro linha(&outro);
    preenche(linha, "C020", kNotaC020);
    // Kept before the object is built, so the line written at the end can be compared with the one
    // that came in.
    const QString original = linha.AsString();
    auto nf = criaRegistroDaLinha(classe(u"TDocNF"), nullptr, linha);
    const TColecaoCampos &mapa = *declarado(nf).InfoCampos(u"C020");
    // The map keeps an entry for a control column that the layout lacks; the entry is null, so
    // callers can still ask for it by name.
    EXPECT_TRUE(mapa.FieldByName(u"IND_CONV")->IsNull());
    EXPECT_TRUE(mapa.FieldByName(u"TEM_INCENTIVO")->IsNull());
    EXPECT_FALSE(mapa.FieldByName(u"NUM_DOC")->IsNull());
    // A row that the database marked writes its line without the marks the layout lacks.
    auto ds = dataSetDaTabela(s("CDSDOCNF"), tabela("DOCNF"));
    ds->Append();
    declarado(nf).ResgataDataSet(*ds);
    // The mark is put straight into the row after the object has written its own values and before
    // Post, as if the database had set it.
    ds->FieldByName(s("T301_IND_CONV")).setAsString(s("S"));
    ds->Post();
    EXPECT_TRUE(ds->FieldByName(s("T301_TEM_INCENTIVO")).IsNull());
    auto doDs = criaRegistroDoDataSet(classe(u"TDocNF"), nullptr, *ds);
    EXPECT_EQ(declarado(doDs).Texto(u"Ind_Conv"), s("S"));
    TInterfaceRegistro volta(&outro);
    EXPECT_NO_THROW(declarado(doDs).ResgataLinha(volta));
    // The object now holds the mark S, yet the line equals the first one, because this layout has
    // no field to put it in.
    EXPECT_EQ(volta.AsString(), original);

    // DESCR_TIT is not named here, since preenche itself would throw another exception; this way
    // the refusal comes from building the object.
    preenche(linha, "C030", {{"IND_TIT", "00"}, {"NUM_TIT", "1"}});
    EXPECT_THROW(criaRegistroDaLinha(classe(u"TDocNFFatura"), nf.get(), linha), ERegistroMalDefinido);
}

// The ticket entry's observation code is a text, as the layout says: it comes back as it came.
TEST(ClassesBlocosCE, TicketObservationCodeKeptAsText)
{
    // Neither code would survive as a number: OBS01 is not one, and 000123 would come back as 123.
    for (const char *codigo : {"OBS01", "000123"}) {
        SCOPED_TRACE(codigo);
        TInterfaceRegistro linha(&leiaute());
        preenche(linha, "E140",
                 {{"COD_MOD", "13"}, {"SER", "A"}, {"SUB", "002"}, {"NUM_DOC_INI", "000000001"},
                  {"NUM_DOC_FIN", "000000050"}, {"DT_DOC", "05032014"}, {"COD_INF_OBS", codigo}});
        const QString original = linha.AsString();
        auto r = criaRegistroDaLinha(classe(u"TLancBilhete"), nullptr, linha);
        EXPECT_EQ(declarado(r).Texto(u"IndicadorObservacao"), s(codigo));
        auto ds = dataSetDaTabela(s("CDSLANCBILHETE"), tabela("LANCBILHETE"));
        ds->Append();
        declarado(r).ResgataDataSet(*ds);
        ds->Post();
        // The column is read by itself as well, so a code changed on its way into the row is
        // caught here and not only in the final line.
        EXPECT_EQ(ds->FieldByName(s("T381_COD_INF_OBS")).AsString(), s(codigo));
        auto doDs = criaRegistroDoDataSet(classe(u"TLancBilhete"), nullptr, *ds);
        TInterfaceRegistro volta(&leiaute());
        declarado(doDs).ResgataLinha(volta);
        EXPECT_EQ(volta.AsString(), original);
    }
}

} // namespace test_bloco_c_e

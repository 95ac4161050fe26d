/*
 * Carries records between the four places their values live (text line, object, dataset row, query
 * parameters) and checks that nothing changes on the way. Each test fills a line, builds the
 * object from it, writes that to a row or to parameters, and mostly ends by writing a line again
 * and comparing it with the first text. An entry that was empty must stay null in each place,
 * which is a different thing from zero. The whole set runs under four pairs of locale and time
 * zone, set before each test and undone after it, because neither may influence a value.
 */
#include "layout/campo_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/params.h"
#include "platform/format/date_time.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/classe_registro.h"
#include "records/base/nota.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/texto_teste.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace tavir;
using test::dataSetDaTabela;
using test::leiaute;
using test::preencheLinha;
using test::tabela;

namespace {

// Throws on a name the catalogue does not have, so a misspelt class ends the test with a message
// instead of a null dereference.
const TClasseRegistro &classe(const char16_t *nome)
{
    const TClasseRegistro *c = TCatalogoClasses::instancia().porNome(nome);
    if (!c)
        throw std::runtime_error("unknown class");
    return *c;
}

// An unchecked cast: use it only on objects built from the catalogue's classes. The reference does
// not own the object, so the pointer passed in must outlive it.
TRegistroDeclarado &declarado(const std::unique_ptr<TZetReg> &r) { return static_cast<TRegistroDeclarado &>(*r); }

// Where the values must not depend on: the user's locale and time zone.
struct Ambiente
{
    const char *nome;
    const char *locale;
    const char *tz;
};

class Conversoes : public ::testing::TestWithParam<Ambiente>
{
protected:
    void SetUp() override
    {
        const char *tz = std::getenv("TZ");
        // The old value is copied, not kept as a pointer, because setenv below may invalidate what
        // getenv returned. m_tinhaTz is separate since a TZ that is set but empty is not the same
        // as no TZ.
        m_tzAnterior = tz ? tz : "";
        m_tinhaTz = tz != nullptr;
        setenv("TZ", GetParam().tz, 1);
        // Makes the C library read the new TZ now; without it, conversions could go on using the
        // zone read earlier.
        tzset();
        // Affects QLocale objects made without a locale from here on, which is how a stray
        // locale-dependent conversion would show: pt_BR writes a decimal comma, en_US a point.
        QLocale::setDefault(QLocale(s(GetParam().locale)));
    }
    // The environment and the default locale belong to the whole process, so leaving them changed
    // would carry this case's settings into tests that run later.
    void TearDown() override
    {
        if (m_tinhaTz)
            setenv("TZ", m_tzAnterior.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        QLocale::setDefault(QLocale::c());
    }

    // Tests refill this one line for several records in turn, so a text needed for a later
    // comparison is copied out before the next preencheLinha.
    TInterfaceRegistro linha{&leiaute()};
    std::string m_tzAnterior;
    bool m_tinhaTz = false;
};

// Both locales crossed with both zones, so a failure's name tells which of the two is to blame.
// The zones are chosen for their gaps: Sao Paulo has no midnight on 04/11/2018 and Apia no
// 30/12/2011 at all.
const Ambiente kAmbientes[] = {
    {"ptBR_SaoPaulo", "pt_BR", "America/Sao_Paulo"},
    {"enUS_Apia", "en_US", "Pacific/Apia"},
    {"ptBR_Apia", "pt_BR", "Pacific/Apia"},
    {"enUS_SaoPaulo", "en_US", "America/Sao_Paulo"},
};

// The name becomes part of the test's name, where Google Test takes only letters, digits and
// underscores; an entry added above must keep to that and be unique.
INSTANTIATE_TEST_SUITE_P(Ambientes, Conversoes, ::testing::ValuesIn(kAmbientes),
                         [](const ::testing::TestParamInfo<Ambiente> &i) { return std::string(i.param.nome); });

} // namespace

// A bill travels line -> object -> dataset row -> object -> parameters -> line unchanged. Its
// date is a day whose midnight does not exist in Sao Paulo (the start of daylight saving time).
TEST_P(Conversoes, BillRoundTripsThroughEveryPlace)
{
    preencheLinha(linha, "C030", {{"IND_TIT", "01"}, {"DESCR_TIT", "Duplicata mercantil"}, {"NUM_TIT", "000123"},
                                  {"DT_TIT", "04112018"}, {"VL_TIT", "1234,56"}, {"QTD_PARC", "03"}});
    const QString original = linha.AsString();
    auto obj = criaRegistroDaLinha(classe(u"TDocNFFatura"), nullptr, linha);
    TRegistroDeclarado &f = declarado(obj);
    ASSERT_TRUE(f.Completo());
    EXPECT_EQ(f.Kind(), s("LinC030"));
    EXPECT_EQ(f.ZetKind(), skLinC030);
    EXPECT_EQ(f.Inteiro(u"IndicadorTituloCredito"), 1);
    EXPECT_EQ(f.Texto(u"Descricao"), s("Duplicata mercantil"));
    // The accessors take the property name, as in the line above, or the layout's field name, as
    // here. NUM_TIT is a text and keeps its zeros, while IND_TIT is an integer and reads 1.
    EXPECT_EQ(f.Texto(u"NUM_TIT"), s("000123"));
    EXPECT_EQ(f.Data(u"DataEmissao"), format::encodeDate(2018, 11, 4));
    EXPECT_DOUBLE_EQ(f.Real(u"ValorOriginal"), 1234.56);
    EXPECT_EQ(f.Inteiro(u"QuantidadeParcelas"), 3);
    // 1 from IND_TIT, then 000123 from NUM_TIT.
    EXPECT_EQ(f.Key(), s("1000123"));
    // The list exists from the start and is empty: instalments are records of their own and are
    // added by whoever reads them.
    ASSERT_NE(f.Lista(u"Parcelas"), nullptr);
    EXPECT_EQ(f.Lista(u"Parcelas")->Count(), 0);

    auto ds = dataSetDaTabela(s("cdsDocNFFatura"), tabela("DOCNFFATURA"));
    ds->Append();
    f.ResgataDataSet(*ds);
    ds->Post();
    EXPECT_EQ(ds->FieldByName(s("T302_DT_TIT")).Value().toDate(), QDate(2018, 11, 4));
    // The decimal is held as an unscaled integer and a scale: 123456 with scale 2 is 1234.56.
    // Comparing in this form shows that the passage through a double in the object lost nothing.
    EXPECT_EQ(ds->FieldByName(s("T302_VL_TIT")).Value().toNumeric(), (FbNumeric{123456, 2}));
    EXPECT_EQ(ds->FieldByName(s("T302_NUM_TIT")).AsString(), s("000123"));
    EXPECT_EQ(ds->FieldByName(s("T302_IND_TIT")).AsInteger(), 1);

    // From here on g is used and not f, so what reaches the parameters and the final line has
    // really passed through the row.
    auto doDs = criaRegistroDoDataSet(classe(u"TDocNFFatura"), nullptr, *ds);
    TRegistroDeclarado &g = declarado(doDs);
    ASSERT_TRUE(g.Completo());
    EXPECT_EQ(g.Data(u"DataEmissao"), format::encodeDate(2018, 11, 4));
    EXPECT_DOUBLE_EQ(g.Real(u"ValorOriginal"), 1234.56);
    EXPECT_EQ(g.Texto(u"Descricao"), s("Duplicata mercantil"));

    TParams p;
    g.ResgataParametros(p, tabela("DOCNFFATURA"));
    // The parameter types follow the columns of the table given, so a value reaches the database
    // in its column's own type and not as text.
    EXPECT_EQ(p.ParamByName(s("T302_IND_TIT")).DataType(), TFieldType::ftInteger);
    EXPECT_EQ(p.ParamByName(s("T302_IND_TIT")).Value(), FbValue(1));
    EXPECT_EQ(p.ParamByName(s("T302_NUM_TIT")).DataType(), TFieldType::ftString);
    EXPECT_EQ(p.ParamByName(s("T302_NUM_TIT")).Value(), FbValue(s("000123")));
    EXPECT_EQ(p.ParamByName(s("T302_DT_TIT")).DataType(), TFieldType::ftDate);
    EXPECT_EQ(p.ParamByName(s("T302_DT_TIT")).Value(), FbValue(QDate(2018, 11, 4)));
    EXPECT_EQ(p.ParamByName(s("T302_VL_TIT")).DataType(), TFieldType::ftFMTBcd);
    EXPECT_EQ(p.ParamByName(s("T302_VL_TIT")).Value().toNumeric(), (FbNumeric{123456, 2}));

    TInterfaceRegistro volta(&leiaute());
    g.ResgataLinha(volta);
    // The object holds IND_TIT as 1 and QTD_PARC as 3; the match with 01 and 03 shows that writing
    // a line fills integers with zeros again.
    EXPECT_EQ(volta.AsString(), original);
}

// Null entries: the object keeps its initial values, the line gets empty fields, the dataset
// row keeps its nulls, the parameters become NULLs of their columns' types, and a value set
// afterwards through a property is not written.
TEST_P(Conversoes, NullEntriesStayNullEverywhere)
{
    preencheLinha(linha, "C030", {{"IND_TIT", "00"}, {"NUM_TIT", "77"}, {"QTD_PARC", "01"}});
    const QString original = linha.AsString();
    auto obj = criaRegistroDaLinha(classe(u"TDocNFFatura"), nullptr, linha);
    TRegistroDeclarado &f = declarado(obj);
    // Entries of the map are found by field name in either case or by the prefixed column name;
    // the next lines use both.
    const TColecaoCampos &mapa = *f.InfoCampos(u"C030");
    // 00 is a value, not an empty field: the entry is zero and not null.
    EXPECT_FALSE(mapa.FieldByName(u"ind_tit")->IsNull());
    EXPECT_TRUE(mapa.FieldByName(u"T302_DESCR_TIT")->IsNull());
    EXPECT_TRUE(mapa.FieldByName(u"DT_TIT")->IsNull());
    EXPECT_TRUE(mapa.FieldByName(u"VL_TIT")->IsNull());
    // A null entry reads as 0.0 here, just as a real zero would; only IsNull on the entry tells
    // them apart.
    EXPECT_EQ(f.Data(u"DataEmissao"), 0.0);
    EXPECT_EQ(f.Real(u"ValorOriginal"), 0.0);
    // The setters change the property and leave the entry null. The writers below go by the entry,
    // so neither value may appear in the line, the row or the parameters.
    f.setTexto(u"Descricao", s("posta depois"));
    f.setReal(u"ValorOriginal", 9.5);

    TInterfaceRegistro volta(&leiaute());
    f.ResgataLinha(volta);
    EXPECT_EQ(volta.AsString(), original);
    EXPECT_EQ(volta.FieldByName(s("DESCR_TIT"))->AsString(), QString());

    auto ds = dataSetDaTabela(s("CDSDOCNFFATURA"), tabela("DOCNFFATURA"));
    ds->Append();
    f.ResgataDataSet(*ds);
    ds->Post();
    for (const char *c : {"T302_DESCR_TIT", "T302_DT_TIT", "T302_VL_TIT"})
        EXPECT_TRUE(ds->FieldByName(s(c)).IsNull()) << c;

    TParams p;
    f.ResgataParametros(p, tabela("DOCNFFATURA"));
    for (const auto &[c, tipo] : {std::pair{"T302_DESCR_TIT", TFieldType::ftString},
                                  std::pair{"T302_DT_TIT", TFieldType::ftDate},
                                  std::pair{"T302_VL_TIT", TFieldType::ftFMTBcd}}) {
        EXPECT_TRUE(p.ParamByName(s(c)).IsNull()) << c;
        // A NULL still carries its column's type, so the type is checked as well as the null.
        EXPECT_EQ(p.ParamByName(s(c)).DataType(), tipo) << c;
    }

    // The row's nulls come back as null entries of an object built from it.
    auto doDs = criaRegistroDoDataSet(classe(u"TDocNFFatura"), nullptr, *ds);
    EXPECT_TRUE(declarado(doDs).InfoCampos(u"C030")->FieldByName(u"VL_TIT")->IsNull());
    EXPECT_FALSE(declarado(doDs).InfoCampos(u"C030")->FieldByName(u"NUM_TIT")->IsNull());
    TInterfaceRegistro deNovo(&leiaute());
    declarado(doDs).ResgataLinha(deNovo);
    EXPECT_EQ(deNovo.AsString(), original);
}

// Six and three decimals, a leap day and a day that does not exist in Apia (30/12/2011).
TEST_P(Conversoes, DecimalsAndDatesMoveExactly)
{
    preencheLinha(linha, "H020", {{"IND_DT", "01"}, {"DT_INV", "30122011"}, {"VL_ESTQ", "98765432,10"}});
    auto inventario = criaRegistroDaLinha(classe(u"TInventario"), nullptr, linha);
    EXPECT_EQ(declarado(inventario).Data(u"DataInventario"), format::encodeDate(2011, 12, 30));
    // 1 from IND_DT and then the date as 20111230, still the 30th even in the zone that skipped
    // it.
    EXPECT_EQ(inventario->Key(), s("120111230"));

    preencheLinha(linha, "H030", {{"IND_POSSE", "0"}, {"COD_PART", "P001"}, {"IND_ITEM", "1"}, {"COD_NCM", "22021000"},
                                  {"COD_ITEM", "ITEM-9"}, {"UNID", "UN"}, {"VL_UNIT", "0,123457"}, {"QTD", "1,500"},
                                  {"VL_ITEM", "0,19"}});
    const QString original = linha.AsString();
    auto det = criaRegistroDaLinha(classe(u"TInventarioDetalhe"), inventario.get(), linha);
    TRegistroDeclarado &d = declarado(det);
    EXPECT_EQ(d.Dono(), inventario.get());
    EXPECT_DOUBLE_EQ(d.Real(u"Valor_Unitario"), 0.123457);
    EXPECT_DOUBLE_EQ(d.Real(u"QuantidadeItem"), 1.5);
    EXPECT_EQ(d.Inteiro(u"CodigoNCM"), 22021000);
    // Joined from IND_POSSE 0, COD_PART P001, COD_ITEM ITEM-9 and UNID UN. IND_ITEM and COD_NCM
    // are not part of the key, so two items differing only there would count as duplicates.
    EXPECT_EQ(d.Key(), s("0P001ITEM-9UN"));

    auto ds = dataSetDaTabela(s("cdsInventarioDetalhe"), tabela("INVENTARIODETALHE"));
    ds->Append();
    d.ResgataDataSet(*ds);
    ds->Post();
    // 0,123457 becomes 123457 with scale 6, and below 1,500 becomes 1500 with scale 3: the scale
    // is the column's, so the trailing zeros survive.
    EXPECT_EQ(ds->FieldByName(s("T552_VL_UNIT")).Value().toNumeric(), (FbNumeric{123457, 6}));
    EXPECT_EQ(ds->FieldByName(s("T552_QTD")).Value().toNumeric(), (FbNumeric{1500, 3}));

    TParams p;
    d.ResgataParametros(p, tabela("INVENTARIODETALHE"));
    EXPECT_EQ(p.ParamByName(s("T552_VL_UNIT")).Value().toNumeric(), (FbNumeric{123457, 6}));
    // 0.19 has no exact binary form, so this shows that the value is brought to exactly 19
    // hundredths.
    EXPECT_EQ(p.ParamByName(s("T552_VL_ITEM")).Value().toNumeric(), (FbNumeric{19, 2}));

    auto doDs = criaRegistroDoDataSet(classe(u"TInventarioDetalhe"), inventario.get(), *ds);
    TInterfaceRegistro volta(&leiaute());
    declarado(doDs).ResgataLinha(volta);
    EXPECT_EQ(volta.AsString(), original);

    preencheLinha(linha, "C035", {{"NUM_PARC", "02"}, {"DT_VCTO", "29022024"}, {"VL_PARC", "0,01"}});
    auto parcela = criaRegistroDaLinha(classe(u"TDocNFFaturaParcela"), nullptr, linha);
    EXPECT_EQ(declarado(parcela).Data(u"DataVencimento"), format::encodeDate(2024, 2, 29));
    TParams pp;
    declarado(parcela).ResgataParametros(pp, tabela("DOCNFFATURAPARCELA"));
    EXPECT_EQ(pp.ParamByName(s("T303_DT_VCTO")).Value(), FbValue(QDate(2024, 2, 29)));
    EXPECT_EQ(pp.ParamByName(s("T303_VL_PARC")).Value().toNumeric(), (FbNumeric{1, 2}));
}

// The invoice: every header field, its key, its locate columns and typed values, its lists.
TEST_P(Conversoes, InvoiceCarriesItsHeaderKeyAndLocate)
{
    preencheLinha(linha, "C020",
                  {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"COD_PART", "FORN01"}, {"COD_MOD", "55"}, {"COD_SIT", "00"},
                   {"SER", "1"}, {"NUM_DOC", "000004521"}, {"CHV_NFE", "35240312345678000195550010000045211000045210"},
                   {"DT_EMIS", "01032024"}, {"DT_DOC", "05032024"}, {"IND_PGTO", "1"}, {"VL_DOC", "1500,00"},
                   {"VL_BC_ICMS", "1500,00"}, {"VL_ICMS", "270,00"}, {"COD_INF_OBS", "OBS1"}, {"IND_CONV", "S"}});
    const QString original = linha.AsString();
    auto obj = criaRegistroDaLinha(classe(u"TDocNF"), nullptr, linha);
    // Objects of TDocNF are of type TNota, which offers the header through named accessors; other
    // fields are still read by name, as Valor_ICMS is below.
    auto &nf = static_cast<TNota &>(*obj);
    EXPECT_EQ(nf.ZetKind(), skLinC020);
    EXPECT_EQ(nf.IndicadorOperacao(), 1);
    EXPECT_EQ(nf.CodigoParticipante(), s("FORN01"));
    EXPECT_EQ(nf.CodigoModelo(), s("55"));
    EXPECT_EQ(nf.NumeroDocumento(), 4521);
    EXPECT_EQ(nf.DataEmissao(), format::encodeDate(2024, 3, 1));
    EXPECT_EQ(nf.DataEntrada_Saida(), format::encodeDate(2024, 3, 5));
    EXPECT_EQ(nf.CodigoObservacao(), s("OBS1"));
    EXPECT_DOUBLE_EQ(nf.Real(u"Valor_ICMS"), 270.0);
    EXPECT_EQ(nf.Texto(u"Ind_Conv"), s("S"));
    // Reads 1, 0, FORN01, 55, 0, 1, 4521 and 20240305 run together. The situation 00 shrinks to 0,
    // the number loses its zeros, and the date is DT_DOC, not the issue date DT_EMIS.
    EXPECT_EQ(nf.Key(), s("10FORN015501452120240305"));

    QString campos;
    TVariantArray valores;
    nf.ResgataLocate(campos, valores);
    // The text is compared exactly, including the last separator, which has no space after it.
    EXPECT_EQ(campos, s("T301_IND_OPER; T301_IND_EMIT; T301_COD_PART; T301_COD_MOD; T301_COD_SIT; T301_SER; "
                        "T301_NUM_DOC;T301_DT_DOC"));
    // Must stop the test when it fails, because the lines below index up to 7.
    ASSERT_EQ(valores.size(), 8u);
    // The values keep their types (integer, text, date) and stand in the order of the columns
    // named above.
    EXPECT_EQ(valores[0], FbValue(1));
    EXPECT_EQ(valores[2], FbValue(s("FORN01")));
    EXPECT_EQ(valores[7], FbValue(QDate(2024, 3, 5)));

    ASSERT_NE(nf.Lista(u"Faturas"), nullptr);
    ASSERT_NE(nf.Lista(u"ItensDocNF"), nullptr);
    EXPECT_EQ(nf.Filho(u"NotaConjugada"), nullptr);

    preencheLinha(linha, "C030", {{"IND_TIT", "00"}, {"NUM_TIT", "1"}});
    std::unique_ptr<TZetReg> fatura = criaRegistroDaLinha(classe(u"TDocNFFatura"), obj.get(), linha);
    EXPECT_EQ(declarado(fatura).Dono(), obj.get());
    // The list takes the invoice's bill and leaves fatura null, so the owner is checked before
    // this call.
    nf.Lista(u"Faturas")->Add(fatura);
    EXPECT_EQ(nf.Lista(u"Faturas")->Count(), 1);

    auto ds = dataSetDaTabela(s("cdsDocNF"), tabela("DOCNF"));
    ds->Append();
    nf.ResgataDataSet(*ds);
    ds->Post();
    auto doDs = criaRegistroDoDataSet(classe(u"TDocNF"), nullptr, *ds);
    EXPECT_EQ(doDs->Key(), nf.Key());
    TInterfaceRegistro volta(&leiaute());
    declarado(doDs).ResgataLinha(volta);
    EXPECT_EQ(volta.AsString(), original);
}

// A participant's address comes in its own line and is merged into the participant.
TEST_P(Conversoes, MergedSubRecordStartsNullAndFillsWhenItsLineArrives)
{
    preencheLinha(linha, "0150", {{"COD_PART", "CLI-7"}, {"NOME", "Mercado Boa Vista Ltda"}, {"COD_PAIS", "01058"},
                                  {"CNPJ", "11222333000181"}, {"UF", "SP"}, {"COD_MUN", "3550308"}});
    auto obj = criaRegistroDaLinha(classe(u"TParticipante"), nullptr, linha);
    TRegistroDeclarado &p = declarado(obj);
    ASSERT_TRUE(p.Completo());
    // The address map is there from the start with null entries, even though no 0175 line has been
    // read yet.
    EXPECT_TRUE(p.InfoCampos(u"0175")->FieldByName(u"CEP")->IsNull());

    TInterfaceRegistro saida(&leiaute());
    p.ResgataLinha(saida, u"0175");
    EXPECT_EQ(saida.AsString(), s("|0175||||||||||"));

    auto ds = dataSetDaTabela(s("CDSPARTICIPANTE"), tabela("PARTICIPANTE"));
    ds->Append();
    // One row holds the columns of both records: those of 0150 are filled and those of 0175 stay
    // null until their line arrives.
    p.ResgataDataSet(*ds);
    ds->Post();
    EXPECT_TRUE(ds->FieldByName(s("T110_CEP")).IsNull());
    EXPECT_EQ(ds->FieldByName(s("T110_COD_MUN")).AsInteger(), 3550308);

    preencheLinha(linha, "0200", {{"COD_ITEM", "X"}});
    // A line of a record the class does not hold is turned down with false, not with an exception,
    // so the caller must look at the result.
    EXPECT_FALSE(p.AtualizaLinha(linha));
    preencheLinha(linha, "0175", {{"CEP", "01310100"}, {"END", "Av. Paulista"}, {"NUM", "1000"}, {"BAIRRO", "Bela Vista"}});
    const QString endereco = linha.AsString();
    EXPECT_TRUE(p.AtualizaLinha(linha));
    // The integer drops the leading zero of 01310100; the comparison of the line below shows that
    // it is filled in again on writing.
    EXPECT_EQ(p.Inteiro(u"CEP"), 1310100);
    EXPECT_EQ(p.Texto(u"Endereco"), s("Av. Paulista"));
    // A field left empty in the arriving line stays null: the update marks entries one by one, not
    // the whole map.
    EXPECT_TRUE(p.InfoCampos(u"0175")->FieldByName(u"FONE")->IsNull());
    p.ResgataLinha(saida, u"0175");
    EXPECT_EQ(saida.AsString(), endereco);

    // The participant's existing row is changed, not a second one appended; it must be in edit
    // state before the object writes to it, and FONE must still come out null.
    ds->Edit();
    p.ResgataDataSet(*ds);
    ds->Post();
    EXPECT_EQ(ds->FieldByName(s("T110_CEP")).AsInteger(), 1310100);
    EXPECT_TRUE(ds->FieldByName(s("T110_FONE")).IsNull());
}


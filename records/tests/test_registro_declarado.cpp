/*
 * Checks the class table against the test layout, then the objects and field maps that work from
 * it. Records are built from a line or a dataset, and the tests look at what is stored, what is
 * left empty and what is refused with an exception. Field maps bound to local variables test the
 * copying between attributes, lines, datasets and parameters without a record object. The last
 * test does the same for document headers built directly by TNota. The obligation letter is shared
 * state outside the objects, so the test that sets it also clears it.
 */
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/params.h"
#include "database/layout_tables.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/classe_registro.h"
#include "records/base/nota.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

namespace test_registro_declarado {

using namespace tavir;
using test::dataSetDaTabela;
using test::leiaute;
using test::preencheLinha;
using test::tabela;

namespace {

// Dereferences the lookup directly, so the name has to be one the catalogue knows.
const TClasseRegistro &classe(const char16_t *nome) { return *TCatalogoClasses::instancia().porNome(nome); }

// The cast is not checked at run time: r must be non-null and hold a TRegistroDeclarado.
TRegistroDeclarado &declarado(const std::unique_ptr<TZetReg> &r) { return static_cast<TRegistroDeclarado &>(*r); }

char tipoEsperado(TTipoAtributo t)
{
    // Three numeric kinds share the letter N, so the letter alone cannot tell an integer from a
    // decimal field; the caller compares the number of decimals as well.
    switch (t) {
    case TTipoAtributo::Texto: return 'C';
    case TTipoAtributo::Data: return 'D';
    case TTipoAtributo::Inteiro:
    case TTipoAtributo::Inteiro64:
    case TTipoAtributo::Real: return 'N';
    }
    // No kind listed above gives this character, so a new kind without a case shows up as a
    // mismatch in the caller.
    return '?';
}

} // namespace

// Every class row agrees with the layout: its records and fields exist with the kind the row
// gives them, and its table has every column of its maps under the class's prefix.
TEST(ClassesRegistro, EveryClassRowAgreesWithTheLayout)
{
    const auto &catalogo = TCatalogoClasses::instancia();
    // With an empty catalogue the loop below would pass without checking anything.
    ASSERT_FALSE(catalogo.classes().empty());
    for (const auto &c : catalogo.classes()) {
        SCOPED_TRACE(c->Nome.toStdString());
        // Only the first id leads back to the class; the further ones belong to merged records.
        EXPECT_EQ(catalogo.porId(c->Ids.front()), c.get());
        TTabela *t = leiaute().Tabelas().getTabelaByName(c->Tabela);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Apelido, c->Prefixo);
        EXPECT_EQ(c->DataSet, QStringLiteral("CDS") + c->Tabela);
        for (const auto &mapa : c->Mapas) {
            TRegistroZET *r = leiaute().Registros().getById(mapa.id);
            ASSERT_NE(r, nullptr) << mapa.id.toStdString();
            for (const auto &campo : mapa.campos) {
                SCOPED_TRACE(campo.nome.toStdString());
                // A column the database holds that no line carries has no layout field.
                if (campo.soBanco)
                    continue;
                // The lookup needs the record id too, because a field name such as NUM_DOC occurs
                // in more than one record.
                const TCampoZET *lc = leiaute().Campos().getCampoByName(mapa.id, campo.nome);
                ASSERT_NE(lc, nullptr);
                // The field holds an index into the class's attributes, not the attribute itself.
                const TTipoAtributo tipo = c->Atributos[size_t(campo.atributo)].tipo;
                EXPECT_EQ(lc->Tipo.toLatin1(), tipoEsperado(tipo));
                // This separates what the letter N leaves open: an Inteiro has no room for
                // decimals, and a Real is expected to have some.
                if (tipo == TTipoAtributo::Inteiro) {
                    EXPECT_EQ(lc->Decimal, 0);
                }
                if (tipo == TTipoAtributo::Real) {
                    EXPECT_GT(lc->Decimal, 0);
                }
                // A field the current schema keeps under another name maps to that column; the
                // layout's table still names it after the field.
                QString coluna = campo.coluna;
                // Turns a database column name back into the layout's one. Table, field and column
                // must all match; with the prefix T303, a renamed VL_PARC is then looked up as
                // T303_VL_PARC.
                for (const ColunaDoBanco &d : colunasDoBanco())
                    if (d.tabela == t->NomeCompleto() && d.campo == campo.nome && d.coluna.name == coluna)
                        coluna = t->Apelido + QLatin1Char('_') + d.campo;
                EXPECT_NE(t->getCampoByName(coluna), nullptr) << coluna.toStdString();
            }
        }
    }
    EXPECT_EQ(catalogo.porId(u"c020"), nullptr);
    // This id has no class of its own, although the factory answers it with an empty participant.
    EXPECT_EQ(catalogo.porId(u"0175"), nullptr);
}

// The catalogue checks its rows while it is being constructed, so a bad definition throws there
// and not at the first use of the class. Each list below breaks one rule.
TEST(ClassesRegistro, RowsThatDoNotHoldTogetherAreRefused)
{
    // The key names NUM_TIT, but the only map of the class has just NUM_PARC.
    const std::vector<TDefinicaoClasse> chaveDesconhecida{
        {.nome = u"TX", .mapas = {{u"C035", {{u"NUM_PARC", u"NumeroParcela", TTipoAtributo::Inteiro}}}},
         .tabela = u"DOCNFFATURAPARCELA", .prefixo = u"T303", .dataset = u"CDSDOCNFFATURAPARCELA",
         .chave = {{u"NUM_TIT"}}}};
    EXPECT_THROW(TCatalogoClasses({&chaveDesconhecida}), ERegistroMalDefinido);
    // Two fields may not share the attribute Numero when one stores an integer and the other a
    // decimal.
    const std::vector<TDefinicaoClasse> doisTipos{
        {.nome = u"TX", .mapas = {{u"C035", {{u"NUM_PARC", u"Numero", TTipoAtributo::Inteiro},
                                            {u"VL_PARC", u"Numero", TTipoAtributo::Real}}}},
         .tabela = u"DOCNFFATURAPARCELA", .prefixo = u"T303", .dataset = u"CDSDOCNFFATURAPARCELA"}};
    EXPECT_THROW(TCatalogoClasses({&doisTipos}), ERegistroMalDefinido);
    // The owner has to be a class of the same catalogue.
    const std::vector<TDefinicaoClasse> donoDesconhecido{
        {.nome = u"TX", .mapas = {{u"C035", {{u"NUM_PARC", u"Numero", TTipoAtributo::Inteiro}}}},
         .tabela = u"DOCNFFATURAPARCELA", .prefixo = u"T303", .dataset = u"CDSDOCNFFATURAPARCELA",
         .classeDono = u"TNaoExiste"}};
    EXPECT_THROW(TCatalogoClasses({&donoDesconhecido}), ERegistroMalDefinido);
    // A class based on Nota has to map the document header, and NUM_PARC alone does not provide
    // it.
    const std::vector<TDefinicaoClasse> notaSemCabecalho{
        {.nome = u"TX", .base = TBaseClasse::Nota,
         .mapas = {{u"C035", {{u"NUM_PARC", u"Numero", TTipoAtributo::Inteiro}}}},
         .tabela = u"DOCNFFATURAPARCELA", .prefixo = u"T303", .dataset = u"CDSDOCNFFATURAPARCELA"}};
    EXPECT_THROW(TCatalogoClasses({&notaSemCabecalho}), ERegistroMalDefinido);
}

// A source that does not belong to the class is no error: the caller still gets an object of the
// right kind, but without fields or lists, and has to ask Completo before using them.
TEST(RegistroDeclarado, SourceOfAnotherRecordGivesAnEmptyObject)
{
    TInterfaceRegistro linha(&leiaute());
    preencheLinha(linha, "C035", {{"NUM_PARC", "01"}});
    auto vazio = criaRegistroDaLinha(classe(u"TDocNFFatura"), nullptr, linha);
    TRegistroDeclarado &v = declarado(vazio);
    EXPECT_EQ(v.Kind(), s("LinC030"));
    EXPECT_FALSE(v.Completo());
    EXPECT_EQ(v.InfoCampos(u"C030"), nullptr);
    EXPECT_EQ(v.Lista(u"Parcelas"), nullptr);
    EXPECT_EQ(v.Dono(), nullptr);

    auto ds = dataSetDaTabela(s("cdsDocNFFatura"), tabela("DOCNFFATURA"));
    ds->Append();
    ds->FieldByName(s("T302_NUM_TIT")).setAsString(s("5"));
    ds->Post();
    // Same table and columns as ds, so only the dataset's name can make the difference.
    auto outro = dataSetDaTabela(s("cdsOutro"), tabela("DOCNFFATURA"));
    outro->Append();
    auto deOutro = criaRegistroDoDataSet(classe(u"TDocNFFatura"), nullptr, *outro);
    EXPECT_FALSE(declarado(deOutro).Completo());
    auto certo = criaRegistroDoDataSet(classe(u"TDocNFFatura"), nullptr, *ds);
    // A dataset of another name is not written.
    declarado(certo).ResgataDataSet(*outro);
    // The title number 5 was in the source row and outro is still in its appended row, so a null
    // here shows that nothing was written.
    EXPECT_TRUE(outro->FieldByName(s("T302_NUM_TIT")).IsNull());
    // The owner is kept only by classes that have one.
    auto semDono = criaRegistroDoDataSet(classe(u"TDocNF"), certo.get(), *dataSetDaTabela(s("CDSDOCNF"), tabela("DOCNF")));
    EXPECT_EQ(declarado(semDono).Dono(), nullptr);
}

// The layout says N for both integers and decimals, so the type of the bound variable has to fit
// the field's decimals.
TEST(RegistroDeclarado, LayoutNAndTheObjectFieldMustAgree)
{
    TInterfaceRegistro linha(&leiaute());
    preencheLinha(linha, "C035", {{"NUM_PARC", "12"}, {"VL_PARC", "12,34"}});
    int inteiro = 0;
    long double real = 0;
    TColecaoCampos mapa;
    // An entry ties a layout field and a column to a variable of the caller, which has to outlive
    // the map's use. The final false marks the entry as not null.
    mapa.Add(s("NUM_PARC"), s("T303_NUM_PARC"), TReferenciaAtributo::inteiro(&inteiro), false);
    mapa.Add(s("VL_PARC"), s("T303_VL_PARC"), TReferenciaAtributo::real(&real), false);
    TZetReg::PreencheAtributosIR(linha, mapa);
    EXPECT_EQ(inteiro, 12);
    EXPECT_DOUBLE_EQ(real, 12.34);

    TColecaoCampos errado;
    // VL_PARC has decimals, so binding it to an int is refused; 12,34 is not cut down to 12.
    errado.Add(s("VL_PARC"), s("T303_VL_PARC"), TReferenciaAtributo::inteiro(&inteiro), false);
    EXPECT_THROW(TZetReg::PreencheAtributosIR(linha, errado), ERegistroMalDefinido);
    TColecaoCampos semCampo;
    semCampo.Add(s("NAO_HA"), s("T303_NAO_HA"), TReferenciaAtributo::inteiro(&inteiro), false);
    EXPECT_THROW(TZetReg::PreencheAtributosIR(linha, semCampo), ERegistroMalDefinido);
    // A field the layout lacks is refused in the writing direction too.
    EXPECT_THROW(TZetReg::PreencheInterfaceReg(linha, semCampo), ERegistroMalDefinido);
    // The map has entries 0 and 1; an index outside them gives null instead of an exception.
    EXPECT_EQ(mapa.getCampo(2), nullptr);
    EXPECT_EQ(mapa.getCampo(-1), nullptr);
}

// A null entry with a default writes that default, and one without leaves the dataset column
// alone. IND_ARQ is the exception: its stored value follows the obligation letter, not its default
// of 0.
TEST(RegistroDeclarado, NullEntriesWriteTheirDefaultsAndTheObligationCode)
{
    TClientDataSet ds(s("cdsIdentificacao"));
    ds.FieldDefs().Add(s("T101_IND_ARQ"), TFieldType::ftInteger);
    ds.FieldDefs().Add(s("T101_COD_VER"), TFieldType::ftString, 10);
    ds.FieldDefs().Add(s("T101_NOME"), TFieldType::ftString, 10);
    ds.FieldDefs().Add(s("T101_GRANDE"), TFieldType::ftLargeint);
    ds.FieldDefs().Add(s("T101_ATIVO"), TFieldType::ftBoolean);
    ds.CreateDataSet();
    // The text "nunca" must not reach the dataset, because its entry is marked null.
    int indArq = 0, grande = 3;
    QString versao, nome = s("nunca");
    bool ativo = false;
    (void)ativo;
    TColecaoCampos mapa;
    mapa.Add(s("IND_ARQ"), s("T101_IND_ARQ"), TReferenciaAtributo::inteiro(&indArq), FbValue(0), true);
    mapa.Add(s("COD_VER"), s("T101_COD_VER"), TReferenciaAtributo::texto(&versao), FbValue(s("1.00")), true);
    mapa.Add(s("NOME"), s("T101_NOME"), TReferenciaAtributo::texto(&nome), true);
    // Not null, so the variable's 3 is written, here from an int into a large-integer column.
    mapa.Add(s("GRANDE"), s("T101_GRANDE"), TReferenciaAtributo::inteiro(&grande), false);

    struct Caso
    {
        const char *letra;
        int codigo;
    };
    // No letter and the unlisted B both end in 5; the other four letters have codes of their own.
    for (const Caso &c : {Caso{"", 5}, Caso{"S", 7}, Caso{"K", 8}, Caso{"M", 6}, Caso{"X", 9}, Caso{"B", 5}}) {
        SCOPED_TRACE(c.letra);
        setObrigatoriedadeArquivo(s(c.letra));
        ds.Append();
        // Filled before the copy, to show that a null entry without a default neither clears nor
        // replaces what the row already holds.
        ds.FieldByName(s("T101_NOME")).setAsString(s("da linha"));
        TZetReg::PreencheDataset(ds, mapa);
        ds.Post();
        EXPECT_EQ(ds.FieldByName(s("T101_IND_ARQ")).AsInteger(), c.codigo);
        EXPECT_EQ(ds.FieldByName(s("T101_COD_VER")).AsString(), s("1.00"));
        EXPECT_EQ(ds.FieldByName(s("T101_NOME")).AsString(), s("da linha"));
        EXPECT_EQ(ds.FieldByName(s("T101_GRANDE")).AsLargeInt(), 3);
    }
    // The setting outlives this test, so it is cleared before other tests can see the last letter.
    setObrigatoriedadeArquivo(QString());

    // A large-integer column (the database's column of a long integer) is read and written.
    ds.Edit();
    ds.FieldByName(s("T101_GRANDE")).setAsLargeInt(99);
    ds.Post();
    TZetReg::PreencheAtributosDS(ds, mapa);
    EXPECT_EQ(grande, 99);

    ds.Edit();
    ds.FieldByName(s("T101_NOME")).setAsString(s("   "));
    // Blanks alone count as empty, while blanks around a character do not. For a number only null
    // counts: a 0 is a value.
    EXPECT_TRUE(TZetReg::CampoNuloOuVazio(ds.FieldByName(s("T101_NOME"))));
    ds.FieldByName(s("T101_NOME")).setAsString(s(" x "));
    EXPECT_FALSE(TZetReg::CampoNuloOuVazio(ds.FieldByName(s("T101_NOME"))));
    ds.FieldByName(s("T101_IND_ARQ")).Clear();
    EXPECT_TRUE(TZetReg::CampoNuloOuVazio(ds.FieldByName(s("T101_IND_ARQ"))));
    ds.FieldByName(s("T101_IND_ARQ")).setAsInteger(0);
    EXPECT_FALSE(TZetReg::CampoNuloOuVazio(ds.FieldByName(s("T101_IND_ARQ"))));
    // Drops the edits made just for the checks above.
    ds.Cancel();

    // On parameters a null entry sends its default as text, or a NULL without one.
    long double valor = 0;
    format::TDateTime vencimento = 0;
    TColecaoCampos parcela;
    // The default is given as text. AsString returns it unchanged, while the bound value is the
    // numeric 100 with 2 decimals, that is 1.00.
    parcela.Add(s("VL_PARC"), s("T303_VL_PARC"), TReferenciaAtributo::real(&valor), FbValue(s("1.00")), true);
    parcela.Add(s("DT_VCTO"), s("T303_DT_VCTO"), TReferenciaAtributo::data(&vencimento), true);
    TParams p;
    TZetReg::PreencheParametros(p, parcela, tabela("DOCNFFATURAPARCELA"));
    EXPECT_EQ(p.ParamByName(s("T303_VL_PARC")).AsString(), s("1.00"));
    EXPECT_EQ(p.ParamByName(s("T303_VL_PARC")).boundValue().toNumeric(), (FbNumeric{100, 2}));
    // The zero in vencimento is not sent as a date, since the entry is null and has no default.
    EXPECT_TRUE(p.ParamByName(s("T303_DT_VCTO")).IsNull());
}

// CreateNota picks the document kind from the line's record id and reads only the header, without
// a class of the catalogue.
TEST(Nota, BareHeaderFromALineTakesTheDocumentKind)
{
    TInterfaceRegistro linha(&leiaute());
    // The blanks around 55 and the zeros before 77 are there to be removed by the reading; dates
    // are day, month, year, so 11012024 is 11 January 2024.
    preencheLinha(linha, "E020", {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "F9"}, {"COD_MOD", " 55 "},
                                  {"COD_SIT", "00"}, {"SER", "A"}, {"NUM_DOC", "000000077"}, {"DT_EMIS", "10012024"},
                                  {"DT_DOC", "11012024"}, {"COD_INF_OBS", "OB"}});
    auto n = TNota::CreateNota(linha);
    EXPECT_EQ(n->ZetKind(), skLinE020);
    EXPECT_EQ(n->Kind(), s("LinE020"));
    EXPECT_EQ(n->IndicadorEmitente(), 1);
    EXPECT_EQ(n->CodigoModelo(), s("55"));
    EXPECT_EQ(n->NumeroDocumento(), 77);
    EXPECT_EQ(n->DataEntrada_Saida(), format::encodeDate(2024, 1, 11));

    // A document of the class table stores the model code as the line holds it.
    preencheLinha(linha, "C020", {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_MOD", " 1"}, {"COD_SIT", "00"},
                                  {"NUM_DOC", "1"}, {"DT_EMIS", "10012024"}, {"DT_DOC", "11012024"}});
    auto doc = criaRegistroDaLinha(classe(u"TDocNF"), nullptr, linha);
    EXPECT_EQ(static_cast<TNota &>(*doc).CodigoModelo(), s(" 1"));
    // The same line read as a bare header loses the blank, so the two ways of building a document
    // give different model codes.
    auto cabecalho = TNota::CreateNota(linha);
    EXPECT_EQ(cabecalho->ZetKind(), skLinC020);
    EXPECT_EQ(cabecalho->CodigoModelo(), s("1"));

    // A bare header writes its ten values into the line and into the dataset of its prefix.
    TInterfaceRegistro saida(&leiaute());
    // The line gets its record id before the header writes its values into it.
    saida.setIdRegistro(s("E020"));
    n->ResgataLinha(saida);
    EXPECT_EQ(saida.FieldByName(s("LIN"))->AsString(), s("E020"));
    EXPECT_EQ(saida.FieldByName(s("COD_PART"))->AsString(), s("F9"));
    EXPECT_EQ(saida.FieldByName(s("DT_EMIS"))->AsString(), s("10012024"));
    EXPECT_EQ(saida.FieldByName(s("NUM_DOC"))->AsInteger(), 77);

    auto ds = dataSetDaTabela(s("cdsLancNF"), tabela("LANCNF"));
    ds->Append();
    // The header fills the row but does not post it: the caller appends before and posts after.
    n->ResgataDataSet(*ds);
    ds->Post();
    EXPECT_EQ(ds->FieldByName(s("T370_IND_EMIT")).AsInteger(), 1);
    EXPECT_EQ(ds->FieldByName(s("T370_COD_INF_OBS")).AsString(), s("OB"));
    EXPECT_EQ(ds->FieldByName(s("T370_DT_DOC")).Value().toDate(), QDate(2024, 1, 11));

    // The way back recovers the kind as well as the values from the dataset alone.
    auto deDs = TNota::CreateNotaDS(*ds);
    EXPECT_EQ(deDs->ZetKind(), skLinE020);
    EXPECT_EQ(deDs->CodigoParticipante(), s("F9"));
    EXPECT_EQ(deDs->DataEmissao(), format::encodeDate(2024, 1, 10));
    EXPECT_EQ(deDs->Serie(), s("A"));

    // An inventory dataset holds no document header, so no note can be made from it; the type of
    // the exception is left open.
    auto outro = dataSetDaTabela(s("cdsInventario"), tabela("INVENTARIO"));
    outro->Append();
    EXPECT_ANY_THROW(TNota::CreateNotaDS(*outro));
    // Missing numbers are not read as zero: the conversion error reaches the caller.
    preencheLinha(linha, "E020", {{"IND_OPER", ""}});
    EXPECT_THROW(TNota::CreateNota(linha), EConvertError);
}

} // namespace test_registro_declarado

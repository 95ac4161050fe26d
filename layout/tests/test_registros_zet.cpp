/*
 * Checks how the record types of a layout are found, marked, climbed through their parents, tied
 * to their fields and copied. The fixture loads the example layout into a new context for each
 * test, so a test may rename records or break parent links without touching the others. Records
 * refer to fields that the context's field list owns, which is why several tests look at both
 * lists together. The last test does without the fixture and checks that neither list can be
 * created without an owner.
 */
#include "layout/registro_zet.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/tests/layout_exemplo.h"
#include "rules/exp_fzs.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

class Registros : public ::testing::Test
{
protected:
    void SetUp() override { test::montaLayoutExemplo(ctx); }
    // getById throws on an unknown id, so a mistyped id ends the test instead of handing back a
    // null pointer. The pointer belongs to ctx and must not be used after ctx is cleared.
    TRegistroZET *reg(const char *id) { return ctx.Registros().getById(s(id)); }
    TContextoZET ctx;
};

} // namespace

TEST_F(Registros, LookUpByIdExactly)
{
    TRegistrosZET &r = ctx.Registros();
    // Ordem is the zero-based position in the list, the same number indexOfId gives.
    EXPECT_EQ(r.getByIdRegistro(s("C100"))->Ordem(), 6);
    EXPECT_EQ(r.indexOfId(s("9999")), 13);
    EXPECT_EQ(r.getByIdRegistro(s("c100")), nullptr);
    EXPECT_EQ(r.indexOfId(s("C101")), -1);
    try {
        r.getById(s("C101"));
        FAIL();
    } catch (const ELayoutError &e) {
        EXPECT_EQ(e.message(), s("Registro \"C101\" inexistente"));
    }
    // A renamed record type is found by its new id only.
    r.getByIdRegistro(s("0005"))->setId(s("0015"));
    EXPECT_EQ(r.getByIdRegistro(s("0005")), nullptr);
    // The rename leaves the record at position 2, so only its id changes and not its order.
    EXPECT_EQ(r.indexOfId(s("0015")), 2);

    TContextoZET vazio;
    EXPECT_EQ(vazio.Registros().getByIdRegistro(s("0000")), nullptr);
    EXPECT_EQ(vazio.Registros().getUltRegLido(), nullptr);
}

TEST_F(Registros, MarkingTheLastRecordRead)
{
    TRegistrosZET &r = ctx.Registros();
    EXPECT_EQ(r.getUltRegLido(), nullptr); // -1 at creation
    // The second argument decides whether the record found becomes the last one read; with false
    // the mark stays as it was.
    r.getByIdRegistro(s("C170"), false);
    EXPECT_EQ(r.getUltRegLido(), nullptr);
    r.getById(s("C170"), true);
    EXPECT_EQ(r.getUltRegLido(), reg("C170"));
    // A lookup that finds nothing leaves the earlier mark on C170 and does not reset it.
    r.getByIdRegistro(s("XXXX"), true);
    EXPECT_EQ(r.getUltRegLido(), reg("C170"));
    TContextoZET copia;
    copia.Assign(ctx);
    // Compared by id, because the copy holds its own record objects and the pointers differ.
    EXPECT_EQ(copia.Registros().getUltRegLido()->Id(), s("C170"));
}

TEST_F(Registros, OccurrenceFromTheSpreadsheetText)
{
    TRegistroZET *r = ctx.Registros().add();
    struct Row
    {
        const char *ato;
        char ocorrencia;
    };
    // The text is matched exactly: "1/periodo" gives '1', but "1/Periodo" and "1 " with its
    // trailing blank fall to 'N', as does empty text.
    const Row rows[] = {{"1", '1'},        {"1/PER", '1'}, {"1/DT", '1'},       {"1/periodo", '1'},
                        {"1/período", '1'}, {"1/data", '1'}, {"1/escrituração", '1'}, {"1/1", '1'},
                        {"2", 'N'},        {"N", 'N'},     {"1 ", 'N'},         {"1/Periodo", 'N'},
                        {"", 'N'}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.ato);
        r->setOcorrenciaATO(s(row.ato));
        EXPECT_EQ(r->Ocorrencia(), QLatin1Char(row.ocorrencia));
        EXPECT_EQ(r->OcorrenciaATO(), s(row.ato));
    }
    // Setting the occurrence directly also rewrites the text, which the last row of the loop had
    // left empty.
    r->setOcorrencia(QLatin1Char('1'));
    EXPECT_EQ(r->OcorrenciaATO(), s("1"));
}

TEST_F(Registros, HeadOfTheGroup)
{
    EXPECT_EQ(reg("C100")->IdRegRoot(), s("C100")); // parent C001 opens a block
    // The climb goes from C170 to its parent C100 and ends there, since C100's own parent C001
    // opens a block.
    EXPECT_EQ(reg("C170")->IdRegRoot(), s("C100"));
    EXPECT_EQ(reg("C190")->IdRegRoot(), s("C100"));
    EXPECT_EQ(reg("0000")->IdRegRoot(), s("0000")); // no parent
    EXPECT_EQ(reg("C001")->IdRegRoot(), s("0000")); // "0000" opens no block: the climb goes on
    // A parent stored in the identification table ends the climb.
    reg("C100")->NomeTabela = s("identificacao");
    EXPECT_EQ(reg("C170")->IdRegRoot(), s("C170"));
    // A parent the layout does not define ends it too.
    reg("C190")->IdPai = s("X100");
    EXPECT_EQ(reg("C190")->IdRegRoot(), s("C190"));
    // A cycle is refused instead of climbing forever.
    reg("C170")->IdPai = s("C190");
    reg("C190")->IdPai = s("C170");
    EXPECT_THROW(reg("C170")->IdRegRoot(), ELayoutError);
}

TEST_F(Registros, BelongingToAHierarchy)
{
    EXPECT_TRUE(reg("C170")->registroPertenceAHierarquia(s("C100")));
    EXPECT_TRUE(reg("C170")->registroPertenceAHierarquia(s("0000")));
    // The way up from C170 is C100, C001, 0000; 0001 is defined but not on it.
    EXPECT_FALSE(reg("C170")->registroPertenceAHierarquia(s("0001")));
    EXPECT_FALSE(reg("0000")->registroPertenceAHierarquia(s("C100")));
    reg("C100")->IdPai = s("X001");
    // Unlike IdRegRoot, this walk throws on an undefined parent. Asking for 0000 forces it past
    // the broken link at C100.
    EXPECT_THROW(reg("C170")->registroPertenceAHierarquia(s("0000")), ELayoutError);
    reg("C100")->IdPai = s("C170");
    EXPECT_THROW(reg("C170")->registroPertenceAHierarquia(s("0000")), ELayoutError);
}

TEST_F(Registros, FieldsOfALine)
{
    TRegistroZET *c100 = reg("C100");
    EXPECT_EQ(c100->Count(), 9);
    // One of the nine fields counts only while ExportarCamposVirtuais is on. The switch must show
    // at once, although the count is cached.
    EXPECT_EQ(c100->CamposCount(), 8);
    ctx.DadosAplicacao().ExportarCamposVirtuais = true;
    EXPECT_EQ(c100->CamposCount(), 9);
    ctx.DadosAplicacao().ExportarCamposVirtuais = false;
    // Adding a field resets the cached count.
    auto extra = std::make_unique<TCampoZET>(&ctx.Campos(), s("C100"), 10, s("x"), s("x"), s("VL_EXTRA"), QString(),
                                             QString(), QString(), false, QLatin1Char('N'), 0, 2, 0, QString());
    // The record gets a plain reference and the field list the ownership. The pointer has to be
    // taken before the move, which leaves extra null.
    c100->addCampo(extra.get());
    ctx.Campos().add(std::move(extra));
    EXPECT_EQ(c100->CamposCount(), 9);
    EXPECT_EQ(reg("C001")->CamposCount(), 0);

    // getCampoById takes the field's id and returns null when there is none; getCampoZET takes a
    // zero-based position and throws. With the extra field C100 has ten, so 10 is the first
    // position out of range.
    EXPECT_EQ(c100->getCampoById(7)->Nome(), s("VL_DOC"));
    EXPECT_EQ(c100->getCampoById(99), nullptr);
    EXPECT_THROW(c100->getCampoZET(10), EListError);
    EXPECT_THROW(c100->getCampoZET(-1), EListError);
}

TEST_F(Registros, ProfilesComeFromTheFieldsOfALine)
{
    TRegistroZET *c100 = reg("C100");
    c100->Saida_SN = true; // reset by atualizaPerfis
    ctx.Campos().getCampoByName(s("C100"), s("ID_DOC"))->Entrada_ISS = true; // an application field: not counted
    // The flags are recomputed only by this call, so it has to run after the fields change.
    ctx.Registros().atualizaPerfisRegistros();
    EXPECT_TRUE(c100->Entrada_ICMS_M);
    EXPECT_TRUE(c100->DocD_E_1Via);
    EXPECT_TRUE(c100->DocD_S_Ext);
    EXPECT_FALSE(c100->Saida_SN);
    EXPECT_FALSE(c100->Entrada_ISS);
    EXPECT_TRUE(reg("0000")->Entrada_ICMS_P);
    EXPECT_TRUE(reg("0000")->Saida_ICMS_P);
    EXPECT_FALSE(reg("0150")->Entrada_ICMS_P);
}

TEST_F(Registros, GroupersThatBreakOnARecord)
{
    ctx.Registros().atualizaQuebraArupadoresAssociados();
    EXPECT_EQ(reg("C001")->QuebraArupadoresAssociados(), QStringList{s("Total_Cfop")});
    EXPECT_TRUE(reg("C190")->QuebraArupadoresAssociados().isEmpty());
    // Running it again does not repeat a name.
    ctx.Registros().atualizaQuebraArupadoresAssociados();
    EXPECT_EQ(reg("C001")->QuebraArupadoresAssociados().size(), 1);
}

TEST_F(Registros, TemFilhosAndTheTableName)
{
    EXPECT_TRUE(reg("C100")->TemFilhos());
    EXPECT_FALSE(reg("C170")->TemFilhos());
    reg("C100")->ApelidoTabela = s("T120");
    reg("C100")->NomeTabela = s("DOCUMENTO");
    // Alias and table name are joined by an underscore: "T120" and "DOCUMENTO" give
    // "T120_DOCUMENTO".
    EXPECT_EQ(reg("C100")->NomeCompletoTabela(), s("T120_DOCUMENTO"));
}

TEST_F(Registros, ClearKeepsParentObligationsAndPosition)
{
    TRegistroZET *c170 = reg("C170");
    c170->NomeTabela = s("ITEM");
    // A partial reset: the record stays in the list at its position, and whoever fills it again
    // must overwrite the parent, the obligations and the table name.
    c170->Clear();
    EXPECT_TRUE(c170->Id().isEmpty());
    EXPECT_EQ(c170->IdPai, s("C100"));
    EXPECT_EQ(c170->Obrigatoriedades, s("ABCD"));
    EXPECT_EQ(c170->Ordem(), 7);
    EXPECT_EQ(c170->NomeTabela, s("ITEM"));
    // A null character, neither '1' nor 'N', until an occurrence is set again.
    EXPECT_TRUE(c170->Ocorrencia().isNull());
    EXPECT_EQ(c170->Count(), 0);
    reg("C100")->limpaCondicoes();
    EXPECT_EQ(reg("C100")->CondicaoQuebra(), nullptr);
    EXPECT_EQ(reg("C100")->CondicaoRegistroObrigatorio(), nullptr);
}

TEST_F(Registros, ACopiedContextPointsIntoItsOwnFields)
{
    // Set to non-zero values first, so that the zeros found in the copy prove they were left out.
    reg("C100")->TipoTabela = 3;
    reg("C100")->RecNoQuebra = 17;
    TContextoZET copia;
    copia.Assign(ctx);
    EXPECT_EQ(test::descreveContexto(copia).toStdString(), test::descreveContexto(ctx).toStdString());
    for (int i = 0; i < copia.Registros().Count(); ++i) {
        const TRegistroZET *r = copia.Registros().getRegistro(i);
        EXPECT_EQ(r->Ordem(), i);
        for (int c = 0; c < r->Count(); ++c) {
            TCampoZET *campo = r->getCampoZET(c);
            // A pointer carried over from ctx would still pass the text comparison above, yet
            // dangle once ctx is cleared; only comparing addresses shows it.
            EXPECT_EQ(campo, copia.Campos().getCampoById(campo->IdRegistro(), campo->Id()));
            EXPECT_EQ(campo->Owner(), &copia.Campos());
            EXPECT_NE(campo, ctx.Campos().getCampoById(campo->IdRegistro(), campo->Id()));
        }
    }
    const TRegistroZET *c100 = copia.Registros().getById(s("C100"));
    EXPECT_NE(c100->CondicaoQuebra(), reg("C100")->CondicaoQuebra());
    EXPECT_EQ(c100->ExpressionFzs().Contexto(), &copia);
    // Each expression item points back at its list, so the copy has to aim it at the new list.
    EXPECT_EQ(c100->ExpressionFzs().getItem(0)->fOwner, &c100->ExpressionFzs());
    EXPECT_EQ(c100->TipoTabela, 0); // the table mapping is not copied
    EXPECT_EQ(c100->RecNoQuebra, 0);
    // The original can go away; the copy stands on its own.
    ctx.Clear();
    EXPECT_EQ(copia.Registros().getById(s("C100"))->getCampoZET(6)->Nome(), s("VL_DOC"));
}

TEST_F(Registros, ClearingTheFieldsReleasesTheRecordsReferences)
{
    TRegistroZET *c100 = reg("C100");
    // Makes sure there were references to release, or the zeros below would prove nothing.
    ASSERT_EQ(c100->Count(), 9);
    ctx.Campos().Clear();
    EXPECT_EQ(c100->Count(), 0);
    EXPECT_EQ(c100->CamposCount(), 0);
}

TEST(RegistrosSemContexto, ListsNeedAContextAsOwner)
{
    try {
        TRegistrosZET lista(nullptr);
        // Reached only if the constructor accepted a null owner.
        FAIL();
    } catch (const ELayoutError &e) {
        EXPECT_EQ(e.message(), s("Proprietario deve ser um object da classe TContextoZET"));
    }
    EXPECT_THROW(TCamposZET(nullptr), ELayoutError);
}

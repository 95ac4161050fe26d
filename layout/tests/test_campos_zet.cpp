/*
 * Pins down how field definitions behave: how a format string is classified, how the field list
 * finds fields by record and name or position, and what survives copying, clearing and the removal
 * of rules. The tests built on the fixture work on a context filled with the example layout, and
 * many expected names, positions and texts come from there, so a change to that layout shows up
 * here. Format analysis, the grouper operation texts and the line break codes need no layout and
 * run as plain tests.
 */
#include "layout/campo_zet.h"

#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "layout/tests/layout_exemplo.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so a test may rename, move or free
// fields without affecting the next one.
class Campos : public ::testing::Test
{
protected:
    void SetUp() override { test::montaLayoutExemplo(ctx); }
    // Returns a pointer owned by the context's field list, or null when the record or the name is
    // unknown. Tests that dereference it at once rely on the field being in the example layout.
    TCampoZET *campo(const char *reg, const char *nome) { return ctx.Campos().getCampoByName(s(reg), s(nome)); }
    TContextoZET ctx;
};

} // namespace

TEST(CampoZET, FormatAnalysis)
{
    struct Row
    {
        const char *formato;
        QChar tipo;
        const char *descricao;
        int decimais;
    };
    // Digits after the comma give the decimals: "9,99" has 2 and "99,999" has 3. A slash is enough
    // to make "99/99" alphanumeric although the rest is digits, and an empty format leaves a null
    // type character.
    const Row rows[] = {
        {"9999", QLatin1Char('9'), "numérico", 0},     {"9,99", QLatin1Char('9'), "numérico", 2},
        {"99,999", QLatin1Char('9'), "numérico", 3},   {"DDMMYYYY", QLatin1Char('D'), "data", 0},
        {"MMYYYY", QLatin1Char('D'), "data", 0},       {"HHMMSS", QLatin1Char('T'), "hora", 0},
        {"99/99", QLatin1Char('C'), "alfanumérico", 0}, {"XXXX", QLatin1Char('C'), "alfanumérico", 0},
        {"", QChar(), "", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.formato);
        TCampoZET c(nullptr, s("C100"), 7, s("d"), s("d"), s("VL"), QString(), QString(), s(r.formato), false,
                    QLatin1Char('N'), 0, 0, 0, QString());
        EXPECT_EQ(c.TipoFormato(), r.tipo);
        EXPECT_EQ(c.DescricaoFormato(), s(r.descricao));
        EXPECT_EQ(c.DecimalFormato(), r.decimais);
    }
    // Not reset at the start: a format emptied later keeps what the last analysis found.
    TCampoZET c(nullptr, s("C100"), 7, s("d"), s("d"), s("VL"), QString(), QString(), s("9,99"), false,
                QLatin1Char('N'), 0, 2, 0, QString());
    c.Formato.clear();
    c.analisaFormato();
    // The two results behave differently here: the type found for "9,99" stays '9', while the
    // decimal count falls from 2 to 0.
    EXPECT_EQ(c.TipoFormato(), QLatin1Char('9'));
    EXPECT_EQ(c.DecimalFormato(), 0);
}

TEST_F(Campos, LookUpsByRecordAndNameOrPositionAreExact)
{
    EXPECT_EQ(campo("C100", "VL_DOC")->Id(), 7);
    EXPECT_EQ(campo("c100", "VL_DOC"), nullptr);
    EXPECT_EQ(campo("C100", "vl_doc"), nullptr);
    EXPECT_EQ(ctx.Campos().indexOf(s("C100"), s("VL_DOC")), ctx.Campos().indexOf(s("C100"), s("VL_DOC")));
    EXPECT_EQ(ctx.Campos().indexOf(s("C100"), s("NADA")), -1);
    EXPECT_EQ(ctx.Campos().getCampoById(s("C190"), 4), campo("C190", "VL_OPR"));
    // A position with no field gives null, whereas an index outside the list throws; Count() is
    // the first such index, one past the last field.
    EXPECT_EQ(ctx.Campos().getCampoById(s("C190"), 5), nullptr);
    EXPECT_THROW(ctx.Campos().getCampoZET(ctx.Campos().Count()), EListError);
    // A field renamed or moved is found under its new name and position only.
    campo("C170", "VL_ITEM")->setNome(s("VL_ITEM_TOTAL"));
    EXPECT_EQ(campo("C170", "VL_ITEM"), nullptr);
    EXPECT_EQ(campo("C170", "VL_ITEM_TOTAL")->Id(), 3);
    campo("C170", "VL_ITEM_TOTAL")->setId(5);
    EXPECT_EQ(ctx.Campos().getCampoById(s("C170"), 3), nullptr);
    EXPECT_EQ(ctx.Campos().getCampoById(s("C170"), 5)->Nome(), s("VL_ITEM_TOTAL"));
    // With two fields under one name the first answers.
    auto repetido = std::make_unique<TCampoZET>(&ctx.Campos(), s("C170"), 9, s("x"), s("x"), s("NUM_ITEM"), QString(),
                                                QString(), QString(), false, QLatin1Char('N'), 0, 0, 0, QString());
    // The list accepts a second NUM_ITEM in the same record without objecting, so names are not
    // unique by construction. The field at position 2 answers, not the new one at 9.
    ctx.Campos().add(std::move(repetido));
    EXPECT_EQ(campo("C170", "NUM_ITEM")->Id(), 2);
}

TEST_F(Campos, NamesResolvedOnceFollowRenamesAdditionsAndMoves)
{
    const QStringList nomes{s("NUM_ITEM"), s("VL_ITEM"), s("NADA")};
    const auto resolve = [&](quint64 chave, const char *reg) {
        // Entry i of the result answers name i, so the order of the names matters. Key 7 is used
        // with this one name list throughout; the steps below change the fields and ask again
        // under the same key, which would expose a stale stored answer.
        return ctx.Campos().resolveNomes(chave, s(reg), int(nomes.size()), [&](int i) -> const QString & { return nomes[i]; });
    };
    // Each name as getCampoByName finds it, none where the record lacks it.
    std::vector<TCampoZET *> r = resolve(7, "C170");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], campo("C170", "NUM_ITEM"));
    EXPECT_EQ(r[1], campo("C170", "VL_ITEM"));
    EXPECT_EQ(r[2], nullptr);
    // A renamed field leaves its old name; a field added under a missing name is found.
    campo("C170", "VL_ITEM")->setNome(s("VL_ITEM_TOTAL"));
    ctx.Campos().add(std::make_unique<TCampoZET>(&ctx.Campos(), s("C170"), 9, s("x"), s("x"), s("NADA"), QString(),
                                                 QString(), QString(), false, QLatin1Char('N'), 0, 0, 0, QString()));
    r = resolve(7, "C170");
    EXPECT_EQ(r[0], campo("C170", "NUM_ITEM"));
    EXPECT_EQ(r[1], nullptr);
    ASSERT_NE(r[2], nullptr);
    EXPECT_EQ(r[2]->Id(), 9);
    // A field moved to another record leaves this one's list.
    r[0]->setIdRegistro(s("C190"));
    r = resolve(7, "C170");
    EXPECT_EQ(r[0], nullptr);
    // The same key asked for another record resolves that record's fields.
    r = resolve(7, "C190");
    ASSERT_NE(r[0], nullptr);
    EXPECT_EQ(r[0]->IdRegistro(), s("C190"));
    // Freed definitions leave nothing behind.
    ctx.Campos().Clear();
    // The pointers in r dangle once the fields are freed, so the names are resolved again before
    // anything is read.
    r = resolve(7, "C190");
    EXPECT_EQ(r[0], nullptr);
}

TEST_F(Campos, FullNameGivesTheDefaultAlias)
{
    TCampoZET *c = campo("C100", "NUM_DOC");
    // A field of C100 gets the alias T101 when none was set. An alias set by hand wins afterwards:
    // with T120 the full name becomes T120_NUM_DOC.
    EXPECT_EQ(c->NomeCompleto(), s("T101_NUM_DOC"));
    EXPECT_EQ(c->Apelido, s("T101"));
    c->Apelido = s("T120");
    EXPECT_EQ(c->NomeCompleto(), s("T120_NUM_DOC"));
}

TEST_F(Campos, CloneAndAssign)
{
    TCampoZET *fonte = campo("C100", "VL_DOC");
    // Four values are set apart from their defaults to tell copied from reset members: the key
    // flag and the alias travel to the clone, while the table column index returns to 0 and
    // DoContexto to true.
    fonte->Key = true;
    fonte->Apelido = s("T120");
    fonte->IndListaCamposTabela = 4;
    fonte->DoContexto = false;
    std::unique_ptr<TCampoZET> clone = fonte->Clone(nullptr);
    EXPECT_EQ(clone->Owner(), &ctx.Campos()); // no owner given: the source's
    EXPECT_EQ(clone->Nome(), s("VL_DOC"));
    EXPECT_EQ(clone->MsgValorPadrao, fonte->MsgValorPadrao);
    EXPECT_TRUE(clone->Key);
    EXPECT_EQ(clone->Apelido, s("T120"));
    EXPECT_EQ(clone->IndListaCamposTabela, 0);
    EXPECT_TRUE(clone->DoContexto);
    EXPECT_EQ(clone->DecimalFormato(), 2);
    // Marcadores holds pointers to members, so a flag added to that list is compared here without
    // changing the test.
    for (auto m : TCampoZET::Marcadores)
        EXPECT_EQ(clone.get()->*m, fonte->*m);
    // The copy is deep: the function and its condition are new objects, and the function's owner
    // is the clone. Sharing them would let a change to one field alter the other.
    ASSERT_NE(clone->Funcao(), nullptr);
    EXPECT_NE(clone->Funcao(), fonte->Funcao());
    EXPECT_EQ(clone->Funcao()->Owner(), clone.get());
    ASSERT_NE(clone->Funcao()->Condicao(), nullptr);
    EXPECT_NE(clone->Funcao()->Condicao(), fonte->Funcao()->Condicao());
    EXPECT_EQ(clone->Funcao()->Condicao()->getItem(0)->Nome, s("Valor do documento"));

    // Assign neither clears nor copies the list message.
    TCampoZET alvo(&ctx.Campos());
    alvo.MsgValorPadrao = s("mensagem própria");
    alvo.Assign(*campo("0000", "COD_VER"));
    EXPECT_EQ(alvo.MsgValorPadrao, s("mensagem própria"));
    EXPECT_EQ(alvo.ValorPadrao, s("|016|017|018|"));
}

TEST_F(Campos, ClearKeepsFlagsAliasAndTheFunctionObject)
{
    TCampoZET *c = campo("0000", "IE");
    c->Apelido = s("T001");
    // Kept to show that Clear empties the function object in place instead of replacing it, so
    // pointers to it stay valid. The emptied expression index is -1, not 0.
    TFuncaoCampoZET *f = c->Funcao();
    c->Clear();
    EXPECT_TRUE(c->Nome().isEmpty());
    EXPECT_EQ(c->Id(), 0);
    EXPECT_TRUE(c->Tipo.isNull());
    EXPECT_EQ(c->Tamanho, 0);
    EXPECT_EQ(c->Apelido, s("T001"));
    EXPECT_TRUE(c->Entrada_ICMS_P);
    EXPECT_EQ(c->Funcao(), f);
    EXPECT_TRUE(f->TipoDigito.isEmpty());
    EXPECT_EQ(f->TipoDigitoExpressaoUFFz, -1);
}

TEST_F(Campos, FunctionRulesAreClearedButListsStay)
{
    TFuncaoCampoZET *f = campo("0150", "COD_PART")->Funcao();
    // Turned on by hand so that the checks below mean something: the virtual table flag must
    // survive and the sum flag must be dropped.
    f->TemTabelaVirtual = true;
    f->Soma = true;
    f->setCondicao(std::make_unique<TCondicao>());
    f->limpaRegrasValidacao();
    EXPECT_TRUE(f->TemListaValor);
    EXPECT_TRUE(f->TemTabelaVirtual);
    EXPECT_FALSE(f->UnicidadeLista);
    EXPECT_FALSE(f->Soma);
    EXPECT_EQ(f->Condicao(), nullptr);

    // Narrower than limpaRegrasValidacao: the condition goes, but the sum flag stays.
    ctx.Campos().limpaCondicoesCampos();
    EXPECT_EQ(campo("C100", "VL_DOC")->Funcao()->Condicao(), nullptr);
    EXPECT_TRUE(campo("C100", "VL_DOC")->Funcao()->Soma);
}

TEST_F(Campos, AssigningTheListMakesIndependentCopies)
{
    TContextoZET outro;
    outro.Campos().Assign(ctx.Campos());
    ASSERT_EQ(outro.Campos().Count(), ctx.Campos().Count());
    for (int i = 0; i < outro.Campos().Count(); ++i) {
        EXPECT_EQ(outro.Campos().getCampoZET(i)->Owner(), &outro.Campos());
        EXPECT_EQ(outro.Campos().getCampoZET(i)->Nome(), ctx.Campos().getCampoZET(i)->Nome());
    }
    // A copied function must reach the new context; reaching the source through it would tie the
    // copy to the source's lifetime.
    EXPECT_EQ(outro.Campos().getCampoByName(s("C190"), s("VL_OPR"))->Funcao()->ContextoZET(), &outro);
}

TEST(FuncaoAgrupador, OperationTexts)
{
    struct Row
    {
        const char *texto;
        TOperacaoAgrupador op;
    };
    // The comparison is case-sensitive. The word "incremento" may stand anywhere in the text, but
    // "I" must be the whole text: "INCREMENTO" starts with it and still means assignment, as does
    // an empty text.
    const Row rows[] = {{"incremento", oaIncremento}, {"um incremento", oaIncremento}, {"I", oaIncremento},
                        {"INCREMENTO", oaAtribuicao}, {"i", oaAtribuicao},          {"", oaAtribuicao},
                        {"A", oaAtribuicao}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.texto);
        EXPECT_EQ(TFuncaoAgrupador::traduzOperacaoAgrupadorDeString(s(r.texto)), r.op);
    }
    EXPECT_EQ(TFuncaoAgrupador::traduzOperacaoAgrupadorParaString(oaAtribuicao), s("A"));
    EXPECT_EQ(TFuncaoAgrupador::traduzOperacaoAgrupadorParaString(oaIncremento), s("I"));
}

TEST_F(Campos, GroupersCreatedHoldUpperCaseAndCopiesCarryTheirNodes)
{
    TFuncaoAgrupadores *ag = campo("C190", "VL_OPR")->Funcao()->Agrupadores();
    ASSERT_EQ(ag->Count(), 2);
    EXPECT_EQ(ag->getItem(1)->Nome, s("ULTIMO_CST"));
    EXPECT_EQ(ag->getItem(1)->Condicao, s("C190.VL_OPR > 0"));
    // Indexes on either side of the range give null instead of throwing, unlike getCampoZET on the
    // field list.
    EXPECT_EQ(ag->getItem(-1), nullptr);
    EXPECT_EQ(ag->getItem(2), nullptr);
    EXPECT_EQ(ag->IndexOfNome(s("ULTIMO_CST")), 1);
    EXPECT_EQ(ag->IndexOfNome(s("ultimo_cst")), -1);

    TFuncaoAgrupadores copia(nullptr);
    copia.assign(*ag);
    ASSERT_EQ(copia.Count(), 2);
    // The mixed-case name comes through unchanged, so assign copies texts as they stand.
    EXPECT_EQ(copia.getItem(0)->Nome, s("Total_Cfop"));
    // SomaFz is an index into the copied node list, whose node 2 is C190.VL_OPR; it stays right
    // only if the nodes are copied in the same order.
    EXPECT_EQ(copia.getItem(0)->SomaFz, 2);
    EXPECT_EQ(copia.getItem(0)->ExpressionFzs().Count(), 3);
    EXPECT_EQ(copia.getItem(0)->ExpressionFzs().getItem(2)->fExp, s("C190.VL_OPR"));
    EXPECT_EQ(copia.getItem(0)->ChavePaiCrv, s("#23"));
}

TEST(CampoZET, LineBreakCodes)
{
    // CR LF and a lone CR each become one break, but a lone LF is dropped, which joins "linha 3"
    // and "fim". The round trip below therefore holds for CR LF; a lone CR would come back as CR
    // LF.
    EXPECT_EQ(codificaQuebrasLinha(s("linha 1\r\nlinha 2\rlinha 3\nfim")), s("linha 1<br />linha 2<br />linha 3fim"));
    EXPECT_EQ(decodificaQuebrasLinha(s("a<br />b<BR />c<Br />")), s("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(decodificaQuebrasLinha(codificaQuebrasLinha(s("x\r\ny"))), s("x\r\ny"));
}

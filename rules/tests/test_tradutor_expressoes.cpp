/*
 * Drives TTradutorExpressoes directly, in both directions, over the expressions of a filled
 * context. A table pairs each expression with its code form and with the names written back, and a
 * walk over the context supplies the matching texts in the same order. The walk's entries point at
 * the strings inside the context, so a list taken before a translation shows its results
 * afterwards. The other tests damage single expressions and check the wording and order of the
 * critiques, and that the remaining expressions are still translated.
 */
#include "rules/tradutor_expressoes.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "rules/expressoes_contexto.h"
#include "rules/tests/contexto_expressoes.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavir;

namespace {

//! Runs of blanks as one, none at the ends: a round trip may widen the blanks around operators.
QString semBrancosRepetidos(QString t)
{
    // One pass halves a run rather than removing it: four blanks become two, and the next pass
    // makes them one. Hence the loop.
    while (t.contains(s("  ")))
        t.replace(s("  "), s(" "));
    return t.trimmed();
}

// One expression in three spellings. A plain field is wrapped as ¿(...) in the code, AND and OR
// shrink to & and |, and a comment is dropped. Going back, the operators return with blanks of
// their own, so "A & B" gives "A  AND  B" and the last text need not equal the first.
struct IdaEVolta
{
    // The text as the fixture holds it. It is compared with the walk before anything is
    // translated, so a row out of place fails there and not as a wrong translation. It also labels
    // the traces.
    const char *nome;
    //! The code form, fields written "#<reg>.<field>#".
    const char *codigo;
    //! The name form written back from it.
    const char *volta;
};

// Every expression of the fixture, in the order of the walk.
const IdaEVolta kFixture[] = {
    {"0000.UF", "¿(#0000.UF#)", "0000.UF"},
    {"IIF(ISNULL(0150.COD_MUN),0000.UF,UFMUN(0150.COD_MUN))",
     "½(©(¿(#0150.COD_MUN#)),¿(#0000.UF#),Ð(¿(#0150.COD_MUN#)))",
     "IIF(ISNULL(0150.COD_MUN),0000.UF,UFMUN(0150.COD_MUN))"},
    {"ISNULL(C100.COD_PART) OR TRIM(GET(C100.COD_PART,0150.NOME)) # \"\"",
     "©(¿(#C100.COD_PART#)) | Ø(º(#0150.NOME#,¿(#C100.COD_PART#))) # \"\"",
     "ISNULL(C100.COD_PART)  OR  TRIM(GET(C100.COD_PART,0150.NOME)) # \"\""},
    {"REGYMD(C100.DT_DOC) >= REGYMD(0000.DT_INI) AND YEAR(C100.DT_DOC) = YEAR(0000.DT_FIN)",
     "¸(#C100.DT_DOC#) >= ¸(#0000.DT_INI#) & ¡(¿(#C100.DT_DOC#)) = ¡(¿(#0000.DT_FIN#))",
     "REGYMD(C100.DT_DOC) >= REGYMD(0000.DT_INI)  AND  YEAR(C100.DT_DOC) = YEAR(0000.DT_FIN)"},
    {"DAY(C100.DT_DOC) <= 31 AND MONTH(C100.DT_DOC) <= 12 AND YEARMONTH(C100.DT_DOC) >= MONTHYEAR(0000.DT_INI)",
     "£(¿(#C100.DT_DOC#)) <= 31 & ¢(¿(#C100.DT_DOC#)) <= 12 & Å(¿(#C100.DT_DOC#)) >= Æ(¿(#0000.DT_INI#))",
     "DAY(C100.DT_DOC) <= 31  AND  MONTH(C100.DT_DOC) <= 12  AND  YEARMONTH(C100.DT_DOC) >= MONTHYEAR(0000.DT_INI)"},
    {"C100.VL_DOC >= C100.VL_MERC OR FACTOR.F1", "¿(#C100.VL_DOC#) >= ¿(#C100.VL_MERC#) | »(F1)",
     "C100.VL_DOC >= C100.VL_MERC  OR  FACTOR.F1"},
    {"TOLERANCE(C100.VL_DOC = C100.VL_MERC,0.01,0.01)", "ª(0.01,0.01,¿(#C100.VL_DOC#) = ¿(#C100.VL_MERC#))",
     "TOLERANCE(C100.VL_DOC = C100.VL_MERC,0.01,0.01)"},
    {"ISNUMBER(C100.VL_DOC@VL_MERC)", "¥(¾(#C100.VL_DOC#;#C100.VL_MERC#))", "ISNUMBER(C100.VL_DOC@VL_MERC)"},
    {"%(C100.VL_DOC,10) <= C100.VL_MERC", "%(¿(#C100.VL_DOC#),10) <= ¿(#C100.VL_MERC#)",
     "%(C100.VL_DOC,10) <= C100.VL_MERC"},
    {"/* valores não negativos */ C100.VL_DOC >= 0 \r\nAND C100.VL_MERC >= 0",
     " ¿(#C100.VL_DOC#) >= 0 & ¿(#C100.VL_MERC#) >= 0", " C100.VL_DOC >= 0  AND  C100.VL_MERC >= 0"},
    {"IIF(C100.IND_OPER = \"1\",SUM(C170.VL_ICMS) = C100.VL_ICMS,C100.VL_ICMS >= 0)",
     "½(¿(#C100.IND_OPER#) = \"1\",·(#C170.VL_ICMS#) = ¿(#C100.VL_ICMS#),¿(#C100.VL_ICMS#) >= 0)",
     "IIF(C100.IND_OPER = \"1\",SUM(C170.VL_ICMS) = C100.VL_ICMS,C100.VL_ICMS >= 0)"},
    {"C170.CFOP IN [1102,5102,5405,6102]", "¿(#C170.CFOP#)  Þ [ 1102,5102,5405,6102]",
     "C170.CFOP   IN  [ 1102,5102,5405,6102]"},
    {"NUMBER(SUBSTR(C170.CFOP,1,1)) < 4 OR C100.IND_OPER = \"1\"",
     "¤(²(¿(#C170.CFOP#),1,1)) < 4 | ¿(#C100.IND_OPER#) = \"1\"",
     "NUMBER(SUBSTR(C170.CFOP,1,1)) < 4  OR  C100.IND_OPER = \"1\""},
    {"C190.CST_ICMS NOT IN [060,070] OR C190.ALIQ_ICMS = 0",
     "¿(#C190.CST_ICMS#)  ß [ 060,070] | ¿(#C190.ALIQ_ICMS#) = 0",
     "C190.CST_ICMS   NOT IN  [ 060,070]  OR  C190.ALIQ_ICMS = 0"},
    {"C190.VL_OPR", "¿(#C190.VL_OPR#)", "C190.VL_OPR"},
    {"C190.CFOP", "¿(#C190.CFOP#)", "C190.CFOP"},
    {"C190.CST_ICMS", "¿(#C190.CST_ICMS#)", "C190.CST_ICMS"},
    {"C190.VL_OPR > 0", "¿(#C190.VL_OPR#) > 0", "C190.VL_OPR > 0"},
    {"C190.ALIQ_ICMS", "¿(#C190.ALIQ_ICMS#)", "C190.ALIQ_ICMS"},
    {"C100.COD_PART", "¿(#C100.COD_PART#)", "C100.COD_PART"},
    {"", "", ""},
    {"", "", ""},
    {"GET(C190.CFOP,TOTAL_CFOP) >= C190.VL_OPR AND GETMAX(C190.CFOP,MAIOR_ALIQ) >= C190.ALIQ_ICMS",
     "®(¿(#C190.CFOP#),TOTAL_CFOP) >= ¿(#C190.VL_OPR#) & \u00AD(¿(#C190.CFOP#),MAIOR_ALIQ) >= ¿(#C190.ALIQ_ICMS#)",
     "GET(C190.CFOP,TOTAL_CFOP) >= C190.VL_OPR  AND  GETMAX(C190.CFOP,MAIOR_ALIQ) >= C190.ALIQ_ICMS"},
    {"GET(QTDOCOR,TOTAL_CFOP,C190.VL_OPR > 0) > 0", "®(QTDOCOR,TOTAL_CFOP,¿(#C190.VL_OPR#) > 0) > 0",
     "GET(QTDOCOR,TOTAL_CFOP,C190.VL_OPR > 0) > 0"},
    {"E110.VL_TOT_DEBITOS = SUM(C100.VL_DOC) * 0 + GET(\"5102\",TOTAL_CFOP)",
     "¿(#E110.VL_TOT_DEBITOS#) = ·(#C100.VL_DOC#) * 0 + ®(\"5102\",TOTAL_CFOP)",
     "E110.VL_TOT_DEBITOS = SUM(C100.VL_DOC) * 0 + GET(\"5102\",TOTAL_CFOP)"},
    {"PRORATE(E110.VL_TOT_DEBITOS,E110.VL_TOT_CREDITOS,E110.VL_SLD_APURADO) >= 0 AND COP(C170.CFOP) # NULL",
     "«(#E110.VL_TOT_DEBITOS#,#E110.VL_TOT_CREDITOS#,#E110.VL_SLD_APURADO#) >= 0 & ¶(#C170.CFOP#) # ¦",
     "PRORATE(E110.VL_TOT_DEBITOS,E110.VL_TOT_CREDITOS,E110.VL_SLD_APURADO) >= 0  AND  COP(C170.CFOP) #  NULL "},
    {"E110.VL_SLD_APURADO = IIF(E110.VL_TOT_DEBITOS > E110.VL_TOT_CREDITOS,E110.VL_TOT_DEBITOS - "
     "E110.VL_TOT_CREDITOS,0)",
     "¿(#E110.VL_SLD_APURADO#) = ½(¿(#E110.VL_TOT_DEBITOS#) > ¿(#E110.VL_TOT_CREDITOS#),¿(#E110.VL_TOT_DEBITOS#) - "
     "¿(#E110.VL_TOT_CREDITOS#),0)",
     "E110.VL_SLD_APURADO = IIF(E110.VL_TOT_DEBITOS > E110.VL_TOT_CREDITOS,E110.VL_TOT_DEBITOS - "
     "E110.VL_TOT_CREDITOS,0)"},
    {"CASE(PREVIOUS(E110.VL_SLD_APURADO) > 0:E110.VL_TOT_CREDITOS > 0,ISNULL(E110.VL_SLD_APURADO):0 = 0,1 = 1)",
     "¼(¹(#E110.VL_SLD_APURADO#) > 0:¿(#E110.VL_TOT_CREDITOS#) > 0,©(¿(#E110.VL_SLD_APURADO#)):0 = 0,1 = 1)",
     "CASE(PREVIOUS(E110.VL_SLD_APURADO) > 0:E110.VL_TOT_CREDITOS > 0,ISNULL(E110.VL_SLD_APURADO):0 = 0,1 = 1)"},
    {"IIF(9900.REG_BLC = \"C100\",9900.QTD_REG_BLC = LINREG(C100),9900.QTD_REG_BLC > 0) AND LINBLC(C) > 0",
     "½(¿(#9900.REG_BLC#) = \"C100\",¿(#9900.QTD_REG_BLC#) = °(C100),¿(#9900.QTD_REG_BLC#) > 0) & ¯(C) > 0",
     "IIF(9900.REG_BLC = \"C100\",9900.QTD_REG_BLC = LINREG(C100),9900.QTD_REG_BLC > 0)  AND  LINBLC(C) > 0"},
    {"9999.QTD_LIN = LINFILE", "¿(#9999.QTD_LIN#) = ¨", "9999.QTD_LIN = LINFILE"},
    {"VALIDACAO = \"V\" OR DOC = \"E\" OR 0000.NOME $ \"X\" # \"X\"",
     "§ = \"V\" | ´ = \"E\" | ¿(#0000.NOME#) $ \"X\" # \"X\"",
     " VALIDACAO  = \"V\"  OR   DOC  = \"E\"  OR  0000.NOME $ \"X\" # \"X\""},
    {"C100.IND_EMIT = \"0\"", "¿(#C100.IND_EMIT#) = \"0\"", "C100.IND_EMIT = \"0\""},
    {"C100.COD_MOD # \"65\" AND NOT FACTOR.POSITIVO", "¿(#C100.COD_MOD#) # \"65\" & ! »(POSITIVO)",
     "C100.COD_MOD # \"65\"  AND   NOT  FACTOR.POSITIVO"},
    {"NOT ISNULL(C100.NUM_DOC) AND C100.VL_DOC > 0", "! ©(¿(#C100.NUM_DOC#)) & ¿(#C100.VL_DOC#) > 0",
     " NOT  ISNULL(C100.NUM_DOC)  AND  C100.VL_DOC > 0"},
};

class TradutorExpressoes : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so the expressions one test damages are
    // whole again in the next.
    void SetUp() override { test::montaContextoExpressoes(ctx); }
    TContextoZET ctx;
};

} // namespace

// Three translations in a row over the same context: names to codes, codes to names, and the
// rewritten names to codes again. Each starts from what the one before it left in the strings.
TEST_F(TradutorExpressoes, IdaEVoltaDeTodasAsExpressoes)
{
    // The fixture's walk meets exactly the expressions of the table, UF texts and empty groupers
    // texts included.
    std::vector<ExpressaoDoContexto> lista = test::expressoes(ctx);
    // Pointers to the rows, so that table and walk can be indexed side by side.
    std::vector<const IdaEVolta *> esperadas;
    for (const IdaEVolta &c : kFixture)
        esperadas.push_back(&c);
    // Fields without expressions yield an empty UF text, which the table leaves out.
    std::erase_if(lista, [&](const ExpressaoDoContexto &e) {
        // Only empty UF texts go. The two empty rows of the table come from another origin and
        // must stay in the walk, or the indexes would no longer match.
        return e.origem == OrigemExpressao::ExpressaoUF && e.nome->isEmpty();
    });
    // Fatal on a mismatch, because the loops below use one index for both lists.
    ASSERT_EQ(lista.size(), esperadas.size());
    for (size_t i = 0; i < lista.size(); ++i)
        ASSERT_EQ(*lista[i].nome, s(esperadas[i]->nome)) << i;

    // Fills the code forms in place. The entries of lista need no refresh, since crv points into
    // the context.
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    EXPECT_EQ(ctx.Erros().Count(), 0);
    for (size_t i = 0; i < lista.size(); ++i) {
        SCOPED_TRACE(esperadas[i]->nome);
        EXPECT_EQ(*lista[i].crv, test::codigo(ctx, esperadas[i]->codigo));
    }
    // Copies of the texts, not pointers: the code forms are emptied further down and these are
    // what the last translation is measured against.
    std::vector<QString> codigos;
    for (const ExpressaoDoContexto &e : lista)
        codigos.push_back(*e.crv);

    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttCodigoParaNome, ctx));
    EXPECT_EQ(ctx.Erros().Count(), 0);
    for (size_t i = 0; i < lista.size(); ++i) {
        SCOPED_TRACE(esperadas[i]->nome);
        EXPECT_EQ(*lista[i].nome, s(esperadas[i]->volta));
        // Writing the names back must leave the code forms as they were.
        EXPECT_EQ(*lista[i].crv, codigos[i]);
    }

    // The names written back translate to the same codes again.
    TTradutorExpressoes::limpaExpressoesCrv(ctx);
    // limpaExpressoesCrv leaves the code of the UF texts in place, and a filled code form is not
    // translated again. Without this loop those texts would be compared with their own old codes.
    for (ExpressaoDoContexto &e : lista)
        e.crv->clear();
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    for (size_t i = 0; i < lista.size(); ++i) {
        SCOPED_TRACE(esperadas[i]->nome);
        // The second translation starts from names with wider blanks, such as "C170.CFOP   IN  [
        // 1102", so the codes may differ in blanks and in nothing else.
        EXPECT_EQ(semBrancosRepetidos(*lista[i].crv), semBrancosRepetidos(codigos[i]));
    }
}

// A code form that is already there wins over the name: the translator neither replaces it nor
// reports anything about it.
TEST_F(TradutorExpressoes, FormasEmCodigoJaPreenchidasFicam)
{
    // The vector returned by the walk is temporary, but its entries point into the context, so the
    // "X" written here stays after the loop.
    for (ExpressaoDoContexto &e : test::expressoes(ctx))
        *e.crv = s("X");
    EXPECT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    EXPECT_EQ(ctx.Erros().Count(), 0);
    for (const ExpressaoDoContexto &e : test::expressoes(ctx))
        EXPECT_EQ(*e.crv, s("X"));
}

// Nothing has been translated yet, so the code forms are empty. Going from code to name must then
// skip the expression and not write an empty name over the text.
TEST_F(TradutorExpressoes, CodigosVaziosNaoApagamOsNomes)
{
    const TRegra *r = ctx.Campos().getCampoByName(s("C100"), s("VL_DOC"))->Funcao()->Condicao()->getItem(0);
    // Taken by value, since the translation works on the rule's own string.
    const QString nome = r->RegraGeral;
    EXPECT_TRUE(TTradutorExpressoes::traduzExpressoes(ttCodigoParaNome, ctx));
    EXPECT_EQ(r->RegraGeral, nome);
}

// Plants an unknown field in each of five kinds of place: a rule, a factor, a grouper key, a UF
// text and a break condition. A sixth one, inside IIF arguments, must bring no critique.
TEST_F(TradutorExpressoes, RelatoNomeiaOndeEstaCadaExpressao)
{
    // This name must turn up as Arquivo in each of the five critiques checked below.
    ctx.ArquivoSendoValidado = s("campo");
    TFuncaoCampoZET *vlDoc = ctx.Campos().getCampoByName(s("C100"), s("VL_DOC"))->Funcao();
    TRegra *regra = vlDoc->Condicao()->getItem(0);
    regra->RegraGeral = s("C100.VL_DOCS >= 0");
    // Two unknown names in one expression give one critique that lists both. VL_MERC, which
    // exists, is not listed.
    regra->getItem(0)->RegraFator = s("C100.VL_MERCS = 1 OR C100.VL_X@VL_MERC > 0");
    TFuncaoAgrupador *total = ctx.Campos().getCampoByName(s("C190"), s("VL_OPR"))->Funcao()->Agrupadores()->getItem(0);
    total->Chave = s("C190.CFOPS");
    ctx.Campos().getCampoByName(s("0000"), s("IE"))->Funcao()->TipoDigitoExpressaoUF = s("0000.UFS");
    ctx.Registros().getById(s("C100"))->CondicaoQuebra()->getItem(0)->RegraGeral = s("C100.EMIT = 1");
    // Fields inside function arguments go untranslated without a report.
    ctx.Campos().getCampoByName(s("C100"), s("VL_ICMS"))->Funcao()->Condicao()->getItem(0)->RegraGeral =
        s("IIF(C100.XX = 1,1,2)");

    // The critiques come in the order of the walk, not of the assignments above: the fields first,
    // beginning with 0000, then the conditions of the records.
    EXPECT_FALSE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    const char *esperadas[] = {
        "(0000,IE)\r\nExpressao de Campo UF para tipo de validacao de digito: \"0000.UFS\"\r\n"
        "Campos não traduzidos:\r\nCampo \"UFS\" do Registro \"0000\"\r\n",
        "(C100,VL_DOC)\r\nRegra: Valor do documento\r\nExpressão: \"C100.VL_DOCS >= 0\" \r\n"
        "Campos não traduzidos:\r\nCampo \"VL_DOCS\" do Registro \"C100\"\r\n",
        "(C100,VL_DOC)\r\nRegra: Valor do documento Fator: F1\r\nExpressão: \"C100.VL_MERCS = 1 OR C100.VL_X@VL_MERC > "
        "0\" \r\nCampos não traduzidos:\r\nCampo \"VL_MERCS\" do Registro \"C100\"\r\nCampo \"VL_X\" do Registro "
        "\"C100\"\r\n",
        "(C190,VL_OPR)\r\nAgrupador: TOTAL_CFOP\r\nExpressão: \"C190.CFOPS\" \r\n"
        "Campos não traduzidos:\r\nCampo \"CFOPS\" do Registro \"C190\"\r\n",
        "(C100,condicao de quebra)\r\nRegra: Quebra por documento\r\nExpressão: \"C100.EMIT = 1\" \r\n"
        "Campos não traduzidos:\r\nCampo \"EMIT\" do Registro \"C100\"\r\n",
    };
    // Five of the six planted names are reported, the one inside IIF is not. Fatal, because the
    // loop reads five items.
    ASSERT_EQ(ctx.Erros().Count(ccExpressao), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ctx.Erros().getItem(i)->Mensagem, s(esperadas[i]));
        EXPECT_EQ(ctx.Erros().getItem(i)->Arquivo, s("campo"));
    }
    // What could be translated was.
    EXPECT_EQ(regra->getItem(0)->RegraFatorCrv, s("C100.VL_MERCS = 1 | C100.VL_X@VL_MERC > 0"));
    // The next factor of the same rule is translated in full, so a failure in one factor does not
    // stop its neighbours.
    EXPECT_EQ(regra->getItem(1)->RegraFatorCrv, test::codigo(ctx, "¥(¾(#C100.VL_DOC#;#C100.VL_MERC#))"));
}

// A required record missing from the layout is reported, but it is no failure of translation: the
// result stays true.
TEST_F(TradutorExpressoes, RegistroObrigatorioInexistente)
{
    TRegra *r = ctx.Registros().getById(s("C100"))->CondicaoRegistroObrigatorio()->getItem(0);
    // The expression itself is left valid, so the single critique can come only from this id.
    r->IdRegistroObrigatorio = s("C999");
    EXPECT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    ASSERT_EQ(ctx.Erros().Count(), 1);
    EXPECT_EQ(ctx.Erros().getItem(0)->Mensagem,
              s("(C100,condicao de registro obrigatório)\r\nRegra: Documento com itens\r\n"
                "Expressão: \"C100.COD_MOD # \"65\" AND NOT FACTOR.POSITIVO\" \r\n"
                "Registro obrigatório inexistente \"C999\""));
    // The rule is translated all the same.
    EXPECT_EQ(r->RegraGeralCrv, test::codigo(ctx, "¿(#C100.COD_MOD#) # \"65\" & ! »(POSITIVO)"));
}

TEST_F(TradutorExpressoes, CodigoDanificadoViraCriticaEOsDemaisSeguem)
{
    // Empty code forms would be skipped, so each is first given its name text. The damaged ones
    // below are then the only ones expected to fail.
    for (ExpressaoDoContexto &e : test::expressoes(ctx))
        *e.crv = *e.nome;
    TRegra *quebra = ctx.Registros().getById(s("C100"))->CondicaoQuebra()->getItem(0);
    // X1 is no number, so the conversion of the field index fails at its first character.
    quebra->RegraGeralCrv = s("¿(X1) = 1");
    TFator *f1 = ctx.Campos().getCampoByName(s("C100"), s("VL_DOC"))->Funcao()->Condicao()->getItem(0)->getItem(0);
    // A number this time, but beyond the end of the field list: the other way an index can be bad.
    f1->RegraFatorCrv = s("¿(9999) = 1");
    TRegra *itens = ctx.Registros().getById(s("C100"))->CondicaoRegistroObrigatorio()->getItem(0);
    // A sound code on the same record as the damaged break condition. It must still be turned into
    // a name.
    itens->RegraGeralCrv = test::codigo(ctx, "¿(#C100.COD_MOD#) = 1");

    EXPECT_FALSE(TTradutorExpressoes::traduzExpressoes(ttCodigoParaNome, ctx));
    // The factor of the field comes before the condition of the record, though it was damaged
    // later. Both critiques quote the name form, which is still readable.
    ASSERT_EQ(ctx.Erros().Count(), 2);
    EXPECT_EQ(ctx.Erros().getItem(0)->Mensagem,
              s("(C100,VL_DOC)\r\nRegra: Valor do documento Fator: F1\r\nExpressão: "
                "\"TOLERANCE(C100.VL_DOC = C100.VL_MERC,0.01,0.01)\" \r\nÍndice fora da lista (9999)"));
    EXPECT_EQ(ctx.Erros().getItem(1)->Mensagem,
              s("(C100,condicao de quebra)\r\nRegra: Quebra por documento\r\nExpressão: \"C100.IND_EMIT = \"0\"\" "
                "\r\nErro de conversão na posição 1 de \"X1\""));
    // The old name gives way to the one read from the new code, which shows that the two failures
    // did not end the walk.
    EXPECT_EQ(itens->RegraGeral, s("C100.COD_MOD = 1"));
}

TEST_F(TradutorExpressoes, AninhamentoExcessivoViraCritica)
{
    TRegra *r = ctx.Registros().getById(s("C100"))->CondicaoQuebra()->getItem(0);
    // 100000 parentheses on each side, far above the limit of 200. The translator has to stop by
    // its own count of levels, not when the stack runs out.
    r->RegraGeral = QString(100000, QLatin1Char('(')) + s("C100.IND_EMIT") + QString(100000, QLatin1Char(')'));
    EXPECT_FALSE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    ASSERT_EQ(ctx.Erros().Count(), 1);
    EXPECT_TRUE(
        ctx.Erros().getItem(0)->Mensagem.startsWith(s("(C100,condicao de quebra)\r\nRegra: Quebra por documento")));
    // Only the two ends of the message are compared, because it quotes the whole expression of
    // more than 200000 characters between them.
    EXPECT_TRUE(ctx.Erros().getItem(0)->Mensagem.endsWith(s("\" \r\nAninhamento acima do limite de 200 níveis")));
    // An expression given up halfway leaves no partial code behind.
    EXPECT_TRUE(r->RegraGeralCrv.isEmpty());
}

TEST_F(TradutorExpressoes, LimpaExpressoesCrvGuardaAExpressaoUF)
{
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    TTradutorExpressoes::limpaExpressoesCrv(ctx);
    for (const ExpressaoDoContexto &e : test::expressoes(ctx)) {
        SCOPED_TRACE(e.nome->toStdString());
        // An empty UF text has an empty code to begin with, so it belongs with the cleared ones.
        if (e.origem == OrigemExpressao::ExpressaoUF && !e.nome->isEmpty())
            EXPECT_FALSE(e.crv->isEmpty());
        else
            EXPECT_TRUE(e.crv->isEmpty());
    }
}

/*
 * Pins down the checker for rule expressions in code form: which texts it accepts, the exact
 * message for each one it rejects, and where the mark falls in the readable version. The fixture
 * builds one context per test, and a test either checks a single text against it or damages chosen
 * rules and lets the checker walk the whole context. Single texts report through the returned
 * value or the parser object, while the walk collects critiques in the context. Tests that walk a
 * checked context translate names to codes first and only then plant broken code forms. The last
 * tests cover the adjusting mode, the nesting limit and the conversion of function names.
 */
#include "rules/expressao_zet_parser.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "rules/tests/contexto_expressoes.h"
#include "rules/tests/qstring_gtest.h"
#include "rules/tradutor_expressoes.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

namespace test_expressao_zet_parser {

using namespace tavir;

namespace {

// A text that ends too early has no character left to mark, so the mark goes around this one,
// U+0001. Expected strings append it separately because it is invisible in a literal.
const QString kFimDoTexto = QString(QChar(1));

// googletest creates a new fixture object for each test, so rules broken or functions switched on
// in one test don't reach the next.
class ExpressaoZETParser : public ::testing::Test
{
protected:
    void SetUp() override { test::montaContextoExpressoes(ctx); }
    //! The fixture in code form, as the older layouts reach the checker.
    void traduz()
    {
        // The version is set before the translation, so both the translation and the later walk
        // see a 1.x context. The ASSERT on the next step leaves only this helper when it fails;
        // the calling test would carry on with an untranslated context.
        ctx.VersaoValidador = s("1.0.0.0");
        ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    }
    TContextoZET ctx;
};

// One row of the table: the text goes through test::codigo, which needs the context to resolve the
// field placeholders, and the outcome is compared with the message.
struct Caso
{
    const char *nome;
    //! Code form, fields written "#<reg>.<field>#".
    const char *expressao;
    //! Empty when the text is valid.
    const char *mensagem;
};

} // namespace

TEST_F(ExpressaoZETParser, UmaExpressao)
{
    // Line breaks at the end of a message belong to the expected text. "¿(1) ¿(2)" on its own
    // gives "Expressão inválida", but the same text as an argument of ½ gives it followed by a
    // break. Copy the exact form when adding a row, and keep each function's valid and broken
    // spellings together, since the pair shows which detail makes the difference.
    const Caso casos[] = {
        {"vazia", "", "Esperando simbolo(s): A..Z"},
        {"campo", "¿(#C100.VL_DOC#) = 1", ""},
        {"duas igualdades", "¿(1) = ¿(2) = ¿(3)", "Expressão inválida"},
        {"dois valores", "¿(1) ¿(2)", "Expressão inválida"},
        {"menor e maior", "¿(1) <> ¿(2)", "Esperando simbolo(s): A..Z"},
        {"comparações", "¿(1) <= ¿(2) & ¿(1) >= 2 & ¿(1) # 3 | ¿(2) ~ ¿(3) > 0", ""},
        {"sinal depois de vezes", "2 * -3", "Esperando simbolo(s): A..Z"},
        {"sinal no começo", "-3 * 2 + -1", ""},
        {"sinal entre parênteses", "2 * (-3) / $1", "Esperando simbolo(s): A..Z"},
        {"negação", "!¿(1) = 1", ""},
        {"números com pontos e letras", "1.5 + 2E3 + 1@2", ""},
        {"palavra minúscula", "abc", "Esperando simbolo(s): A..Z"},
        {"função desconhecida", "ABC(1)", "Função não definida para utilização no validador: ABC"},
        {"palavra seguida de vírgula", "ABC, 1", "Função não definida para utilização no validador: ABC"},
        {"palavra", "ABC = X1", ""},
        {"parêntese aberto", "(¿(1) = 1", "Esperando simbolo(s): )"},
        {"texto", "\"ab c\" $ \"\"", ""},
        {"texto aberto", "\"abc", "Esperando símbolo: \""},
        {"lista", "¿(1) Þ [1,2] & ¿(1) ß [ 3 ]", ""},
        {"lista sem colchete", "¿(1) Þ 1", "Esperando símbolo: ["},
        {"lista aberta", "¿(1) ß [1", "Esperando símbolo: ]"},
        {"campos de um registro", "¾(1;2;3)", ""},
        {"campos com vírgula", "¾(1,2)", "Esperando símbolos: ;)"},
        {"campo sem dígitos", "¿()", "Esperando simbolo(s): 0..9"},
        {"iif", "½(¿(1) = 1,\"S\",\"N\")", ""},
        {"iif curto", "½(1,2)", "Esperando simbolo(s): ,"},
        {"iif com argumento inválido", "½(1,¿(1) ¿(2),3)", "Expressão inválida\r\n"},
        {"case", "¼(C1:V1,C2:V2)", ""},
        {"case com padrão", "¼(C1:V1,C2:V2,D)", ""},
        {"case com vírgula", "¼(C1,V1)", ""},
        // Blanks inside a word vanish, so only a value of two terms leaves text over.
        {"case com palavra com branco", "¼(C1:V1 C2)", ""},
        {"case com valor inválido", "¼(C1:V1 ¿(2))", "Expressão inválida\r\n"},
        {"case sem fim", "¼(C1", "Esperando símbolos: ,:)"},
        {"case sem fim do valor", "¼(C1:V1", "Esperando símbolos: ,)"},
        {"case sem parêntese", "¼C1", "Esperando símbolo: ("},
        {"fator", "»(F1) & »(OCORRENCIAS)", ""},
        {"anterior com padrão", "¹(#C100.VL_MERC#,¿(1) + 1)", ""},
        {"anterior com padrão inválido", "¹(#C100.VL_MERC#,¿(1) ¿(1))", "Expressão inválida\r\n"},
        {"data", "¸(#C100.DT_DOC#)", ""},
        {"data de campo numérico", "¸(#C100.VL_DOC#)",
         "Só é possivel a utilização de função de data em campos tipo data"},
        {"soma", "·(#C100.VL_DOC#) + ·(#C170.VL_ICMS#,0)", ""},
        {"soma sem função", "·(#C100.NUM_DOC#)", "Campo não possui processamento de funcao ativado: (C100,NUM_DOC)"},
        {"soma desligada", "·(#C100.VL_ICMS#)", "Campo não possui a funcao de soma ativada: (C100,VL_ICMS)"},
        {"cópia", "¶(1)", ""},
        {"lista de chaves", "º(#0150.NOME#,¿(#C100.COD_PART#))", ""},
        {"lista de chaves sem função", "º(#C100.NUM_DOC#,1)",
         "Campo \"NUM_DOC\" do registro \"C100\" não tem controle de funcao ativado"},
        {"lista de chaves desligada", "º(#C100.VL_DOC#,1)",
         "Campo \"VL_DOC\" do registro \"C100\" não tem controle de lista de chaves ativado"},
        {"substr", "²(¿(1),1,2)", ""},
        {"substr sem dígitos", "²(¿(1),A,2)", "Esperando simbolo(s): 0..9"},
        {"difnum", "±(¿(1),¿(2))", ""},
        {"difnum sem vírgula", "±(¿(1))", "Esperando símbolo: ,"},
        {"linhas de registro", "°(C100) + °(9999)", ""},
        {"registro inexistente", "°(C999)", "Registro \"C999\" inexistente"},
        {"linhas de bloco", "¯(C)", ""},
        {"bloco inexistente", "¯(X)", "Bloco \"X\" inexistente"},
        {"agrupador", "®(¿(1),TOTAL_CFOP) + ®(QTDOCOR,MAIOR_ALIQ,¿(1) > 0)", ""},
        {"agrupador inexistente", "®(QTDOCOR,G1)", "Agrupador \"G1\" inexistente"},
        {"chave de agrupador inválida", "®(ABC;1,TOTAL_CFOP)",
         "Função não definida para utilização no validador: ABC\r\n"},
        {"máximo e mínimo", "\u00AD(¿(1),MAIOR_ALIQ) + ¬(¿(1),X_1)", ""},
        {"prorate", "«(1,2,3)", ""},
        {"prorate curto", "«(1,2)", "Esperando simbolo(s): ,"},
        {"tolerância", "ª(0,5,¿(1))", ""},
        {"tolerância com pontos", "ª(1.000,0.05,¿(1) = 1)", ""},
        {"tolerância não numérica", "ª(A,5,¿(1))", "Esperando valores numéricos para tolerância"},
        {"tolerância negativa", "ª(-1,5,¿(1))", "Esperando valores numéricos para tolerância"},
        {"tolerância curta", "ª(0,¿(1))", "Esperando símbolo: ,"},
        {"tolerância sem fim", "ª(0,5,¿(1)", "Esperando símbolo: )"},
        {"percentual numérico", "%(¿(1),10)", ""},
        {"percentual de expressão", "%(¿(1),¿(2))", ""},
        {"percentual inválido", "%(¿(1),¿(2) ¿(3))", "Expressão inválida\r\n"},
        {"percentual sem parêntese", "%¿(1)", "Esperando símbolo: ("},
        {"isnull", "©(¿(1)) | ¥(¿(1)) | ¤(\"1\")", ""},
        {"isnull aberto", "©(¿(1)", "Esperando símbolos: )"},
        {"isnull sem parêntese", "©¿(1)", "Esperando símbolos: ("},
        {"funções de um argumento", "¡(¿(3)) + ¢(¿(3)) + £(Ø(¿(3))) + Å(¿(3)) + Æ(¿(3)) + Ð(¿(3))", ""},
        {"um argumento com soma", "¡(¿(3) + 1)", "Expressão inválida"},
        {"um argumento de texto", "¡(\"2020\")", "Expressão inválida\r\n"},
        {"constantes", "¦ = § | ¨ > ³ | ´ = å", ""},
        {"referência de tabela", "µ(T,1)", "Esperando simbolo(s): A..Z"},
        {"precisão", "ñ(2,¿(1))", "Esperando simbolo(s): A..Z"},
        {"índice fora da lista", "¹(99999)", "Índice fora da lista (99999)"},
    };
    for (const Caso &c : casos) {
        // All rows fail at the same source position, so the trace is what tells which one it was.
        SCOPED_TRACE(c.nome);
        test::confereRetorno(TExpressaoZETParser::validarExpressao(test::codigo(ctx, c.expressao), ctx, false),
                             c.mensagem);
    }
    // Checking a single text leaves the critique list of the context alone, even after all the
    // rejected rows above; only the returned value carries the message.
    EXPECT_EQ(ctx.Erros().Count(), 0);
}

// The number must be read as 21 across the blank. If the blank ended it, the function would get
// index 2 and fail just as the second text does. The assertion on the index comes first because
// both literals depend on the field order of the fixture.
TEST_F(ExpressaoZETParser, BrancosEntreDigitosSomem)
{
    // Index 21 is the date C100.DT_DOC, 2 is not a date.
    ASSERT_EQ(test::indiceNoContexto(ctx, "C100", "DT_DOC"), 21);
    EXPECT_TRUE(TExpressaoZETParser::validarExpressao(s("¸(2 1)"), ctx, false).resultado);
    EXPECT_FALSE(TExpressaoZETParser::validarExpressao(s("¸(2)"), ctx, false).resultado);
}

// One parser object runs all the texts, so every step also checks that a new run replaces the
// formatted text of the one before.
TEST_F(ExpressaoZETParser, MarcaDoErro)
{
    TExpressaoZETParser p(&ctx);
    // "<" is accepted as a complete operator, and the ">" after it can't start a value. The mark
    // therefore covers ">" alone, not the pair.
    p.executarExpressao(test::codigo(ctx, "¿(#C100.VL_DOC#) <> 1"));
    EXPECT_EQ(p.ExpressaoFormatada(), s("C100.VL_DOC <[[[>]]] 1"));
    // The mark on a field goes around the whole reference.
    p.executarExpressao(test::codigo(ctx, "¿(#C100.VL_DOC#) > ·(#C100.VL_MERC#,1) + 1"));
    // The fixture leaves the sum of VL_MERC switched off, and the mark stands on the character
    // after the call, here "+". The grouper sum in CriticasDoContexto shows the same placing: its
    // call ends the text, so the end marker is marked.
    EXPECT_EQ(p.ExpressaoFormatada(), s("C100.VL_DOC > SUM(C100.VL_MERC,1) [[[+]]] 1"));
    // An error at the end shows the end marker.
    p.executarExpressao(test::codigo(ctx, "¿(#C100.VL_DOC#) ="));
    EXPECT_EQ(p.ExpressaoFormatada(), s("C100.VL_DOC =[[[") + kFimDoTexto + s("]]]"));
    // Inside an argument the mark stands on the failing character of the argument.
    p.executarExpressao(test::codigo(ctx, "½(¿(#C100.VL_DOC#),¿(#C100.VL_DOC#) ¿(#C100.VL_MERC#),3)"));
    // Two fields in a row leave the second one over. The mark has to be carried from the argument
    // back to the full text, so the IIF around it and its third argument are still shown.
    EXPECT_EQ(p.ExpressaoFormatada(), s("IIF(C100.VL_DOC,C100.VL_DOC [[[C100.VL_MERC]]],3)"));
    p.executarExpressao(test::codigo(ctx, "²(¿(#C100.VL_DOC#),1,X)"));
    EXPECT_EQ(p.ExpressaoFormatada(), s("SUBSTR(C100.VL_DOC,1,[[[X]]])"));
    // A single message is expected although the earlier runs on this object failed as well: each
    // run starts with an empty message list.
    EXPECT_EQ(p.Mensagens(), QStringList{s("Esperando simbolo(s): 0..9")});
    // Display names of the older language.
    p.executarExpressao(test::codigo(ctx, "W1 + ¿(#C100.VL_DOC#) <> 1"));
    // A word without parentheses is accepted as a value, so W1 causes no error and the mark still
    // falls on the ">" after "<".
    EXPECT_EQ(p.ExpressaoFormatada(), s("TOLERANCIA + C100.VL_DOC <[[[>]]] 1"));
}

// This is the baseline for the tests below: the translated fixture has no critiques of its own, so
// whatever they find comes from the rules they change.
TEST_F(ExpressaoZETParser, ContextoTraduzidoNaoTemCriticas)
{
    traduz();
    EXPECT_TRUE(TExpressaoZETParser::validarExpressao(ctx));
    EXPECT_EQ(test::criticas(ctx), QStringList());
}

// Breaks one expression for several kinds of owner and compares the full list of critiques. The
// list follows the walk, not the order of the assignments: the IE field of 0000 is changed late
// but reported first, and the conditions of record C100 come after the fields of C190.
TEST_F(ExpressaoZETParser, CriticasDoContexto)
{
    traduz();
    // Only one "=" fits here, so the second is left over and marked. In the message the indices
    // appear as names: 1 is 0000.COD_VER, 2 is 0000.COD_FIN and 3 is 0000.DT_INI.
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeralCrv = s("¿(1) = ¿(2) = ¿(3)");
    test::regraDoCampo(ctx, "C100", "VL_DOC")->getItem(0)->RegraFatorCrv = s("¿(1) <> ¿(2)");
    test::regraDoCampo(ctx, "C100", "VL_DOC", 1)->RegraGeralCrv = s("½(¿(1),¿(1) ¿(2),3)");
    // A rule made only of blanks counts as absent in the walk, so the list below has no entry for
    // VL_MERC. Checked as a single text, an empty expression is rejected instead.
    test::regraDoCampo(ctx, "C100", "VL_MERC")->RegraGeralCrv = s("   ");
    TFuncaoAgrupador *total = ctx.Campos().getCampoByName(s("C190"), s("VL_OPR"))->Funcao()->Agrupadores()->getItem(0);
    total->SomaCrv = test::codigo(ctx, "·(#C100.NUM_DOC#)");
    // Here the missing expression is itself the error, so this critique has no expression part and
    // no mark.
    ctx.Campos().getCampoByName(s("0000"), s("IE"))->Funcao()->TipoDigitoExpressaoUF.clear();
    TRegistroZET *c100 = ctx.Registros().getById(s("C100"));
    c100->CondicaoQuebra()->getItem(0)->RegraGeralCrv = s("\"C100");
    // The record is looked up once its name has been read, which puts the mark on the closing
    // parenthesis after C999.
    c100->CondicaoRegistroObrigatorio()->getItem(0)->getItem(0)->RegraFatorCrv = s("°(C999)");

    EXPECT_FALSE(TExpressaoZETParser::validarExpressao(ctx));
    const QString crlf = s("\r\n");
    // The heading changes with the owner and with the kind of error, down to the number of line
    // breaks and the dot after "Expressão inválida". The whole texts are compared, so any change
    // of wording in the checker has to be repeated here.
    EXPECT_EQ(
        test::criticas(ctx),
        (QStringList{
            s("(0000,IE)\r\nFalta definir expressão para identificar a UF de validação da IE"),
            s("(C100,VL_DOC) Regra: Valor do documento\r\nExpressão inválida.\r\n"
              "Expressão: 0000.COD_VER = 0000.COD_FIN [[[=]]] 0000.DT_INI"),
            s("(C100,VL_DOC)Valor do documento Fator: F1\r\nEsperando simbolo(s): A..Z\r\n\r\n"
              "Expressão: 0000.COD_VER <[[[>]]] 0000.COD_FIN"),
            s("(C100,VL_DOC) Regra: Percentual\r\nExpressão Geral: IIF(0000.COD_VER,0000.COD_VER [[[0000.COD_FIN]]],3)"
              "\r\n\r\nExpressão inválida\r\n\r\n"),
            s("(C190,VL_OPR) Agrupador (Soma): TOTAL_CFOP\r\n"
              "Campo não possui processamento de funcao ativado: (C100,NUM_DOC)\r\n\r\n"
              "Expressão: SUM(C100.NUM_DOC)[[[") +
                kFimDoTexto + s("]]]"),
            s("(C100,Condição de quebra) Regra: Quebra por documento\r\nEsperando símbolo: \"\r\n\r\n"
              "Expressão: \"C100[[[") +
                kFimDoTexto + s("]]]"),
            s("(C100,Condição de registro obrigatório)Documento com itens Fator: POSITIVO\r\n"
              "Registro \"C999\" inexistente\r\n\r\nExpressão: LINREG(C999[[[)]]]"),
        }));
    for (int i = 0; i < ctx.Erros().Count(); ++i) {
        EXPECT_EQ(ctx.Erros().getItem(i)->Tipo, ccExpressao);
        // Qt treats a null and an empty string as equal, so this accepts either.
        EXPECT_EQ(ctx.Erros().getItem(i)->Arquivo, QString());
    }
}

// An index outside the field list is not a syntax error. It ends the step at once, and its message
// arrives without the heading that names field and rule.
TEST_F(ExpressaoZETParser, ErroQueNaoEhDeSintaxeEncerraOPasso)
{
    traduz();
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeralCrv = s("¹(999)");
    // This second broken rule is a probe: if the walk went on after the first error, a second
    // critique would appear in the list.
    test::regraDoCampo(ctx, "C100", "VL_DOC", 1)->RegraGeralCrv = s("¿(1) ¿(2)");
    EXPECT_FALSE(TExpressaoZETParser::validarExpressao(ctx));
    EXPECT_EQ(test::criticas(ctx), QStringList{s("Índice fora da lista (999)")});
}

// The walk also changes the context. A field consulted by another field's list check gets a
// function object if it has none, with the list result switched on and the sum left off.
TEST_F(ExpressaoZETParser, ListaConsultadaGanhaFuncao)
{
    traduz();
    TFuncaoCampoZET *checar = ctx.Campos().getCampoByName(s("C100"), s("COD_PART"))->Funcao();
    checar->PosicaoCampoChecarLista = 6;
    TCampoZET *codMun = ctx.Campos().getCampoByName(s("0150"), s("COD_MUN"));
    // Without this precondition the later check for a non-null pointer would prove nothing, since
    // the function could have come from the fixture.
    ASSERT_EQ(codMun->Funcao(), nullptr);
    EXPECT_TRUE(TExpressaoZETParser::validarExpressao(ctx));
    ASSERT_NE(codMun->Funcao(), nullptr);
    EXPECT_TRUE(codMun->Funcao()->Resultado_erroChecarLista);
    EXPECT_FALSE(codMun->Funcao()->Soma);

    // A list check naming a record the layout lacks ends the walk.
    checar->IdRegistroChecarLista = s("0151");
    // Another probe: the rule is invalid, yet only the missing record is reported.
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeralCrv = s("¿(1) ¿(2)");
    EXPECT_FALSE(TExpressaoZETParser::validarExpressao(ctx));
    EXPECT_EQ(test::criticas(ctx), QStringList{s("Registro \"0151\" inexistente")});
}

// The adjusting mode switches on what the checking mode would complain about: SUM over NUM_DOC, a
// field without a function object, is a critique in the table above and creates the object here.
// The test writes name forms and never calls the translator itself. The names come back with two
// blanks on each side of AND, because decoding the operator adds one to the blank already there.
TEST_F(ExpressaoZETParser, AjusteLigaAsFuncoesQueAsRegrasPedem)
{
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeral =
        s("SUM(C100.NUM_DOC) > 0 AND SUM(C100.VL_MERC) > 0 AND GET(C100.COD_PART,C100.VL_ICMS) > 0");
    // A "<>" put straight into a code form is rejected in the tests above. Written here as a name
    // form, it must leave the critique list empty after the adjustment.
    test::regraDoCampo(ctx, "C100", "VL_DOC", 1)->RegraGeral = s("C100.VL_DOC <> 1");
    TCampoZET *num = ctx.Campos().getCampoByName(s("C100"), s("NUM_DOC"));
    TCampoZET *merc = ctx.Campos().getCampoByName(s("C100"), s("VL_MERC"));
    TCampoZET *icms = ctx.Campos().getCampoByName(s("C100"), s("VL_ICMS"));
    // The starting points differ on purpose: NUM_DOC has no function object and needs a new one,
    // while the other two have theirs with the flag off.
    ASSERT_EQ(num->Funcao(), nullptr);
    ASSERT_FALSE(merc->Funcao()->Soma);
    ASSERT_FALSE(icms->Funcao()->TemTabelaVirtual);
    TExpressaoZETParser::ajustaCamposSomaTabelaVirtual(ctx);
    EXPECT_EQ(test::criticas(ctx), QStringList());
    ASSERT_NE(num->Funcao(), nullptr);
    EXPECT_TRUE(num->Funcao()->Soma);
    // A newly created function also gets the list result switched on, as in the list check test.
    EXPECT_TRUE(num->Funcao()->Resultado_erroChecarLista);
    EXPECT_TRUE(merc->Funcao()->Soma);
    EXPECT_TRUE(icms->Funcao()->TemTabelaVirtual);
    // The names are written back from the codes.
    EXPECT_EQ(test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeral,
              s("SUM(C100.NUM_DOC) > 0  AND  SUM(C100.VL_MERC) > 0  AND  GET(C100.COD_PART,C100.VL_ICMS) > 0"));

    // Text left over is reported in adjusting mode too.
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeralCrv.clear();
    // The code form is emptied just before this, so that the adjustment works from the new name
    // form and not from the codes of the first pass.
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeral = s("C100.VL_DOC C100.VL_MERC");
    TExpressaoZETParser::ajustaCamposSomaTabelaVirtual(ctx);
    ASSERT_EQ(ctx.Erros().Count(), 1);
    EXPECT_TRUE(
        test::criticas(ctx).first().startsWith(s("(C100,VL_DOC) Regra: Valor do documento\r\nExpressão inválida.")));
}

// Nesting beyond 200 levels must end in an ordinary message, whichever construct nests. The depth
// of 100000 is far past the limit, so the check has to stop long before the innermost term.
TEST_F(ExpressaoZETParser, AninhamentoProfundoViraMensagem)
{
    const QString parenteses = QString(100000, QLatin1Char('(')) + s("1") + QString(100000, QLatin1Char(')'));
    const TRetornoAvaliacao r = TExpressaoZETParser::validarExpressao(parenteses, ctx, false);
    EXPECT_FALSE(r.resultado);
    EXPECT_EQ(r.erros, s("Aninhamento acima do limite de 200 níveis\r\n"));

    // Functions whose argument is an atom nest without parentheses of their own.
    const QString atomos = QString(100000, QChar(u'\u00A9')).replace(QChar(u'\u00A9'), s("©(")) + s("¿(1)") +
                           QString(100000, QLatin1Char(')'));
    // The replacement turns each sign into sign plus parenthesis, giving 100000 openings, then
    // ¿(1), then as many closings.
    EXPECT_EQ(TExpressaoZETParser::validarExpressao(atomos, ctx, false).erros,
              s("Aninhamento acima do limite de 200 níveis\r\n"));

    QString iif;
    for (int i = 0; i < 300; ++i)
        iif += s("½(1,1,");
    iif += s("1") + QString(300, QLatin1Char(')'));
    const TRetornoAvaliacao n = TExpressaoZETParser::validarExpressao(iif, ctx, false);
    EXPECT_FALSE(n.resultado);
    // Only the start is compared, as the error arises inside nested arguments and more text may
    // follow it.
    EXPECT_TRUE(n.erros.startsWith(s("Aninhamento acima do limite de 200 níveis\r\n")));

    QString raso;
    for (int i = 0; i < 150; ++i)
        raso += s("½(1,(1),");
    raso += s("1") + QString(150, QLatin1Char(')'));
    // Depth counts what is open at the same time, not the total. There are 150 nested calls and
    // 150 pairs "(1)", 300 in all, but each pair closes before the next call opens, so the limit
    // of 200 is not reached.
    EXPECT_TRUE(TExpressaoZETParser::validarExpressao(raso, ctx, false).resultado);

    // In the walk the deep expression is one critique and the walk goes on.
    traduz();
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeralCrv = parenteses;
    test::regraDoCampo(ctx, "C100", "VL_DOC", 1)->RegraGeralCrv = s("¿(1) ¿(2)");
    EXPECT_FALSE(TExpressaoZETParser::validarExpressao(ctx));
    // Unlike an index outside the list, too much depth belongs to one expression only: the second
    // broken rule is still reported.
    ASSERT_EQ(ctx.Erros().Count(), 2);
    EXPECT_TRUE(test::criticas(ctx).at(0).startsWith(
        s("(C100,VL_DOC) Regra: Valor do documento\r\nAninhamento acima do limite de 200 níveis\r\n\r\nExpressão: ")));
    EXPECT_TRUE(test::criticas(ctx).at(1).startsWith(s("(C100,VL_DOC) Regra: Percentual\r\nExpressão inválida.")));
}

TEST_F(ExpressaoZETParser, NomesDeFuncoes)
{
    // From code to text the names are replaced even inside longer words and in any case: the ANT
    // in QUANT becomes LINANT, which gives QULINANT, and w1 becomes TOLERANCIA.
    const std::pair<const char *, const char *> paraTexto[] = {
        {"QUANT", "QULINANT"},
        {"A&B", "A and B"},
        {"a~b|c", "a xor b or c"},
        {"W1(REGCHV,REGDYMD,REGM,DIV,LOCREF,DIFDFI,OBGR)", "TOLERANCIA(LINCHV,LINYMD,LINM,MEIO,REFTAB,DIFNUM,DOC)"},
        {"w1", "TOLERANCIA"},
    };
    for (const auto &[de, para] : paraTexto)
        EXPECT_EQ(TExpressaoZETParser::traduzNomesFuncoes(ttnfCodigoParaTexto, s(de)), s(para)) << de;
    // In this direction whole words count: DOC becomes OBGR, but _DOC and QTDOCOR stay. An
    // operator word keeps one blank before it and loses those after it, so "a  xor   b" becomes "a
    // ~b". The blank after FATOR goes too, although its OR is not replaced.
    const std::pair<const char *, const char *> paraCodigo[] = {
        {"DOC", "OBGR"},
        {"_DOC + QTDOCOR", "_DOC + QTDOCOR"},
        {"a and b", "a &b"},
        {"(a)and(b) | (c)or (d) | (e) or (f)", "(a)&(b) | (c)|(d) | (e) |(f)"},
        {"a  xor   b", "a ~b"},
        {"X or Y", "X |Y"},
        {"_OR X", "_OR X"},
        {"FATOR X", "FATORX"},
        {"nulo(TOLERANCIA(LINCHV))", "NULO(W1(REGCHV))"},
        {"LINANT LINYMD LINM MEIO REFTAB DIFNUM", "ANT REGDYMD REGM DIV LOCREF DIFDFI"},
    };
    for (const auto &[de, para] : paraCodigo)
        EXPECT_EQ(TExpressaoZETParser::traduzNomesFuncoes(ttnfTextoParaCodigo, s(de)), s(para)) << de;
}

TEST_F(ExpressaoZETParser, FormataParaVisualizacao)
{
    // Runs of blanks shrink to one, and the operator words get blanks even where the code had
    // none. The blank at the end, after NULL, is part of the expected result.
    EXPECT_EQ(TExpressaoZETParser::formataExpressaoParaVisualizacao(
                  test::codigo(ctx, "¹(#C100.VL_DOC#)&¿(#C100.VL_MERC#)     >   0|!¦"), ctx),
              s("PREVIOUS(C100.VL_DOC) AND C100.VL_MERC > 0 OR NOT NULL "));
}

// The constructor itself refuses a null context, so no parser object without one can exist.
TEST_F(ExpressaoZETParser, SemContextoNaoCria) { EXPECT_THROW(TExpressaoZETParser(nullptr), ELayoutError); }

} // namespace test_expressao_zet_parser

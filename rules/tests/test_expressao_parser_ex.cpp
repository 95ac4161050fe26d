/*
 * Checks the validation of rule expressions, first as single texts and then across all the
 * expressions kept in a layout context. A single text returns its result and messages to the
 * caller, while the check of a context collects criticisms in ctx.Erros(), each with the place of
 * the expression and a [[[ ]]] mark around the offending spot. Further tests show that these
 * passes may also change the layout, by creating a field's Funcao or switching on what a rule
 * needs. The last ones cover the nesting limit, the token listing, the display format and a null
 * context.
 */
#include "rules/expressao_parser_ex.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "rules/tests/contexto_expressoes.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

namespace test_expressao_parser_ex {

using namespace tavir;

namespace {

// Each test gets a context of its own, so the rules that a test overwrites do not reach the next
// one.
class ExpressaoParserEx : public ::testing::Test
{
protected:
    void SetUp() override { test::montaContextoExpressoes(ctx); }
    TContextoZET ctx;
};

struct Caso
{
    const char *nome;
    const char *expressao;
    //! Empty when the text is valid.
    const char *mensagem;
};

} // namespace

// Each text is validated alone against the example context. An expression that stops after an
// operator, such as C100.VL_DOC =, is accepted, whereas two relations in a row, 1 = 2 = 3, are
// not.
TEST_F(ExpressaoParserEx, UmaExpressao)
{
    // SUM fails in steps, each with its own message: the record is missing (C999), the field is
    // missing (XX), the field has no function (NUM_DOC), or it has one with the sum switched off
    // (VL_ICMS). REG is refused here even though the enumerator translates it, so the two lists of
    // known functions differ. An error inside an argument can bring an extra line break along, as
    // in CASE(1 2:3), while 1 < > 2 at the top level has none.
    const Caso casos[] = {
        {"vazia", "", ""},
        {"brancos", "   ", ""},
        {"termina num operador", "C100.VL_DOC =", ""},
        {"termina num and", "C100.VL_DOC > 0 AND", ""},
        {"menor e maior", "1 < > 2", "Expressão inválida"},
        {"duas relações", "1 = 2 = 3", "Expressão inválida"},
        {"igual dobrado", "1 == 2 AND 1 < = 2 OR 2 >= 1 AND 1 # 2", ""},
        {"campo de registro só de dígitos", "0000.UF = \"SP\"", ""},
        {"campo inexistente", "0000.XX = 1", "Campo \"XX\" do Registro \"0000\" inexistente"},
        {"número com ponto", "1234.56 > 0.5", ""},
        {"número com ponto solto", "12 .5", "Expressão inválida"},
        {"branco antes do ponto", "0000 .UF = 1", "Expressão inválida"},
        {"registro inexistente é valor", "C999.VL_DOC = 1", "Expressão inválida"},
        {"campos com arroba", "C100.VL_DOC@VL_MERC@XX", "Campo \"XX\" do Registro \"C100\" inexistente"},
        {"in", "C100.COD_MOD NOT IN [\"55\",\"65\"] OR C100.COD_MOD IN [1]", ""},
        {"not in em caixa baixa", "c100.cod_mod not in [1]", ""},
        {"in sem colchete", "C100.COD_MOD IN 1", "Esperando símbolo: ["},
        {"colchete aberto", "C100.COD_MOD IN [1,2", "Colchete não finalizado"},
        {"aspas abertas", "C100.COD_MOD = \"55", "Aspas não finalizada"},
        {"comentários", "1 /* a */ = /*/ 1 /**/", ""},
        {"comentário sem fim esconde o resto", "1 = 1 /* ) ) )", ""},
        {"parêntese aberto", "(1 = 1", "Parentese não finalizado"},
        {"parêntese errado", "(1 = 1 2)", "Esperando simbolo(s): )"},
        {"parêntese aberto num argumento", "IIF(C100.VL_DOC > 0, (C100.VL_MERC, 1)", "Parentese não finalizado"},
        {"iif curto", "IIF(1,2)", "Esperando simbolo(s): ,"},
        {"iif sem parêntese", "IIF 1", "Esperando simbolo(s): ("},
        {"case", "CASE(1 = 1:\"A\",1 = 2:\"B\",\"C\")", ""},
        {"case com vírgula primeiro", "CASE(1 = 1,\"A\")", "Esperando simbolo(s): :"},
        {"case com dois pontos seguidos", "CASE(1:2:3)", "Esperando simbolo(s): ,)"},
        {"case com item inválido", "CASE(1 2:3)", "Expressão inválida\r\n"},
        {"tolerância", "TOLERANCE(C100.VL_DOC = C100.VL_MERC,0.05,0,01)", ""},
        {"tolerância negativa", "TOLERANCE(C100.VL_DOC,-1,1)", "Esperando valores numéricos para tolerância"},
        {"tolerância curta", "TOLERANCE(C100.VL_DOC,1)", "Esperando simbolo(s): ,"},
        {"precisão", "PRECISION(C100.VL_DOC,2)", ""},
        {"precisão não numérica", "PRECISION(C100.VL_DOC,A)", "Esperando valores numéricos para tolerância"},
        {"soma", "SUM(C100.VL_DOC) + SUM (C170.VL_ICMS)", ""},
        {"soma sem função", "SUM(C100.NUM_DOC)", "Campo não possui processamento de funcao ativado: (C100,NUM_DOC)"},
        {"soma desligada", "SUM(C100.VL_ICMS)", "Campo não possui a funcao de soma ativada: (C100,VL_ICMS)"},
        {"soma de registro inexistente", "SUM(C999.X)", "Registro inexistente: \"C999\""},
        {"soma de campo inexistente", "SUM(C100.XX)", "Campo \"XX\" do registro \"C100\" inexistente"},
        {"soma sem ponto", "SUM(C100)", "Esperando simbolo(s): ."},
        {"get de campo", "GET(C100.COD_PART,0150.NOME)", ""},
        {"get de campo sem função", "GET(1,C100.NUM_DOC)",
         "Campo não possui processamento de funcao ativado: (C100,NUM_DOC)"},
        {"get sem lista de chaves", "GET(1,C100.VL_DOC)",
         "Campo \"VL_DOC\" do registro \"C100\" não tem controle de lista de chaves ativado"},
        {"get de agrupador", "GET(QTDOCOR,TOTAL_CFOP) + GET(C190.CFOP,MAIOR_ALIQ,C190.VL_OPR > 0)", ""},
        {"agrupador inexistente", "GET(1,G1)", "Agrupador \"G1\" inexistente"},
        {"chave inválida", "GET(1 1,TOTAL_CFOP)", "Expressão inválida\r\n"},
        {"anterior e cópia", "PREVIOUS(C100.VL_DOC) + COP(C100.VL_DOC)", ""},
        {"data", "REGYMD(C100.DT_DOC)", ""},
        {"data de campo numérico", "REGYMD(C100.VL_DOC)",
         "Só é possivel a utilização de função de data em ncampos tipo data"},
        {"fator", "FACTOR.F1 AND FACTOR.qualquer", ""},
        {"fator com branco", "FACTOR .F1", "Esperando simbolo(s): ."},
        {"percentual", "%(C100.VL_DOC,10) + %(C100.VL_DOC,C100.VL_MERC)", ""},
        {"percentual inválido", "%(C100.VL_DOC,C100.XX)", "Campo \"XX\" do Registro \"C100\" inexistente\r\n"},
        {"substr", "SUBSTR(C100.COD_MOD,1,2)", ""},
        {"substr não numérico", "SUBSTR(C100.COD_MOD,A,2)", "Esperando apenas valores numéricos"},
        {"difnum", "DIFNUM(C100.VL_DOC,C100.VL_MERC)", ""},
        {"linhas", "LINREG(C100) + LINBLC(c)", ""},
        {"linhas de registro inexistente", "LINREG(C999)", "Registro \"C999\" inexistente"},
        {"linhas de bloco inexistente", "LINBLC(X)", "Bloco \"X\" inexistente"},
        {"máximo", "GETMAX(1,QUALQUER) + GETMIN(C100.VL_DOC,X)", ""},
        {"prorate", "PRORATE(C100.VL_DOC,C100.VL_MERC,C100.VL_ICMS)", ""},
        {"prorate curto", "PRORATE(C100.VL_DOC,C100.VL_MERC)", "Esperando simbolo(s): ,"},
        {"um argumento", "ISNULL(C100.VL_DOC) OR TRIM(\"a\") = \"A\" OR YEAR(C100.DT_DOC) = MONTHYEAR(1)", ""},
        {"um argumento sem parêntese", "ISNULL C100.VL_DOC", "Esperando simbolo(s): ("},
        {"recdados", "RECDADOS(\"X\") = RECDADOS(\"Y\",1)", ""},
        {"constantes", "LINFILE + DOC + PERFIL + VALIDACAO + NULL", ""},
        {"função desconhecida", "ABC(1)", "Função não definida para utilização no validador: ABC"},
        {"palavra-chave antiga", "REG(C100.VL_DOC)", "Função não definida para utilização no validador: REG"},
        {"sinal depois de vezes", "2 * -1", "Expressão inválida"},
        {"concatenação", "$\"A\" $ \"B\" - -1", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        test::confereRetorno(TExpressaoParserEx::validarExpressao(s(c.expressao), ctx, false), c.mensagem);
    }
    // Validating a single text reports through the return value alone; after all the cases the
    // context's own error list must still be empty.
    EXPECT_EQ(ctx.Erros().Count(), 0);
}

// The mark encloses the token or the first character where reading stopped, not the whole wrong
// name: C100.XX is shown as C100.[[[X]]]X. For an unclosed bracket or quote it goes back to the
// opening one. The text comes back in upper case, so "ab turns into AB after the mark.
TEST_F(ExpressaoParserEx, MarcaDoErro)
{
    // The first row expects no formatted text at all: 1 < > 2 is invalid, but executarExpressao
    // leaves nothing to show for it. The check of a whole context does mark such an expression, as
    // the F1 factor further down shows.
    const std::pair<const char *, const char *> casos[] = {
        {"1 < > 2", ""},
        {"SUM(C100.NUM_DOC) > 0", "SUM(C100.NUM_DOC[[[)]]] > 0"},
        {"IIF(C100.VL_DOC > 0, (C100.VL_MERC, 1)", "IIF(C100.VL_DOC > 0, [[[(]]]C100.VL_MERC, 1)"},
        {"C100.COD_MOD IN [1,2", "C100.COD_MOD IN [[[[]]]1,2"},
        {"X = \"ab", "X = [[[\"]]]AB"},
        {"1 = %(1,C100.XX)", "1 = %(1,C100.[[[X]]]X)"},
        {"GET(1 1,TOTAL_CFOP)", "GET(1 [[[1]]],TOTAL_CFOP)"},
        {"TOLERANCE(1,A,2)", "TOLERANCE(1,[[[A]]],2)"},
        {"ABC(", "ABC[[[(]]]"},
        {"C100.VL_DOC@XX", "C100.VL_DOC@[[[X]]]X"},
    };
    // One parser serves all the rows, so each run has to replace the formatted text of the run
    // before it.
    TExpressaoParserEx p(&ctx);
    for (const auto &[expressao, marcada] : casos) {
        SCOPED_TRACE(expressao);
        p.executarExpressao(s(expressao));
        EXPECT_EQ(p.ExpressaoFormatada(), s(marcada));
    }
}

// Sets the baseline for the tests that follow: the untouched example yields no criticism, so
// whatever they find comes from their own changes.
TEST_F(ExpressaoParserEx, ContextoDoExemploNaoTemCriticas)
{
    EXPECT_TRUE(TExpressaoParserEx::validarExpressao(ctx));
    EXPECT_EQ(test::criticas(ctx), QStringList());
}

// Plants one error in each kind of place that can hold an expression: general rules, factors, the
// parent key of an aggregator, the UF expression of a field and the conditions of a record. Ten
// errors are planted and ten criticisms are expected.
TEST_F(ExpressaoParserEx, CriticasDoContexto)
{
    // The factor is changed before the general rule, yet its criticism is expected after it,
    // because the order of the list follows the layout and not these assignments.
    test::regraDoCampo(ctx, "C100", "VL_DOC")->getItem(0)->RegraFator = s("C100.VL_DOC < > 1");
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeral = s("SUM(C100.NUM_DOC) > 0");
    // The last argument picks the field's second rule, the one reported as Percentual. Its IIF is
    // valid, so the mark has to land further right, in the argument of %.
    test::regraDoCampo(ctx, "C100", "VL_DOC", 1)->RegraGeral = s("IIF(1 = 1,2,3) + %(1,C100.XX)");
    test::regraDoCampo(ctx, "C100", "VL_MERC")->RegraGeral = s("GET(1 1,TOTAL_CFOP) > 0");
    // The context check keeps the letter case, so a lower case not is no operator and gets the
    // mark. Validating the same text on its own accepts it, as a case in UmaExpressao shows.
    test::regraDoCampo(ctx, "C100", "VL_ICMS")->RegraGeral = s("c100.cod_mod not in [1]");
    // An expression already in code form is not checked again.
    test::regraDoCampo(ctx, "C170", "CFOP")->RegraGeral = s("1 2");
    // A filled RegraGeralCrv is what makes the check pass over this rule; the text 1 2 would
    // otherwise be reported as invalid.
    test::regraDoCampo(ctx, "C170", "CFOP")->RegraGeralCrv = s("¿(1)");
    TFuncaoAgrupador *total = ctx.Campos().getCampoByName(s("C190"), s("VL_OPR"))->Funcao()->Agrupadores()->getItem(0);
    total->ChavePai = s("C190.CST");
    ctx.Campos().getCampoByName(s("0150"), s("IE"))->Funcao()->TipoDigitoExpressaoUF = s("UFMUN 1");
    // An expression made of blanks counts as missing, so the criticism asks for a definition and
    // carries no marked text.
    ctx.Campos().getCampoByName(s("0000"), s("IE"))->Funcao()->TipoDigitoExpressaoUF = s(" ");
    TRegistroZET *c100 = ctx.Registros().getById(s("C100"));
    c100->CondicaoQuebra()->getItem(0)->RegraGeral = s("C100.IND_EMIT = \"0");
    // Obligatory record conditions are nested one level deeper than break conditions: the first
    // getItem picks the condition, the second its factor.
    c100->CondicaoRegistroObrigatorio()->getItem(0)->getItem(0)->RegraFator = s("LINBLC(Z) > 0");

    EXPECT_FALSE(TExpressaoParserEx::validarExpressao(ctx));
    // The whole list is compared in order: fields come first, record by record, and the conditions
    // of the records follow. Within a rule the general expression precedes its factors. The GET
    // key error has a layout of its own, with the marked text ahead of the message.
    EXPECT_EQ(test::criticas(ctx),
              (QStringList{
                  s("(0000,IE)\r\nFalta definir expressão para identificar a UF de validação da IE"),
                  s("(0150,IE) TipoDigitoExpressaoUF: \r\nEsperando simbolo(s): (\r\nExpressão: UFMUN [[[1]]]"),
                  s("(C100,VL_DOC) Regra: Valor do documento\r\n"
                    "Campo não possui processamento de funcao ativado: (C100,NUM_DOC)\r\n"
                    "Expressão: SUM(C100.NUM_DOC[[[)]]] > 0"),
                  s("(C100,VL_DOC)Valor do documento Fator: F1\r\nExpressão inválida.\r\n"
                    "Expressão: C100.VL_DOC < > [[[1]]]"),
                  s("(C100,VL_DOC) Regra: Percentual\r\nCampo \"XX\" do Registro \"C100\" inexistente\r\n\r\n"
                    "Expressão: IIF(1 = 1,2,3) + %(1,C100.[[[X]]]X)"),
                  s("(C100,VL_MERC) Regra: Linhas do valor\r\nExpressão Geral: GET(1 [[[1]]],TOTAL_CFOP) > 0\r\n\r\n"
                    "Expressão inválida\r\n"),
                  s("(C100,VL_ICMS) Regra: ICMS dos itens\r\nExpressão inválida.\r\n"
                    "Expressão: c100.cod_mod [[[n]]]ot in [1]"),
                  s("(C190,VL_OPR) Agrupador (Chave Pai): TOTAL_CFOP\r\n"
                    "Campo \"CST\" do Registro \"C190\" inexistente\r\nExpressão: C190.[[[C]]]ST"),
                  s("(C100,Condição de quebra) Regra: Quebra por documento\r\nAspas não finalizada\r\n"
                    "Expressão: C100.IND_EMIT = [[[\"]]]0"),
                  s("(C100,Condição de registro obrigatório)Documento com itens Fator: POSITIVO\r\n"
                    "Bloco \"Z\" inexistente\r\nExpressão: LINBLC([[[Z]]]) > 0"),
              }));
    for (int i = 0; i < ctx.Erros().Count(); ++i) {
        EXPECT_EQ(ctx.Erros().getItem(i)->Tipo, ccExpressao);
        EXPECT_EQ(ctx.Erros().getItem(i)->Arquivo, QString());
    }
}

// Validation also prepares the layout. When COD_PART is set to check its value against a list, the
// field it looks up, COD_MUN of record 0150, must end up with a Funcao that has
// Resultado_erroChecarLista set.
TEST_F(ExpressaoParserEx, ListaConsultadaGanhaFuncao)
{
    TFuncaoCampoZET *checar = ctx.Campos().getCampoByName(s("C100"), s("COD_PART"))->Funcao();
    checar->PosicaoCampoChecarLista = 6;
    TCampoZET *codMun = ctx.Campos().getCampoByName(s("0150"), s("COD_MUN"));
    // Shows that COD_MUN has no Funcao beforehand, so the one found later was created by the
    // check.
    ASSERT_EQ(codMun->Funcao(), nullptr);
    EXPECT_TRUE(TExpressaoParserEx::validarExpressao(ctx));
    // ASSERT stops the test here, since the next line would otherwise read through a null pointer.
    ASSERT_NE(codMun->Funcao(), nullptr);
    EXPECT_TRUE(codMun->Funcao()->Resultado_erroChecarLista);
    // A record the layout lacks is no error here.
    checar->IdRegistroChecarLista = s("0151");
    EXPECT_TRUE(TExpressaoParserEx::validarExpressao(ctx));
}

// The adjusting pass reads the rules and switches on what they ask for, where validation would
// report it as lacking. SUM sets Soma and GET sets TemTabelaVirtual on the field named, and a
// field without a Funcao, such as NUM_DOC, receives one.
TEST_F(ExpressaoParserEx, AjusteLigaAsFuncoesQueAsRegrasPedem)
{
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeral =
        s("SUM(C100.NUM_DOC) > 0 AND SUM(C100.VL_MERC) > 0 AND GET(1,C100.VL_ICMS) > 0");
    // Unlike the context check, this pass does not skip a rule that already has a code form; the
    // three fields in its text must still be adjusted.
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeralCrv = s("já traduzida");
    // The GET sits inside an argument of %, so IND_OPER is reached only if the pass follows nested
    // calls.
    test::regraDoCampo(ctx, "C100", "VL_DOC", 1)->RegraGeral = s("%(1,GET(2,C100.IND_OPER))");
    test::regraDoCampo(ctx, "C100", "VL_MERC")->RegraGeral = s("1 2");
    TCampoZET *num = ctx.Campos().getCampoByName(s("C100"), s("NUM_DOC"));
    TCampoZET *oper = ctx.Campos().getCampoByName(s("C100"), s("IND_OPER"));
    TCampoZET *merc = ctx.Campos().getCampoByName(s("C100"), s("VL_MERC"));
    TCampoZET *icms = ctx.Campos().getCampoByName(s("C100"), s("VL_ICMS"));
    TExpressaoParserEx::ajustaCamposSomaTabelaVirtual(ctx);
    ASSERT_NE(num->Funcao(), nullptr);
    EXPECT_TRUE(num->Funcao()->Soma);
    EXPECT_TRUE(merc->Funcao()->Soma);
    EXPECT_TRUE(icms->Funcao()->TemTabelaVirtual);
    // The mode reaches nested arguments.
    ASSERT_NE(oper->Funcao(), nullptr);
    EXPECT_TRUE(oper->Funcao()->TemTabelaVirtual);
    // Other errors are still reported.
    EXPECT_EQ(test::criticas(ctx), QStringList{s("(C100,VL_MERC) Regra: Linhas do valor\r\nExpressão inválida.\r\n"
                                                 "Expressão: 1 [[[2]]]")});
}

// The parser has the same limit of 200 levels as the enumerator, but here the caller gets a failed
// result with a message and no exception.
TEST_F(ExpressaoParserEx, AninhamentoProfundoViraCritica)
{
    const QString parenteses = QString(100000, QLatin1Char('(')) + s("1") + QString(100000, QLatin1Char(')'));
    const TRetornoAvaliacao r = TExpressaoParserEx::validarExpressao(parenteses, ctx, false);
    EXPECT_FALSE(r.resultado);
    EXPECT_EQ(r.erros, s("Aninhamento acima do limite de 200 níveis\r\n"));

    QString iif;
    // Every round opens two levels, one for IIF and one for TRIM, so 300 rounds make 600 levels.
    for (int i = 0; i < 300; ++i)
        iif += s("IIF(1,TRIM(");
    iif += s("1");
    for (int i = 0; i < 300; ++i)
        iif += s("),1)");
    const TRetornoAvaliacao n = TExpressaoParserEx::validarExpressao(iif, ctx, false);
    EXPECT_FALSE(n.resultado);
    // Only the start is compared, which leaves room for whatever the enclosing levels add after
    // the first message.
    EXPECT_TRUE(n.erros.startsWith(s("Aninhamento acima do limite de 200 níveis\r\n")));

    QString raso;
    // 60 rounds make 120 levels, below the limit, so the same pattern must be valid.
    for (int i = 0; i < 60; ++i)
        raso += s("IIF(1,TRIM(");
    raso += s("1");
    for (int i = 0; i < 60; ++i)
        raso += s("),1)");
    EXPECT_TRUE(TExpressaoParserEx::validarExpressao(raso, ctx, false).resultado);

    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeral = parenteses;
    EXPECT_FALSE(TExpressaoParserEx::validarExpressao(ctx));
    // A single criticism is expected however deep the text is. ASSERT also protects the call to
    // first(), which needs a list that is not empty.
    ASSERT_EQ(ctx.Erros().Count(), 1);
    const QString critica = test::criticas(ctx).first();
    EXPECT_TRUE(critica.startsWith(
        s("(C100,VL_DOC) Regra: Valor do documento\r\nAninhamento acima do limite de 200 níveis\r\nExpressão: ")));
    // Exactly one mark is allowed, so leaving the nested levels must not add another for each of
    // them.
    EXPECT_EQ(critica.count(s("[[[(]]]")), 1);
}

// The text comes back in erros even without an error: first the cleaned expression, in upper case
// with blanks and the comment removed, then the tokens, each ended by a line break. The first
// token follows the expression directly, which explains the A after [1]. NOT and IN form one
// token, whatever the number of blanks between them.
TEST_F(ExpressaoParserEx, TestarExpressaoListaOsTokens)
{
    const TRetornoAvaliacao r = TExpressaoParserEx::testarExpressao(s("a+ NOT  IN /* x */[1]"), ctx, false);
    EXPECT_EQ(r.erros, s("A+NOT IN[1]A\r\n+\r\nNOT IN\r\n[\r\n1\r\n]\r\n"));
}

// Operators turn into words with one blank on each side, even where the code form has none, and
// the run of blanks around > shrinks to one. The plain translation can leave two blanks, as in AND
// NOT, so the display format has to squeeze them.
TEST_F(ExpressaoParserEx, FormataParaVisualizacao)
{
    EXPECT_EQ(TExpressaoParserEx::formataExpressaoParaVisualizacao(
                  test::codigo(ctx, "¹(#C100.VL_DOC#)&¿(#C100.VL_MERC#)     >   0|!W1"), ctx),
              s("PREVIOUS(C100.VL_DOC) AND C100.VL_MERC > 0 OR NOT W1"));
}

// The constructor itself rejects a null context, so no parser can exist without a layout to look
// up fields in.
TEST_F(ExpressaoParserEx, SemContextoNaoCria) { EXPECT_THROW(TExpressaoParserEx(nullptr), ELayoutError); }

} // namespace test_expressao_parser_ex

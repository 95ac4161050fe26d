// The rule compiler of the test layouts: precedence, parentheses, every built-in function and the
// node each becomes, shared sub-expressions, and the errors of bad rule texts.

#include "tools/compilador_regras/compilador_regras.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/regras_geracao.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// The tree under a node: the class name without "TExpFz_" and "Fator_", then the operands; leaves
// show their text.
QString arvore(const TExpFzs &lista, int raiz)
{
    // The node is used unchecked, so raiz must be a real position in the list. The -1 that compila
    // returns for a blank text must not reach this function.
    const TExpFz *no = lista.getItem(raiz);
    QString classe = no->ClassName();
    // The two removals turn TExpFz_Fator_RegCmp into RegCmp and TExpFz_AND into AND, which keeps
    // the expected strings of the tables short.
    classe.remove(s("TExpFz_"));
    classe.remove(s("Fator_"));
    QList<int> operandos;
    no->coletaOperandos(operandos);
    // An optional operand that was not written is held as -1. Dropping it keeps the recursion from
    // asking for node -1, and lets PREVIOUS(C020.VL_DOC) print as a leaf while
    // PREVIOUS(C020.VL_DOC, 0) prints as Previous(Cnt{0}).
    operandos.removeAll(-1);
    // A leaf here is a node without operand nodes, not necessarily one without arguments.
    // SUM(C300.VL_ITEM) keeps its field as an index, so it lands here and its whole text is shown.
    if (operandos.isEmpty())
        return classe + QLatin1Char('{') + no->fExp + QLatin1Char('}');
    QStringList filhos;
    // The recursion keeps the order in which coletaOperandos lists the operands, so a swapped left
    // and right side changes the string. as_const keeps the range loop from detaching the Qt list.
    for (int o : std::as_const(operandos))
        filhos << arvore(lista, o);
    return classe + QLatin1Char('(') + filhos.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Fixture with two lifetimes: the context is loaded once for the suite, while the node list is
// created anew for every test. Nodes are therefore shared between the expressions of one test but
// never between tests, which is what makes exact node counts possible.
class Compilador : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        contexto = new TContextoZET;
        // A failed ASSERT returns from this function at once. The pointer is already stored by
        // then, so the teardown can still delete the context.
        ASSERT_TRUE(contexto->carregarContexto(QString::fromUtf8(TAVIR_LAYOUT_TESTE_XML)));
    }
    static void TearDownTestSuite()
    {
        delete contexto;
        contexto = nullptr;
    }

    // The compiler object lives for this one call, so what carries over to the next expression is
    // the node list. The result is a position in lista and has no meaning in another list.
    int compila(const char *expressao, const TRegra *regra = nullptr)
    {
        return TCompiladorRegras(*contexto).compila(s(expressao), lista, regra);
    }
    // arvore takes the list by reference, so it sees the nodes that compila adds while the
    // arguments are being evaluated. The expression must not be blank.
    QString arvoreDe(const char *expressao) { return arvore(lista, compila(expressao)); }
    // Position of a field in the context's field list, the form in which function nodes such as
    // SUM and PRORATE hold their fields.
    int campo(const char *registro, const char *nome) { return contexto->Campos().indexOf(s(registro), s(nome)); }

    static TContextoZET *contexto;
    // Built from the static pointer when the test object is created, which gtest does after
    // SetUpTestSuite, so the context is already there.
    TExpFzs lista{contexto};
};

TContextoZET *Compilador::contexto = nullptr;

} // namespace

// Grouping is checked through the shape of the tree, because it decides the value. With 10, 3 and
// 2, the left-to-right form (10 - 3) - 2 gives 5, while 10 - (3 - 2) gives 9.
TEST_F(Compilador, OperatorsBindAsTheLanguageSaysAndParenthesesRegroup)
{
    struct Caso
    {
        const char *expressao;
        const char *arvore;
    };
    // Less obvious entries: a leading minus becomes a subtraction from 0 that covers the whole
    // product, so -5 * 2 is 0 - (5 * 2) = -10. NOT takes in a whole comparison but stops before
    // AND. "> =" with a space is still one operator. An IN list becomes a single Alfa text that
    // loses the space after the comma and keeps the leading zeros: [02, 03] gives 02,03. Field
    // names in lower case end up in the layout's spelling.
    const Caso casos[] = {
        {"C020.VL_DOC + C020.VL_MERC * C020.VL_FRT",
         "Eadn(RegCmp{C020.VL_DOC},Tmu(RegCmp{C020.VL_MERC},RegCmp{C020.VL_FRT}))"},
        {"(C020.VL_DOC + C020.VL_MERC) * C020.VL_FRT",
         "Tmu(Eadn(RegCmp{C020.VL_DOC},RegCmp{C020.VL_MERC}),RegCmp{C020.VL_FRT})"},
        {"C020.VL_DOC - C020.VL_MERC - C020.VL_FRT",
         "Esb(Esb(RegCmp{C020.VL_DOC},RegCmp{C020.VL_MERC}),RegCmp{C020.VL_FRT})"},
        {"C020.VL_DOC - (C020.VL_MERC - C020.VL_FRT)",
         "Esb(RegCmp{C020.VL_DOC},Esb(RegCmp{C020.VL_MERC},RegCmp{C020.VL_FRT}))"},
        {"C020.VL_DOC / C020.VL_MERC * 2", "Tmu(Tdv(RegCmp{C020.VL_DOC},RegCmp{C020.VL_MERC}),Cnt{2})"},
        {"-C020.VL_DOC * 2", "Esb(Cnt{0},Tmu(RegCmp{C020.VL_DOC},Cnt{2}))"},
        {"C020.IND_OPER = 0 OR C020.IND_EMIT = 1 AND C020.COD_SIT = 2",
         "OR(Req(RegCmp{C020.IND_OPER},Cnt{0}),AND(Req(RegCmp{C020.IND_EMIT},Cnt{1}),Req(RegCmp{C020.COD_SIT},Cnt{2})))"},
        {"(C020.IND_OPER = 0 OR C020.IND_EMIT = 1) AND C020.COD_SIT = 2",
         "AND(OR(Req(RegCmp{C020.IND_OPER},Cnt{0}),Req(RegCmp{C020.IND_EMIT},Cnt{1})),Req(RegCmp{C020.COD_SIT},Cnt{2}))"},
        {"NOT C020.IND_OPER = 0 AND C020.IND_EMIT = 1",
         "AND(NOT(Req(RegCmp{C020.IND_OPER},Cnt{0})),Req(RegCmp{C020.IND_EMIT},Cnt{1}))"},
        {"NOT (C020.IND_OPER = 0 AND C020.IND_EMIT = 1)",
         "NOT(AND(Req(RegCmp{C020.IND_OPER},Cnt{0}),Req(RegCmp{C020.IND_EMIT},Cnt{1})))"},
        {"C020.VL_DOC >= 10.5", "Rge(RegCmp{C020.VL_DOC},Cnt{10.5})"},
        {"C020.VL_DOC > = C020.VL_MERC", "Rge(RegCmp{C020.VL_DOC},RegCmp{C020.VL_MERC})"},
        {"C020.VL_DOC <= 0", "Rle(RegCmp{C020.VL_DOC},Cnt{0})"},
        {"C020.VL_DOC < 0", "Rlt(RegCmp{C020.VL_DOC},Cnt{0})"},
        {"C020.VL_DOC # 0", "Rne(RegCmp{C020.VL_DOC},Cnt{0})"},
        {"C020.VL_DOC == 0", "Req(RegCmp{C020.VL_DOC},Cnt{0})"},
        {"C020.COD_SIT IN [02, 03]", "Rin(RegCmp{C020.COD_SIT},Alfa{02,03})"},
        {"C020.COD_SIT NOT IN [02,03]", "Rni(RegCmp{C020.COD_SIT},Alfa{02,03})"},
        {"C020.SER $ \"-\" $ C020.COD_MOD", "Eads(Eads(RegCmp{C020.SER},Alfa{-}),RegCmp{C020.COD_MOD})"},
        {"/* o documento */ C020.VL_DOC > 0", "Rgt(RegCmp{C020.VL_DOC},Cnt{0})"},
        {"c020.vl_doc > 0", "Rgt(RegCmp{C020.VL_DOC},Cnt{0})"},
        {"0000.DT_INI", "RegCmp{0000.DT_INI}"},
        {"C020.IND_OPER@IND_EMIT@NUM_DOC", "RegMulti{C020.IND_OPER@IND_EMIT@NUM_DOC}"},
    };
    // All cases go into the same list, so a later one may get back nodes of an earlier one: the
    // commented and the lower-case forms of C020.VL_DOC > 0 reduce to the same expression.
    // Comparing trees instead of positions keeps the cases independent of their order.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.expressao);
        EXPECT_EQ(arvoreDe(c.expressao), s(c.arvore));
    }
}

// The trees show operand nodes alone. Arguments held as plain values or indexes, such as the
// grouper of GET, the positions of SUBSTR or the limits of TOLERANCE, do not appear and are
// checked in the next test.
TEST_F(Compilador, EveryBuiltInFunctionBecomesItsNode)
{
    struct Caso
    {
        const char *expressao;
        const char *arvore;
    };
    // The argument count can select the node class: RECDADOS with one argument gives RecDadoApp,
    // with a second one RecDadoAppPar. CASE lists its operands regrouped, not as written: both
    // conditions come first, then both results, then the final value, hence Cnt{1},Cnt{2},Cnt{3}
    // at the end.
    const Caso casos[] = {
        {"IIF(C020.IND_OPER = 0, 1, 2)", "Iif(Req(RegCmp{C020.IND_OPER},Cnt{0}),Cnt{1},Cnt{2})"},
        {"GET(C300.CFOP, TOTAL_CFOP)", "Grupo(RegCmp{C300.CFOP})"},
        {"GET(C300.CFOP, TOTAL_CFOP, 0)", "Grupo(RegCmp{C300.CFOP},Cnt{0})"},
        {"GETMAX(C300.CFOP, ITENS_CFOP)", "GrupoMax(RegCmp{C300.CFOP})"},
        {"GETMIN(C300.CFOP, ITENS_CFOP)", "Grupomin(RegCmp{C300.CFOP})"},
        {"PREVIOUS(C020.VL_DOC)", "Previous{PREVIOUS(C020.VL_DOC)}"},
        {"PREVIOUS(C020.VL_DOC, 0)", "Previous(Cnt{0})"},
        {"SUM(C300.VL_ITEM)", "Soma{SUM(C300.VL_ITEM)}"},
        {"SUM(C300.VL_ITEM, 0)", "Soma(Cnt{0})"},
        {"REGYMD(C020.DT_DOC)", "RegYmd{REGYMD(C020.DT_DOC)}"},
        {"COP(C300.CFOP)", "Cop{COP(C300.CFOP)}"},
        {"%(C300.VL_BC_ICMS_I, C300.ALIQ_ICMS)", "Percentual(RegCmp{C300.VL_BC_ICMS_I},RegCmp{C300.ALIQ_ICMS})"},
        {"SUBSTR(C300.CFOP, 1, 1)", "Substr(RegCmp{C300.CFOP})"},
        {"DIFNUM(C020.NUM_DOC, 10)", "DifDfi(RegCmp{C020.NUM_DOC},Cnt{10})"},
        {"LINREG(C020)", "LinReg{LINREG(C020)}"},
        {"LINBLC(C)", "LinBlc{LINBLC(C)}"},
        {"PRORATE(C300.VL_ITEM, C020.VL_MERC, C020.VL_FRT)", "Prorate{PRORATE(C300.VL_ITEM,C020.VL_MERC,C020.VL_FRT)}"},
        {"TOLERANCE(C020.VL_DOC = 1, 0.5, 1)", "Tolerance(Req(RegCmp{C020.VL_DOC},Cnt{1}))"},
        {"PRECISION(C020.VL_DOC = 1, 2)", "Precision(Req(RegCmp{C020.VL_DOC},Cnt{1}))"},
        {"ISNULL(C020.COD_PART)", "IsNull(RegCmp{C020.COD_PART})"},
        {"ISNUMBER(C020.SER)", "IsNumber(RegCmp{C020.SER})"},
        {"NUMBER(C020.SER)", "Number(RegCmp{C020.SER})"},
        {"YEAR(C020.DT_DOC)", "Year(RegCmp{C020.DT_DOC})"},
        {"MONTH(C020.DT_DOC)", "Month(RegCmp{C020.DT_DOC})"},
        {"DAY(C020.DT_DOC)", "Day(RegCmp{C020.DT_DOC})"},
        {"YEARMONTH(C020.DT_DOC)", "YearMonth(RegCmp{C020.DT_DOC})"},
        {"MONTHYEAR(C020.DT_DOC)", "MonthYear(RegCmp{C020.DT_DOC})"},
        {"UFMUN(0000.COD_MUN)", "UfMun(RegCmp{0000.COD_MUN})"},
        {"TRIM(C020.SER)", "Trim(RegCmp{C020.SER})"},
        {"RECDADOS(PERIODO)", "RecDadoApp{PERIODO}"},
        {"RECDADOS(SALDO, C020.COD_PART)", "RecDadoAppPar(RegCmp{C020.COD_PART})"},
        {"LINFILE", "LinFile{LINFILE}"},
        {"DOC", "Doc{DOC}"},
        {"PERFIL", "Perfil{PERFIL}"},
        {"VALIDACAO", "Validacao{VALIDACAO}"},
        {"NULL", "Null{NULL}"},
        {"DTATUYMD", "DateAtu_YMD{DTATUYMD}"},
        {"QTDOCOR", "Cnt{QTDOCOR}"},
        {"CASE(C020.IND_OPER = 0: 1, C020.IND_OPER = 1: 2, 3)",
         "Case(Req(RegCmp{C020.IND_OPER},Cnt{0}),Req(RegCmp{C020.IND_OPER},Cnt{1}),Cnt{1},Cnt{2},Cnt{3})"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.expressao);
        EXPECT_EQ(arvoreDe(c.expressao), s(c.arvore));
    }
}

// Reads the node members that arvore cannot show. The casts give null when the compiler chose
// another class, and the ASSERT after each one ends the test before the pointer is used.
TEST_F(Compilador, FunctionNodesCarryTheirArguments)
{
    auto *substr = dynamic_cast<TExpFz_Fator_Substr *>(lista.getItem(compila("SUBSTR(C300.CFOP, 2, 3)")));
    ASSERT_NE(substr, nullptr);
    // The start position is stored as written in the rule, without a shift to a zero-based index.
    EXPECT_EQ(substr->fPosIni, 2);
    EXPECT_EQ(substr->fTam, 3);

    auto *linreg = dynamic_cast<TExpFz_Fator_LinReg *>(lista.getItem(compila("LINREG(H030)")));
    ASSERT_NE(linreg, nullptr);
    EXPECT_EQ(linreg->fReg_ind, contexto->Registros().indexOfId(s("H030")));

    auto *tolerancia = dynamic_cast<TExpFz_Fator_Tolerance *>(lista.getItem(compila("TOLERANCE(C020.VL_DOC = 1, 0.25, 1.5)")));
    ASSERT_NE(tolerancia, nullptr);
    EXPECT_DOUBLE_EQ(tolerancia->fTolMin, 0.25);
    EXPECT_DOUBLE_EQ(tolerancia->fTolMax, 1.5);
    // One margin is the upper one.
    auto *umaMargem = dynamic_cast<TExpFz_Fator_Tolerance *>(lista.getItem(compila("TOLERANCE(C020.VL_DOC = 2, 5)")));
    ASSERT_NE(umaMargem, nullptr);
    // A single margin leaves the lower limit at 0, so the 5 must turn up in fTolMax and not in
    // fTolMin.
    EXPECT_DOUBLE_EQ(umaMargem->fTolMin, 0);
    EXPECT_DOUBLE_EQ(umaMargem->fTolMax, 5);

    auto *precisao = dynamic_cast<TExpFz_Fator_Precision *>(lista.getItem(compila("PRECISION(C020.VL_DOC = 3, 3)")));
    ASSERT_NE(precisao, nullptr);
    EXPECT_EQ(precisao->fQtdDec, 3);
    // Derived from the number of decimals: 3 gives 10^-3 = 0.001. The value has no exact binary
    // form, so the comparison has to allow for rounding.
    EXPECT_DOUBLE_EQ(precisao->fPrecisao, 0.001);

    auto *multi = dynamic_cast<TExpFz_Fator_RegMulti *>(lista.getItem(compila("C020.SER@NUM_DOC")));
    ASSERT_NE(multi, nullptr);
    // Fatal on purpose, since the next two checks read positions 0 and 1. The record is written
    // once, before the first field, and applies to NUM_DOC as well.
    ASSERT_EQ(multi->fCmpsInd.Count(), 2);
    EXPECT_EQ(multi->fCmpsInd.getItem(0), campo("C020", "SER"));
    EXPECT_EQ(multi->fCmpsInd.getItem(1), campo("C020", "NUM_DOC"));

    auto *grupo = dynamic_cast<TExpFz_Fator_Grupo *>(lista.getItem(compila("GET(QTDOCOR, TOTAL_CFOP)")));
    ASSERT_NE(grupo, nullptr);
    EXPECT_EQ(grupo->fNomeAgrupador, s("TOTAL_CFOP"));
    // -1 stands for the default that was not written. When GET has a third argument, its node is
    // the second operand, as in Grupo(RegCmp{C300.CFOP},Cnt{0}).
    EXPECT_EQ(grupo->fRightOperand, -1);

    auto *soma = dynamic_cast<TExpFz_Fator_Soma *>(lista.getItem(compila("SUM(H030.VL_ITEM)")));
    ASSERT_NE(soma, nullptr);
    EXPECT_EQ(soma->fCmp_Ind, campo("H030", "VL_ITEM"));
    EXPECT_EQ(soma->fExpNullOperand, -1);

    auto *caso = dynamic_cast<TExpFz_Fator_Case *>(lista.getItem(compila("CASE(C020.IND_OPER = 0: 1, C020.IND_OPER = 1: 2)")));
    ASSERT_NE(caso, nullptr);
    // Conditions and results sit in two parallel lists, paired by position, so their counts must
    // match. The value after the last pair is held apart, and is -1 here because the text ends
    // with a pair.
    EXPECT_EQ(caso->fCondicoes.Count(), 2);
    EXPECT_EQ(caso->fExpressoes.Count(), 2);
    EXPECT_EQ(caso->fExpElse, -1);

    auto *prorate = dynamic_cast<TExpFz_Fator_Prorate *>(lista.getItem(compila("PRORATE(C300.VL_ITEM, C020.VL_MERC, C020.VL_FRT)")));
    ASSERT_NE(prorate, nullptr);
    // The three fields are all different, so a mix-up in the argument order would show: the first
    // argument goes to fCmpVal, the second to fCmpBase, the third to fCmpParc.
    EXPECT_EQ(prorate->fCmpVal, campo("C300", "VL_ITEM"));
    EXPECT_EQ(prorate->fCmpBase, campo("C020", "VL_MERC"));
    EXPECT_EQ(prorate->fCmpParc, campo("C020", "VL_FRT"));
}

TEST_F(Compilador, EqualSubExpressionsShareOneNode)
{
    const int raiz = compila("C020.VL_DOC > 0 AND C020.VL_DOC < 1000");
    EXPECT_EQ(lista.Count(), 6); // VL_DOC, 0, >, 1000, <, AND
    // The text of a node is a normalized form, not the source: the blanks around > and < are gone,
    // those around AND stay. Differences in spacing therefore do not stop two expressions from
    // sharing a node.
    EXPECT_EQ(lista.getItem(raiz)->fExp, s("C020.VL_DOC>0 AND C020.VL_DOC<1000"));
    // A second expression reuses what the list already holds.
    const int outra = compila("(C020.VL_DOC > 0) OR C020.VL_MERC > 0");
    // Six nodes plus three. The comparison in parentheses is found again as the existing one, so
    // redundant parentheses add no node, and VL_MERC > 0 reuses the constant 0.
    EXPECT_EQ(lista.Count(), 9); // VL_MERC, >, OR
    EXPECT_EQ(arvore(lista, outra), s("OR(Rgt(RegCmp{C020.VL_DOC},Cnt{0}),Rgt(RegCmp{C020.VL_MERC},Cnt{0}))"));
    // Texts keep the grouping, so different groupings never share a node.
    const int a = compila("C020.VL_DOC - C020.VL_MERC - C020.VL_FRT");
    const int b = compila("C020.VL_DOC - (C020.VL_MERC - C020.VL_FRT)");
    // Both expressions have the same fields in the same order, so the subtraction nodes are what
    // must stay apart.
    EXPECT_NE(a, b);
    EXPECT_EQ(compila("  "), -1);
}

// The same text FACTOR.F1 means position 0 in the first rule and position 1 in the second. If both
// shared a node, the second rule would evaluate its F0 in place of F1.
TEST_F(Compilador, FactorsOfDifferentRulesDoNotShareNodes)
{
    TRegra r1;
    // The names must differ: a factor node carries the name of its rule in its text, as in
    // FACTOR.F1{Valor do documento}, and that is what keeps the two nodes apart.
    r1.Nome = s("Primeira");
    r1.addFator(std::make_unique<TFator>(s("F1"), s("C020.VL_DOC > 0"), QString(), -1, QString(), QString()));
    TRegra r2;
    r2.Nome = s("Segunda");
    r2.addFator(std::make_unique<TFator>(s("F0"), s("C020.VL_DOC < 0"), QString(), -1, QString(), QString()));
    r2.addFator(std::make_unique<TFator>(s("F1"), s("C020.VL_DOC = 0"), QString(), -1, QString(), QString()));
    const int a = compila("FACTOR.F1 AND C020.VL_MERC > 0", &r1);
    const int b = compila("FACTOR.F1 AND C020.VL_MERC > 0", &r2);
    ASSERT_NE(a, b);
    // The inner cast is used unchecked and relies on AND being the root, which holds because >
    // binds tighter. The factor is then its left operand.
    auto *fa = dynamic_cast<TExpFz_Fator_Factor *>(lista.getItem(dynamic_cast<TExpFz_AND *>(lista.getItem(a))->fLeftOperand));
    auto *fb = dynamic_cast<TExpFz_Fator_Factor *>(lista.getItem(dynamic_cast<TExpFz_AND *>(lista.getItem(b))->fLeftOperand));
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fa->fIndFactor, 0);
    EXPECT_EQ(fb->fIndFactor, 1);
}

TEST_F(Compilador, BadRuleTextsAreRefusedWithTheirReason)
{
    TRegra regra;
    regra.Nome = s("Regra");
    // With F1 present, FACTOR.F9 fails for its unknown id and not for lack of a rule, and FACTOR
    // F1 fails for the missing dot alone.
    regra.addFator(std::make_unique<TFator>(s("F1"), s("1 = 1"), QString(), -1, QString(), QString()));
    struct Caso
    {
        const char *expressao;
        const char *motivo;
    };
    // Each reason is a fragment of the message. An unknown record is not taken as a field
    // reference, so X999.VL_DOC is reported as leftover text, like the extra parenthesis. In the
    // last case the quoted "1" and the number 1 have the same node text but need different classes
    // (Alfa and Cnt), which a list that shares nodes by text cannot hold.
    const Caso casos[] = {
        {"C020.INEXISTENTE > 0", "Campo \"INEXISTENTE\" do registro \"C020\" inexistente"},
        {"X999.VL_DOC > 0", "sobra"},
        {"FOO(1)", "Função não definida para utilização no validador: FOO"},
        {"(C020.VL_DOC > 0", "Parêntese não finalizado"},
        {"C020.VL_DOC >", "termina onde se esperava um valor"},
        {"C020.VL_DOC > 0 )", "sobra"},
        {"C020.COD_SIT IN 02", "Esperando símbolo \"[\""},
        {"C020.COD_SIT IN [02", "Colchete não finalizado"},
        {"SUM(C020.VL_MERC)", "Campo não possui processamento de funcao ativado: (C020,VL_MERC)"},
        {"SUM(C300.CFOP)", "Campo não possui a funcao de soma ativada: (C300,CFOP)"},
        {"REGYMD(C020.VL_DOC)", "campos tipo data"},
        {"LINBLC(X)", "Bloco \"X\" inexistente"},
        {"LINREG(ZZZZ)", "Registro \"ZZZZ\" inexistente"},
        {"GET(1, NAO_HA)", "Agrupador \"NAO_HA\" inexistente"},
        {"GET(1, C300.VL_ITEM)", "não tem controle de lista de chaves ativado"},
        {"FACTOR.F9", "Fator \"F9\" inexistente"},
        {"FACTOR F1", "Esperando símbolo \".\""},
        {"\"sem fim", "Aspas não finalizada"},
        {"/* sem fim", "Comentário não finalizado"},
        {"IIF(C020.VL_DOC > 0, 1)", "Esperando símbolo \",\""},
        {"CASE(C020.VL_DOC, 1)", "Esperando símbolo \":\""},
        {"SUBSTR(C020.SER, A, 1)", "Esperando apenas valores numéricos"},
        {"TOLERANCE(C020.VL_DOC = 1, X)", "Esperando valores numéricos"},
        {"C020.SER = \"1\" AND C020.IND_OPER = 1", "já é um nó de outra classe"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.expressao);
        // A new list for each case, so that nodes left behind by a refused text cannot clash with
        // those of the next one and change its error.
        TExpFzs propria(contexto);
        // Caught by hand because the message matters as well as the type. ADD_FAILURE is reached
        // when the text compiles after all.
        try {
            TCompiladorRegras(*contexto).compila(s(c.expressao), propria, &regra);
            ADD_FAILURE() << "compilou";
        } catch (const ECompilacaoRegra &e) {
            EXPECT_TRUE(e.message().contains(s(c.motivo))) << e.message().toStdString();
        }
    }
    // The helper passes no rule here, so a FACTOR reference has nothing to look in and is refused,
    // although the same F1 exists in the local rule.
    EXPECT_THROW(compila("FACTOR.F1"), ECompilacaoRegra);
}

TEST_F(Compilador, TheWholeTestLayoutCompilesIntoItsOwnersLists)
{
    // A context of its own, since compilaContexto rewrites node lists and roots that the suite's
    // shared context would pass on to other tests.
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContexto(QString::fromUtf8(TAVIR_LAYOUT_TESTE_XML)));
    TCompiladorRegras(ctx).compilaContexto();

    const TCampoZET *vlDoc = ctx.Campos().getCampoByName(s("C020"), s("VL_DOC"));
    // The rules of a field are compiled into the list of its record. RegraGeralFz and RegraFatorFz
    // are positions in that list, and read against another list they would point at unrelated
    // nodes.
    const TExpFzs &c020 = ctx.Registros().getById(s("C020"))->ExpressionFzs();
    const TRegra *regra = vlDoc->Funcao()->Condicao()->getItem(0);
    EXPECT_EQ(arvore(c020, regra->RegraGeralFz).toStdString(),
              "AND(Rge(RegCmp{C020.VL_DOC},Cnt{0}),Factor{FACTOR.F1{Valor do documento}})");
    EXPECT_EQ(c020.getItem(regra->getItem(0)->RegraFatorFz)->ClassName(), s("TExpFz_Fator_Tolerance"));

    const TCampoZET *ie = ctx.Campos().getCampoByName(s("0000"), s("IE"));
    EXPECT_EQ(arvore(ctx.Registros().getById(s("0000"))->ExpressionFzs(), ie->Funcao()->TipoDigitoExpressaoUFFz),
              s("RegCmp{0000.UF}"));

    const TFuncaoAgrupador *itens = ctx.Campos().getCampoByName(s("C300"), s("VL_ITEM"))->Funcao()->Agrupadores()->getItem(0);
    EXPECT_EQ(itens->Nome, s("ITENS_CFOP"));
    // A grouper has its own list, separate from the one of the field's record, so ChaveFz and
    // CondicaoFz must be looked up there.
    EXPECT_EQ(itens->ExpressionFzs().getItem(itens->ChaveFz)->ClassName(), s("TExpFz_Fator_RegMulti"));
    EXPECT_EQ(arvore(itens->ExpressionFzs(), itens->CondicaoFz),
              s("NOT(Rin(RegCmp{C020.COD_SIT},Alfa{02,03,04,05}))"));

    const TRegistroZET *c020Reg = ctx.Registros().getById(s("C020"));
    // A root of 0 or more means an expression was compiled; 0 is a valid position, so the test
    // must not be "greater than 0".
    EXPECT_GE(c020Reg->CondicaoQuebra()->getItem(0)->RegraGeralFz, 0);
    // The required record of an inventory; a document's participant is a rule of its code,
    // reading the participants' key list.
    const TRegistroZET *h020 = ctx.Registros().getById(s("H020"));
    // The condition list may be absent as well as empty, so both are checked before item 0 is
    // read. The later check on C020 accepts either form as "no condition".
    ASSERT_TRUE(h020->CondicaoRegistroObrigatorio() && h020->CondicaoRegistroObrigatorio()->Count() > 0);
    EXPECT_GE(h020->CondicaoRegistroObrigatorio()->getItem(0)->RegraGeralFz, 0);
    EXPECT_TRUE(!c020Reg->CondicaoRegistroObrigatorio() || c020Reg->CondicaoRegistroObrigatorio()->Count() == 0);
    const TRegra *participante = ctx.Campos().getCampoByName(s("C020"), s("COD_PART"))->Funcao()->Condicao()->getItem(0);
    EXPECT_EQ(participante->Nome, s("Participante do documento"));
    EXPECT_GE(participante->RegraGeralFz, 0);

    // Generation records are fetched by position, so this check depends on their order in the test
    // layout.
    const TcaInteracao *q8040 = ctx.RegrasGeracao().getcaRegistro(1)->getInteracao(0);
    // This interaction has no execution condition, and a blank text leaves the root at -1.
    EXPECT_EQ(q8040->condicaoExecucaoFz, -1);
    bool achou = false;
    // Fields are searched by name, so their order in the interaction is free. The flag makes the
    // test fail if VL_TS_CFOP is not there, where the loop alone would end without checking it.
    for (int c = 0; c < q8040->Count(); ++c) {
        const TcaCampo *campo = q8040->getCampo(c);
        if (campo->NomeCampo() == QLatin1String("VL_TS_CFOP")) {
            achou = true;
            EXPECT_EQ(arvore(campo->ExpressionFzs(), campo->ValorFz), s("Esb(RegCmp{8040.VL_TE_CFOP},RegCmp{8040.VL_CONT})"));
            EXPECT_EQ(campo->ValorUltimoRegistroFz, -1);
        }
        if (campo->NomeCampo() == QLatin1String("VL_ICMS_ST")) {
            // ValorFz and ValorUltimoRegistroFz are separate roots into the same list, the field's
            // own.
            EXPECT_EQ(arvore(campo->ExpressionFzs(), campo->ValorUltimoRegistroFz),
                      s("Esb(Esb(RegCmp{8040.VL_CONT},RegCmp{8040.VL_TE_CFOP}),RegCmp{8040.VL_TS_CFOP})"));
        }
    }
    EXPECT_TRUE(achou);
    const TcaInteracao *q8020 = ctx.RegrasGeracao().getcaRegistro(0)->getInteracao(0);
    // The execution condition belongs to the interaction, so it is read from the interaction's
    // list and not from that of a field.
    EXPECT_EQ(arvore(q8020->ExpressionFzs(), q8020->condicaoExecucaoFz), s("Rgt(LinReg{LINREG(E025)},Cnt{0})"));

    // Compiling again starts from empty lists.
    const int antes = c020.Count();
    TCompiladorRegras(ctx).compilaContexto();
    EXPECT_EQ(c020.Count(), antes);
}

TEST_F(Compilador, AnErrorInTheLayoutNamesTheExpressionsOwner)
{
    // The rule text is changed below, so this test also needs a context of its own.
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContexto(QString::fromUtf8(TAVIR_LAYOUT_TESTE_XML)));
    TRegra *regra = ctx.Campos().getCampoByName(s("C020"), s("VL_DOC"))->Funcao()->Condicao()->getItem(0);
    // Changed after loading and before compiling. The text is well formed apart from the unknown
    // function, so that is the error to expect.
    regra->getItem(0)->RegraFator = s("C020.VL_DOC = SOMA_NAO_HA(1)");
    try {
        TCompiladorRegras(ctx).compilaContexto();
        ADD_FAILURE() << "compilou";
    } catch (const ECompilacaoRegra &e) {
        // The owner is spelled from the outside in: record, field, rule, factor. The reason found
        // in the expression follows the last colon, which is why the function name is looked for
        // separately.
        EXPECT_TRUE(e.message().startsWith(s("Registro C020, campo VL_DOC, regra \"Valor do documento\", fator F1: ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(s("SOMA_NAO_HA"))) << e.message().toStdString();
    }
}

/*
 * Builds small trees of rule-expression nodes and checks the type, text and number they evaluate
 * to, along with the errors they raise. Nodes live in a TExpFzs list and refer to one another by
 * index; the Nos helper adds them and the root's index goes to execute. Most tests evaluate
 * through the fixture's calcula, which starts from a new list, while those about kept values hold
 * one list and call ClearValues between simulated lines. Field values, the validator services and
 * the obligation come from the fixture's shared context, so they must be set before the evaluation
 * that reads them.
 */
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "platform/errors/errors.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"
#include "rules/modo_arredondamento.h"
#include "rules/rt_contexto.h"
#include "rules/tests/contexto_avaliacao.h"
#include "rules/validator_utils.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace tavir;
using tavir::test::campo;
using tavir::test::defineValor;
using tavir::test::Nos;
using tavir::test::valor;

namespace {

// GoogleTest creates a new fixture object for each TEST_F, so what one test writes to the context
// never reaches another. Within a single test the values do stay, and later evaluations see them
// unless they are written again.
class Operadores : public ::testing::Test
{
protected:
    void SetUp() override { test::montaContextoAvaliacao(ctx); }

    // Builds a fresh node list with `monta`, which returns the root, and evaluates it.
    TValor calcula(const std::function<int(Nos &)> &monta, TCampoZET *pCampo = nullptr, TRegra *pRegra = nullptr)
    {
        // Indexes returned by `monta` mean something only in this list, which dies on return.
        // Having a list per call also means nothing kept from an earlier evaluation can answer, so
        // a field changed between two calls is read anew.
        TExpFzs l(&ctx);
        Nos n(l);
        return l.execute(monta(n), pCampo, pRegra);
    }

    // Evaluates one relation over two ready values and keeps only the text of the answer, "T" or
    // "F". Both operands are value nodes, so a list passed through here counts as computed and not
    // as a constant written in the rule.
    template <class Rel>
    QString relacao(const TValor &e, const TValor &d)
    {
        return calcula([&](Nos &n) { return n.no<Rel>(s("rel"), n.valor(e), n.valor(d)); }).ValueS;
    }

    // A second file whose C170 and C100 hold other values than this one's, and the services the
    // test attaches it through (pServicos.outro, left unset); the obligation is one C170 does not
    // apply to.
    void anexaSegundoArquivo(TContextoZET &pOutro, test::ServicosTeste &pServicos)
    {
        test::montaContextoAvaliacao(pOutro);
        // The two contexts hold different values for the same field, so the text read tells which
        // one served it: 1 and 10 come from this file, 2 and 20 from the second.
        defineValor(ctx, "C170", "NUM_ITEM", s("1"));
        defineValor(pOutro, "C170", "NUM_ITEM", s("2"));
        defineValor(ctx, "C100", "NUM_DOC", s("10"));
        defineValor(pOutro, "C100", "NUM_DOC", s("20"));
        // The context keeps a plain pointer to an object owned by the test. That object is
        // destroyed before the fixture's context, which is why the calling tests set the pointer
        // back to null at their end.
        ctx.ServicosValidador = &pServicos;
        ctx.DadosAplicacao().Obrigatoriedade = QLatin1Char('C'); // C170 applies to A and B only
    }

    TContextoZET ctx;
};

// One pair of operands with the answers of the six relations. The answers are listed separately
// because they need not be complements of one another.
struct CasoRelacao
{
    const char *nome;
    TValor esquerdo, direito;
    const char *eq, *ne, *gt, *lt, *ge, *le; // expected "T"/"F" of = # > < >= <=
};

} // namespace

// Covers how the kind of the left operand picks the comparison: numbers with a margin of 0.001,
// texts by two different orders, and dates by calendar position instead of numeric size.
TEST_F(Operadores, RelationsReconcileTypesAndCompareByTheLeftType)
{
    // Against 150, the value 150.0005 is equal because the gap is under 0.001, while 150.002 is
    // greater. For "a" and "B", the ordinal codes 97 and 66 make > true, yet collation puts a
    // before B, so <= is true as well. 31012024 is the larger number but 31 January precedes 1
    // February, so < holds. An empty date beside a filled one satisfies only # and <=, on
    // whichever side it stands.
    const CasoRelacao casos[] = {
        {"números iguais", valor('N', s("150"), 150), valor('N', s("150"), 150), "T", "F", "F", "F", "T", "T"},
        {"abaixo da precisão", valor('N', s("150"), 150), valor('N', s("150,0005"), 150.0005L), "T", "F", "F", "F",
         "T", "T"},
        {"acima da precisão", valor('N', s("150"), 150), valor('N', s("150,002"), 150.002L), "F", "T", "F", "T", "F",
         "T"},
        {"texto sem caixa", valor('C', s("ABC")), valor('C', s("abc")), "T", "F", "F", "T", "T", "T"},
        // > and < are ordinal, >= and <= follow the pt-BR collation.
        {"ordem dos textos", valor('C', s("a")), valor('C', s("B")), "F", "T", "T", "F", "F", "T"},
        {"acentos", valor('C', s("ação")), valor('C', s("acao")), "F", "T", "T", "F", "T", "F"},
        {"texto numérico e número", valor('C', s("12")), valor('N', s("12"), 12), "T", "F", "F", "F", "T", "T"},
        {"texto não numérico é 0", valor('C', s("1A")), valor('N', s("0"), 0), "T", "F", "F", "F", "T", "T"},
        {"número e começo de texto", valor('N', s("5"), 5), valor('C', s("5X")), "T", "F", "F", "F", "T", "T"},
        {"datas dia primeiro", valor('D', s("31012024"), 31012024), valor('D', s("01022024"), 1022024), "F", "T",
         "F", "T", "F", "T"},
        {"mês e ano", valor('D', s("122023"), 122023), valor('D', s("202401"), 202401), "F", "T", "F", "T", "F", "T"},
        {"data vazia à esquerda", valor('D', QString()), valor('D', s("01022024"), 1022024), "F", "T", "F", "F", "F",
         "T"},
        {"data vazia à direita", valor('D', s("01022024"), 1022024), valor('D', QString()), "F", "T", "F", "F", "F",
         "T"},
        {"duas datas vazias", valor('D', QString()), valor('D', QString()), "T", "F", "F", "F", "T", "T"},
        {"data e número", valor('D', s("01022024"), 1022024), valor('N', s("01022024"), 1022024), "T", "F", "F", "F",
         "T", "T"},
    };
    // All six relations run on each pair, since one answer cannot be derived from another: "ABC"
    // and "abc" are equal without regard to case and still < by ordinal codes, so = and < are both
    // true.
    for (const CasoRelacao &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(relacao<TExpFz_Req>(c.esquerdo, c.direito), s(c.eq));
        EXPECT_EQ(relacao<TExpFz_Rne>(c.esquerdo, c.direito), s(c.ne));
        EXPECT_EQ(relacao<TExpFz_Rgt>(c.esquerdo, c.direito), s(c.gt));
        EXPECT_EQ(relacao<TExpFz_Rlt>(c.esquerdo, c.direito), s(c.lt));
        EXPECT_EQ(relacao<TExpFz_Rge>(c.esquerdo, c.direito), s(c.ge));
        EXPECT_EQ(relacao<TExpFz_Rle>(c.esquerdo, c.direito), s(c.le));
    }
    // A relation answers through its text alone. Even when it is true over two numbers, the type
    // is 'C' and the number stays 0, so callers must test ValueS and not ValueN.
    const TValor r = calcula([&](Nos &n) {
        return n.no<TExpFz_Req>(s("rel"), n.valor(valor('N', s("1"), 1)), n.valor(valor('N', s("1"), 1)));
    });
    EXPECT_EQ(r.Tipo, QLatin1Char('C'));
    EXPECT_EQ(r.ValueN, 0);
    // A date that is no date fails to convert.
    EXPECT_THROW(relacao<TExpFz_Rgt>(valor('D', s("3A012024")), valor('D', s("01022024"))), EConvertError);
}

// Here the left side is the raw text of a layout field, converted according to the field's type
// when the node is evaluated, and the right side is a constant as a rule would write it.
TEST_F(Operadores, FieldsComparedWithConstants)
{
    struct Caso
    {
        const char *reg, *nome, *valorCampo, *constante;
        // Chooses the constant's node: true builds a text constant with `alfa`, false a numeric
        // one with `cnt`. Numeric constants take a decimal point, unlike field texts, which use a
        // comma.
        bool texto;
        const char *esperado;
    };
    // Leading zeros do not matter in a numeric field: "00150" equals 150, and also 150.0005
    // through the default precision, but not 150.002. The text field SER compared with a number
    // counts as 12 for "12" and as 0 for "1A", and an empty VL_DOC equals 0.
    const Caso casos[] = {
        {"C100", "NUM_DOC", "00150", "150", false, "T"},     {"C100", "NUM_DOC", "00150", "150.0005", false, "T"},
        {"C100", "NUM_DOC", "00150", "150.002", false, "F"}, {"C100", "SER", "ABC", "abc", true, "T"},
        {"C100", "SER", "12", "12", false, "T"},             {"C100", "SER", "1A", "0", false, "T"},
        {"C100", "VL_DOC", "", "0", false, "T"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.nome) + "=" + c.valorCampo + " vs " + c.constante);
        defineValor(ctx, c.reg, c.nome, s(c.valorCampo));
        const TValor r = calcula([&](Nos &n) {
            const int d = c.texto ? n.alfa(s(c.constante)) : n.cnt(s(c.constante));
            return n.no<TExpFz_Req>(s("rel"), n.campo(c.reg, c.nome), d);
        });
        EXPECT_EQ(r.ValueS, s(c.esperado));
    }
    // A numeric field with bad content fails as soon as it is read, with no comparison around it.
    // A text field holding "1A" does not fail in the table above; it merely compares as 0.
    defineValor(ctx, "C100", "NUM_DOC", s("12a"));
    EXPECT_THROW(calcula([](Nos &n) { return n.campo("C100", "NUM_DOC"); }), EConvertError);
    defineValor(ctx, "C100", "DT_DOC", s("31122023"));
    const TValor data = calcula([](Nos &n) { return n.campo("C100", "DT_DOC"); });
    EXPECT_EQ(data.Tipo, QLatin1Char('D'));
    EXPECT_EQ(data.ValueN, 31122023); // dates are the digits of the line
    // Reading a text field leaves the number at 0 even when its text is all digits. The match of
    // "12" with 12 in the table therefore comes from the relation's own conversion, not from the
    // field read.
    defineValor(ctx, "C100", "SER", s("7"));
    EXPECT_EQ(calcula([](Nos &n) { return n.campo("C100", "SER"); }).ValueN, 0);
}

// IN looks for the left text between commas, and NOT IN gives the opposite answer in each of these
// cases.
TEST_F(Operadores, ListMembership)
{
    struct Caso
    {
        const char *esquerdo, *lista, *in, *notIn;
    };
    // Matching is exact: " 5" fails on its space and "A" on its case, and "15" is not found merely
    // because 1 and 5 are items. "1,5" is found in "1,5,7" because it covers two neighbouring
    // items whole. An empty left value is not found.
    const Caso casos[] = {
        {"5", "1,5,7", "T", "F"},   {"", "1,5,7", "F", "T"},     {" 5", "1,5,7", "F", "T"},
        {"15", "1,5,7", "F", "T"},  {"1,5", "1,5,7", "T", "F"},  {"A", "a,b", "F", "T"},
        {"7", "7", "T", "F"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.esquerdo) + " in " + c.lista);
        EXPECT_EQ(relacao<TExpFz_Rin>(valor('C', s(c.esquerdo)), valor('C', s(c.lista))), s(c.in));
        EXPECT_EQ(relacao<TExpFz_Rni>(valor('C', s(c.esquerdo)), valor('C', s(c.lista))), s(c.notIn));
    }
}


// A list written in the rule is split once and read on every line after; its answer must be that
// of the same list coming from a computed value, for every item: empty items, items with commas,
// repeated items, letter case, and a left value that changes from line to line.
TEST_F(Operadores, AConstantListAnswersLikeAComputedOneOnEveryLine)
{
    // `presentes` are the texts IN must find in `lista`, and `ausentes` those it must not. The
    // empty text stands among the absent ones even for lists that do contain empty items.
    struct Caso
    {
        const char *lista;
        std::vector<const char *> presentes, ausentes;
    };
    // A run of neighbouring items counts as present with its commas: "a,,b" holds "a," because an
    // empty item follows a, but not "a,b" because that empty item lies between them. "b,a,b,A"
    // ends in "A", so "b,A," would need one more empty item and is absent.
    const Caso casos[] = {
        {"1,5,7", {"1", "5", "7", "1,5", "5,7", "1,5,7"}, {"", "15", " 5", "5,", ",5", "0", "1,7"}},
        {"a,,b", {"a", "b", "a,", ",b", "a,,b"}, {"", "A", "ab", "a,b"}},
        {",x,", {"x", ",x", "x,", ",x,"}, {"", "y", "x,,"}},
        {"b,a,b,A", {"a", "b", "A", "b,a", "a,b,A"}, {"B", "ba", "b,A,"}},
        {"7", {"7"}, {"", "77", "7,"}},
        {"5102,5405,6102", {"5405", "6102"}, {"510", "5102,", "61025"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.lista);
        TExpFzs l(&ctx);
        Nos n(l);
        const int esquerdo = n.valor(valor('C', QString()));
        const int constante = n.alfa(s(c.lista));
        const int calculada = n.valor(valor('C', s(c.lista)));
        // The node texts differ on purpose. A list keeps one node per text, so giving two of these
        // the same name would make them one node and compare an answer with itself. All four share
        // the same left operand, so one write changes the item for all of them.
        const int inConstante = n.no<TExpFz_Rin>(s("in constante"), esquerdo, constante);
        const int niConstante = n.no<TExpFz_Rni>(s("ni constante"), esquerdo, constante);
        const int inCalculada = n.no<TExpFz_Rin>(s("in calculada"), esquerdo, calculada);
        const int niCalculada = n.no<TExpFz_Rni>(s("ni calculada"), esquerdo, calculada);
        auto verifica = [&](const char *item, bool presente) {
            SCOPED_TRACE(item);
            // Starts a new line before the item is replaced; otherwise the relations could answer
            // with what they kept for the item before. The list operands are left untouched, so
            // the constant one goes on using its first split.
            l.ClearValues();
            l.getItem(esquerdo)->fValor = valor('C', s(item));
            const QString in = l.execute(inConstante, nullptr, nullptr).ValueS;
            EXPECT_EQ(in, l.execute(inCalculada, nullptr, nullptr).ValueS);
            EXPECT_EQ(l.execute(niConstante, nullptr, nullptr).ValueS, l.execute(niCalculada, nullptr, nullptr).ValueS);
            // An empty left value is in no list, whatever its items.
            EXPECT_EQ(in, presente && *item ? s("T") : s("F"));
            EXPECT_EQ(l.execute(niConstante, nullptr, nullptr).ValueS, presente && *item ? s("F") : s("T"));
        };
        // Alternating, so the list split on the first line serves the lines after.
        for (int volta = 0; volta < 2; ++volta)
            for (size_t i = 0; i < std::max(c.presentes.size(), c.ausentes.size()); ++i) {
                // The two item lists may differ in length. The loop runs to the longer one and
                // each access is guarded by its own size.
                if (i < c.presentes.size())
                    verifica(c.presentes[i], true);
                if (i < c.ausentes.size())
                    verifica(c.ausentes[i], false);
            }
    }
    // An empty list holds only the empty item, which IN never finds.
    TExpFzs l(&ctx);
    Nos n(l);
    const int in = n.no<TExpFz_Rin>(s("in"), n.valor(valor('C', QString())), n.no<TExpFz_Fator_Alfa>(s(" ")));
    EXPECT_EQ(l.execute(in, nullptr, nullptr).ValueS, s("F"));
}
// The margins come from a TOLERANCE node wrapped around a relation, and they affect =, >= and <=
// but not >, < or #.
TEST_F(Operadores, TolerancesWidenEqualityAndNonStrictComparisonsOnly)
{
    struct Caso
    {
        const char *op;
        long double direito;
        const char *esperado;
    };
    // Margins: the left value may lie 0.5 below the right one and 1 above it.
    const Caso casos[] = {
        {"=", 99.6L, "T"},  {"=", 99.0L, "T"},  {"=", 98.9L, "F"}, {"=", 100.4L, "T"}, {"=", 100.6L, "F"},
        {"=", 98.0L, "F"},  {">=", 100.4L, "T"}, {">=", 100.6L, "F"}, {"<=", 99.5L, "T"}, {"<=", 98.9L, "F"},
        {">", 99.9L, "T"},  {">", 100.2L, "F"}, {"<", 100.4L, "T"}, {"#", 100.5L, "T"}, {"#", 100.0L, "F"},
    };
    // With 100 on the left, 99.0 is equal because the left lies exactly 1 above it, and 98.9 is
    // not at 1.1 above. On the other side 100.4 is equal at 0.4 below and 100.6 is not. For >=,
    // 100.4 passes through the same lower margin, while > 100.2 stays false because strict
    // relations ignore it.
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string("100 ") + c.op + " " + std::to_string(static_cast<double>(c.direito)));
        const TValor r = calcula([&](Nos &n) {
            const int e = n.valor(valor('N', s("100"), 100));
            // The text "x" is no number and does not matter here: a relation between two values of
            // type 'N' works on their numbers.
            const int d = n.valor(valor('N', s("x"), c.direito));
            int rel = -1;
            const QString op = s(c.op);
            if (op == s("="))
                rel = n.no<TExpFz_Req>(s("rel"), e, d);
            else if (op == s(">="))
                rel = n.no<TExpFz_Rge>(s("rel"), e, d);
            else if (op == s("<="))
                rel = n.no<TExpFz_Rle>(s("rel"), e, d);
            else if (op == s(">"))
                rel = n.no<TExpFz_Rgt>(s("rel"), e, d);
            else if (op == s("<"))
                rel = n.no<TExpFz_Rlt>(s("rel"), e, d);
            else
                rel = n.no<TExpFz_Rne>(s("rel"), e, d);
            // The relation must be the tolerance node's inner node for the margins to reach it.
            // The result passes through unchanged, so the type is still the relation's 'C'.
            return n.no<TExpFz_Fator_Tolerance>(s("TOLERANCE"), rel, 0.5, 1.0);
        });
        EXPECT_EQ(r.ValueS, s(c.esperado));
        EXPECT_EQ(r.Tipo, QLatin1Char('C'));
    }
    // An upper margin of 0 switches the margins off; a lower one of 0 does not.
    struct Margens
    {
        double min, max;
        bool maiorIgual;
        long double direito;
        const char *esperado;
    };
    // With 0.5 and 0, 100 against 100.4 is only 0.4 below and would fit the lower margin, yet =
    // and >= are false because the upper margin is 0. With 0 and 1, 99.5 is equal at 0.5 above,
    // while 100.4 fails because nothing is allowed below.
    for (const Margens &m : {Margens{0.5, 0, false, 100.4L, "F"}, Margens{0.5, 0, true, 100.4L, "F"},
                             Margens{0, 1, false, 99.5L, "T"}, Margens{0, 1, true, 100.4L, "F"},
                             Margens{0, 1, false, 100.4L, "F"}}) {
        SCOPED_TRACE(std::to_string(m.min) + "/" + std::to_string(m.max));
        const TValor r = calcula([&](Nos &n) {
            const int e = n.valor(valor('N', s("100"), 100));
            const int d = n.valor(valor('N', s("x"), m.direito));
            const int rel = m.maiorIgual ? n.no<TExpFz_Rge>(s("rel"), e, d) : n.no<TExpFz_Req>(s("rel"), e, d);
            return n.no<TExpFz_Fator_Tolerance>(s("TOLERANCE"), rel, m.min, m.max);
        });
        EXPECT_EQ(r.ValueS, s(m.esperado));
    }
}

// Precision and tolerance are settings of the list while an inner node runs, so they must be put
// back afterwards, on failure as well, or the nodes evaluated next would compare under the wrong
// margins.
TEST_F(Operadores, ToleranceAndPrecisionHoldOnlyForTheirInnerNodes)
{
    TExpFzs l(&ctx);
    Nos n(l);
    const int cem = n.valor(valor('N', s("100"), 100));
    const int quase = n.valor(valor('N', s("99,6"), 99.6L));
    // The two relations have the same operands but different texts, which keeps them as two nodes.
    // With one text they would be a single node, whose kept answer would hide the difference
    // between inside and outside.
    const int dentro = n.no<TExpFz_Req>(s("100=99,6 dentro"), cem, quase);
    const int fora = n.no<TExpFz_Req>(s("100=99,6 fora"), cem, quase);
    const int tol = n.no<TExpFz_Fator_Tolerance>(s("TOLERANCE"), dentro, 0.5, 1.0);
    // The join evaluates the tolerant side and the plain one in a single run, so "TF" shows both
    // answers: 100 against 99.6 is equal inside the margins and different once they are gone.
    const int ambos = n.no<TExpFz_Eads>(s("$"), tol, fora);
    EXPECT_EQ(l.execute(ambos, nullptr, nullptr).ValueS, s("TF"));

    const int a = n.valor(valor('N', s("150"), 150));
    const int b = n.valor(valor('N', s("150,0005"), 150.0005L));
    // A precision of 4 tells 150 from 150.0005, while the list's default of 0.001 does not.
    // Joined, the two answers read "FT".
    const int fina = n.no<TExpFz_Fator_Precision>(s("PRECISION"), n.no<TExpFz_Req>(s("150=150,0005 fina"), a, b), 4);
    const int comum = n.no<TExpFz_Req>(s("150=150,0005"), a, b);
    EXPECT_EQ(l.execute(n.no<TExpFz_Eads>(s("$2"), fina, comum), nullptr, nullptr).ValueS, s("FT"));

    // A failure inside gives the list's settings back.
    const int ruim = n.no<TExpFz_Rgt>(s("data ruim"), n.valor(valor('D', s("xx"))), n.valor(valor('D', s("01012024"))));
    EXPECT_THROW(l.execute(n.no<TExpFz_Fator_Precision>(s("PRECISION ruim"), ruim, 6), nullptr, nullptr),
                 EConvertError);
    EXPECT_EQ(l.fPrecisao, 0.001);
    // The same failing node is used again under another wrapper. It must throw a second time, so a
    // failed evaluation may not leave behind a value that later passes for an answer.
    EXPECT_THROW(l.execute(n.no<TExpFz_Fator_Tolerance>(s("TOLERANCE ruim"), ruim, 2, 3), nullptr, nullptr),
                 EConvertError);
    EXPECT_EQ(l.fToleranciaMinima, 0);
    EXPECT_EQ(l.fToleranciaMaxima, 0);
}

// Only the text "T" counts as true for NOT and AND. AND and OR hand back one operand whole, with
// its type, text and number, and do not build a fresh truth value.
TEST_F(Operadores, LogicalOperatorsShortCircuitAndReturnTheChosenValue)
{
    struct Caso
    {
        const char *texto, *esperado;
    };
    // Anything other than "T", including an empty text and "X", is negated to "T".
    for (const Caso &c : {Caso{"F", "T"}, Caso{"", "T"}, Caso{"X", "T"}, Caso{"T", "F"}}) {
        SCOPED_TRACE(c.texto);
        const TValor r =
            calcula([&](Nos &n) { return n.no<TExpFz_NOT>(s("NOT"), n.valor(valor('N', s(c.texto), 7))); });
        EXPECT_EQ(r.ValueS, s(c.esperado));
        EXPECT_EQ(r.Tipo, QLatin1Char('N')); // type and number stay the operand's
        EXPECT_EQ(r.ValueN, 7);
    }
    // The right operand would fail to convert: it is only reached when needed.
    defineValor(ctx, "C100", "NUM_DOC", s("não numérico"));
    // The left operand carries the number 3, which marks it in the result, and the right one is a
    // field whose read throws while its content is not numeric. An exception therefore proves that
    // the right side was evaluated.
    auto binario = [&](bool eh_and, const char *esquerdo) {
        return calcula([&](Nos &n) {
            const int e = n.valor(valor('C', s(esquerdo), 3));
            const int d = n.campo("C100", "NUM_DOC");
            return eh_and ? n.no<TExpFz_AND>(s("AND"), e, d) : n.no<TExpFz_OR>(s("OR"), e, d);
        });
    };
    // "X" is neither "T" nor "F", and it stops both operators: AND goes on to the right only after
    // "T", and OR is shown to go on after "F". In both cases "X" itself comes back.
    EXPECT_EQ(binario(true, "X").ValueS, s("X"));
    EXPECT_EQ(binario(true, "X").ValueN, 3);
    EXPECT_EQ(binario(true, "F").ValueS, s("F"));
    EXPECT_EQ(binario(false, "T").ValueS, s("T"));
    EXPECT_EQ(binario(false, "X").ValueS, s("X"));
    EXPECT_THROW(binario(true, "T"), EConvertError);
    EXPECT_THROW(binario(false, "F"), EConvertError);
    defineValor(ctx, "C100", "NUM_DOC", s("123"));
    // With a readable field and a true left side, AND returns the right operand itself, so the
    // result is the number 123 of type 'N' and not "T".
    const TValor escolhido = binario(true, "T");
    EXPECT_EQ(escolhido.Tipo, QLatin1Char('N'));
    EXPECT_EQ(escolhido.ValueS, s("123"));
}

// Dates related through a part of a date (an integer whose text is not written yet) relate as
// the same values with their texts written; an empty date on either side, too.
TEST_F(Operadores, DatesWithTextsNotWrittenRelateAsWritten)
{
    // Makes the same date value in two forms. One has its text written at once with the given
    // width; the other hands the number and width to the text object, which can produce the text
    // when it is needed.
    auto data = [](long double n, int largura, bool escrito) {
        TValor v{QLatin1Char('D'), TTextoValor(), n};
        if (escrito)
            v.ValueS = floatParaTextoInteiro(largura, n);
        else
            v.ValueS.defineInteiro(n, largura);
        return v;
    };
    const long double numeros[] = {202401, 202312, 12024, 122024, 10199, 20240131, 31012024, 1234567, 99, 0};
    TExpFzs l(&ctx);
    Nos n(l);
    const int e = n.valor(TValor());
    const int d = n.valor(TValor());
    // The order matters further down: the last root, at index 3, is <=, the one relation that
    // holds between an empty date and a filled one.
    const std::vector<int> raizes = {n.no<TExpFz_Rgt>(s("e>d"), e, d), n.no<TExpFz_Rlt>(s("e<d"), e, d),
                                     n.no<TExpFz_Rge>(s("e>=d"), e, d), n.no<TExpFz_Rle>(s("e<=d"), e, d)};
    // Each root with the operands given, from cleared values.
    auto relaciona = [&](int raiz, const TValor &a, const TValor &b) {
        // The operand nodes are placeholders whose values are overwritten for each comparison.
        // Clearing first keeps the root from answering with the previous pair.
        l.ClearValues();
        l.getItem(e)->fValor = a;
        l.getItem(d)->fValor = b;
        // A text that is no date fails to convert, written or not.
        try {
            return l.execute(raiz, nullptr, nullptr).ValueS.texto();
        } catch (const std::exception &x) {
            // A failure becomes a text and takes part in the comparison, so both forms of a value
            // must fail with the same message, not merely fail.
            return QStringLiteral("erro ") + QString::fromUtf8(x.what());
        }
    };
    int comparados = 0;
    for (long double a : numeros)
        for (long double b : numeros)
            for (int largura : {2, 6, 8})
                for (int raiz : raizes) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(double(a)).arg(double(b)).arg(largura).arg(raiz).toStdString());
                    // The answer with both texts written is the reference. It is then compared
                    // with neither text written and with only the right one written, which reaches
                    // the mixed path too.
                    const QString escritos = relaciona(raiz, data(a, largura, true), data(b, 2, true));
                    EXPECT_EQ(relaciona(raiz, data(a, largura, false), data(b, 2, false)), escritos);
                    EXPECT_EQ(relaciona(raiz, data(a, largura, false), data(b, 2, true)), escritos);
                    const TValor vazia = valor('D', QString(), 0);
                    EXPECT_EQ(relaciona(raiz, data(a, largura, false), vazia),
                              relaciona(raiz, data(a, largura, true), vazia));
                    EXPECT_EQ(relaciona(raiz, vazia, data(b, largura, false)),
                              relaciona(raiz, vazia, data(b, largura, true)));
                    // An empty date beside one that is not: only <= holds, either way round.
                    const QString soMenorOuIgual = raiz == raizes[3] ? s("T") : s("F");
                    // This holds for 99 and 0 as well: an empty side decides the answer, and no
                    // conversion error comes from the other one.
                    EXPECT_EQ(relaciona(raiz, data(a, largura, false), vazia), soMenorOuIgual);
                    EXPECT_EQ(relaciona(raiz, vazia, data(b, largura, false)), soMenorOuIgual);
                    ++comparados;
                }
    // Guards against a loop that silently runs short. The product is 1200, made of ten numbers on
    // each side, three widths and four roots, so it must change together with any of those lists.
    EXPECT_EQ(comparados, 10 * 10 * 3 * 4);
}

// A join is written anew on every line; what a reader kept of the lines before stays as it was,
// and an empty side leaves the other one's text, number and kind.
TEST_F(Operadores, JoinedTextsOfEarlierLinesStayAsTheyWere)
{
    // One simulated line: the operands, and the joined text and number expected from them.
    struct Linha
    {
        TValor esquerdo, direito;
        const char *texto;
        long double numero;
    };
    // The number of a join follows the left operand when both sides have text: "AB" with "12"
    // gives 0 although the right side is 12, and "7" with "x" gives 7. The long row followed by
    // shorter ones would show a reused buffer leaking into kept results.
    const Linha linhas[] = {
        {valor('C', s("AB"), 0), valor('C', s("12"), 12), "AB12", 0},
        {valor('N', s("7"), 7), valor('C', s("x"), 0), "7x", 7},
        {valor('C', s("longo texto à esquerda"), 0), valor('C', s("!"), 0), "longo texto à esquerda!", 0},
        {valor('C', QString(), 0), valor('C', s("só direita"), 0), "só direita", 0},
        {valor('N', s("5"), 5), valor('C', QString(), 0), "5", 5},
        {valor('C', s("C"), 0), valor('C', s("D"), 0), "CD", 0},
    };
    // Both operators must give the same table. Every row has a text operand, and + joins instead
    // of adding when one is present.
    for (const bool soma : {false, true}) {
        SCOPED_TRACE(soma ? "+" : "$");
        TExpFzs l(&ctx);
        Nos n(l);
        const int e = n.valor(TValor());
        const int d = n.valor(TValor());
        const int raiz = soma ? n.no<TExpFz_Eadn>(s("e+d"), e, d) : n.no<TExpFz_Eads>(s("e$d"), e, d);
        // The results are held while the same list goes on to later lines and are checked only
        // after the last one. Checking inside the loop would miss a text overwritten by a
        // following line.
        std::vector<TValor> guardados;
        for (const Linha &linha : linhas) {
            l.ClearValues();
            l.getItem(e)->fValor = linha.esquerdo;
            l.getItem(d)->fValor = linha.direito;
            guardados.push_back(l.execute(raiz, nullptr, nullptr));
        }
        for (size_t i = 0; i < guardados.size(); ++i) {
            SCOPED_TRACE(linhas[i].texto);
            EXPECT_EQ(guardados[i].ValueS, s(linhas[i].texto));
            EXPECT_EQ(guardados[i].ValueN, linhas[i].numero);
            EXPECT_EQ(guardados[i].Tipo, QLatin1Char('C'));
        }
    }
}

// Checks arithmetic together with the text it writes, which can show fewer decimals than the
// number keeps.
TEST_F(Operadores, ArithmeticAndTheTextOfItsResult)
{
    struct Caso
    {
        const char *nome;
        char op;
        TValor esquerdo, direito;
        const char *campoReg, *campoNome; // the current field, or none
        char tipo;
        const char *texto;
        long double numero;
    };
    // The current field sets the decimals kept by a quotient: VL_DOC keeps 2, VL_UNIT 3 and QTD 5,
    // while NUM_ITEM or no field keeps 4. So 1/3 without a field is 0.3333 but reads "0,33".
    // Halves go to the even digit: 1/8 is 0.125 and gives 0.12, and 3/8 is 0.375 and gives 0.38.
    // Division by zero yields 0, and two empty operands leave an empty text in / and -.
    const Caso casos[] = {
        {"10/4", '/', valor('N', s("10"), 10), valor('N', s("4"), 4), nullptr, nullptr, 'N', "2,50", 2.5L},
        {"1/3 sem campo", '/', valor('N', s("1"), 1), valor('N', s("3"), 3), nullptr, nullptr, 'N', "0,33", 0.3333L},
        {"2/3 campo 2 casas", '/', valor('N', s("2"), 2), valor('N', s("3"), 3), "C100", "VL_DOC", 'N', "0,67",
         0.67L},
        {"2/3 campo inteiro", '/', valor('N', s("2"), 2), valor('N', s("3"), 3), "C170", "NUM_ITEM", 'N', "0,67",
         0.6667L},
        {"1/3 campo 3 casas", '/', valor('N', s("1"), 1), valor('N', s("3"), 3), "C170", "VL_UNIT", 'N', "0,33",
         0.333L},
        {"1/3 campo 5 casas", '/', valor('N', s("1"), 1), valor('N', s("3"), 3), "C170", "QTD", 'N', "0,33",
         0.33333L},
        {"metade para o par", '/', valor('N', s("1"), 1), valor('N', s("8"), 8), "C100", "VL_DOC", 'N', "0,12",
         0.12L},
        {"metade para o par acima", '/', valor('N', s("3"), 3), valor('N', s("8"), 8), "C100", "VL_DOC", 'N', "0,38",
         0.38L},
        {"divisão por zero", '/', valor('N', s("5"), 5), valor('N', s("0"), 0), nullptr, nullptr, 'N', "0", 0},
        {"divisão de vazios", '/', valor('N', QString()), valor('N', QString()), nullptr, nullptr, 'N', "", 0},
        {"5-5", '-', valor('N', s("5"), 5), valor('N', s("5"), 5), nullptr, nullptr, 'N', "0", 0},
        {"vazio-vazio", '-', valor('N', QString()), valor('N', QString()), nullptr, nullptr, 'N', "", 0},
        {"texto-número", '-', valor('C', s("abc")), valor('N', s("2"), 2), nullptr, nullptr, 'N', "-2,00", -2},
        {"2,5*4", '*', valor('N', s("2,5"), 2.5L), valor('N', s("4"), 4), nullptr, nullptr, 'N', "10,00", 10},
        {"1+2", '+', valor('N', s("1"), 1), valor('N', s("2"), 2), nullptr, nullptr, 'N', "3,00", 3},
        {"número+texto", '+', valor('N', s("12"), 12), valor('C', s("AB")), nullptr, nullptr, 'C', "12AB", 12},
        {"datas somadas", '+', valor('D', s("01"), 1), valor('N', s("2"), 2), nullptr, nullptr, 'N', "3,00", 3},
        {"$ de números", '$', valor('N', s("1"), 1), valor('N', s("2"), 2), nullptr, nullptr, 'C', "12", 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TCampoZET *atual = c.campoReg ? campo(ctx, c.campoReg, c.campoNome) : nullptr;
        const TValor r = calcula(
            [&](Nos &n) {
                const int e = n.valor(c.esquerdo);
                const int d = n.valor(c.direito);
                // '+' builds the node that adds or joins according to its operands, and the
                // default case builds the one for '$', which joins even two numbers: 1 and 2 give
                // "12".
                switch (c.op) {
                case '/': return n.no<TExpFz_Tdv>(s("op"), e, d);
                case '-': return n.no<TExpFz_Esb>(s("op"), e, d);
                case '*': return n.no<TExpFz_Tmu>(s("op"), e, d);
                case '+': return n.no<TExpFz_Eadn>(s("op"), e, d);
                default: return n.no<TExpFz_Eads>(s("op"), e, d);
                }
            },
            atual);
        EXPECT_EQ(r.Tipo, QLatin1Char(c.tipo));
        EXPECT_EQ(r.ValueS, s(c.texto));
        EXPECT_NEAR(static_cast<double>(r.ValueN), static_cast<double>(c.numero), 1e-12);
    }
    // Under the rounding mode of a validation run quotients are cut toward zero.
    TEscopoArredondamento truncando(TModoArredondamento::maParaZero);
    // The same 2/3 in the same field reads "0,67" in the table above. Here 0.666... is cut to
    // 0.66, and the text follows.
    const TValor r = calcula(
        [&](Nos &n) {
            return n.no<TExpFz_Tdv>(s("op"), n.valor(valor('N', s("2"), 2)), n.valor(valor('N', s("3"), 3)));
        },
        campo(ctx, "C100", "VL_DOC"));
    EXPECT_EQ(r.ValueS, s("0,66"));
}

// Evaluates each case twice, first with halves going to even and then with digits cut toward zero,
// to pin down where the two modes part and where they must agree.
TEST_F(Operadores, RuleRoundingCutsTowardZeroInARunAndHalvesToEvenOutside)
{
    // A field of 2 decimals (VL_DOC), of none (NUM_ITEM: four decimals kept) and no field (four).
    struct Caso
    {
        const char *nome;
        char tipo; // '/' division, '%' percentage, 'P' PRORATE(total, base, part)
        const char *a, *b, *c;
        const char *campoReg, *campoNome;
        long double fora, dentro; // the number outside a run and inside one
    };
    // 3/8 is 0.375, so it gives 0.38 outside and 0.37 inside, while 1/8 gives 0.12 both ways.
    // Exact decimals must survive the cut: 0.58/2 stays 0.29 even though binary floating point
    // cannot hold such values exactly. PRORATE multiplies total by part and divides by base, 200 *
    // 100 / 300 = 66.666..., and keeps two decimals even without a current field.
    const Caso casos[] = {
        {"2/3 duas casas", '/', "2", "3", nullptr, "C100", "VL_DOC", 0.67L, 0.66L},
        {"-2/3 duas casas", '/', "-2", "3", nullptr, "C100", "VL_DOC", -0.67L, -0.66L},
        {"1/8 metade ao par", '/', "1", "8", nullptr, "C100", "VL_DOC", 0.12L, 0.12L},
        {"3/8 metade ao par acima", '/', "3", "8", nullptr, "C100", "VL_DOC", 0.38L, 0.37L},
        {"-3/8", '/', "-3", "8", nullptr, "C100", "VL_DOC", -0.38L, -0.37L},
        {"0,58/2 exato", '/', "0,58", "2", nullptr, "C100", "VL_DOC", 0.29L, 0.29L},
        {"69,9/3 exato", '/', "69,9", "3", nullptr, "C100", "VL_DOC", 23.3L, 23.3L},
        {"2/3 sem campo", '/', "2", "3", nullptr, nullptr, nullptr, 0.6667L, 0.6666L},
        {"2/3 campo inteiro", '/', "2", "3", nullptr, "C170", "NUM_ITEM", 0.6667L, 0.6666L},
        {"10/4 sem campo", '/', "10", "4", nullptr, nullptr, nullptr, 2.5L, 2.5L},
        {"por zero", '/', "5", "0", nullptr, "C100", "VL_DOC", 0, 0},
        {"% duas casas", '%', "10", "6,666", nullptr, "C100", "VL_DOC", 0.67L, 0.66L},
        {"% exato", '%', "200", "7,5", nullptr, "C100", "VL_DOC", 15, 15},
        {"% negativo", '%', "-10", "6,666", nullptr, nullptr, nullptr, -0.6666L, -0.6666L},
        {"PRORATE", 'P', "200,00", "300,00", "100,00", nullptr, nullptr, 66.67L, 66.66L},
        {"PRORATE exato", 'P', "100,00", "8,00", "1,00", nullptr, nullptr, 12.5L, 12.5L},
        {"PRORATE dízima", 'P', "10,00", "3,00", "1,00", nullptr, nullptr, 3.33L, 3.33L},
        {"PRORATE base zero", 'P', "100,00", "0", "10,00", nullptr, nullptr, 0, 0},
    };
    // Takes the sign off before converting and puts it back on the number, so "-10" is converted
    // as 10 and becomes -10. The node's text keeps the sign.
    auto numero = [](const char *t) {
        const QString texto = s(t);
        const bool negativo = texto.startsWith(QLatin1Char('-'));
        const long double n = textoParaFloat(negativo ? texto.mid(1) : texto);
        return valor('N', texto, negativo ? -n : n);
    };
    // PRORATE reads its operands from fields by index, so a, b and c are first written to the
    // context; the other operations receive them as value nodes. Each call uses a new list, which
    // lets the second evaluation compute again under the other rounding mode.
    auto avalia = [&](const Caso &c) {
        TCampoZET *atual = c.campoReg ? campo(ctx, c.campoReg, c.campoNome) : nullptr;
        if (c.tipo == 'P') {
            defineValor(ctx, "C190", "VL_OPR", s(c.a));
            defineValor(ctx, "C190", "ALIQ_ICMS", s(c.b));
            defineValor(ctx, "C100", "VL_DOC", s(c.c));
        }
        return calcula(
            [&](Nos &n) {
                if (c.tipo == '/')
                    return n.no<TExpFz_Tdv>(s("op"), n.valor(numero(c.a)), n.valor(numero(c.b)));
                if (c.tipo == '%')
                    return n.no<TExpFz_Fator_Percentual>(s("%"), n.valor(numero(c.a)), n.valor(numero(c.b)));
                return n.no<TExpFz_Fator_Prorate>(s("PRORATE"), test::indiceCampo(ctx, "C190", "VL_OPR"),
                                                  test::indiceCampo(ctx, "C190", "ALIQ_ICMS"),
                                                  test::indiceCampo(ctx, "C100", "VL_DOC"));
            },
            atual);
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Confirms that the scope object of the previous turn put the mode back when it was
        // destroyed. It is fatal because the expected values for outside a run mean nothing under
        // another mode.
        ASSERT_EQ(modoArredondamentoAtual(), TModoArredondamento::maParaMaisProximo);
        EXPECT_NEAR(static_cast<double>(avalia(c).ValueN), static_cast<double>(c.fora), 1e-12);
        TEscopoArredondamento truncando(TModoArredondamento::maParaZero);
        EXPECT_NEAR(static_cast<double>(avalia(c).ValueN), static_cast<double>(c.dentro), 1e-12);
    }
    // The text of a quotient is written from the number so rounded.
    TEscopoArredondamento truncando(TModoArredondamento::maParaZero);
    // These positions in the table are the 2/3 and the PRORATE of 200, 300 and 100. Rows added
    // before them shift the indexes.
    EXPECT_EQ(avalia(casos[0]).ValueS, s("0,66"));
    EXPECT_EQ(avalia(casos[14]).ValueS, s("66,66"));
}

// Rules in one list share their common operands, so a costly lookup runs once per line however
// many rules use it, until ClearValues starts the next line.
TEST_F(Operadores, SharedNodesComputeOncePerLine)
{
    TExpFzs l(&ctx);
    Nos n(l);
    int chamadas = 0;
    test::ServicosTeste servicos;
    // Stands in for the application data and counts its calls, which makes visible whether a kept
    // value was used or the service was asked again.
    servicos.OnRecuperaDadosAplicacao = [&](const QString &, const QString &, TValor &v) {
        ++chamadas;
        v = valor('N', s("10"), 10);
    };
    ctx.ServicosValidador = &servicos;
    const int dado = n.no<TExpFz_Fator_RecDadoApp>(s("RECDADOS(LIMITE)"));
    EXPECT_EQ(n.no<TExpFz_Fator_RecDadoApp>(s("RECDADOS(LIMITE)")), dado); // one node per text
    const int vl = n.campo("C100", "VL_DOC");
    // Both rules point at the same field node and the same lookup node, so whichever runs first
    // fills the values for the other.
    const int regra1 = n.no<TExpFz_Rle>(s("C100.VL_DOC<=RECDADOS(LIMITE)"), vl, dado);
    const int regra2 = n.no<TExpFz_Rgt>(s("C100.VL_DOC>RECDADOS(LIMITE)"), vl, dado);
    defineValor(ctx, "C100", "VL_DOC", s("5,00"));
    EXPECT_EQ(l.execute(regra1, nullptr, nullptr).ValueS, s("T"));
    defineValor(ctx, "C100", "VL_DOC", s("50,00"));
    EXPECT_EQ(l.execute(regra2, nullptr, nullptr).ValueS, s("F")); // C100.VL_DOC is still the cached 5,00
    EXPECT_EQ(chamadas, 1);
    // From here the field is read again as 50 and the limit is fetched again as 10, so the two
    // answers swap and the count rises by one, not two, for both rules.
    l.ClearValues();
    EXPECT_EQ(l.execute(regra2, nullptr, nullptr).ValueS, s("T"));
    EXPECT_EQ(l.execute(regra1, nullptr, nullptr).ValueS, s("F"));
    EXPECT_EQ(chamadas, 2);
    ctx.ServicosValidador = nullptr;
}

// Checks the message of an evaluation error, which names the condition and then what is known of
// the place: the current field and the line number.
TEST_F(Operadores, EvaluationErrorsSayWhereTheyHappened)
{
    test::ServicosTeste servicos;
    // SER is a text field, which the percentage node refuses as its base. The only thing that
    // varies is the current field, so differences in the message come from there or from the
    // services.
    auto percentual = [&](TCampoZET *atual) {
        return calcula(
            [&](Nos &n) {
                return n.no<TExpFz_Fator_Percentual>(s("%(C100.SER,10)"), n.campo("C100", "SER"), n.cnt(s("10")));
            },
            atual);
    };
    // Returns an empty text when nothing is thrown, which matches none of the expected messages.
    // An exception of another type is not caught and fails the test.
    auto mensagem = [&](TCampoZET *atual) {
        try {
            percentual(atual);
        } catch (const EAvaliacaoExpressao &e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(mensagem(campo(ctx, "C100", "VL_DOC")),
              s("Erro no avaliador de expressão.\r\n Condição: %(C100.SER,10)\r\n Registro: C100\r\n Campo: 7\r\n"
                "Esperando valores numéricos do valor base"));
    ctx.ServicosValidador = &servicos;
    EXPECT_EQ(mensagem(nullptr), s("Erro no avaliador de expressão.\r\n Condição: %(C100.SER,10)\r\n Não há "
                                   "instancia do objeto Campo.\r\nEsperando valores numéricos do valor base"));
    // A line number of 12 adds its own row to the message; with the services object's initial
    // value there was none.
    servicos.recNo = 12;
    EXPECT_EQ(mensagem(nullptr), s("Erro no avaliador de expressão.\r\n Condição: %(C100.SER,10)\r\n Não há "
                                   "instancia do objeto Campo.\r\n Linha: 12\r\nEsperando valores numéricos do valor "
                                   "base"));
    ctx.ServicosValidador = nullptr;
    // An operand outside the list is the list's index error; an abstract node has no value.
    EXPECT_THROW(calcula([](Nos &n) { return n.no<TExpFz_NOT>(s("NOT"), 9); }), EListError);
    EXPECT_TRUE(calcula([](Nos &n) { return n.no<TExpFz>(s("base")); }).Tipo.isNull());
    // A list outside any context has no fields and no application data to read.
    TExpFzs solta(nullptr);
    Nos n(solta);
    const int doc = n.no<TExpFz_Fator_Doc>(s("DOC"));
    const int cmp = n.no<TExpFz_Fator_RegCmp>(s("C100.VL_DOC"), 3);
    EXPECT_THROW(solta.execute(doc, nullptr, nullptr), EAvaliacaoExpressao);
    EXPECT_THROW(solta.execute(cmp, nullptr, nullptr), EAvaliacaoExpressao);
    EXPECT_EQ(solta.execute(n.cnt(s("7")), nullptr, nullptr).ValueN, 7);
}

// A field is read from the second file when one is attached and the field's record does not apply
// to the current obligation.
TEST_F(Operadores, FieldsOfRecordsTheObligationLacksComeFromTheSecondFile)
{
    TContextoZET outro;
    test::ServicosTeste servicos;
    anexaSegundoArquivo(outro, servicos);
    // Builds a new list for each read, so a change of attachment or obligation shows at once,
    // without clearing kept values.
    auto le = [&](const char *reg, const char *nome) {
        return calcula([&](Nos &n) { return n.campo(reg, nome); }).ValueS;
    };
    EXPECT_EQ(le("C170", "NUM_ITEM"), s("1")); // no second file attached
    servicos.outro = &outro;
    EXPECT_EQ(le("C170", "NUM_ITEM"), s("2"));
    EXPECT_EQ(le("C100", "NUM_DOC"), s("10"));
    // C170 applies to this obligation, so the read returns to the first file although the second
    // is still attached.
    ctx.DadosAplicacao().Obrigatoriedade = QLatin1Char('A');
    EXPECT_EQ(le("C170", "NUM_ITEM"), s("1"));
    ctx.ServicosValidador = nullptr;
}

// One list evaluated again and again follows the second file as each evaluation finds it: a field
// is read in the second file's context only while one is attached and its record does not apply,
// and an index outside the field list is the list's index error either way.
TEST_F(Operadores, OneListReadsTheFieldsOfTheContextEachEvaluationFinds)
{
    TContextoZET outro;
    test::ServicosTeste servicos;
    anexaSegundoArquivo(outro, servicos);
    TExpFzs l(&ctx);
    Nos n(l);
    const int item = n.campo("C170", "NUM_ITEM");
    const int doc = n.campo("C100", "NUM_DOC");
    // The two indexes just outside the field list: Count() is one past the last field and -1 is
    // one before the first. The texts are distinct so that each gets its own node.
    const int depois = n.no<TExpFz_Fator_RegCmp>(s("FORA.DEPOIS"), ctx.Campos().Count());
    const int antes = n.no<TExpFz_Fator_RegCmp>(s("FORA.ANTES"), -1);
    // A null `esperado` means that the step must raise the index error instead of giving a value.
    struct Passo { bool comOutro; int no; const char *esperado; };
    // The steps switch the second file on and off between reads of the same node, in both
    // directions and also after failed reads, so a context remembered from an earlier evaluation
    // would give the wrong text. NUM_DOC stays 10 throughout because C100 applies to the
    // obligation.
    const Passo passos[] = {{false, item, "1"},  {true, item, "2"},   {true, doc, "10"},   {false, item, "1"},
                            {false, doc, "10"},  {true, item, "2"},   {false, depois, nullptr},
                            {true, depois, nullptr}, {false, antes, nullptr}, {true, antes, nullptr},
                            {true, item, "2"},   {false, item, "1"}};
    for (const Passo &p : passos) {
        SCOPED_TRACE(testing::Message() << p.comOutro << " " << l.getItem(p.no)->fExp.toStdString());
        servicos.outro = p.comOutro ? &outro : nullptr;
        // Without this the field node would return the value read in an earlier step and hide the
        // change of context.
        l.ClearValues();
        if (p.esperado)
            EXPECT_EQ(l.execute(p.no, nullptr, nullptr).ValueS, s(p.esperado));
        else
            EXPECT_THROW(l.execute(p.no, nullptr, nullptr), EListError);
    }
    ctx.ServicosValidador = nullptr;
}

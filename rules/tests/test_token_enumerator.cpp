/*
 * Checks a reader that cuts a text into tokens at a list of separators the caller may change
 * between steps. Each Next returns the text up to the next separator, after which Separator names
 * the one that ended it and Eof says whether the text is used up. The table of cases fixes the
 * cutting rules, and the remaining tests cover previewing, restarting and changes to the list
 * along the way.
 */
#include "rules/token_enumerator.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavir;

namespace {

// What one Next must return, with the Separator and Eof values read straight after it.
struct Passo
{
    const char *token;
    const char *separador;
    bool eof;
};

// The order of separadores matters, as the case "prioridade da lista" shows.
struct Caso
{
    const char *nome;
    const char *texto;
    std::vector<const char *> separadores;
    std::vector<Passo> passos;
};

// Word separators count only when they stand alone: AND cuts "X AND Y" but not "XAND" or "ANDY",
// and LIN gives way to LINBLC although it is listed first. Symbols have no such rule, so "<"
// listed before "<=" leaves "=B". At the end of the text, a further Next repeats the last answer,
// and a closing separator sets Eof without yielding an empty token.
const Caso kCasos[] = {
    {"virgula", "A,B", {","}, {{"A", ",", false}, {"B", "", true}, {"B", "", true}}},
    {"dois separadores seguidos", "A,,B", {","}, {{"A", ",", false}, {"", ",", false}, {"B", "", true}}},
    {"separador no inicio", ",A", {","}, {{"", ",", false}, {"A", "", true}}},
    {"separador no fim", "A,", {","}, {{"A", ",", true}, {"A", ",", true}}},
    {"palavra entre brancos",
     "X AND Y",
     {" ", "AND"},
     {{"X", " ", false}, {"", "AND", false}, {"", " ", false}, {"Y", "", true}}},
    {"palavra colada antes", "XAND Y", {" ", "AND"}, {{"XAND", " ", false}, {"Y", "", true}}},
    {"palavra colada depois", "ANDY", {" ", "AND"}, {{"ANDY", "", true}}},
    {"palavra sozinha", "AND", {" ", "AND"}, {{"", "AND", true}}},
    {"prefixo de palavra posterior", "LINBLC(", {"LIN", "LINBLC", "("}, {{"", "LINBLC", false}, {"", "(", true}}},
    {"prefixo seguido de separador", "LIN(", {"LIN", "LINBLC", "("}, {{"", "LIN", false}, {"", "(", true}}},
    {"texto vazio", "", {","}, {{"", "", true}}},
    {"caixa diferente", "x and y", {" ", "AND"}, {{"x", " ", false}, {"and", " ", false}, {"y", "", true}}},
    {"prioridade da lista", "A<=B", {"<", "<="}, {{"A", "<", false}, {"=B", "", true}}},
};

} // namespace

TEST(TokenEnumerator, PassosPorCaso)
{
    for (const Caso &c : kCasos) {
        SCOPED_TRACE(c.nome);
        TTokenEnumerator e(s(c.texto));
        for (const char *sep : c.separadores)
            e.Separators() << s(sep);
        int i = 0;
        for (const Passo &p : c.passos) {
            SCOPED_TRACE(i++);
            // Next comes first, because the two calls after it describe the step it has just made.
            EXPECT_EQ(e.Next(), s(p.token));
            EXPECT_EQ(e.Separator(), s(p.separador));
            EXPECT_EQ(e.Eof(), p.eof);
        }
    }
}

TEST(TokenEnumerator, PreviewNaoMoveEFirstRecomeca)
{
    TTokenEnumerator e(s("AB,CD"));
    e.Separators() << s(",");
    EXPECT_EQ(e.previewNext(2), s("AB"));
    EXPECT_EQ(e.Next(), s("AB"));
    // Asks for more than is left and gets the rest of the text, without moving the position.
    EXPECT_EQ(e.previewNext(10), s("CD"));
    EXPECT_EQ(e.Next(), s("CD"));
    EXPECT_EQ(e.previewNext(1), QString());
    // Goes back to the start and also forgets the last separator and the end state.
    e.First();
    EXPECT_FALSE(e.Eof());
    EXPECT_EQ(e.Separator(), QString());
    EXPECT_EQ(e.Next(), s("AB"));
}

TEST(TokenEnumerator, EntradaTrocadaEntrePassos)
{
    // Switching a keyword off between steps reads it as ordinary text.
    TTokenEnumerator e(s("LIN.LIN)"));
    e.Separators() << s("LIN") << s(".") << s(")");
    EXPECT_EQ(e.Next(), QString());
    EXPECT_EQ(e.Separator(), s("LIN"));
    EXPECT_EQ(e.Next(), QString());
    EXPECT_EQ(e.Separator(), s("."));
    // The same three letters that cut the text as a separator now come back as a token, ended by
    // the bracket.
    e.Separators()[0] = s("yyyy");
    EXPECT_EQ(e.Next(), s("LIN"));
    EXPECT_EQ(e.Separator(), s(")"));
}

TEST(TokenEnumerator, EntradaNovaEntrePassosValeNoPassoSeguinte)
{
    // A separator put in (by replacing an entry or appending one) counts from the next step on,
    // whatever character it begins with; one taken out no longer does.
    TTokenEnumerator e(s("AxB;CxD\u00e9E"));
    // Unlike AND in the cases above, a separator of one letter cuts inside a run of letters.
    e.Separators() << s(",") << s("x");
    EXPECT_EQ(e.Next(), s("A"));
    EXPECT_EQ(e.Separator(), s("x"));
    // With "x" replaced, "CxD" stays in one piece in the third step.
    e.Separators()[1] = s(";");
    EXPECT_EQ(e.Next(), s("B"));
    EXPECT_EQ(e.Separator(), s(";"));
    EXPECT_EQ(e.Next(), s("CxD\u00e9E"));
    // Restarting leaves the separator list as it is, so ";" still cuts next to the two appended
    // now.
    e.First();
    e.Separators() << s("x") << s("\u00e9");
    EXPECT_EQ(e.Next(), s("A"));
    EXPECT_EQ(e.Next(), s("B"));
    EXPECT_EQ(e.Next(), s("C"));
    EXPECT_EQ(e.Next(), s("D"));
    EXPECT_EQ(e.Separator(), s("\u00e9"));
    EXPECT_EQ(e.Next(), s("E"));
    EXPECT_TRUE(e.Eof());
}

TEST(TokenEnumerator, EntradaVaziaNaoPara)
{
    TTokenEnumerator e(s("A,B"));
    // An empty separator would match at any position without using up text, so it has to be passed
    // over for the steps to move on.
    e.Separators() << QString() << s(",");
    EXPECT_EQ(e.Next(), s("A"));
    EXPECT_EQ(e.Next(), s("B"));
    EXPECT_TRUE(e.Eof());
}

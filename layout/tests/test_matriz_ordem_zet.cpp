/*
 * Builds small record layouts in a context, lets TMatrizOrdemZET derive which record may directly
 * follow which, and compares the result with expected pairs. monta must fill the context's record
 * list before constroiMatriz reads it, and the queries come after that. A pair is written
 * "previous@@next", with "null" standing for the place before the first line and after the last.
 * Some tests compare the whole list in order, others ask for single pairs or expect ELayoutError,
 * and the last one adds pairs by hand without a build.
 */
#include "layout/matriz_ordem_zet.h"

#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "layout/tests/layout_exemplo.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// One record definition, in the order the brace lists give it. pai is only an id text, empty at
// the top, so a row may name a parent that comes later or is not defined at all; ocorrencia is 'N'
// for a record that repeats and '1' for one that occurs once.
struct Def
{
    const char *id, *pai;
    int nivel;
    char ocorrencia;
    bool obrigatorio;
};

// Appends to what the context already holds, so each case needs a fresh context. The order of the
// rows matters because the expected pairs depend on which definition comes after which.
void monta(TContextoZET &ctx, std::initializer_list<Def> defs)
{
    for (const Def &d : defs) {
        TRegistroZET *r = ctx.Registros().add();
        r->setId(s(d.id));
        r->IdPai = s(d.pai);
        r->Nivel = d.nivel;
        r->setOcorrencia(QLatin1Char(d.ocorrencia));
        r->Obrigatorio = d.obrigatorio;
    }
}

// Keeps the order in which LogMatriz reports the keys, so a comparison with this list also fails
// when the right pairs come out in another order.
QStringList pares(const TMatrizOrdemZET &m)
{
    QStringList l;
    m.LogMatriz([&l](const QString &chave) { l << chave; });
    return l;
}

} // namespace

TEST(MatrizOrdem, AnEmptyLayoutAllowsOnlyOpeningAndClosing)
{
    TContextoZET ctx;
    ctx.MatrizOrdemRegistros().constroiMatriz(ctx.Registros());
    // Both pairs are there although no record 0000 or 9999 was defined: the build adds them
    // itself.
    EXPECT_EQ(pares(ctx.MatrizOrdemRegistros()), (QStringList{s("null@@0000"), s("9999@@null")}));
}

TEST(MatrizOrdem, PairsOfEachStepInOrder)
{
    TContextoZET ctx;
    // A at level 1 with children B (repeats) and C (once), then D back at level 1; G under the
    // once-only F, so the ancestor walk stops there.
    monta(ctx, {{"A", "", 1, 'N', false},
                {"B", "A", 2, 'N', false},
                {"C", "A", 2, '1', false},
                {"D", "", 1, 'N', false},
                {"F", "", 1, '1', false},
                {"G", "F", 2, 'N', false}});
    // D shows that siblings are looked for forwards only: D@@F is built, but D@@A is not, since A
    // stands earlier and is no ancestor of D.
    ctx.MatrizOrdemRegistros().constroiMatriz(ctx.Registros());
    EXPECT_EQ(pares(ctx.MatrizOrdemRegistros()),
              (QStringList{s("null@@0000"),
                           s("A@@A"), s("A@@B"), s("A@@C"), s("A@@D"), s("A@@F"), // repeat, children, siblings
                           s("B@@B"), s("B@@C"), s("B@@D"), s("B@@F"), s("B@@A"), // repeat, sibling, upper, ancestor
                           s("C@@D"), s("C@@F"), s("C@@A"),                       // once only: no C@@C
                           s("D@@D"), s("D@@F"),
                           s("F@@G"),
                           s("G@@G"), // F occurs once: the ancestor walk stops before it
                           s("9999@@null")}));
}

TEST(MatrizOrdem, Cases)
{
    // A case need not list all its pairs: one that is in neither permitidos nor proibidos goes
    // unchecked.
    struct Row
    {
        const char *name;
        std::initializer_list<Def> defs;
        QStringList permitidos, proibidos;
    };
    // In the case of the narrowing limit, R is at level 3. X2 at level 2 is accepted and lowers
    // the limit to 2, which shuts out Y3 at level 3; W1 then lowers it to 1, which shuts out V2 at
    // level 2, while U0 at level 0 still passes.
    const Row rows[] = {
        {"'N' may follow itself, '1' may not",
         {{"R", "", 1, 'N', false}, {"U", "", 1, '1', false}},
         {s("R@@R")},
         {s("U@@U")}},
        {"the child scan stops right after the first obligatory definition, child or not",
         {{"P", "", 1, 'N', false}, {"K1", "P", 2, 'N', false}, {"X", "", 1, 'N', true}, {"K2", "P", 2, 'N', false}},
         {s("P@@K1"), s("P@@X")},
         {s("P@@K2")}},
        {"the obligatory definition itself still counts",
         {{"P", "", 1, 'N', false}, {"K1", "P", 2, 'N', true}, {"K2", "P", 2, 'N', false}},
         {s("P@@K1")},
         {s("P@@K2")}},
        {"upper levels narrow the limit to each level met",
         {{"Z0", "", 0, '1', false},
          {"L1", "Z0", 1, '1', false},
          {"L2", "L1", 2, '1', false},
          {"R", "L2", 3, 'N', false},
          {"X2", "L1", 2, 'N', false},
          {"Y3", "X2", 3, 'N', false},
          {"W1", "Z0", 1, 'N', false},
          {"V2", "W1", 2, 'N', false},
          {"U0", "", 0, 'N', false}},
         {s("R@@X2"), s("R@@W1"), s("R@@U0")},
         {s("R@@Y3"), s("R@@V2")}},
        {"the upper-level scan ends after an obligatory definition",
         {{"Z", "", 0, '1', false},
          {"A", "Z", 1, '1', false},
          {"B", "A", 2, '1', false},
          {"R", "B", 3, 'N', false},
          {"X2", "A", 2, 'N', true},
          {"W1", "Z", 1, 'N', false}},
         {s("R@@X2")},
         {s("R@@W1")}},
        {"ancestors up to the first that occurs once",
         {{"G", "", 1, 'N', false}, {"P", "G", 2, '1', false}, {"F", "P", 3, 'N', false}, {"N", "F", 4, 'N', false}},
         {s("N@@F")},
         {s("N@@P"), s("N@@G")}},
        {"case matters",
         {{"C100", "", 1, 'N', false}},
         {s("C100@@C100")},
         {s("c100@@C100"), s("C100@@c100")}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TContextoZET ctx;
        monta(ctx, r.defs);
        ctx.MatrizOrdemRegistros().constroiMatriz(ctx.Registros());
        const TMatrizOrdemZET &m = ctx.MatrizOrdemRegistros();
        EXPECT_TRUE(m.verificarOrdem(s("null"), s("0000")));
        EXPECT_TRUE(m.verificarOrdem(s("9999"), s("null")));
        for (const QString &par : r.permitidos) {
            // "R@@X2" splits into p[0] = "R" and p[1] = "X2". A row without the separator would
            // leave p[1] out of range.
            const QStringList p = par.split(s("@@"));
            EXPECT_TRUE(m.verificarOrdem(p[0], p[1])) << par.toStdString();
        }
        for (const QString &par : r.proibidos) {
            const QStringList p = par.split(s("@@"));
            EXPECT_FALSE(m.verificarOrdem(p[0], p[1])) << par.toStdString();
        }
    }
}

TEST(MatrizOrdem, TheExampleLayoutFollowsTheRecordFile)
{
    TContextoZET ctx;
    test::montaLayoutExemplo(ctx);
    ctx.MatrizOrdemRegistros().constroiMatriz(ctx.Registros());
    const TMatrizOrdemZET &m = ctx.MatrizOrdemRegistros();
    // Each line is checked against the one before it. The doubled 0150, C170 and 9900 need the
    // repeat pair, and C190 followed by C100 needs the way back to an earlier definition.
    const char *linhas[] = {"0000", "0001", "0005", "0150", "0150", "0990", "C001", "C100", "C170", "C170", "C190",
                            "C100", "C190", "C990", "9001", "9900", "9900", "9990", "9999"};
    // Starting from "null" makes the first check null -> 0000; after the loop anterior holds 9999
    // for the closing check.
    QString anterior = s("null");
    for (const char *l : linhas) {
        EXPECT_TRUE(m.verificarOrdem(anterior, s(l))) << anterior.toStdString() << " -> " << l;
        anterior = s(l);
    }
    EXPECT_TRUE(m.verificarOrdem(anterior, s("null")));
    for (const char *par : {"0000@@0000", "0000@@C100", "C170@@C001", "C001@@C170", "9001@@9990", "0990@@0001"}) {
        const QStringList p = s(par).split(s("@@"));
        EXPECT_FALSE(m.verificarOrdem(p[0], p[1])) << par;
    }
}

TEST(MatrizOrdem, FailuresOfTheBuild)
{
    struct Row
    {
        const char *name;
        std::initializer_list<Def> defs;
        // Null means the build must succeed.
        const char *mensagem;
    };
    // In the second case A@@B is added once because B is a sibling under P and again because B's
    // level 2 is above A's level 3. In the third, A@@A comes from the repeat and again from the
    // parent link.
    const Row rows[] = {
        {"an undefined parent", {{"A", "Z", 2, 'N', false}}, "Registro \"Z\" inexistente"},
        {"a repeated pair: a sibling that is also at an upper level",
         {{"A", "P", 3, 'N', false}, {"B", "P", 2, 'N', false}, {"P", "", 1, '1', false}},
         "Duplicates not allowed"},
        {"a record that is its own parent", {{"A", "A", 1, 'N', false}}, "Duplicates not allowed"},
        {"a cycle of records that occur once stops at the first ancestor",
         {{"A", "B", 1, '1', false}, {"B", "A", 1, '1', false}},
         nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TContextoZET ctx;
        monta(ctx, r.defs);
        if (!r.mensagem) {
            // Stops at the first ancestor that occurs once, cycle or not: nothing to refuse here.
            EXPECT_NO_THROW(ctx.MatrizOrdemRegistros().constroiMatriz(ctx.Registros()));
            continue;
        }
        try {
            ctx.MatrizOrdemRegistros().constroiMatriz(ctx.Registros());
            // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the
            // test.
            ADD_FAILURE() << "built";
        } catch (const ELayoutError &e) {
            EXPECT_EQ(e.message().toStdString(), std::string(r.mensagem));
        }
    }
    // A cycle whose records repeat would add pairs forever without the guard.
    TContextoZET ciclo;
    // All three repeat, so the rule that stops at an ancestor occurring once never ends this walk.
    monta(ciclo, {{"A", "B", 1, 'N', true}, {"B", "C", 1, 'N', true}, {"C", "A", 1, 'N', true}});
    EXPECT_THROW(ciclo.MatrizOrdemRegistros().constroiMatriz(ciclo.Registros()), ELayoutError);
}

TEST(MatrizOrdem, AssignCopiesAndAddingTwiceFails)
{
    TMatrizOrdemZET m;
    m.adicionaPar(s("C100"), s("C170"));
    EXPECT_THROW(m.adicionaPar(s("C100"), s("C170")), ELayoutError);
    TMatrizOrdemZET copia;
    copia.adicionaPar(s("X"), s("Y"));
    // assign replaces and does not merge: X@@Y, added beforehand, must be gone afterwards.
    copia.assign(m);
    EXPECT_EQ(copia.Chaves(), QStringList{s("C100@@C170")});
    EXPECT_TRUE(copia.verificarOrdem(s("C100"), s("C170")));
    EXPECT_FALSE(copia.verificarOrdem(s("X"), s("Y")));
    m.clear();
    EXPECT_EQ(m.Count(), 0);
    // The lookup has to forget the pair too, not just the count.
    EXPECT_FALSE(m.verificarOrdem(s("C100"), s("C170")));
}

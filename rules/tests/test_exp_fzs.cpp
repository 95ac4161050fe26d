/*
 * Checks the list of compiled expression nodes, in which a node refers to its operands by their
 * index in the list, with -1 for none. gravado and carrega turn a list into context text and back;
 * the tests then compare that text, or the node fields that campos joins into a string. montaTodas
 * fills a list in a fixed order, and both the operands and several tests rely on the resulting
 * indexes. The list keeps equal texts as one node, and on reading it refuses operands that leave
 * the list or form a loop.
 */
#include "rules/exp_fzs.h"

#include "layout/contexto_enumerator.h"
#include "layout/layout_error.h"
#include "layout/tests/layout_exemplo.h"
#include "platform/errors/errors.h"
#include "rules/exp_fz_funcoes.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <random>

using namespace tavir;
using tavir::test::fluxo;

namespace {

QString gravado(const TExpFzs &lista)
{
    TContextoEnumerator e;
    lista.saveTxt(e);
    return e.Text();
}

// Errors raised while reading pass through to the caller, which the test for damaged lists relies
// on.
void carrega(TExpFzs &lista, const QString &texto)
{
    TContextoEnumerator e;
    e.loadFromText(texto);
    lista.carregaTxt(e);
}

TExpFzListInteger lista(std::initializer_list<int> v)
{
    TExpFzListInteger l;
    for (int i : v)
        l.add(i);
    return l;
}

// One node of every class, each operand pointing at an earlier node.
void montaTodas(TExpFzs &l)
{
    // The place in this function gives a node's index, which is not its code: TExpFz_Cnt sits at 0
    // and has code 37. Each text has to be unique, because add returns the existing node for a
    // text it already holds. A repeat would shift the later nodes and break operands such as 9,
    // meant for "eq", and the index 40 that the Assign test expects for "DOC". A new class is
    // therefore best added at the end.
    l.add(std::make_unique<TExpFz_Cnt>(&l, s("12")));                                         // 0
    l.add(std::make_unique<TExpFz_Fator_Alfa>(&l, s("ABC")));                                 // 1
    l.add(std::make_unique<TExpFz>(&l, s("base")));                                           // 2
    l.add(std::make_unique<TExpFz_OpUnaria>(&l, s("un"), 0));                                 // 3
    l.add(std::make_unique<TExpFz_NOT>(&l, s("NOT 1"), 1));                                   // 4
    l.add(std::make_unique<TExpFz_OpBinaria>(&l, s("bin"), 0, 1));                            // 5
    l.add(std::make_unique<TExpFz_OR>(&l, s("or"), 0, 1));
    l.add(std::make_unique<TExpFz_AND>(&l, s("and"), 1, 0));
    l.add(std::make_unique<TExpFz_R>(&l, s("r"), 0, 1));
    l.add(std::make_unique<TExpFz_Req>(&l, s("eq"), 0, 1));
    l.add(std::make_unique<TExpFz_Rgt>(&l, s("gt"), 0, 1)); // 10
    l.add(std::make_unique<TExpFz_Rlt>(&l, s("lt"), 0, 1));
    l.add(std::make_unique<TExpFz_Rge>(&l, s("ge"), 0, 1));
    l.add(std::make_unique<TExpFz_Rle>(&l, s("le"), 0, 1));
    l.add(std::make_unique<TExpFz_Rne>(&l, s("ne"), 0, 1));
    l.add(std::make_unique<TExpFz_Rin>(&l, s("in"), 0, 1));
    l.add(std::make_unique<TExpFz_Rni>(&l, s("ni"), 0, 1));
    l.add(std::make_unique<TExpFz_E>(&l, s("e"), 0, 1));
    l.add(std::make_unique<TExpFz_Eads>(&l, s("$"), 0, 1));
    l.add(std::make_unique<TExpFz_Eadn>(&l, s("+"), 0, 1));
    l.add(std::make_unique<TExpFz_Esb>(&l, s("-"), 0, 1)); // 20
    l.add(std::make_unique<TExpFz_T>(&l, s("t"), 0, 1));
    l.add(std::make_unique<TExpFz_Tmu>(&l, s("*"), 0, 1));
    l.add(std::make_unique<TExpFz_Tdv>(&l, s("/"), 0, 1));
    l.add(std::make_unique<TExpFz_Fator>(&l, s("fator")));
    l.add(std::make_unique<TExpFz_Fator_RegCmp>(&l, s("C100.VL_DOC"), 17));
    l.add(std::make_unique<TExpFz_Fator_RegYmd>(&l, s("REGYMD(C100.DT_DOC)"), 15));
    l.add(std::make_unique<TExpFz_Fator_Cop>(&l, s("COP(C190.CFOP)"), 30));
    l.add(std::make_unique<TExpFz_Fator_RegCmp_ExpNull>(&l, s("C100.X"), 4, 0));
    l.add(std::make_unique<TExpFz_Fator_Soma>(&l, s("SUM(C100.VL_DOC)"), 17, 0));
    l.add(std::make_unique<TExpFz_Fator_Previous>(&l, s("PREVIOUS(C100.VL_DOC)"), 17, -1)); // 30
    l.add(std::make_unique<TExpFz_Fator_RegChv>(&l, s("GET(1,0150.COD_PART)"), 2, 1));
    // The group name differs from the one inside the text, so a name rebuilt from the text instead
    // of read from its own token would be noticed.
    l.add(std::make_unique<TExpFz_Fator_Grupo>(&l, s("GET(1,TOTAL,0)"), s("Total_Cfop"), 1, 0));
    l.add(std::make_unique<TExpFz_Fator_GrupoMax>(&l, s("GETMAX(1,TOTAL)"), s("TOTAL"), 1, -1));
    l.add(std::make_unique<TExpFz_Fator_Grupomin>(&l, s("GETMIN(1,TOTAL)"), s("TOTAL"), 1, -1));
    l.add(std::make_unique<TExpFz_Fator_Factor>(&l, s("FACTOR.F2"), 1));
    l.add(std::make_unique<TExpFz_Fator_Iif>(&l, s("IIF(eq,12,ABC)"), 9, 0, 1));
    // Conditions are nodes 9 and 10, their values nodes 0 and 1, and the else part is node 2. The
    // two lists need equal lengths, or reading refuses the node.
    l.add(std::make_unique<TExpFz_Fator_Case>(&l, s("CASE(eq:12,gt:ABC,0)"), lista({9, 10}), lista({0, 1}), 2));
    l.add(std::make_unique<TExpFz_Fator_Substr>(&l, s("SUBSTR(ABC,2,1)"), 1, 2, 1));
    l.add(std::make_unique<TExpFz_Fator_Percentual>(&l, s("%(12,ABC)"), 0, 1));
    l.add(std::make_unique<TExpFz_Fator_Doc>(&l, s("DOC"))); // 40
    l.add(std::make_unique<TExpFz_Fator_Perfil>(&l, s("PERFIL")));
    l.add(std::make_unique<TExpFz_Fator_Validacao>(&l, s("VALIDACAO")));
    l.add(std::make_unique<TExpFz_Fator_LinFile>(&l, s("LINFILE")));
    l.add(std::make_unique<TExpFz_Fator_Null>(&l, s("NULL")));
    l.add(std::make_unique<TExpFz_Fator_DifDfi>(&l, s("DIFNUM(12,ABC)"), 0, 1));
    l.add(std::make_unique<TExpFz_Fator_LinReg>(&l, s("LINREG(C170)"), 7));
    l.add(std::make_unique<TExpFz_Fator_LinBlc>(&l, s("LINBLC(C)"), s("C")));
    // The bounds have two decimals because they are written in hundredths; a finer value would not
    // come back equal.
    l.add(std::make_unique<TExpFz_Fator_Tolerance>(&l, s("TOLERANCE(eq,0,05,1,99)"), 9, 0.05, 1.99));
    l.add(std::make_unique<TExpFz_Fator_Prorate>(&l, s("PRORATE(a,b,c)"), 3, 4, 5));
    l.add(std::make_unique<TExpFz_Fator_IsNull>(&l, s("ISNULL(ABC)"), 1)); // 50
    l.add(std::make_unique<TExpFz_Fator_IsNumber>(&l, s("ISNUMBER(ABC)"), 1));
    l.add(std::make_unique<TExpFz_Fator_Number>(&l, s("NUMBER(ABC)"), 1));
    l.add(std::make_unique<TExpFz_Fator_Year>(&l, s("YEAR(ABC)"), 1));
    l.add(std::make_unique<TExpFz_Fator_Month>(&l, s("MONTH(ABC)"), 1));
    l.add(std::make_unique<TExpFz_Fator_Day>(&l, s("DAY(ABC)"), 1));
    l.add(std::make_unique<TExpFz_Fator_YearMonth>(&l, s("YEARMONTH(ABC)"), 1));
    l.add(std::make_unique<TExpFz_Fator_MonthYear>(&l, s("MONTHYEAR(ABC)"), 1));
    l.add(std::make_unique<TExpFz_Fator_UfMun>(&l, s("UFMUN(ABC)"), 1));
    l.add(std::make_unique<TExpFz_Fator_Trim>(&l, s("TRIM(ABC)"), 1));
    l.add(std::make_unique<TExpFz_Fator_RegMulti>(&l, s("C100.A@B@C"), lista({3, 4, 5}))); // 60
    l.add(std::make_unique<TExpFz_Fator_RecDadoApp>(&l, s("RECDADOS(UF)")));
    l.add(std::make_unique<TExpFz_Fator_RecDadoAppPar>(&l, s("RECDADOS(ALIQ,ABC)"), s("ALIQ"), 1));
    l.add(std::make_unique<TExpFz_Fator_Precision>(&l, s("PRECISION(eq,3)"), 9, 3));
    l.add(std::make_unique<TExpFz_Fator_DateAtu_YMD>(&l, s("DTATUYMD"))); // 64
}

// The class's own fields as a text, to compare two nodes.
QString campos(const TExpFz &no)
{
    // The casts below are separate tests without else, so a node that passes several of them
    // contributes the fields of each. A class with fields of its own needs an entry here; without
    // one, the round trip and Assign tests compare just its name, index, text and operands.
    QList<int> ops;
    no.coletaOperandos(ops);
    QStringList l{no.ClassName(), QString::number(no.fIndex), no.fExp};
    for (int o : ops)
        l << QString::number(o);
    if (auto r = dynamic_cast<const TExpFz_Fator_RegCmp *>(&no))
        l << s("cmp") << QString::number(r->fCmp_Ind);
    if (auto g = dynamic_cast<const TExpFz_Fator_Grupo *>(&no))
        l << g->fNomeAgrupador;
    if (auto f = dynamic_cast<const TExpFz_Fator_Factor *>(&no))
        l << QString::number(f->fIndFactor);
    // The operands arrive as one flat list. The two counts show how it divides, so two conditions
    // with two values differ from three with one.
    if (auto c = dynamic_cast<const TExpFz_Fator_Case *>(&no))
        l << QString::number(c->fCondicoes.Count()) << QString::number(c->fExpressoes.Count());
    if (auto x = dynamic_cast<const TExpFz_Fator_Substr *>(&no))
        l << QString::number(x->fPosIni) << QString::number(x->fTam);
    if (auto x = dynamic_cast<const TExpFz_Fator_LinReg *>(&no))
        l << QString::number(x->fReg_ind);
    if (auto x = dynamic_cast<const TExpFz_Fator_LinBlc *>(&no))
        l << x->fBloco;
    if (auto x = dynamic_cast<const TExpFz_Fator_Prorate *>(&no))
        l << QString::number(x->fCmpVal) << QString::number(x->fCmpBase) << QString::number(x->fCmpParc);
    if (auto x = dynamic_cast<const TExpFz_Fator_RegMulti *>(&no))
        for (int i = 0; i < x->fCmpsInd.Count(); ++i)
            l << QString::number(x->fCmpsInd.getItem(i));
    if (auto x = dynamic_cast<const TExpFz_Fator_RecDadoAppPar *>(&no))
        l << x->fNomeDado;
    if (auto x = dynamic_cast<const TExpFz_Fator_Precision *>(&no))
        l << QString::number(x->fQtdDec) << QString::number(x->fPrecisao);
    if (auto x = dynamic_cast<const TExpFz_Fator_Tolerance *>(&no))
        l << QString::number(x->fTolMin) << QString::number(x->fTolMax);
    return l.join(QLatin1Char(' '));
}

} // namespace

TEST(ExpFzs, CodesAndClassNames)
{
    TExpFzs l(nullptr);
    // These 66 codes lead to 65 classes: code 2 also makes a TExpFz_OpUnaria, and that node
    // reports 1 as its code.
    for (int codigo = 0; codigo <= 65; ++codigo) {
        SCOPED_TRACE(codigo);
        std::unique_ptr<TExpFz> no = fabricaNo(codigo, &l);
        EXPECT_EQ(no->ClassName(), nomeClasseNo(codigo));
        EXPECT_EQ(no->codigo(), codigo == 2 ? 1 : codigo);
        EXPECT_EQ(no->fOwner, &l);
    }
    EXPECT_EQ(nomeClasseNo(24), s("TExpFz_Fator_RegCmp"));
    EXPECT_EQ(nomeClasseNo(37), s("TExpFz_Cnt"));
    EXPECT_EQ(nomeClasseNo(65), s("TExpFz_Fator_DateAtu_YMD"));
    // Codes outside 0 to 65 fall back to the base TExpFz with code 0 instead of raising an error.
    EXPECT_EQ(fabricaNo(66, &l)->ClassName(), s("TExpFz"));
    EXPECT_EQ(fabricaNo(-1, &l)->codigo(), 0);
}

TEST(ExpFzs, EveryClassSurvivesWriteAndRead)
{
    TExpFzs original(nullptr);
    montaTodas(original);
    ASSERT_EQ(original.Count(), 65);
    const QString texto = gravado(original);
    TExpFzs lida(nullptr);
    carrega(lida, texto);
    ASSERT_EQ(lida.Count(), original.Count());
    for (int i = 0; i < lida.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(campos(*lida.getItem(i)).toStdString(), campos(*original.getItem(i)).toStdString());
        // The nodes have to belong to the list that read them, not to the one that wrote the text.
        EXPECT_EQ(lida.getItem(i)->fOwner, &lida);
    }
    // Writing the list that was read must give the same text again, which also covers written
    // fields that campos leaves out.
    EXPECT_EQ(gravado(lida), texto);
}

TEST(ExpFzs, NodeBlocksHaveTheirLabels)
{
    TExpFzs l(nullptr);
    l.add(std::make_unique<TExpFz_Cnt>(&l, s("1")));
    l.add(std::make_unique<TExpFz_NOT>(&l, s("NOT 1"), 0));
    l.add(std::make_unique<TExpFz_Fator_Grupo>(&l, s("GET(1,G)"), s("G"), 0, -1));
    l.add(std::make_unique<TExpFz_Fator_RegCmp_ExpNull>(&l, s("R.F"), 5, 0));
    l.add(std::make_unique<TExpFz_Fator_Case>(&l, s("CASE"), lista({1, 0}), lista({0, 1}), -1));
    l.add(std::make_unique<TExpFz_Fator_RecDadoAppPar>(&l, s("RECDADOS(X,1)"), s("X"), 0));
    // The node count comes first. Each node then gives its code, class name, index and text,
    // followed by its labelled operands and settings. An integer list carries its own length, so
    // Con:|2|1|0| means two conditions, nodes 1 and 0. Right:|-1| is an operand that is not there,
    // yet it keeps its place in the text.
    EXPECT_EQ(gravado(l).toStdString(),
              fluxo("~6|37|~TExpFz_Cnt|0|1|"
                    "3|~TExpFz_NOT|1|NOT 1|Ind: |0|"
                    "31|~TExpFz_Fator_Grupo|2|GET(1,G)|Left:|0|Right:|-1|Nome Agrp:|G|"
                    "27|~TExpFz_Fator_RegCmp_ExpNull|3|R.F|Cmp_Ind|5|ExpNull|0|"
                    "36|~TExpFz_Fator_Case|4|CASE|Con:|2|1|0|Exp:|2|0|1|ExpElse:|-1|"
                    "63|~TExpFz_Fator_RecDadoAppPar|5|RECDADOS(X,1)|NomeDado:|X|IndExpPar:|0|")
                  .toStdString());
}

// ClearValues against each node's own ClearValue, on random values, with nodes added between
// rounds and the list emptied and filled again with as many nodes.
TEST(ExpFzs, ClearValuesForgetsWhatEachNodeForgets)
{
    TExpFzs a(nullptr), b(nullptr);
    montaTodas(a);
    montaTodas(b);
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    // Adding or moving a draw changes all the rounds after it.
    std::mt19937 sorteio(1216);
    int novos = 0;
    // Builds one node for the list passed in. a and b get equal nodes but never share one, since
    // each list owns its own.
    auto novoNo = [&](TExpFzs &l, int tipo, const QString &nome) -> std::unique_ptr<TExpFz> {
        switch (tipo) {
        case 0:
            return std::make_unique<TExpFz_Cnt>(&l, nome);
        case 1:
            return std::make_unique<TExpFz_Fator_Alfa>(&l, nome);
        case 2:
            return std::make_unique<TExpFz_Fator_RegCmp>(&l, nome, 3);
        default:
            return std::make_unique<TExpFz>(&l, nome);
        }
    };
    const QChar tipos[] = {QChar(), QLatin1Char('C'), QLatin1Char('N'), QLatin1Char('D')};
    for (int rodada = 0; rodada < 300; ++rodada) {
        SCOPED_TRACE(rodada);
        const unsigned acao = sorteio() % 8;
        // One round in eight on average rebuilds both lists. The new list may have the same count
        // of 65 as the old one but holds other node objects, so a ClearValues that judged by the
        // count alone would miss them.
        if (acao == 0) {
            a.Clear();
            b.Clear();
            montaTodas(a);
            montaTodas(b);
        } else if (acao <= 2) {
            const int tipo = static_cast<int>(sorteio() % 4);
            // The counter never goes back, not even after Clear, so the name is always new and add
            // appends a node instead of returning an old one.
            const QString nome = QStringLiteral("no%1").arg(++novos);
            a.add(novoNo(a, tipo, nome));
            b.add(novoNo(b, tipo, nome));
        }
        ASSERT_EQ(a.Count(), b.Count());
        for (int i = 0; i < a.Count(); ++i) {
            // The value goes straight into fValor, on constants as well, and both lists get the
            // same one. Braces evaluate their parts from left to right, which keeps the order of
            // the draws fixed.
            const TValor v{tipos[sorteio() % 4], QString::number(sorteio() % 1000),
                           static_cast<long double>(sorteio() % 100)};
            a.getItem(i)->fValor = v;
            b.getItem(i)->fValor = v;
        }
        a.ClearValues();
        // In about a quarter of the rounds a second call follows at once and must change nothing.
        if (sorteio() % 4 == 0)
            a.ClearValues();
        for (int i = 0; i < b.Count(); ++i)
            b.getItem(i)->ClearValue();
        for (int i = 0; i < a.Count(); ++i) {
            const TValor &x = a.getItem(i)->fValor;
            const TValor &y = b.getItem(i)->fValor;
            EXPECT_EQ(x.Tipo, y.Tipo) << i;
            EXPECT_EQ(x.ValueS.texto(), y.ValueS.texto()) << i;
            // Qt compares a null and an empty QString as equal, so the line above cannot tell them
            // apart.
            EXPECT_EQ(x.ValueS.texto().isNull(), y.ValueS.texto().isNull()) << i;
            EXPECT_EQ(x.ValueN, y.ValueN) << i;
        }
    }
}

TEST(ExpFzs, ConstantsComputeTheirValueWhenRead)
{
    TExpFzs l(nullptr);
    // The value comes from the text without its outer spaces. For TExpFz_Cnt, 12 becomes numeric
    // while X1 becomes character with the number 0. The TExpFz_Fator_Alfa node stays character
    // even though its text 2,5 also yields the number 2.5, the comma being the decimal sign.
    carrega(l, fluxo("~3|37|~TExpFz_Cnt|0|12|37|~TExpFz_Cnt|1| X1 |38|~TExpFz_Fator_Alfa|2| 2,5 |"));
    ASSERT_EQ(l.Count(), 3);
    const TValor &doze = l.getItem(0)->fValor;
    EXPECT_EQ(doze.Tipo, QLatin1Char('N'));
    EXPECT_EQ(doze.ValueS, s("12"));
    EXPECT_EQ(doze.ValueN, 12);
    const TValor &x1 = l.getItem(1)->fValor;
    EXPECT_EQ(x1.Tipo, QLatin1Char('C'));
    EXPECT_EQ(x1.ValueS, s("X1"));
    EXPECT_EQ(x1.ValueN, 0);
    const TValor &alfa = l.getItem(2)->fValor;
    EXPECT_EQ(alfa.Tipo, QLatin1Char('C'));
    EXPECT_EQ(alfa.ValueS, s("2,5"));
    EXPECT_EQ(alfa.ValueN, 2.5L);
    // Constants keep their value through ClearValues; other nodes forget theirs.
    l.add(std::make_unique<TExpFz_Fator>(&l, s("fator")));
    l.getItem(3)->fValor.Tipo = QLatin1Char('C');
    l.ClearValues();
    EXPECT_EQ(l.getItem(0)->fValor.Tipo, QLatin1Char('N'));
    EXPECT_EQ(l.getItem(2)->fValor.Tipo, QLatin1Char('C'));
    EXPECT_TRUE(l.getItem(3)->fValor.Tipo.isNull());
    // Reused for both calls on purpose: it still holds 12 when the second one starts, so the null
    // type afterwards shows that obtemValor resets its output.
    TValor v;
    l.getItem(0)->obtemValor(v);
    EXPECT_EQ(v.ValueN, 12);
    l.getItem(3)->obtemValor(v);
    EXPECT_TRUE(v.Tipo.isNull()); // an abstract node has no value, and none is kept
}

TEST(ExpFzs, TolerancesTravelInHundredthsAndPrecisionIsComputed)
{
    TExpFzs l(nullptr);
    l.add(std::make_unique<TExpFz_Cnt>(&l, s("1")));
    // 1.999 times 100 is 199.9, which is cut to 199 and not rounded to 200, so the bound reads
    // back as 1.99.
    l.add(std::make_unique<TExpFz_Fator_Tolerance>(&l, s("T1"), 0, 0.05, 1.999));
    // In double arithmetic 0.29 times 100 falls slightly short of 29, and plain truncation would
    // write 28. The conversion has to give 29 here and still cut 199.9 to 199.
    l.add(std::make_unique<TExpFz_Fator_Tolerance>(&l, s("T2"), 0, 0.29, 0.5));
    l.add(std::make_unique<TExpFz_Fator_Precision>(&l, s("P3"), 0, 3));
    const QString texto = gravado(l);
    EXPECT_TRUE(texto.contains(fluxo("TolMin:|5|TolMax:|199|")));
    EXPECT_TRUE(texto.contains(fluxo("TolMin:|29|TolMax:|50|")));
    // The text carries the number of decimals but not the precision. Reading derives it again: 3
    // decimals give 0.001.
    EXPECT_TRUE(texto.endsWith(fluxo("IndExp:|0|QtdDec:|3|")));
    TExpFzs lida(nullptr);
    carrega(lida, texto);
    auto t1 = dynamic_cast<TExpFz_Fator_Tolerance *>(lida.getItem(1));
    auto t2 = dynamic_cast<TExpFz_Fator_Tolerance *>(lida.getItem(2));
    auto p3 = dynamic_cast<TExpFz_Fator_Precision *>(lida.getItem(3));
    ASSERT_TRUE(t1 && t2 && p3);
    EXPECT_DOUBLE_EQ(t1->fTolMin, 0.05);
    EXPECT_DOUBLE_EQ(t1->fTolMax, 1.99);
    EXPECT_DOUBLE_EQ(t2->fTolMin, 0.29);
    EXPECT_DOUBLE_EQ(p3->fPrecisao, 0.001);
    // After Clear the computed settings are -1.
    t1->Clear();
    p3->Clear();
    EXPECT_EQ(t1->fTolMin, -1);
    EXPECT_EQ(t1->fIndExp, -1);
    EXPECT_EQ(p3->fPrecisao, -1);
}

TEST(ExpFzs, EmptyListAndUnknownCodes)
{
    TExpFzs vazia(nullptr);
    EXPECT_EQ(gravado(vazia), fluxo("~0|"));
    TExpFzs lida(nullptr);
    carrega(lida, fluxo("~0|"));
    EXPECT_EQ(lida.Count(), 0);

    TExpFzs l(nullptr);
    carrega(l, fluxo("~3|37|~x|0|5|2|~TExpFz_OpUnaria|1|un|Ind: |0|99|~Whatever|2|w|"));
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.getItem(0)->ClassName(), s("TExpFz_Cnt")); // the code chooses the class, not the name token
    EXPECT_EQ(l.getItem(1)->ClassName(), s("TExpFz_OpUnaria"));
    EXPECT_EQ(l.getItem(2)->ClassName(), s("TExpFz"));
    // Writing back normalises what was read: code 2 becomes 1, the unknown 99 becomes 0, and the
    // name tokens take the real class names.
    EXPECT_EQ(gravado(l), fluxo("~3|37|~TExpFz_Cnt|0|5|1|~TExpFz_OpUnaria|1|un|Ind: |0|0|~TExpFz|2|w|"));
}

TEST(ExpFzs, EqualTextsAreOneNode)
{
    TExpFzs l(nullptr);
    EXPECT_EQ(l.add(std::make_unique<TExpFz_Fator_RegCmp>(&l, s("C100.VL_DOC"), 6)), 0);
    EXPECT_EQ(l.add(std::make_unique<TExpFz_Cnt>(&l, s("0"))), 1);
    // The text is already in the list, so the new node is dropped and the first one keeps its 6,
    // not 99. Callers have to go by the returned index. The lower-case text on the next line
    // counts as different and gets a node of its own.
    EXPECT_EQ(l.add(std::make_unique<TExpFz_Fator_RegCmp>(&l, s("C100.VL_DOC"), 99)), 0);
    EXPECT_EQ(l.add(std::make_unique<TExpFz_Fator_RegCmp>(&l, s("c100.vl_doc"), 6)), 2);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(dynamic_cast<TExpFz_Fator_RegCmp *>(l.getItem(0))->fCmp_Ind, 6);
    EXPECT_EQ(l.indexOfExp(s("0")), 1);
    EXPECT_EQ(l.indexOfExp(s("1")), -1);
    EXPECT_THROW(l.getItem(3), EListError);
    l.Clear();
    // Clear has to forget the texts along with the nodes. A leftover entry would let the next add
    // return the old index 1 in an empty list.
    EXPECT_EQ(l.indexOfExp(s("0")), -1);
    EXPECT_EQ(l.add(std::make_unique<TExpFz_Cnt>(&l, s("0"))), 0);
}

TEST(ExpFzs, AssignCopiesClassesIndexesOperandsAndValues)
{
    TExpFzs original(nullptr);
    montaTodas(original);
    // Puts a value on a node that is not a constant, so that finding it in the copy shows Assign
    // carries over current values and not just the structure.
    original.getItem(9)->fValor = TValor{QLatin1Char('C'), s("T"), 0};
    TExpFzs copia(nullptr);
    // An earlier node that Assign has to remove, from the search by text as well as from the list.
    copia.add(std::make_unique<TExpFz_Cnt>(&copia, s("velho")));
    copia.Assign(original);
    ASSERT_EQ(copia.Count(), original.Count());
    for (int i = 0; i < copia.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(campos(*copia.getItem(i)).toStdString(), campos(*original.getItem(i)).toStdString());
        EXPECT_NE(copia.getItem(i), original.getItem(i));
        EXPECT_EQ(copia.getItem(i)->fOwner, &copia);
    }
    EXPECT_EQ(copia.getItem(9)->fValor.ValueS, s("T"));
    EXPECT_EQ(copia.indexOfExp(s("velho")), -1);
    EXPECT_EQ(copia.indexOfExp(s("DOC")), 40);
}

TEST(ExpFzs, ADamagedListIsRefusedWhenRead)
{
    struct Row
    {
        const char *name, *texto, *mensagem;
    };
    // An operand is valid as -1 or from 0 to count - 1. With a repeated text, the second "1"
    // merges into node 0, so "NOT 1" moves from index 2 to index 1 while its operand still says 1,
    // which is now the node itself. When two nodes depend on each other, the message names the
    // first one. The last rows give counts that the text cannot satisfy, and these must end in a
    // layout error too.
    const Row rows[] = {
        {"operand past the end", "~2|37|~c|0|1|3|~n|1|NOT 1|Ind: |2|",
         "Expressão compilada inválida: o nó 1 (\"NOT 1\") aponta para o nó 2, fora da lista de 2 nós."},
        {"negative operand other than -1", "~2|37|~c|0|1|5|~o|1|OR|Left:|0|Right:|-2|",
         "Expressão compilada inválida: o nó 1 (\"OR\") aponta para o nó -2, fora da lista de 2 nós."},
        {"node that is its own operand", "~1|3|~n|0|NOT X|Ind: |0|",
         "Expressão compilada inválida: o nó 0 (\"NOT X\") depende de si mesmo."},
        {"two nodes that depend on each other", "~2|3|~n|0|NOT A|Ind: |1|3|~n|1|NOT B|Ind: |0|",
         "Expressão compilada inválida: o nó 0 (\"NOT A\") depende de si mesmo."},
        {"a repeated text shifts the later nodes onto themselves", "~3|37|~c|0|1|37|~c|1|1|3|~n|2|NOT 1|Ind: |1|",
         "Expressão compilada inválida: o nó 1 (\"NOT 1\") depende de si mesmo."},
        {"CASE with more conditions than values", "~2|37|~c|0|1|36|~k|1|CASE|Con:|2|0|0|Exp:|1|0|ExpElse:|-1|",
         "Expressão compilada inválida: o nó 1 (\"CASE\") tem 2 condições e 1 valores."},
        {"count larger than the text", "~5|37|~c|0|1|",
         "Arquivo de contexto incompleto: terminou durante a leitura de nós de expressão compilada."},
        {"negative count", "~-1|", "Quantidade inválida de nós de expressão compilada no arquivo de contexto: -1."},
        {"integer list count larger than the text", "~1|61|~m|0|R.A@B|CmpsInd:|9|1|",
         "Arquivo de contexto incompleto: terminou durante a leitura de lista de índices."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TExpFzs l(nullptr);
        try {
            carrega(l, fluxo(r.texto));
            ADD_FAILURE() << "read";
        } catch (const ELayoutError &e) {
            EXPECT_EQ(e.message().toStdString(), std::string(r.mensagem));
        }
    }
    // An operand read from a label position that is no integer raises the conversion error.
    TExpFzs l(nullptr);
    EXPECT_THROW(carrega(l, fluxo("~1|3|~n|0|NOT|Ind: |um|")), EConvertError);
    // A forward operand is fine as long as nothing loops.
    TExpFzs adiante(nullptr);
    // Node 0 points at nodes 1 and 2, which come later in the text. The range of its operands can
    // therefore be judged only once the nodes after it are known.
    carrega(adiante, fluxo("~3|6|~a|0|A AND B|Left:|1|Right:|2|37|~c|1|1|37|~c|2|2|"));
    EXPECT_EQ(adiante.Count(), 3);
}

TEST(ExpFzs, DumpFormFollowsTheOperands)
{
    TExpFzs l(nullptr);
    l.add(std::make_unique<TExpFz_Cnt>(&l, s("1")));
    l.add(std::make_unique<TExpFz_NOT>(&l, s("NOT 1"), 0));
    l.add(std::make_unique<TExpFz_AND>(&l, s("1 AND NOT 1"), 0, 1));
    TContextoEnumerator e;
    // With true the node is written without its code and is followed by its operands, left before
    // right and each with its own operands first. Node 0 appears twice, as the left operand and
    // again below NOT, because a shared node is repeated for each use.
    l.getItem(2)->saveTxt(e, true);
    EXPECT_EQ(e.Text(), fluxo("~TExpFz_AND|2|1 AND NOT 1|Left:|0|Right:|1|~TExpFz_Cnt|0|1|"
                              "~TExpFz_NOT|1|NOT 1|Ind: |0|~TExpFz_Cnt|0|1|"));
}

TEST(ExpFzs, IntegerLists)
{
    TExpFzListInteger l = lista({4, 5, 6});
    EXPECT_EQ(l.add(7), 3);
    // Swaps by position: 4, 5, 6, 7 becomes 7, 5, 6, 4.
    l.Exchange(0, 3);
    EXPECT_EQ(l.getItem(0), 7);
    EXPECT_EQ(l.getItem(3), 4);
    l.setItem(1, -1);
    EXPECT_EQ(l.getItem(1), -1);
    EXPECT_THROW(l.getItem(4), EListError);
    // The refused swap must leave the list as it was; the text below still starts its items with
    // 7.
    EXPECT_THROW(l.Exchange(0, 9), EListError);
    TContextoEnumerator e;
    l.saveTxt(e);
    // The first 4 is the length and the last one is an item.
    EXPECT_EQ(e.Text(), fluxo("4|7|-1|6|4|"));
    e.First();
    // Starts with an item of its own to show that reading replaces the content: the result has 4
    // items, not 5.
    TExpFzListInteger lida = lista({1});
    lida.carregaTxt(e);
    EXPECT_EQ(lida.Count(), 4);
    EXPECT_EQ(lida.getItem(3), 4);
}

/*
 * Pins down how a condition, an ordered list of rules that each hold their own factors, is built,
 * copied, searched, walked and stored as text. Most tests start from one sample rule with two
 * factors, whose ownership passes to the condition through addRegra. The storage tests write a
 * condition into a TContextoEnumerator, rewind it with First and load it into a second condition,
 * so both directions must agree on the order and number of tokens.
 */
#include "layout/condicao.h"

#include "layout/contexto_enumerator.h"
#include "layout/layout_error.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/texto_teste.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// The expressions are given in lower case on purpose, because the tests rely on the constructors
// changing them. F1 has an Fz text with the number 4, while F2 has an empty one with -1.
std::unique_ptr<TRegra> regraExemplo()
{
    auto r = std::make_unique<TRegra>(s("Regra do Campo VL_DOC"), s("EI"), s("f"), s("D"), s("c100.vl_doc > 0"),
                                      s("#6>0"), 3, s("E- valor inválido. "), s("doc"), QString(), s("C100"),
                                      s("VL_DOC"), QString());
    r->addFator(std::make_unique<TFator>(s("F1"), s("c100.vl_merc > 0"), s("#7>0"), 4, QString(), s("d1")));
    r->addFator(std::make_unique<TFator>(s("F2"), s("1 = 1"), QString(), -1, s("m2"), QString()));
    return r;
}

} // namespace

TEST(Condicao, WhenARuleApplies)
{
    TRegra r(s("r"), s("EI"), s("f"), s("D"), s("x"), QString(), -1, QString(), QString(), QString(), QString(),
             QString(), QString());
    EXPECT_TRUE(r.aplicavel(QLatin1Char('E'), QLatin1Char('f'), QLatin1Char('D')));
    EXPECT_FALSE(r.aplicavel(QLatin1Char('V'), QLatin1Char('f'), QLatin1Char('D')));
    // The comparison is case-sensitive: the rule holds 'f', so 'F' does not match.
    EXPECT_FALSE(r.aplicavel(QLatin1Char('E'), QLatin1Char('F'), QLatin1Char('D')));
    // The types are a set of letters: "EI" accepted 'E', "I" alone no longer does.
    r.TipoValidacao = s("I");
    EXPECT_FALSE(r.aplicavel(QLatin1Char('E'), QLatin1Char('f'), QLatin1Char('D')));
    // An empty set is no wildcard; 'E' is refused.
    r.TipoValidacao.clear();
    EXPECT_FALSE(r.aplicavel(QLatin1Char('E'), QLatin1Char('f'), QLatin1Char('D')));
}

TEST(Condicao, CreatedExpressionsAreUpperCaseCopiesKeepTheRuleTexts)
{
    std::unique_ptr<TRegra> r = regraExemplo();
    EXPECT_EQ(r->RegraGeral, s("C100.VL_DOC > 0"));
    EXPECT_EQ(r->getItem(0)->RegraFator, s("C100.VL_MERC > 0"));
    // Writing to the fields directly bypasses the constructors' upper-casing, so the copies below
    // start from lower-case text.
    r->RegraGeral = s("c100.vl_doc > 0");
    r->getItem(1)->RegraFator = s("a = b");
    r->getItem(1)->RegraFatorCrv = s("a=b");

    TRegra copia;
    copia.Assign(*r);
    EXPECT_EQ(copia.RegraGeral, s("c100.vl_doc > 0"));
    // Rule and factor differ here: the copied rule keeps "c100.vl_doc > 0" as it stood, but the
    // factor's "a = b" arrives as "A = B". Clone behaves the same way.
    EXPECT_EQ(copia.getItem(1)->RegraFator, s("A = B"));
    EXPECT_EQ(copia.getItem(1)->RegraFatorCrv, s("A=B"));
    EXPECT_EQ(copia.getItem(0)->RegraFatorFz, 4);
    EXPECT_EQ(copia.IdCampoCritica, s("VL_DOC"));

    std::unique_ptr<TRegra> clone = r->Clone();
    EXPECT_EQ(clone->RegraGeral, s("c100.vl_doc > 0"));
    EXPECT_EQ(clone->getItem(1)->RegraFator, s("A = B"));
    EXPECT_EQ(clone->Count(), 2);
    // The clone has factor objects of its own, so changing one rule's factors leaves the other's
    // alone.
    EXPECT_NE(clone->getItem(0), r->getItem(0));
}

TEST(Condicao, LookUpsCompareExactly)
{
    TCondicao c;
    c.addRegra(regraExemplo());
    TRegra *vazia = c.addRegra();
    EXPECT_EQ(vazia->RegraGeralFz, -1);
    EXPECT_EQ(c.indexOfRegra(s("Regra do Campo VL_DOC")), 0);
    EXPECT_EQ(c.indexOfRegra(s("regra do campo vl_doc")), -1);
    const TRegra *r = c.getItem(0);
    EXPECT_EQ(r->getFator(s("F2"))->MensagemFator, s("m2"));
    // A failed search reports absence by its return value, nullptr or -1, whereas a bad index
    // raises EListError.
    EXPECT_EQ(r->getFator(s("f2")), nullptr);
    EXPECT_EQ(r->indexOfFator(s("F1")), 0);
    EXPECT_EQ(r->indexOfFator(s("F3")), -1);
    // With two factors the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(r->getItem(2), EListError);
    EXPECT_THROW(c.getItem(-1), EListError);
    EXPECT_THROW(c.getItem(2), EListError);
}

TEST(Condicao, SetItemAssignsIntoThePlace)
{
    TCondicao c;
    c.addRegra();
    TRegra *lugar = c.getItem(0);
    // The source rule is a temporary that dies with this statement. The place keeps its address,
    // so pointers from getItem stay valid, and its two factors must be its own.
    c.setItem(0, *regraExemplo());
    EXPECT_EQ(c.getItem(0), lugar);
    EXPECT_EQ(lugar->Count(), 2);
    TFator f(s("F9"), s("x"), QString(), 8, s("m"), s("d"));
    lugar->setItem(1, f);
    EXPECT_EQ(lugar->getItem(1)->Idfator, s("F9"));
    EXPECT_THROW(lugar->setItem(5, f), EListError);
}

TEST(Condicao, Enumerators)
{
    TCondicao vazia;
    // An enumerator starts before the first item, so moveNext has to succeed before current is
    // used.
    TCondicaoEnumerator ev = vazia.getEnumerator();
    EXPECT_FALSE(ev.moveNext());
    TRegra semFatores;
    EXPECT_FALSE(semFatores.getEnumerator().moveNext());

    TCondicao c;
    c.addRegra(regraExemplo());
    // This second rule has no factors: the inner loop runs zero times for it and only F1 and F2
    // are collected.
    c.addRegra()->Nome = s("segunda");
    QStringList nomes, fatores;
    for (TCondicaoEnumerator e = c.getEnumerator(); e.moveNext();) {
        nomes << e.current()->Nome;
        for (TRegraEnumerator f = e.current()->getEnumerator(); f.moveNext();)
            fatores << f.current()->Idfator;
    }
    EXPECT_EQ(nomes, (QStringList{s("Regra do Campo VL_DOC"), s("segunda")}));
    EXPECT_EQ(fatores, (QStringList{s("F1"), s("F2")}));
}

TEST(Condicao, TextFormRoundTripKeepsTextsAsStored)
{
    TCondicao c;
    c.addRegra(regraExemplo());
    c.getItem(0)->RegraGeral = s("c100.vl_doc > 0");
    c.getItem(0)->getItem(0)->MensagemFator = QString(); // a blank factor message loads and saves
    TContextoEnumerator e;
    c.salvaTxt(e);
    // A marker behind the condition: if loading consumed one token too many or too few, the Next
    // after it would not return "depois".
    e.add(s("depois"));
    e.First();
    TCondicao lida;
    lida.carregaTxt(e);
    EXPECT_EQ(e.Next(), s("depois"));
    ASSERT_EQ(lida.Count(), 1);
    const TRegra *r = lida.getItem(0);
    EXPECT_EQ(r->RegraGeral, s("c100.vl_doc > 0"));
    EXPECT_EQ(r->RegraGeralFz, 3);
    EXPECT_EQ(r->IdRegistroCritica, s("C100"));
    ASSERT_EQ(r->Count(), 2);
    EXPECT_TRUE(r->getItem(0)->MensagemFator.isEmpty());
    EXPECT_EQ(r->getItem(1)->RegraFatorFz, -1);
    // Saving the loaded condition again and comparing whole texts also covers the stored fields
    // that have no check of their own above.
    TContextoEnumerator de_novo;
    lida.salvaTxt(de_novo);
    de_novo.add(s("depois"));
    EXPECT_EQ(de_novo.Text(), e.Text());
}

TEST(Condicao, AConditionWithoutRulesIsALineBreakAndZero)
{
    TCondicao c;
    TContextoEnumerator e;
    c.salvaTxt(e);
    // The line break carries no separator of its own; only the count "0" is closed by one.
    EXPECT_EQ(e.Text(), s("\r\n0") + QString(TContextoEnumerator::Separator()));
    e.First();
    TCondicao lida;
    lida.addRegra();
    lida.Clear();
    lida.carregaTxt(e);
    EXPECT_EQ(lida.Count(), 0);
}

TEST(Condicao, AMalformedCountRaisesToTheCaller)
{
    TContextoEnumerator e;
    // The literal is a line break followed by the letters "um", which is what gets read where the
    // rule count belongs.
    e.loadFromText(s("\r\num") + QString(TContextoEnumerator::Separator()));
    TCondicao c;
    EXPECT_THROW(c.carregaTxt(e), EConvertError);
}

TEST(Condicao, AssignClonesEveryRule)
{
    TCondicao c;
    c.addRegra(regraExemplo());
    TCondicao copia;
    copia.addRegra()->Nome = s("velha");
    copia.Assign(c);
    ASSERT_EQ(copia.Count(), 1);
    EXPECT_NE(copia.getItem(0), c.getItem(0));
    EXPECT_EQ(copia.getItem(0)->Nome, c.getItem(0)->Nome);
    // Assigning a condition to itself must keep its rule; emptying the target before copying would
    // leave zero.
    copia.Assign(copia);
    EXPECT_EQ(copia.Count(), 1);
}

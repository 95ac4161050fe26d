/*
 * Checks the function nodes of rule expressions by the value they give: type letter, text and
 * number. The tests put the nodes together by hand through Nos instead of compiling rule text, set
 * field values with defineValor and run the root's index through TExpFzs::execute. calcula makes a
 * new node list for each evaluation; tests that keep one list call ClearValues before evaluating
 * the same nodes with other values, since nodes hold what they computed. Field values,
 * accumulators and tables sit in the context, so the steps within a test build on each other.
 */
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "layout/tabela_referencia.h"
#include "platform/errors/errors.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"
#include "rules/rt_contexto.h"
#include "rules/tests/contexto_avaliacao.h"
#include "rules/validator_utils.h"
#include "tools/testsupport/texto_teste.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace test_avaliacao_funcoes {

using namespace tavir;
using tavir::test::campo;
using tavir::test::defineValor;
using tavir::test::indiceCampo;
using tavir::test::Nos;
using tavir::test::valor;

namespace {

// Joins the parts of an accumulator key: "5102" + o + "000" is the key of CST 000 under CFOP 5102.
const QString o = QString(QChar(kSeparadorChaveAgrupador));

// The 80 bits of a number, so that two readings compare bit for bit.
std::string bits(long double v)
{
    // A long double of this format takes more storage than its ten bytes, and the padding has no
    // set value, so it is left out. Comparing bytes also tells 0 from -0, which == does not.
    unsigned char b[10];
    std::memcpy(b, &v, 10);
    return std::string(reinterpret_cast<const char *>(b), 10);
}

TExpFzListInteger lista(std::initializer_list<int> v)
{
    TExpFzListInteger l;
    for (int i : v)
        l.add(i);
    return l;
}

class Funcoes : public ::testing::Test
{
protected:
    void SetUp() override { test::montaContextoAvaliacao(ctx); }
    // servicos is declared after ctx and so destroyed before it; the pointer is cleared here so
    // that the context does not outlive what it points to.
    void TearDown() override { ctx.ServicosValidador = nullptr; }

    // monta builds the nodes and returns the index of the root. pCampo is the current field, whose
    // decimals decide how a computed number is written, and pRegra supplies the factors. The
    // result is returned by value because the node list ends with the call.
    TValor calcula(const std::function<int(Nos &)> &monta, TCampoZET *pCampo = nullptr, TRegra *pRegra = nullptr)
    {
        TExpFzs l(&ctx);
        Nos n(l);
        return l.execute(monta(n), pCampo, pRegra);
    }

    // A one-argument function of a given value.
    template <class F>
    TValor de(const TValor &x, TCampoZET *pCampo = nullptr)
    {
        // Each function can go by the name "f" because calcula makes a new list; within one list
        // two nodes of the same text would be one node.
        return calcula([&](Nos &n) { return n.no<F>(s("f"), n.valor(x)); }, pCampo);
    }

    QString mensagemDe(const std::function<int(Nos &)> &monta)
    {
        // An evaluation that does not throw gives an empty text, which fails the comparison with
        // the expected message. Exceptions that are not a TavirError pass through to the test.
        try {
            calcula(monta);
        } catch (const TavirError &e) {
            return e.message();
        }
        return QString();
    }

    TContextoZET ctx;
    test::ServicosTeste servicos;
};

void confere(const TValor &r, char tipo, const char *texto, long double numero)
{
    EXPECT_EQ(r.Tipo, QLatin1Char(tipo));
    EXPECT_EQ(r.ValueS, QString::fromUtf8(texto));
    // Results such as 33.33 have no exact binary form, so the number is compared within 1e-9;
    // tests that need the exact value use bits or EXPECT_EQ.
    EXPECT_NEAR(static_cast<double>(r.ValueN), static_cast<double>(numero), 1e-9);
}

} // namespace

// --- Factors ----------------------------------------------------------------------------------

class Fatores : public Funcoes
{
protected:
    void SetUp() override
    {
        // The base fills the context first, since the nodes below look up its fields by record and
        // name.
        Funcoes::SetUp();
        regra.Nome = s("Valor do documento");
        n = std::make_unique<Nos>(l);
        const int vl = n->campo("C100", "VL_DOC");
        const int desc = n->campo("C100", "VL_DESC");
        const int zero = n->cnt(s("0"));
        const int f1 = n->no<TExpFz_Rge>(s("C100.VL_DOC>=0"), vl, zero);
        const int f2 = n->no<TExpFz_Rge>(s("C100.VL_DOC>=C100.VL_DESC"), vl, desc);
        // A factor node carries the position of its factor in the rule, from 0, so 1 is F2. The
        // factor need not exist yet, but the addFator calls below must keep the order F1, F2, F3.
        const int fator2 = n->no<TExpFz_Fator_Factor>(s("FACTOR.F2"), 1);
        // F3 holds F2: its failure and F2's are both described, with F2's message only.
        const int f3 = n->no<TExpFz_AND>(s("C100.VL_DESC>=0 AND FACTOR.F2"), n->no<TExpFz_Rge>(s("C100.VL_DESC>=0"), desc, zero),
                                         fator2);
        regra.addFator(std::make_unique<TFator>(s("F1"), s("C100.VL_DOC >= 0"), QString(), f1,
                                                s("E- O valor do documento é negativo. "), QString()));
        regra.addFator(std::make_unique<TFator>(s("F2"), s("C100.VL_DOC >= C100.VL_DESC"), QString(), f2,
                                                s("E- O desconto excede o documento. "), QString()));
        // The message of F3 is two blanks and not empty: a blank message adds nothing to the
        // critiques, while an empty one is answered with the text that a message is missing.
        regra.addFator(std::make_unique<TFator>(s("F3"), s("C100.VL_DESC >= 0 AND FACTOR.F2"), QString(), f3, s("  "),
                                                QString()));
        fator1 = n->no<TExpFz_Fator_Factor>(s("FACTOR.F1"), 0);
        fator3 = n->no<TExpFz_Fator_Factor>(s("FACTOR.F3"), 2);
    }

    // The nodes and the rule are kept for the whole test, unlike those of calcula, so that one set
    // of factors can be run again with other field values.
    TExpFzs l{&ctx};
    std::unique_ptr<Nos> n;
    TRegra regra;
    int fator1 = -1, fator3 = -1;
};

TEST_F(Fatores, AFailingFactorRecordsItsMessageAndDescription)
{
    defineValor(ctx, "C100", "VL_DOC", s("10,00"));
    defineValor(ctx, "C100", "VL_DESC", s("2,00"));
    EXPECT_EQ(l.execute(fator1, nullptr, &regra).ValueS, s("T"));
    EXPECT_TRUE(l.MensagensErro().isEmpty());
    EXPECT_EQ(l.execute(fator3, nullptr, &regra).ValueS, s("T"));

    // Without this the nodes would still answer with the discount of 2,00. With 20,00 against a
    // document of 10,00, F2 is false, and F3 fails through it although 20 >= 0 holds.
    l.ClearValues();
    defineValor(ctx, "C100", "VL_DESC", s("20,00"));
    EXPECT_EQ(l.execute(fator3, nullptr, &regra).ValueS, s("F"));
    EXPECT_EQ(l.MensagensErro(), QStringList({s("E- O desconto excede o documento. ")}));
    // F2 comes first because it is computed while F3 is still being evaluated.
    EXPECT_EQ(l.RegrasErro(), QStringList({s("Valor do documento (Fator F2)\r\nC100.VL_DOC >= C100.VL_DESC"),
                                           s("Valor do documento (Fator F3)\r\nC100.VL_DESC >= 0 AND FACTOR.F2")}));
    // A new execute starts new lists.
    EXPECT_EQ(l.execute(fator1, nullptr, &regra).ValueS, s("T"));
    EXPECT_TRUE(l.MensagensErro().isEmpty());
    EXPECT_TRUE(l.RegrasErro().isEmpty());
}

TEST_F(Fatores, AFactorWithoutMessageSaysSo)
{
    defineValor(ctx, "C100", "VL_DOC", s("10,00"));
    defineValor(ctx, "C100", "VL_DESC", s("1,00"));
    const int falso = n->no<TExpFz_Rgt>(s("C100.VL_DESC>C100.VL_DOC"), n->campo("C100", "VL_DESC"), n->campo("C100", "VL_DOC"));
    // The new factor takes position 2, the one fator3 carries, so the existing node now runs this
    // expression: 1,00 > 10,00 is false.
    regra.setItem(2, TFator(s("F3"), s("C100.VL_DESC > C100.VL_DOC"), QString(), falso, QString(), QString()));
    EXPECT_EQ(l.execute(fator3, nullptr, &regra).ValueS, s("F"));
    EXPECT_EQ(l.MensagensErro(),
              QStringList({s("Falta definir mensagem de erro para regra do fator \"F3\" da regra \"Valor do documento\"")}));
}

TEST_F(Fatores, FactorsInCaseBranchesNameTheConditionAndInConditionsRecordNothing)
{
    defineValor(ctx, "C100", "VL_DOC", s("10,00"));
    defineValor(ctx, "C100", "VL_DESC", s("20,00"));
    const int ind = n->campo("C100", "IND_OPER");
    const int cond = n->no<TExpFz_Req>(s("C100.IND_OPER=1"), ind, n->alfa(s("1")));
    // Finds by its text the node that SetUp made, since the fixture keeps no index for it.
    const int fator2 = l.indexOfExp(s("FACTOR.F2"));
    // CASE(FACTOR.F2: 1, C100.IND_OPER=1: FACTOR.F1 AND FACTOR.F2, T)
    const int ambos = n->no<TExpFz_AND>(s("FACTOR.F1 AND FACTOR.F2"), fator1, fator2);
    const int caso =
        n->no<TExpFz_Fator_Case>(s("CASE"), lista({fator2, cond}), lista({n->cnt(s("1")), ambos}), n->alfa(s("T")));
    // F2 is false (10,00 >= 20,00), so the first branch is passed over. The second condition
    // holds, and its branch is T AND F, that is F.
    defineValor(ctx, "C100", "IND_OPER", s("1"));
    EXPECT_EQ(l.execute(caso, nullptr, &regra).ValueS, s("F"));
    // F2 was computed inside the first condition, where factors record nothing; the branch
    // reads its cached value, so nothing is recorded at all.
    EXPECT_TRUE(l.MensagensErro().isEmpty());
    EXPECT_TRUE(l.RegrasErro().isEmpty());

    l.ClearValues();
    // -1 stands for no ELSE. Here F2 is first computed inside a branch, so it is recorded, with
    // the text of the condition that led to it.
    const int caso2 = n->no<TExpFz_Fator_Case>(s("CASE2"), lista({cond}), lista({fator2}), -1);
    EXPECT_EQ(l.execute(caso2, nullptr, &regra).ValueS, s("F"));
    EXPECT_EQ(l.RegrasErro(), QStringList({s("Valor do documento (Fator F2)\r\nCaso: \r\nC100.IND_OPER=1\r\nentão: "
                                             "\r\nC100.VL_DOC >= C100.VL_DESC")}));
    // The CASE must put both back when it ends; otherwise a later factor would name a condition
    // that no longer applies, or record nothing.
    EXPECT_EQ(l.fIndCondicaoCase, -1);
    EXPECT_TRUE(l.fRegistraMensagens);
}

TEST_F(Fatores, FactorsNeedTheirRule)
{
    EXPECT_THROW(l.execute(fator1, nullptr, nullptr), EAvaliacaoExpressao);
    // The rule has three factors, at positions 0 to 2, so position 8 is out of range.
    const int fora = n->no<TExpFz_Fator_Factor>(s("FACTOR.F9"), 8);
    EXPECT_THROW(l.execute(fora, nullptr, &regra), EListError);
    defineValor(ctx, "C100", "SER", s("talvez"));
    // Position 3 is the one TXT takes in the next statement, after the three factors of SetUp.
    const int texto = n->no<TExpFz_Fator_Factor>(s("FACTOR.TXT"), 3);
    regra.addFator(std::make_unique<TFator>(s("TXT"), s("C100.SER"), QString(), n->campo("C100", "SER"), QString(),
                                            QString()));
    EXPECT_THROW(l.execute(texto, nullptr, &regra), EConvertError); // no truth value
}

// --- Choices ---------------------------------------------------------------------------------

TEST_F(Funcoes, CaseAndIifChooseAndWriteNumbersAsTheField)
{
    // Sets IND_OPER and evaluates a CASE whose conditions and branches are paired by position: "0"
    // leads to the number 3, "1" to the text "saída". Without comElse the ELSE index is -1. atual
    // is the current field.
    auto caso = [&](const char *ind, bool comElse, TCampoZET *atual) {
        defineValor(ctx, "C100", "IND_OPER", s(ind));
        return calcula(
            [&](Nos &n) {
                const int c0 = n.no<TExpFz_Req>(s("IND=0"), n.campo("C100", "IND_OPER"), n.alfa(s("0")));
                const int c1 = n.no<TExpFz_Req>(s("IND=1"), n.campo("C100", "IND_OPER"), n.alfa(s("1")));
                return n.no<TExpFz_Fator_Case>(s("CASE"), lista({c0, c1}), lista({n.cnt(s("3")), n.alfa(s("saída"))}),
                                               comElse ? n.cnt(s("7,5")) : -1);
            },
            atual);
    };
    TCampoZET *vl = campo(ctx, "C100", "VL_DOC");
    TCampoZET *item = campo(ctx, "C170", "NUM_ITEM");
    // The same 3 is written with the two decimals of VL_DOC, without decimals for NUM_ITEM, and
    // plainly when there is no current field.
    confere(caso("0", false, vl), 'N', "3,00", 3);
    confere(caso("0", false, item), 'N', "3", 3);
    confere(caso("0", false, nullptr), 'N', "3", 3);
    confere(caso("1", false, vl), 'C', "saída", 0);
    // When no condition holds and there is no ELSE, the answer is the text "F".
    confere(caso("2", false, vl), 'C', "F", 0);
    confere(caso("2", true, vl), 'N', "7,50", 7.5L);
    // The rounding for a field without decimals touches the text alone: it becomes "8" while the
    // number stays 7.5.
    confere(caso("2", true, item), 'N', "8", 7.5L);

    auto iif = [&](const char *cond, TCampoZET *atual) {
        return calcula(
            [&](Nos &n) {
                return n.no<TExpFz_Fator_Iif>(s("IIF"), n.valor(valor('C', s(cond))), n.cnt(s("3")), n.alfa(s("não")));
            },
            atual);
    };
    // "T" and "V" both count as true.
    confere(iif("T", vl), 'N', "3,00", 3);
    confere(iif("V", item), 'N', "3", 3);
    confere(iif("F", vl), 'C', "não", 0);
    // A condition that is neither true nor false, the empty text included, throws instead of
    // falling to the second branch.
    EXPECT_THROW(iif("", vl), EConvertError);
    EXPECT_THROW(iif("talvez", vl), EConvertError);
}

// --- Field functions -------------------------------------------------------------------------

TEST_F(Funcoes, SumsOfFields)
{
    auto soma = [&](const char *reg, const char *nome, bool comPadrao) {
        return calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_Soma>(s("SUM"), indiceCampo(ctx, reg, nome), comPadrao ? n.cnt(s("-5")) : -1);
        });
    };
    // Before a value has been added, SUM gives the default, or an empty text without one, and the
    // type is 'C', not 'N'.
    confere(soma("C100", "VL_DOC", false), 'C', "", 0);
    confere(soma("C100", "VL_DOC", true), 'C', "-5", 0); // "-5" is no number of the layout
    // 1200.5 - 1201.5 = -1. Once there is a sum it is returned as a number and the default of -5
    // is no longer used.
    campo(ctx, "C100", "VL_DOC")->RefCampoRunTime->fazerSoma(1200.5);
    campo(ctx, "C100", "VL_DOC")->RefCampoRunTime->fazerSoma(-1201.5);
    confere(soma("C100", "VL_DOC", true), 'N', "-1,00", -1);
    // Two different failures are told apart: VL_DESC has no function processing at all, while
    // COD_PART below has it but without the sum.
    EXPECT_EQ(mensagemDe([&](Nos &n) { return n.no<TExpFz_Fator_Soma>(s("SUM(C100.VL_DESC)"), indiceCampo(ctx, "C100", "VL_DESC"), -1); }),
              s("Erro no avaliador de expressão.\r\n Condição: SUM(C100.VL_DESC)\r\n Registro: C100\r\n Campo não "
                "possui processamento de funcao ativado: (C100,VL_DESC)"));
    // With a validator that knows the current line, the message gains the part "Linha: 8"; the
    // message above, made without a validator, has none.
    ctx.ServicosValidador = &servicos;
    servicos.recNo = 8;
    EXPECT_EQ(mensagemDe([&](Nos &n) { return n.no<TExpFz_Fator_Soma>(s("SUM(0150.COD_PART)"), indiceCampo(ctx, "0150", "COD_PART"), -1); }),
              s("Erro no avaliador de expressão.\r\n Condição: SUM(0150.COD_PART)\r\n Registro: 0150\r\n Linha: 8\r\n "
                "Campo não possui a funcao de soma ativada: (0150,COD_PART)"));
}

TEST_F(Funcoes, PreviousValuesAndKeyTables)
{
    auto anterior = [&] {
        return calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_Previous>(s("PREVIOUS"), indiceCampo(ctx, "C100", "NUM_DOC"), n.cnt(s("99")));
        });
    };
    // Before the field has had a value, the default is returned. Afterwards the text is kept as it
    // was read, zeros included, and the number is read from it: "000123" gives 123.
    confere(anterior(), 'N', "99", 99);
    defineValor(ctx, "C100", "NUM_DOC", s("000123"));
    confere(anterior(), 'N', "000123", 123);
    defineValor(ctx, "C100", "NUM_DOC", s("0"));
    confere(anterior(), 'N', "0", 0); // the text "0" is not blank

    // The key table belongs to the run-time side of the field, so a value put here is found by
    // nodes of later lists.
    TTabelaVirtual *chaves = campo(ctx, "0150", "COD_PART")->RefCampoRunTime->TabelaVirtual();
    chaves->addS(s("P001"), s("12,5"));
    auto chave = [&](const char *k) {
        return calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_RegChv>(s("GET"), indiceCampo(ctx, "0150", "COD_PART"), n.alfa(s(k)));
        });
    };
    // A value found keeps the type 'C' yet carries its number, 12.5. A key that is not in the
    // table gives an empty text and 0, without an error.
    confere(chave("P001"), 'C', "12,5", 12.5L);
    confere(chave("P002"), 'C', "", 0);
    // A field that keeps no key table is an error, unlike a missing key.
    EXPECT_EQ(mensagemDe([&](Nos &n) {
                  return n.no<TExpFz_Fator_RegChv>(s("GET2"), indiceCampo(ctx, "C100", "NUM_DOC"), n.alfa(s("1")));
              }),
              s("Campo \"NUM_DOC\" do registro \"C100\" não tem controle de lista de chaves ativado"));
}

TEST_F(Funcoes, DatesInYearMonthDayOrder)
{
    auto ymd = [&](const char *reg, const char *nome, const char *v) {
        defineValor(ctx, reg, nome, s(v));
        return calcula([&](Nos &n) { return n.no<TExpFz_Fator_RegYmd>(s("REGYMD"), indiceCampo(ctx, reg, nome)); });
    };
    // The text is taken apart by position: "31122023" gives "2023" + "12" + "31", and the number
    // is read from the reordered text.
    confere(ymd("C100", "DT_DOC", "31122023"), 'D', "20231231", 20231231);
    confere(ymd("0000", "DT_REF", "122023"), 'D', "122023", 122023); // other formats stay as read
    confere(ymd("C100", "DT_DOC", ""), 'D', "", 0);
    EXPECT_THROW(ymd("C100", "DT_DOC", "31-12-23"), EConvertError);
    // Digits or not, short or long, the number is the text's, under every rounding mode.
    for (const int modo : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO})
        for (const char *v : {"31122023", "01010001", "00000000", "99999999", "3112202", "311220", "3", "1,122023",
                              "3112 023", " 1122023", "311220231", "01,01,20", "3112202\xe9"}) {
            SCOPED_TRACE(std::string(v) + " " + std::to_string(modo));
            const QString texto = s(v);
            // The same cuts are made at any length: "3112202" gives "202" + "12" + "31" =
            // "2021231", and "3" gives "3".
            const QString escrito = texto.mid(4, 4) + texto.mid(2, 2) + texto.mid(0, 2);
            // The expected and the actual reading both run under this mode. Each catches
            // EConvertError on its own, so that the reset below is still reached when a text is no
            // number.
            std::fesetround(modo);
            long double esperado = 0;
            bool lancaEsperado = false;
            try {
                esperado = textoParaFloat(escrito);
            } catch (const EConvertError &) {
                lancaEsperado = true;
            }
            bool lanca = false;
            TValor v2;
            try {
                v2 = ymd("C100", "DT_DOC", v);
            } catch (const EConvertError &) {
                lanca = true;
            }
            // The mode holds for the whole thread, so it is put back before the comparisons and
            // before the next text is prepared.
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(lanca, lancaEsperado);
            if (!lanca) {
                EXPECT_EQ(v2.ValueS, escrito);
                EXPECT_EQ(v2.ValueN, esperado);
            }
        }
    EXPECT_EQ(mensagemDe([&](Nos &n) { return n.no<TExpFz_Fator_RegYmd>(s("REGYMD(C100.VL_DOC)"), indiceCampo(ctx, "C100", "VL_DOC")); }),
              s("Erro no avaliador de expressão.\r\n Condição: REGYMD(C100.VL_DOC)\r\n Registro: C100\r\n Só é "
                "possivel a utilização de função de data em campos tipo data"));
}

TEST_F(Funcoes, CfopColumnsFollowTheLayoutVersion)
{
    auto cop = [&](const char *codigo) {
        defineValor(ctx, "C190", "CFOP", s(codigo));
        return calcula([&](Nos &n) { return n.no<TExpFz_Fator_Cop>(s("COP"), indiceCampo(ctx, "C190", "CFOP")); });
    };
    ASSERT_EQ(ctx.IndiceCOP(), 33);
    confere(cop("5102"), 'C', "SAIDA", 5102);
    confere(cop("6108"), 'C', "SAIDA INTERESTADUAL", 6108);
    confere(cop("1102"), 'C', "ENTRADA", 1102);
    // An empty text is a valid answer here, not an error, and the number is still that of the
    // code.
    confere(cop("5949"), 'C', "", 5949);
    struct Caso
    {
        const char *versao;
        int indice;
        const char *coluna;
    };
    // Version 3.94 selects column 33, 3.9 and 3.87 select 31, and 3.86 selects 30. 10.0 also gives
    // 30, so versions are not ranked by plain numeric value.
    for (const Caso &c : {Caso{"3.94", 33, "SAIDA"}, Caso{"3.9", 31, "SAIDA-31"}, Caso{"3.87", 31, "SAIDA-31"},
                          Caso{"3.86", 30, "c30"}, Caso{"10.0", 30, "c30"}}) {
        SCOPED_TRACE(c.versao);
        ctx.VersaoXML = s(c.versao);
        // The index is worked out again after each change of version, before the column is read.
        ctx.atualizaIndiceCOP();
        EXPECT_EQ(ctx.IndiceCOP(), c.indice);
        EXPECT_EQ(cop("5102").ValueS, s(c.coluna));
    }
    // Without the CFOP table itself the node throws, unlike a code that has no text in the column.
    ctx.TabelasReferencia().clear();
    EXPECT_THROW(cop("5102"), ELayoutError);
}

// One COP node evaluated line after line while the layout's tables change under it: each line
// reads the CFOP table the context holds then.
TEST_F(Funcoes, CfopColumnOfTheTableTheContextHoldsOnEachLine)
{
    // One list and one node serve all the cases below, so a table the node had kept from an
    // earlier line would show in the answer.
    TExpFzs l(&ctx);
    Nos n(l);
    const int cop = n.no<TExpFz_Fator_Cop>(s("COP"), indiceCampo(ctx, "C190", "CFOP"));
    TTabelasReferencia &tabelas = ctx.TabelasReferencia();
    ctx.VersaoXML = s("3.94");
    ctx.atualizaIndiceCOP();
    // A CFOP table of one row whose column 33 is pColuna33.
    auto novaTabela = [](TTabelasReferencia &t, const char *codigo, const char *coluna33) {
        TTabelaReferencia *cfops = t.add(s("DV_CFOP"), s("CFOP"), s("1"), 40, s("CODIGO;DESCRICAO"));
        QStringList colunas;
        // The code and the description are columns 1 and 2 and are passed apart, so the joined
        // text starts at column 3 and column 33 is its 31st item.
        for (int c = 3; c <= 40; ++c)
            colunas << (c == 33 ? s(coluna33) : QStringLiteral("c%1").arg(c));
        cfops->indexaCodigo(s(codigo), cfops->addItem(s("CFOP"), s(codigo), s("d"), colunas.join(QLatin1Char(';'))));
        return cfops;
    };
    TContextoZET outro;
    test::montaContextoAvaliacao(outro);
    // The same code under another text, so that the last case can tell the copied table from those
    // made before it.
    novaTabela(outro.TabelasReferencia(), "5102", "DA COPIA");
    struct Caso
    {
        const char *mudanca;
        std::function<void()> muda;
        const char *codigo, *coluna; // nullptr: ELayoutError
    };
    // Each case changes what the ones before it left, so their order matters: "outra tabela
    // registrada" still expects NOVA from the second case, and the table is registered again only
    // after the tables were emptied.
    const Caso casos[] = {
        {"nenhuma", [] {}, "5102", "SAIDA"},
        {"tabela trocada sob o nome", [&] { novaTabela(tabelas, "5102", "NOVA"); }, "5102", "NOVA"},
        {"linha posta na tabela atual",
         [&] {
             TTabelaReferencia *t = tabelas.obtemTabRef(s("DV_CFOP"));
             QStringList colunas;
             for (int c = 3; c <= 40; ++c)
                 colunas << (c == 33 ? s("POSTA") : QString());
             t->indexaCodigo(s("5949"), t->addItem(s("CFOP"), s("5949"), s("d"), colunas.join(QLatin1Char(';'))));
         },
         "5949", "POSTA"},
        {"outra tabela registrada", [&] { tabelas.add(s("DV_OUTRA")); }, "5102", "NOVA"},
        {"tabelas esvaziadas", [&] { tabelas.clear(); }, "5102", nullptr},
        {"tabela registrada de novo", [&] { novaTabela(tabelas, "5102", "DE NOVO"); }, "5102", "DE NOVO"},
        {"tabelas copiadas de outro contexto", [&] { tabelas.assign(outro.TabelasReferencia()); }, "5102",
         "DA COPIA"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.mudanca);
        c.muda();
        // The node would otherwise answer with the column it found on the line before and not look
        // at the table again.
        l.ClearValues();
        defineValor(ctx, "C190", "CFOP", s(c.codigo));
        if (!c.coluna) {
            EXPECT_THROW(l.execute(cop, nullptr, nullptr), ELayoutError);
            continue;
        }
        const TValor &r = l.execute(cop, nullptr, nullptr);
        EXPECT_EQ(r.Tipo, QLatin1Char('C'));
        EXPECT_EQ(r.ValueS.texto(), s(c.coluna));
    }
}

// The number of a SUBSTR is its part's as textoParaFloatDef reads it, bit for bit, whether the
// part is digits alone (read without the call, up to the 19 digits that cannot overflow) or
// anything else, or the whole text; of a constant text and of a numeric field's text, taken from
// the field only when read.
TEST_F(Funcoes, SubstrNumberIsThePartsReading)
{
    struct Caso
    {
        const char *texto;
        int posicao, tamanho;
    };
    // Nineteen nines are still below 2^64 = 18446744073709551616, while twenty digits can go past
    // it; the cases stand on both sides of that border. Others mix in signs, commas, dots and
    // letters, or ask for a part longer than the text.
    const Caso casos[] = {
        {"5102", 1, 1},   {"5102", 1, 2},   {"0012", 1, 3},  {"00", 1, 1},     {"12,5", 1, 4},  {"12,5", 2, 3},
        {"-1", 1, 2},     {"-1", 2, 1},     {"+7", 1, 2},    {"1a", 1, 2},     {"a1", 2, 1},    {"1.5", 1, 3},
        {"1234567890123456789x", 1, 19},    {"9999999999999999999x", 1, 19},   {"12345678901234567890x", 1, 20},
        {"18446744073709551615x", 1, 20},   {"99999999999999999999x", 1, 20},  {"x99999999999999999999", 2, 20},
        {"ABC", 2, 1},    {"7", 1, 1},      {"0", 1, 5},     {"99", 2, 5},     {"5102", 1, 4},
        {",5x", 1, 2},    {".5x", 1, 2},    {"x,25", 2, 3},  {"é1x", 1, 2},    {"SAIDA", 1, 1},
    };
    TCampoZET *cfop = campo(ctx, "C190", "CFOP");
    const int tamanhoCfop = cfop->Tamanho;
    // The longest texts here have 21 characters; the field is widened for them and gets its size
    // back at the end.
    cfop->Tamanho = 30;
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.texto) + " " + std::to_string(c.posicao) + "," + std::to_string(c.tamanho));
        // SUBSTR counts positions from 1 and mid from 0: "12,5" from 2 with length 3 is "2,5",
        // which reads as 2.5.
        const QString parte = s(c.texto).mid(c.posicao - 1, c.tamanho);
        const long double esperado = textoParaFloatDef(parte, 0);
        const TValor constante = calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_Substr>(s("SUBSTR"), n.alfa(s(c.texto)), c.posicao, c.tamanho);
        });
        EXPECT_EQ(constante.ValueS.texto(), parte);
        EXPECT_EQ(bits(constante.ValueN), bits(esperado));
        defineValor(ctx, "C190", "CFOP", s(c.texto));
        TExpFzs l(&ctx);
        Nos n(l);
        const int noCampo = n.campo("C190", "CFOP");
        // These nodes are put together by hand, so the reading in place is switched on here,
        // before the first execute.
        static_cast<TExpFz_Fator_RegCmp *>(l.getItem(noCampo))->fTextoAdiado = true;
        const int raiz = n.no<TExpFz_Fator_Substr>(s("SUBSTR"), noCampo, c.posicao, c.tamanho);
        try {
            const TValor &doCampo = l.execute(raiz, nullptr, nullptr);
            EXPECT_EQ(doCampo.ValueS.texto(), parte);
            EXPECT_EQ(bits(doCampo.ValueN), bits(esperado));
        } catch (const EConvertError &) {
            // A numeric field whose text is no number fails on its own reading, before the part.
            int posicao = 0;
            // The position stays 0 when the whole text reads as a number, so another value
            // confirms that the text itself caused the exception.
            converteNumero(s(c.texto), posicao);
            EXPECT_NE(posicao, 0);
        }
    }
    cfop->Tamanho = tamanhoCfop;
}

// IN over a numeric field's text, taken from the field only when read, answers as over the same
// text given as a value, line after line.
TEST_F(Funcoes, InOverAFieldsTextReadInPlace)
{
    TExpFzs l(&ctx);
    Nos n(l);
    const int noCampo = n.campo("C190", "CFOP");
    static_cast<TExpFz_Fator_RegCmp *>(l.getItem(noCampo))->fTextoAdiado = true;
    // IN and NOT IN share the field node and the list node, so both answer from the same reading
    // of the line.
    const int lista = n.alfa(s("5102,5405,6102"));
    const int in = n.no<TExpFz_Rin>(s("C190.CFOP IN"), noCampo, lista);
    const int ni = n.no<TExpFz_Rni>(s("C190.CFOP NOT IN"), noCampo, lista);
    // "510" is the beginning of a listed code and "61025" goes past one; neither may match, since
    // an item counts as a whole. "5405" comes back at the end, after other values have passed
    // through the nodes.
    for (const char *codigo : {"5405", "510", "6102", "61025", "5102", "1102", "5405"}) {
        SCOPED_TRACE(codigo);
        l.ClearValues();
        defineValor(ctx, "C190", "CFOP", s(codigo));
        const bool presente = QStringList{s("5102"), s("5405"), s("6102")}.contains(s(codigo));
        EXPECT_EQ(l.execute(in, nullptr, nullptr).ValueS.texto(), presente ? s("T") : s("F"));
        EXPECT_EQ(l.execute(ni, nullptr, nullptr).ValueS.texto(), presente ? s("F") : s("T"));
        // The field node must still give the whole text after the two operators have read it.
        EXPECT_EQ(l.getItem(noCampo)->valorAtual().ValueS.texto(), s(codigo));
    }
}

TEST_F(Funcoes, MultiFieldKeys)
{
    defineValor(ctx, "C100", "SER", s("ab"));
    defineValor(ctx, "C100", "NUM_DOC", s("7"));
    // With a size of 3 the number 7 enters the key as "007".
    campo(ctx, "C100", "NUM_DOC")->Tamanho = 3;
    defineValor(ctx, "C100", "VL_DOC", s("5"));
    const TValor r = calcula([&](Nos &n) {
        return n.no<TExpFz_Fator_RegMulti>(s("C100.SER@NUM_DOC@VL_DOC"),
                                           lista({indiceCampo(ctx, "C100", "SER"), indiceCampo(ctx, "C100", "NUM_DOC"),
                                                  indiceCampo(ctx, "C100", "VL_DOC")}));
    });
    // Each part is written in the form of its field: the text in capitals, the number filled with
    // zeros to its size, the value with two decimals. The separator stands between them.
    confere(r, 'C', "ABø007ø5,00", 0);
    // A key without fields is an error and not an empty text.
    EXPECT_THROW(calcula([](Nos &n) { return n.no<TExpFz_Fator_RegMulti>(s("vazio"), TExpFzListInteger()); }),
                 EAvaliacaoExpressao);
}

TEST_F(Funcoes, ProrateSplitsAValueByItsParts)
{
    struct Caso
    {
        const char *total, *base, *parte, *texto;
        long double numero;
    };
    // The value is total / base * part, rounded to two decimals: 100 / 300 * 100 = 33,33. A half
    // goes to the even digit, so 0.125 gives 0,12 and 0.375 gives 0,38. A base of zero or without
    // text gives 0,00 instead of a division by zero.
    const Caso casos[] = {
        {"100,00", "300,00", "100,00", "33,33", 33.33L}, {"1,00", "8,00", "1,00", "0,12", 0.12L},
        {"3,00", "8,00", "1,00", "0,38", 0.38L},         {"100,00", "0", "10,00", "0,00", 0},
        {"100,00", "", "10,00", "0,00", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.total) + "/" + c.base + "*" + c.parte);
        defineValor(ctx, "C190", "VL_OPR", s(c.total));
        defineValor(ctx, "C190", "ALIQ_ICMS", s(c.base));
        defineValor(ctx, "C100", "VL_DOC", s(c.parte));
        const TValor r = calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_Prorate>(s("PRORATE"), indiceCampo(ctx, "C190", "VL_OPR"),
                                              indiceCampo(ctx, "C190", "ALIQ_ICMS"), indiceCampo(ctx, "C100", "VL_DOC"));
        });
        confere(r, 'N', c.texto, c.numero);
    }
}

// --- Accumulators ----------------------------------------------------------------------------

TEST_F(Funcoes, AccumulatorReadsWithDefaultsCountsAndGroups)
{
    // Reads one key of an accumulator, with the constant 9 as default or -1 for none. A 9 in a
    // result therefore means that the key was not found.
    auto get = [&](const char *chave, const char *nome, bool comPadrao, TCampoZET *atual = nullptr) {
        return calcula(
            [&](Nos &n) {
                return n.no<TExpFz_Fator_Grupo>(s("GET"), s(nome), n.alfa(s(chave)), comPadrao ? n.cnt(s("9")) : -1);
            },
            atual);
    };
    confere(get("5102", "TOTAL_CFOP", false), 'N', "", 0);
    confere(get("5102", "TOTAL_CFOP", true), 'N', "9", 9);
    TrtListaValoresAgrupador &acc = ctx.ContextoRunTime().ListaValoresAgrupador();
    // Values of the same key are added up: 2.5 + 3 = 5.5 under 5102 and 000. After the four calls
    // there are three different keys.
    acc.addValor(s("TOTAL_CFOP"), s("5102") + o + s("000"), 2.5);
    acc.addValor(s("TOTAL_CFOP"), s("5102") + o + s("000"), 3);
    acc.addValor(s("TOTAL_CFOP"), s("5102") + o + s("060"), 10);
    acc.addValor(s("TOTAL_CFOP"), s("6108") + o + s("000"), 0);
    // The name is found in another mix of capitals too.
    confere(get(("5102" + o.toStdString() + "000").c_str(), "Total_Cfop", true), 'N', "5,50", 5.5L);
    // A key whose sum is zero does exist, so the default does not replace it.
    confere(get(("6108" + o.toStdString() + "000").c_str(), "TOTAL_CFOP", true), 'N', "0,00", 0);
    // The first part of a key alone is not a key: the sums under 5102 are not added together, and
    // the default comes back.
    confere(get("5102", "TOTAL_CFOP", true), 'N', "9", 9);
    // QTDOCOR is not looked up as a key but answered with the number of different keys, here 3.
    confere(get("QTDOCOR", "TOTAL_CFOP", true), 'N', "3", 3);

    auto extremo = [&](bool maior, const char *chave) {
        return calcula([&](Nos &n) {
            const int k = n.alfa(s(chave));
            return maior ? n.no<TExpFz_Fator_GrupoMax>(s("GETMAX"), s("TOTAL_CFOP"), k, -1)
                         : n.no<TExpFz_Fator_Grupomin>(s("GETMIN"), s("TOTAL_CFOP"), k, -1);
        });
    };
    // GETMAX and GETMIN give the greatest and least second part of the keys under the first part,
    // not a sum: 5102 has 000 and 060. A first part without keys and an unknown accumulator both
    // give an empty text.
    confere(extremo(true, "5102"), 'C', "060", 0);
    confere(extremo(false, "5102"), 'C', "000", 0);
    confere(extremo(true, "1102"), 'C', "", 0);
    confere(calcula([&](Nos &n) { return n.no<TExpFz_Fator_GrupoMax>(s("GETMAX"), s("NENHUM"), n.alfa(s("5102")), -1); }),
            'C', "", 0);

    // An accumulator without keys here is read from the second file.
    TContextoZET outro;
    test::montaContextoAvaliacao(outro);
    outro.ContextoRunTime().ListaValoresAgrupador().addValor(s("SO_NO_OUTRO"), s("K"), 4);
    // VAZIO is made and then cleared, so the accumulator exists here without keys, the other way
    // an accumulator can lack them besides not existing.
    ctx.ContextoRunTime().ListaValoresAgrupador().addValor(s("VAZIO"), s("x"), 1);
    ctx.ContextoRunTime().ListaValoresAgrupador().getItem(s("VAZIO"))->Clear();
    outro.ContextoRunTime().ListaValoresAgrupador().addValor(s("VAZIO"), s("K"), 6);
    confere(get("K", "SO_NO_OUTRO", false), 'N', "", 0);
    // The second context is reached through the validator services, so the read above, made
    // without them, finds nothing and the ones below find 4 and 6.
    ctx.ServicosValidador = &servicos;
    servicos.outro = &outro;
    confere(get("K", "SO_NO_OUTRO", false), 'N', "4,00", 4);
    confere(get("K", "VAZIO", false), 'N', "6,00", 6);
    // An accumulator that has keys here is still read from here.
    confere(get(("5102" + o.toStdString() + "060").c_str(), "TOTAL_CFOP", false), 'N', "10,00", 10);
}

// Many documents with items of several CSTs per CFOP, read back through rule nodes, with the
// accumulators in memory and in files.
TEST_F(Funcoes, AccumulatorsOverManyGroupsInBothModes)
{
    QStringList respostas[2];
    for (int modo = 0; modo < 2; ++modo) {
        // The mode is set before the values of the last run are cleared, so the accumulators start
        // empty in the new mode; otherwise the second round would add to the sums of the first.
        ctx.ValidacaoEmMemoria = modo == 0;
        ctx.limpaValoresUltimaValidacao();
        TrtListaValoresAgrupador &acc = ctx.ContextoRunTime().ListaValoresAgrupador();
        const char *csts[] = {"000", "020", "060", "090"};
        for (int doc = 0; doc < 4000; ++doc)
            for (int i = 0; i < 4; ++i) {
                const QString cfop = QString::number(1000 + doc);
                acc.addValor(s("TOTAL_CFOP"), cfop + o + s(csts[i]), (doc * 7 + i * 13) % 50);
                // A text replaces the one kept under the key instead of adding to it, so the last
                // CST of the round remains: 090.
                acc.addValorString(s("ULTIMO_CST"), cfop, s(csts[i]));
            }
        // Makes sure that the two rounds really differ: keys are in files in the second and not in
        // the first. Without this, equal answers would prove nothing.
        ASSERT_EQ(acc.getItem(s("TOTAL_CFOP"))->ListValores().ChavesEmArquivo() > 0, modo == 1);
        TExpFzs l(&ctx);
        Nos n(l);
        const int chave = n.campo("C190", "CFOP");
        const int maior = n.no<TExpFz_Fator_GrupoMax>(s("GETMAX"), s("TOTAL_CFOP"), chave, -1);
        const int menor = n.no<TExpFz_Fator_Grupomin>(s("GETMIN"), s("TOTAL_CFOP"), chave, -1);
        // Builds the key for the outer GET from a result of GETMAX: for CFOP 1037 the greatest CST
        // is 090, so the key joins 1037, the separator and 090.
        const int chaveMaior = n.no<TExpFz_Eads>(s("CFOP$ø$GETMAX"), n.no<TExpFz_Eads>(s("CFOP$ø"), chave, n.alfa(o)), maior);
        const int total = n.no<TExpFz_Fator_Grupo>(s("GET(max)"), s("TOTAL_CFOP"), chaveMaior, n.cnt(s("0")));
        const int ultimo = n.no<TExpFz_Fator_Grupo>(s("GET(ultimo)"), s("ULTIMO_CST"), chave, -1);
        const int qtd = n.no<TExpFz_Fator_Grupo>(s("GET(QTDOCOR)"), s("TOTAL_CFOP"), n.alfa(s("QTDOCOR")), -1);
        for (int doc = 0; doc < 4000; doc += 37) {
            defineValor(ctx, "C190", "CFOP", QString::number(1000 + doc));
            l.ClearValues();
            QStringList linha;
            // The five roots run after a single ClearValues, since they belong to the same line
            // and can share the nodes already computed.
            for (int raiz : {maior, menor, total, ultimo, qtd})
                linha << l.execute(raiz, nullptr, nullptr).ValueS;
            respostas[modo] << linha.join(QLatin1Char('|'));
        }
    }
    // Row 1 is document 37, as the loop goes in steps of 37. Its last column is the number of
    // keys, 4000 documents of 4 CSTs each, 16000.
    EXPECT_EQ(respostas[1], respostas[0]);
    // doc 37: sums (259, 272, 285, 298) % 50 = 9, 22, 35, 48
    EXPECT_EQ(respostas[0][1], s("090|000|48,00|090|16000"));
}

// --- Texts, numbers and dates ----------------------------------------------------------------

TEST_F(Funcoes, TextFunctions)
{
    auto substr = [&](const char *texto, int posicao, int tamanho) {
        return calcula([&](Nos &n) { return n.no<TExpFz_Fator_Substr>(s("SUBSTR"), n.alfa(s(texto)), posicao, tamanho); });
    };
    // Positions count from 1, and a part that runs past the end is cut there. A start beyond the
    // text or a length of 0 gives an empty text, and position 0 is taken as 1.
    confere(substr("ABCDEF", 2, 3), 'C', "BCD", 0);
    confere(substr("ABCDEF", 5, 10), 'C', "EF", 0);
    confere(substr("ABCDEF", 9, 2), 'C', "", 0);
    confere(substr("ABCDEF", 0, 2), 'C', "AB", 0);
    confere(substr("ABCDEF", 2, 0), 'C', "", 0);
    // The number is read from the part and not from the whole text: "012" gives 12.
    confere(substr("00123", 2, 3), 'C', "012", 12);

    // The blanks inside stay. The result is a text even for a numeric operand, and the operand's
    // number 5 is not carried over.
    confere(de<TExpFz_Fator_Trim>(valor('N', s(" \t ab c\r\n"), 5)), 'C', "ab c", 0);
    // The first two digits of a municipality code name its state: 35 is SP. A code of no known
    // state gives an empty text.
    confere(de<TExpFz_Fator_UfMun>(valor('N', s("3550308"), 3550308)), 'C', "SP", 0);
    confere(de<TExpFz_Fator_UfMun>(valor('N', s("9999999"), 9999999)), 'C', "", 0);
    confere(de<TExpFz_Fator_UfMun>(valor('N', QString())), 'C', "", 0);

    struct Caso
    {
        TValor x;
        const char *isNull, *isNumber;
    };
    // A blank is not null. A numeric value without text is null at -5 but not at 5, so the number
    // counts as well. ISNUMBER takes a comma or a dot as decimal mark, but not a sign or a second
    // comma.
    const Caso casos[] = {
        {valor('C', QString()), "T", "F"},        {valor('C', s(" ")), "F", "F"},
        {valor('N', QString(), 5), "F", "F"},     {valor('N', QString(), -5), "T", "F"},
        {valor('C', s("12,5")), "F", "T"},        {valor('C', s("1.5")), "F", "T"},
        {valor('C', s("-1")), "F", "F"},          {valor('C', s("1,2,3")), "F", "F"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.x.ValueS.toStdString());
        confere(de<TExpFz_Fator_IsNull>(c.x), 'C', c.isNull, 0);
        confere(de<TExpFz_Fator_IsNumber>(c.x), 'C', c.isNumber, 0);
    }
    // NUMBER changes the type and keeps the text. The number is read anew, so "abc" gives 0 and
    // not the 3 that the operand carried.
    confere(de<TExpFz_Fator_Number>(valor('C', s("12,5"))), 'N', "12,5", 12.5L);
    confere(de<TExpFz_Fator_Number>(valor('C', s("abc"), 3)), 'N', "abc", 0);
}

TEST_F(Funcoes, PercentagesRoundLikeDivision)
{
    auto pct = [&](const TValor &base, const TValor &percentual, TCampoZET *atual) {
        return calcula(
            [&](Nos &n) { return n.no<TExpFz_Fator_Percentual>(s("%"), n.valor(base), n.valor(percentual)); }, atual);
    };
    TCampoZET *vl = campo(ctx, "C100", "VL_DOC");
    confere(pct(valor('N', s("200"), 200), valor('N', s("7,5"), 7.5L), vl), 'N', "15,00", 15);
    // 200 * 7.5 / 100 = 15 in both calls; without a current field the text has no decimals.
    confere(pct(valor('N', s("200"), 200), valor('N', s("7,5"), 7.5L), nullptr), 'N', "15", 15);
    // Without a current field the text is rounded to "3" while the number keeps its decimals.
    confere(pct(valor('N', s("10"), 10), valor('N', s("33,333"), 33.333L), nullptr), 'N', "3", 3.3333L);
    // With a field of two decimals the number itself is rounded: 0.125 becomes 0.12, the half
    // going to the even digit.
    confere(pct(valor('N', s("0,25"), 0.25L), valor('N', s("50"), 50), vl), 'N', "0,12", 0.12L);
    EXPECT_THROW(pct(valor('C', s("200")), valor('N', s("1"), 1), vl), EAvaliacaoExpressao);
    try {
        pct(valor('N', s("200"), 200), valor('D', s("1")), nullptr);
        // Reached when the evaluation does not throw; the check in the handler alone would then
        // pass unnoticed.
        ADD_FAILURE();
    } catch (const EAvaliacaoExpressao &e) {
        EXPECT_TRUE(e.message().endsWith(s("\r\nEsperando valores numéricos do valor percentual")));
    }
}

TEST_F(Funcoes, DocumentNumberRanges)
{
    struct Caso
    {
        long double inicio, fim, esperado;
    };
    // Both ends count, so 10 to 20 is 11 numbers. An end below the start means that the numbering
    // began again at 1: 9998 to 2 is 9998, 9999, 1 and 2, which is 4, or 10000 - 9998 + 2. The
    // point of return depends on the size of the start, 10000 for 99 and 100000 for 99999, and a
    // start of seven digits goes on to 100000000.
    const Caso casos[] = {
        {9998, 2, 4},          {5, 5, 1},           {10, 20, 11},      {99, 1, 9902},
        {99999, 1, 2},         {999999, 10, 11},    {1500000, 3, 100000000 - 1500000 + 3},
        {150000000, 2, 1000000000.0L - 150000000 + 2},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::to_string(static_cast<double>(c.inicio)) + " a " + std::to_string(static_cast<double>(c.fim)));
        const TValor r = calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_DifDfi>(s("DIFNUM"), n.valor(valor('N', s("i"), c.inicio)),
                                             n.valor(valor('N', s("f"), c.fim)));
        });
        EXPECT_EQ(r.Tipo, QLatin1Char('N'));
        EXPECT_EQ(r.ValueN, c.esperado);
        EXPECT_EQ(r.ValueS, QString::number(static_cast<qint64>(c.esperado)));
    }
}

TEST_F(Funcoes, DateParts)
{
    struct Caso
    {
        const char *texto;
        int ano, mes, dia, anoMes, mesAno;
    };
    // Six digits are read as month and year or as year and month, whichever makes a date: "052019"
    // and "201905" are both May 2019. The day they lack counts as 1.
    const Caso casos[] = {
        {"31122015", 2015, 12, 31, 201512, 122015},
        {"052019", 2019, 5, 1, 201905, 52019},
        {"201905", 2019, 5, 1, 201905, 52019},
        {"01032024", 2024, 3, 1, 202403, 32024},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        // The operand carries the number 1, which matches none of the expected years, so the parts
        // must come from its text.
        const TValor x = valor('D', s(c.texto), 1);
        confere(de<TExpFz_Fator_Year>(x), 'D', std::to_string(c.ano).c_str(), c.ano);
        // Month and day are written with two digits, "05", while the number is 5.
        confere(de<TExpFz_Fator_Month>(x), 'D', QStringLiteral("%1").arg(c.mes, 2, 10, QLatin1Char('0')).toUtf8().constData(),
                c.mes);
        confere(de<TExpFz_Fator_Day>(x), 'D', QStringLiteral("%1").arg(c.dia, 2, 10, QLatin1Char('0')).toUtf8().constData(),
                c.dia);
        confere(de<TExpFz_Fator_YearMonth>(x), 'D', std::to_string(c.anoMes).c_str(), c.anoMes);
        // The month in front loses its zero in the text as well: May 2019 is "52019".
        confere(de<TExpFz_Fator_MonthYear>(x), 'D', std::to_string(c.mesAno).c_str(), c.mesAno);
    }
    // An empty date gives an empty part of the operand's type, not an error; a letter among the
    // digits throws, as the last case shows.
    confere(de<TExpFz_Fator_Month>(valor('C', QString())), 'C', "", 0);
    confere(de<TExpFz_Fator_Year>(valor('C', s("31122015"))), 'C', "2015", 2015); // the type stays the operand's
    EXPECT_THROW(de<TExpFz_Fator_Day>(valor('D', s("3A122015"))), EConvertError);

    const TValor hoje = calcula([](Nos &n) { return n.no<TExpFz_Fator_DateAtu_YMD>(s("DTATUYMD")); });
    EXPECT_EQ(hoje.Tipo, QLatin1Char('C'));
    EXPECT_EQ(hoje.ValueS, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    EXPECT_EQ(hoje.ValueN, hoje.ValueS.toLongLong());
}

// --- The application, the run and the line counters ------------------------------------------

TEST_F(Funcoes, ApplicationDataAndLineNumbers)
{
    ctx.DadosAplicacao().Obrigatoriedade = QLatin1Char('D');
    ctx.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
    // A null character stands for a setting that was not made; the node gives an empty text for
    // it.
    ctx.DadosAplicacao().TipoValidacao = QChar();
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_Doc>(s("DOC")); }), 'C', "D", 0);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_Perfil>(s("PERFIL")); }), 'C', "A", 0);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_Validacao>(s("VALIDACAO")); }), 'C', "", 0);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_Null>(s("NULL")); }), 'C', "", 0);

    auto linfile = [&] { return calcula([](Nos &n) { return n.no<TExpFz_Fator_LinFile>(s("LINFILE")); }); };
    // The line number is 0 both without a validator and with one that has not set a line yet.
    confere(linfile(), 'N', "0", 0);
    ctx.ServicosValidador = &servicos;
    confere(linfile(), 'N', "0", 0);
    servicos.recNo = 4711;
    confere(linfile(), 'N', "4711", 4711);

    // Without a handler RECDADOS is empty, and its parameter is not even computed.
    defineValor(ctx, "C100", "NUM_DOC", s("não é número"));
    // The parameter is a numeric field that now holds a text that is no number, so computing it
    // would throw.
    auto recdados = [&] {
        return calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_RecDadoAppPar>(s("RECDADOS(ALIQ,C100.NUM_DOC)"), s("ALIQ"), n.campo("C100", "NUM_DOC"));
        });
    };
    confere(recdados(), 'C', "", 0);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_RecDadoApp>(s("RECDADOS(UF)")); }), 'C', "", 0);
    QStringList pedidos;
    // v comes in as an empty text value, which the handler replaces by the answer. pedidos notes
    // the name and the parameter of each request.
    servicos.OnRecuperaDadosAplicacao = [&](const QString &nome, const QString &parametros, TValor &v) {
        pedidos << nome + QLatin1Char('/') + parametros;
        EXPECT_EQ(v.Tipo, QLatin1Char('C'));
        EXPECT_TRUE(v.ValueS.isEmpty());
        v = valor('N', s("18,00"), 18);
    };
    // With a handler in place the parameter is computed first and throws, so the handler is not
    // called and pedidos stays empty.
    EXPECT_THROW(recdados(), EConvertError);
    defineValor(ctx, "C100", "NUM_DOC", s("55"));
    confere(recdados(), 'N', "18,00", 18);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_RecDadoApp>(s("RECDADOS(UF)")); }), 'N', "18,00", 18);
    // The form with a parameter asks under its own name and passes the text of the field; the one
    // without asks under the whole text of the node.
    EXPECT_EQ(pedidos, QStringList({s("ALIQ/55"), s("RECDADOS(UF)/")}));
}

TEST_F(Funcoes, LinesOfRecordTypesAndBlocks)
{
    // Block C has 2 + 5 + 3 = 10 lines and block 0 has 1. Block 9 has 4 lines read but answers 5,
    // since its closing line is counted in advance.
    ctx.Registros().getById(s("C100"))->addRegLidos(2);
    ctx.Registros().getById(s("C170"))->addRegLidos(5);
    ctx.Registros().getById(s("C190"))->addRegLidos(3);
    ctx.Registros().getById(s("9900"))->addRegLidos(4);
    ctx.Registros().getById(s("0000"))->addRegLidos(1);
    auto linreg = [&](const char *id) {
        return calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_LinReg>(s("LINREG"), ctx.Registros().indexOfId(s(id)));
        });
    };
    auto linblc = [&](const char *bloco) {
        return calcula([&](Nos &n) { return n.no<TExpFz_Fator_LinBlc>(s("LINBLC"), s(bloco)); });
    };
    confere(linreg("C170"), 'N', "5", 5);
    confere(linreg("0150"), 'N', "0", 0);
    confere(linblc("C"), 'N', "10", 10);
    confere(linblc("0"), 'N', "1", 1);
    confere(linblc("9"), 'N', "5", 5); // the closing line of block 9 counts
    // An unknown block is answered with 0 lines, while an unknown record type throws.
    confere(linblc("X"), 'N', "0", 0);
    EXPECT_THROW(linreg("ZZZZ"), EListError);
}

// Random parts of random texts (signs, blanks, both decimal marks, exponents, runs of 18 to 21
// digits, letters outside ASCII and digits of other scripts): SUBSTR's number is always the
// part's reading by textoParaFloatDef, bit for bit, and IN answers as the list split by commas,
// over a constant and over a numeric field's text read in place.
TEST_F(Funcoes, SubstrAndInOverRandomTextsAnswerAsTheGeneralReading)
{
    // Forty ASCII digits stand against twelve other characters, so most of the characters drawn
    // are digits and long numbers do occur.
    const QString alfabeto = s("0123456789012345678901234567890123456789+- ,.eE\u00a0\u00e7\u0663\uff11x");
    // The fixed seed repeats the same cases on each run, so a case named in a failure's trace can
    // be met again.
    std::mt19937_64 aleatorio(147);
    auto texto = [&] {
        QString t;
        const int n = static_cast<int>(aleatorio() % 25);
        for (int i = 0; i < n; ++i)
            t += alfabeto.at(static_cast<qsizetype>(aleatorio() % alfabeto.size()));
        // Now and then a long run of digits alone, around the 19 that fit the fast path.
        if (aleatorio() % 4 == 0) {
            const int d = 18 + static_cast<int>(aleatorio() % 4);
            for (int i = 0; i < d; ++i)
                t.insert(static_cast<qsizetype>(aleatorio() % (t.size() + 1)), QChar(static_cast<char16_t>(u'0' + aleatorio() % 10)));
        }
        return t;
    };
    TCampoZET *cfop = campo(ctx, "C190", "CFOP");
    const int tamanhoCfop = cfop->Tamanho;
    cfop->Tamanho = 60;
    TExpFzs l(&ctx);
    Nos n(l);
    const int noCampo = n.campo("C190", "CFOP");
    static_cast<TExpFz_Fator_RegCmp *>(l.getItem(noCampo))->fTextoAdiado = true;
    int lidosDoCampo = 0;
    for (int caso = 0; caso < 4000; ++caso) {
        const QString fonte = texto();
        const int posicao = static_cast<int>(aleatorio() % 24);
        const int tamanho = static_cast<int>(aleatorio() % 24);
        SCOPED_TRACE(fonte.toStdString() + " " + std::to_string(posicao) + "," + std::to_string(tamanho));
        // Expects position 0 to count as 1 and a length of 0 to give an empty text; both values
        // are drawn.
        const QString parte = tamanho > 0 ? fonte.mid(std::max(posicao, 1) - 1, tamanho) : QString();
        const long double esperado = textoParaFloatDef(parte, 0);
        // A value node keeps the text as given (a constant written in a rule loses its end blanks).
        TValor dado;
        dado.ValueS = fonte;
        dado.ValueN = textoParaFloatDef(fonte, 0);
        const TValor constante =
            calcula([&](Nos &m) { return m.no<TExpFz_Fator_Substr>(s("SUBSTR"), m.valor(dado), posicao, tamanho); });
        ASSERT_EQ(constante.ValueS.texto(), parte);
        ASSERT_EQ(bits(constante.ValueN), bits(esperado));
        // The list: some of the texts themselves, empty items, and the text with a comma.
        QStringList itens{texto(), fonte.left(fonte.size() / 2), texto()};
        // Puts the text itself into the list about once in three cases, so that both answers
        // occur. The first half of the text, put in above, is a near match that must not count by
        // itself.
        if (aleatorio() % 3 == 0)
            itens << fonte;
        if (aleatorio() % 5 == 0)
            itens << QString();
        std::shuffle(itens.begin(), itens.end(), aleatorio);
        // The list as the rule's constant holds it.
        TExpFzs constantes(&ctx);
        // The list is read back from a constant node so that the expected answer is worked out on
        // the same text that IN will see.
        const QString listaTexto =
            constantes.getItem(Nos(constantes).alfa(itens.join(QLatin1Char(','))))->valorAtual().ValueS.texto();
        // An empty text is expected to be in no list, even one with empty items. A text with a
        // comma is looked for as a run of whole items: "a,b" is in "x,a,b,y" because ",x,a,b,y,"
        // contains ",a,b,".
        const bool esperadoIn = !fonte.isEmpty() && (fonte.contains(QLatin1Char(','))
                                                         ? (QLatin1Char(',') + listaTexto + QLatin1Char(','))
                                                               .contains(QLatin1Char(',') + fonte + QLatin1Char(','))
                                                         : listaTexto.split(QLatin1Char(',')).contains(fonte));
        const TValor in = calcula([&](Nos &m) { return m.no<TExpFz_Rin>(s("IN"), m.valor(dado), m.alfa(listaTexto)); });
        ASSERT_EQ(in.ValueS.texto(), esperadoIn ? s("T") : s("F")) << listaTexto.toStdString();
        // The same over the field, whose text is a number or fails on its own reading.
        int posicaoNumero = 0;
        // Texts that are empty or no number are left out of the field part, and lidosDoCampo
        // counts the ones that go on.
        converteNumero(fonte, posicaoNumero);
        if (fonte.isEmpty() || posicaoNumero != 0)
            continue;
        ++lidosDoCampo;
        l.ClearValues();
        defineValor(ctx, "C190", "CFOP", fonte);
        // Each case's nodes by names of their own (a list keeps one node for each text).
        const int substr = n.no<TExpFz_Fator_Substr>(QStringLiteral("SUBSTR %1").arg(caso), noCampo, posicao, tamanho);
        const int inCampo = n.no<TExpFz_Rin>(QStringLiteral("IN %1").arg(caso), noCampo, n.alfa(listaTexto));
        const TValor &doCampo = l.execute(substr, nullptr, nullptr);
        ASSERT_EQ(doCampo.ValueS.texto(), parte);
        ASSERT_EQ(bits(doCampo.ValueN), bits(esperado));
        ASSERT_EQ(l.execute(inCampo, nullptr, nullptr).ValueS.texto(), esperadoIn ? s("T") : s("F"));
        // Neither SUBSTR nor IN may leave the shared field node with a part of the text.
        ASSERT_EQ(l.getItem(noCampo)->valorAtual().ValueS.texto(), fonte);
    }
    cfop->Tamanho = tamanhoCfop;
    // The field path ran often enough to mean something.
    EXPECT_GT(lidosDoCampo, 200);
}

// A context ended and another made in its place (the same address, and its list of tables too):
// COP reads the new context's CFOP table, never the one it found in the context before.
TEST(FuncoesContextoRefeito, CfopOfTheContextMadeInThePlaceOfTheOld)
{
    // The storage of the value lies inside the optional, so reset and emplace make the new context
    // at the same address.
    std::optional<TContextoZET> ctx;
    ctx.emplace();
    test::montaContextoAvaliacao(*ctx);
    TContextoZET *const endereco = &*ctx;
    TTabelasReferencia *const tabelas = &ctx->TabelasReferencia();
    auto novaTabela = [](TContextoZET &c, const QString &coluna33) {
        c.VersaoXML = s("3.94");
        c.atualizaIndiceCOP();
        TTabelaReferencia *cfops = c.TabelasReferencia().add(s("DV_CFOP"), s("CFOP"), s("1"), 40, s("CODIGO;DESCRICAO"));
        QStringList colunas;
        for (int k = 3; k <= 40; ++k)
            colunas << (k == 33 ? coluna33 : QStringLiteral("c%1").arg(k));
        cfops->indexaCodigo(s("5102"), cfops->addItem(s("CFOP"), s("5102"), s("d"), colunas.join(QLatin1Char(';'))));
    };
    novaTabela(*ctx, s("ANTES"));
    // The list keeps this one address through all the rounds, which makes it work on each new
    // context in turn.
    TExpFzs l(endereco);
    Nos n(l);
    // The node carries the index of the field. It stays right in later rounds because the same
    // function fills each context.
    const int cop = n.no<TExpFz_Fator_Cop>(s("COP"), indiceCampo(*ctx, "C190", "CFOP"));
    defineValor(*ctx, "C190", "CFOP", s("5102"));
    EXPECT_EQ(l.execute(cop, nullptr, nullptr).ValueS.texto(), s("ANTES"));
    int noMesmoLugar = 0;
    for (int vez = 0; vez < 20; ++vez) {
        // Each round has a column text of its own, so a table kept from an earlier context would
        // answer with another round's text.
        const QString coluna = QStringLiteral("VEZ %1").arg(vez);
        SCOPED_TRACE(coluna.toStdString());
        // The values are dropped while the old context still exists; the nodes are not evaluated
        // again until the new one is filled.
        l.ClearValues();
        ctx.reset();
        ctx.emplace();
        test::montaContextoAvaliacao(*ctx);
        ASSERT_EQ(&*ctx, endereco);
        // The old pointer is compared but not followed. The place of the tables is counted and not
        // required, since it is not as certain as that of the context.
        noMesmoLugar += &ctx->TabelasReferencia() == tabelas;
        novaTabela(*ctx, coluna);
        defineValor(*ctx, "C190", "CFOP", s("5102"));
        EXPECT_EQ(l.execute(cop, nullptr, nullptr).ValueS.texto(), coluna);
    }
    // How often the new list of tables took the old one's place (the case the number is for).
    RecordProperty("tabelas_no_mesmo_lugar", noMesmoLugar);
}
} // namespace test_avaliacao_funcoes

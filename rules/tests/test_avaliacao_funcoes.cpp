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
#include "tools/testsupport/texto_teste.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>

namespace test_avaliacao_funcoes {

using namespace tavir;
using tavir::test::campo;
using tavir::test::defineValor;
using tavir::test::indiceCampo;
using tavir::test::Nos;
using tavir::test::valor;

namespace {

const QString o = QString(QChar(kSeparadorChaveAgrupador));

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
    void TearDown() override { ctx.ServicosValidador = nullptr; }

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
        return calcula([&](Nos &n) { return n.no<F>(s("f"), n.valor(x)); }, pCampo);
    }

    QString mensagemDe(const std::function<int(Nos &)> &monta)
    {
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
    EXPECT_NEAR(static_cast<double>(r.ValueN), static_cast<double>(numero), 1e-9);
}

} // namespace

// --- Factors ----------------------------------------------------------------------------------

class Fatores : public Funcoes
{
protected:
    void SetUp() override
    {
        Funcoes::SetUp();
        regra.Nome = s("Valor do documento");
        n = std::make_unique<Nos>(l);
        const int vl = n->campo("C100", "VL_DOC");
        const int desc = n->campo("C100", "VL_DESC");
        const int zero = n->cnt(s("0"));
        const int f1 = n->no<TExpFz_Rge>(s("C100.VL_DOC>=0"), vl, zero);
        const int f2 = n->no<TExpFz_Rge>(s("C100.VL_DOC>=C100.VL_DESC"), vl, desc);
        const int fator2 = n->no<TExpFz_Fator_Factor>(s("FACTOR.F2"), 1);
        // F3 holds F2: its failure and F2's are both described, with F2's message only.
        const int f3 = n->no<TExpFz_AND>(s("C100.VL_DESC>=0 AND FACTOR.F2"), n->no<TExpFz_Rge>(s("C100.VL_DESC>=0"), desc, zero),
                                         fator2);
        regra.addFator(std::make_unique<TFator>(s("F1"), s("C100.VL_DOC >= 0"), QString(), f1,
                                                s("E- O valor do documento é negativo. "), QString()));
        regra.addFator(std::make_unique<TFator>(s("F2"), s("C100.VL_DOC >= C100.VL_DESC"), QString(), f2,
                                                s("E- O desconto excede o documento. "), QString()));
        regra.addFator(std::make_unique<TFator>(s("F3"), s("C100.VL_DESC >= 0 AND FACTOR.F2"), QString(), f3, s("  "),
                                                QString()));
        fator1 = n->no<TExpFz_Fator_Factor>(s("FACTOR.F1"), 0);
        fator3 = n->no<TExpFz_Fator_Factor>(s("FACTOR.F3"), 2);
    }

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

    l.ClearValues();
    defineValor(ctx, "C100", "VL_DESC", s("20,00"));
    EXPECT_EQ(l.execute(fator3, nullptr, &regra).ValueS, s("F"));
    EXPECT_EQ(l.MensagensErro(), QStringList({s("E- O desconto excede o documento. ")}));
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
    const int fator2 = l.indexOfExp(s("FACTOR.F2"));
    // CASE(FACTOR.F2: 1, C100.IND_OPER=1: FACTOR.F1 AND FACTOR.F2, T)
    const int ambos = n->no<TExpFz_AND>(s("FACTOR.F1 AND FACTOR.F2"), fator1, fator2);
    const int caso =
        n->no<TExpFz_Fator_Case>(s("CASE"), lista({fator2, cond}), lista({n->cnt(s("1")), ambos}), n->alfa(s("T")));
    defineValor(ctx, "C100", "IND_OPER", s("1"));
    EXPECT_EQ(l.execute(caso, nullptr, &regra).ValueS, s("F"));
    // F2 was computed inside the first condition, where factors record nothing; the branch
    // reads its cached value, so nothing is recorded at all.
    EXPECT_TRUE(l.MensagensErro().isEmpty());
    EXPECT_TRUE(l.RegrasErro().isEmpty());

    l.ClearValues();
    const int caso2 = n->no<TExpFz_Fator_Case>(s("CASE2"), lista({cond}), lista({fator2}), -1);
    EXPECT_EQ(l.execute(caso2, nullptr, &regra).ValueS, s("F"));
    EXPECT_EQ(l.RegrasErro(), QStringList({s("Valor do documento (Fator F2)\r\nCaso: \r\nC100.IND_OPER=1\r\nentão: "
                                             "\r\nC100.VL_DOC >= C100.VL_DESC")}));
    EXPECT_EQ(l.fIndCondicaoCase, -1);
    EXPECT_TRUE(l.fRegistraMensagens);
}

TEST_F(Fatores, FactorsNeedTheirRule)
{
    EXPECT_THROW(l.execute(fator1, nullptr, nullptr), EAvaliacaoExpressao);
    const int fora = n->no<TExpFz_Fator_Factor>(s("FACTOR.F9"), 8);
    EXPECT_THROW(l.execute(fora, nullptr, &regra), EListError);
    defineValor(ctx, "C100", "SER", s("talvez"));
    const int texto = n->no<TExpFz_Fator_Factor>(s("FACTOR.TXT"), 3);
    regra.addFator(std::make_unique<TFator>(s("TXT"), s("C100.SER"), QString(), n->campo("C100", "SER"), QString(),
                                            QString()));
    EXPECT_THROW(l.execute(texto, nullptr, &regra), EConvertError); // no truth value
}

// --- Choices ---------------------------------------------------------------------------------

TEST_F(Funcoes, CaseAndIifChooseAndWriteNumbersAsTheField)
{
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
    confere(caso("0", false, vl), 'N', "3,00", 3);
    confere(caso("0", false, item), 'N', "3", 3);
    confere(caso("0", false, nullptr), 'N', "3", 3);
    confere(caso("1", false, vl), 'C', "saída", 0);
    confere(caso("2", false, vl), 'C', "F", 0);
    confere(caso("2", true, vl), 'N', "7,50", 7.5L);
    confere(caso("2", true, item), 'N', "8", 7.5L);

    auto iif = [&](const char *cond, TCampoZET *atual) {
        return calcula(
            [&](Nos &n) {
                return n.no<TExpFz_Fator_Iif>(s("IIF"), n.valor(valor('C', s(cond))), n.cnt(s("3")), n.alfa(s("não")));
            },
            atual);
    };
    confere(iif("T", vl), 'N', "3,00", 3);
    confere(iif("V", item), 'N', "3", 3);
    confere(iif("F", vl), 'C', "não", 0);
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
    confere(soma("C100", "VL_DOC", false), 'C', "", 0);
    confere(soma("C100", "VL_DOC", true), 'C', "-5", 0); // "-5" is no number of the layout
    campo(ctx, "C100", "VL_DOC")->RefCampoRunTime->fazerSoma(1200.5);
    campo(ctx, "C100", "VL_DOC")->RefCampoRunTime->fazerSoma(-1201.5);
    confere(soma("C100", "VL_DOC", true), 'N', "-1,00", -1);
    EXPECT_EQ(mensagemDe([&](Nos &n) { return n.no<TExpFz_Fator_Soma>(s("SUM(C100.VL_DESC)"), indiceCampo(ctx, "C100", "VL_DESC"), -1); }),
              s("Erro no avaliador de expressão.\r\n Condição: SUM(C100.VL_DESC)\r\n Registro: C100\r\n Campo não "
                "possui processamento de funcao ativado: (C100,VL_DESC)"));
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
    confere(anterior(), 'N', "99", 99);
    defineValor(ctx, "C100", "NUM_DOC", s("000123"));
    confere(anterior(), 'N', "000123", 123);
    defineValor(ctx, "C100", "NUM_DOC", s("0"));
    confere(anterior(), 'N', "0", 0); // the text "0" is not blank

    TTabelaVirtual *chaves = campo(ctx, "0150", "COD_PART")->RefCampoRunTime->TabelaVirtual();
    chaves->addS(s("P001"), s("12,5"));
    auto chave = [&](const char *k) {
        return calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_RegChv>(s("GET"), indiceCampo(ctx, "0150", "COD_PART"), n.alfa(s(k)));
        });
    };
    confere(chave("P001"), 'C', "12,5", 12.5L);
    confere(chave("P002"), 'C', "", 0);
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
    confere(ymd("C100", "DT_DOC", "31122023"), 'D', "20231231", 20231231);
    confere(ymd("0000", "DT_REF", "122023"), 'D', "122023", 122023); // other formats stay as read
    confere(ymd("C100", "DT_DOC", ""), 'D', "", 0);
    EXPECT_THROW(ymd("C100", "DT_DOC", "31-12-23"), EConvertError);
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
    confere(cop("5949"), 'C', "", 5949);
    struct Caso
    {
        const char *versao;
        int indice;
        const char *coluna;
    };
    for (const Caso &c : {Caso{"3.94", 33, "SAIDA"}, Caso{"3.9", 31, "SAIDA-31"}, Caso{"3.87", 31, "SAIDA-31"},
                          Caso{"3.86", 30, "c30"}, Caso{"10.0", 30, "c30"}}) {
        SCOPED_TRACE(c.versao);
        ctx.VersaoXML = s(c.versao);
        ctx.atualizaIndiceCOP();
        EXPECT_EQ(ctx.IndiceCOP(), c.indice);
        EXPECT_EQ(cop("5102").ValueS, s(c.coluna));
    }
    ctx.TabelasReferencia().clear();
    EXPECT_THROW(cop("5102"), ELayoutError);
}

TEST_F(Funcoes, MultiFieldKeys)
{
    defineValor(ctx, "C100", "SER", s("ab"));
    defineValor(ctx, "C100", "NUM_DOC", s("7"));
    campo(ctx, "C100", "NUM_DOC")->Tamanho = 3;
    defineValor(ctx, "C100", "VL_DOC", s("5"));
    const TValor r = calcula([&](Nos &n) {
        return n.no<TExpFz_Fator_RegMulti>(s("C100.SER@NUM_DOC@VL_DOC"),
                                           lista({indiceCampo(ctx, "C100", "SER"), indiceCampo(ctx, "C100", "NUM_DOC"),
                                                  indiceCampo(ctx, "C100", "VL_DOC")}));
    });
    confere(r, 'C', "ABø007ø5,00", 0);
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
    acc.addValor(s("TOTAL_CFOP"), s("5102") + o + s("000"), 2.5);
    acc.addValor(s("TOTAL_CFOP"), s("5102") + o + s("000"), 3);
    acc.addValor(s("TOTAL_CFOP"), s("5102") + o + s("060"), 10);
    acc.addValor(s("TOTAL_CFOP"), s("6108") + o + s("000"), 0);
    confere(get(("5102" + o.toStdString() + "000").c_str(), "Total_Cfop", true), 'N', "5,50", 5.5L);
    confere(get(("6108" + o.toStdString() + "000").c_str(), "TOTAL_CFOP", true), 'N', "0,00", 0);
    confere(get("5102", "TOTAL_CFOP", true), 'N', "9", 9);
    confere(get("QTDOCOR", "TOTAL_CFOP", true), 'N', "3", 3);

    auto extremo = [&](bool maior, const char *chave) {
        return calcula([&](Nos &n) {
            const int k = n.alfa(s(chave));
            return maior ? n.no<TExpFz_Fator_GrupoMax>(s("GETMAX"), s("TOTAL_CFOP"), k, -1)
                         : n.no<TExpFz_Fator_Grupomin>(s("GETMIN"), s("TOTAL_CFOP"), k, -1);
        });
    };
    confere(extremo(true, "5102"), 'C', "060", 0);
    confere(extremo(false, "5102"), 'C', "000", 0);
    confere(extremo(true, "1102"), 'C', "", 0);
    confere(calcula([&](Nos &n) { return n.no<TExpFz_Fator_GrupoMax>(s("GETMAX"), s("NENHUM"), n.alfa(s("5102")), -1); }),
            'C', "", 0);

    // An accumulator without keys here is read from the second file.
    TContextoZET outro;
    test::montaContextoAvaliacao(outro);
    outro.ContextoRunTime().ListaValoresAgrupador().addValor(s("SO_NO_OUTRO"), s("K"), 4);
    ctx.ContextoRunTime().ListaValoresAgrupador().addValor(s("VAZIO"), s("x"), 1);
    ctx.ContextoRunTime().ListaValoresAgrupador().getItem(s("VAZIO"))->Clear();
    outro.ContextoRunTime().ListaValoresAgrupador().addValor(s("VAZIO"), s("K"), 6);
    confere(get("K", "SO_NO_OUTRO", false), 'N', "", 0);
    ctx.ServicosValidador = &servicos;
    servicos.outro = &outro;
    confere(get("K", "SO_NO_OUTRO", false), 'N', "4,00", 4);
    confere(get("K", "VAZIO", false), 'N', "6,00", 6);
    confere(get(("5102" + o.toStdString() + "060").c_str(), "TOTAL_CFOP", false), 'N', "10,00", 10);
}

// Many documents with items of several CSTs per CFOP, read back through rule nodes, with the
// accumulators in memory and in files.
TEST_F(Funcoes, AccumulatorsOverManyGroupsInBothModes)
{
    QStringList respostas[2];
    for (int modo = 0; modo < 2; ++modo) {
        ctx.ValidacaoEmMemoria = modo == 0;
        ctx.limpaValoresUltimaValidacao();
        TrtListaValoresAgrupador &acc = ctx.ContextoRunTime().ListaValoresAgrupador();
        const char *csts[] = {"000", "020", "060", "090"};
        for (int doc = 0; doc < 4000; ++doc)
            for (int i = 0; i < 4; ++i) {
                const QString cfop = QString::number(1000 + doc);
                acc.addValor(s("TOTAL_CFOP"), cfop + o + s(csts[i]), (doc * 7 + i * 13) % 50);
                acc.addValorString(s("ULTIMO_CST"), cfop, s(csts[i]));
            }
        ASSERT_EQ(acc.getItem(s("TOTAL_CFOP"))->ListValores().ChavesEmArquivo() > 0, modo == 1);
        TExpFzs l(&ctx);
        Nos n(l);
        const int chave = n.campo("C190", "CFOP");
        const int maior = n.no<TExpFz_Fator_GrupoMax>(s("GETMAX"), s("TOTAL_CFOP"), chave, -1);
        const int menor = n.no<TExpFz_Fator_Grupomin>(s("GETMIN"), s("TOTAL_CFOP"), chave, -1);
        const int chaveMaior = n.no<TExpFz_Eads>(s("CFOP$ø$GETMAX"), n.no<TExpFz_Eads>(s("CFOP$ø"), chave, n.alfa(o)), maior);
        const int total = n.no<TExpFz_Fator_Grupo>(s("GET(max)"), s("TOTAL_CFOP"), chaveMaior, n.cnt(s("0")));
        const int ultimo = n.no<TExpFz_Fator_Grupo>(s("GET(ultimo)"), s("ULTIMO_CST"), chave, -1);
        const int qtd = n.no<TExpFz_Fator_Grupo>(s("GET(QTDOCOR)"), s("TOTAL_CFOP"), n.alfa(s("QTDOCOR")), -1);
        for (int doc = 0; doc < 4000; doc += 37) {
            defineValor(ctx, "C190", "CFOP", QString::number(1000 + doc));
            l.ClearValues();
            QStringList linha;
            for (int raiz : {maior, menor, total, ultimo, qtd})
                linha << l.execute(raiz, nullptr, nullptr).ValueS;
            respostas[modo] << linha.join(QLatin1Char('|'));
        }
    }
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
    confere(substr("ABCDEF", 2, 3), 'C', "BCD", 0);
    confere(substr("ABCDEF", 5, 10), 'C', "EF", 0);
    confere(substr("ABCDEF", 9, 2), 'C', "", 0);
    confere(substr("ABCDEF", 0, 2), 'C', "AB", 0);
    confere(substr("ABCDEF", 2, 0), 'C', "", 0);
    confere(substr("00123", 2, 3), 'C', "012", 12);

    confere(de<TExpFz_Fator_Trim>(valor('N', s(" \t ab c\r\n"), 5)), 'C', "ab c", 0);
    confere(de<TExpFz_Fator_UfMun>(valor('N', s("3550308"), 3550308)), 'C', "SP", 0);
    confere(de<TExpFz_Fator_UfMun>(valor('N', s("9999999"), 9999999)), 'C', "", 0);
    confere(de<TExpFz_Fator_UfMun>(valor('N', QString())), 'C', "", 0);

    struct Caso
    {
        TValor x;
        const char *isNull, *isNumber;
    };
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
    confere(pct(valor('N', s("200"), 200), valor('N', s("7,5"), 7.5L), nullptr), 'N', "15", 15);
    confere(pct(valor('N', s("10"), 10), valor('N', s("33,333"), 33.333L), nullptr), 'N', "3", 3.3333L);
    confere(pct(valor('N', s("0,25"), 0.25L), valor('N', s("50"), 50), vl), 'N', "0,12", 0.12L);
    EXPECT_THROW(pct(valor('C', s("200")), valor('N', s("1"), 1), vl), EAvaliacaoExpressao);
    try {
        pct(valor('N', s("200"), 200), valor('D', s("1")), nullptr);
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
    const Caso casos[] = {
        {"31122015", 2015, 12, 31, 201512, 122015},
        {"052019", 2019, 5, 1, 201905, 52019},
        {"201905", 2019, 5, 1, 201905, 52019},
        {"01032024", 2024, 3, 1, 202403, 32024},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        const TValor x = valor('D', s(c.texto), 1);
        confere(de<TExpFz_Fator_Year>(x), 'D', std::to_string(c.ano).c_str(), c.ano);
        confere(de<TExpFz_Fator_Month>(x), 'D', QStringLiteral("%1").arg(c.mes, 2, 10, QLatin1Char('0')).toUtf8().constData(),
                c.mes);
        confere(de<TExpFz_Fator_Day>(x), 'D', QStringLiteral("%1").arg(c.dia, 2, 10, QLatin1Char('0')).toUtf8().constData(),
                c.dia);
        confere(de<TExpFz_Fator_YearMonth>(x), 'D', std::to_string(c.anoMes).c_str(), c.anoMes);
        confere(de<TExpFz_Fator_MonthYear>(x), 'D', std::to_string(c.mesAno).c_str(), c.mesAno);
    }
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
    ctx.DadosAplicacao().TipoValidacao = QChar();
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_Doc>(s("DOC")); }), 'C', "D", 0);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_Perfil>(s("PERFIL")); }), 'C', "A", 0);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_Validacao>(s("VALIDACAO")); }), 'C', "", 0);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_Null>(s("NULL")); }), 'C', "", 0);

    auto linfile = [&] { return calcula([](Nos &n) { return n.no<TExpFz_Fator_LinFile>(s("LINFILE")); }); };
    confere(linfile(), 'N', "0", 0);
    ctx.ServicosValidador = &servicos;
    confere(linfile(), 'N', "0", 0);
    servicos.recNo = 4711;
    confere(linfile(), 'N', "4711", 4711);

    // Without a handler RECDADOS is empty, and its parameter is not even computed.
    defineValor(ctx, "C100", "NUM_DOC", s("não é número"));
    auto recdados = [&] {
        return calcula([&](Nos &n) {
            return n.no<TExpFz_Fator_RecDadoAppPar>(s("RECDADOS(ALIQ,C100.NUM_DOC)"), s("ALIQ"), n.campo("C100", "NUM_DOC"));
        });
    };
    confere(recdados(), 'C', "", 0);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_RecDadoApp>(s("RECDADOS(UF)")); }), 'C', "", 0);
    QStringList pedidos;
    servicos.OnRecuperaDadosAplicacao = [&](const QString &nome, const QString &parametros, TValor &v) {
        pedidos << nome + QLatin1Char('/') + parametros;
        EXPECT_EQ(v.Tipo, QLatin1Char('C'));
        EXPECT_TRUE(v.ValueS.isEmpty());
        v = valor('N', s("18,00"), 18);
    };
    EXPECT_THROW(recdados(), EConvertError);
    defineValor(ctx, "C100", "NUM_DOC", s("55"));
    confere(recdados(), 'N', "18,00", 18);
    confere(calcula([](Nos &n) { return n.no<TExpFz_Fator_RecDadoApp>(s("RECDADOS(UF)")); }), 'N', "18,00", 18);
    EXPECT_EQ(pedidos, QStringList({s("ALIQ/55"), s("RECDADOS(UF)/")}));
}

TEST_F(Funcoes, LinesOfRecordTypesAndBlocks)
{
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
    confere(linblc("X"), 'N', "0", 0);
    EXPECT_THROW(linreg("ZZZZ"), EListError);
}

} // namespace test_avaliacao_funcoes

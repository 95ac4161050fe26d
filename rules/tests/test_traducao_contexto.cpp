/*
 * Checks how a context turns its rule texts into code forms: which checker judges them by
 * VersaoValidador, when a finished translation is reused, and that codes survive a copy and turn
 * back into names. A test plants an expression in a rule of a filled context, calls
 * traduzExpressoes_NomeParaCodigo and reads ExpressoesTraduzidas, Erros and the Crv text. The flag
 * and the error list belong to the context, so a case that must start untranslated needs a context
 * of its own. Expected codes hold fields as "#REG.FIELD#", which test::codigo resolves against the
 * context.
 */
#include "layout/contexto_zet.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "rules/expressoes_contexto.h"
#include "rules/tests/contexto_expressoes.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

class TraducaoContexto : public ::testing::Test
{
protected:
    void SetUp() override { test::montaContextoExpressoes(ctx); }
    TContextoZET ctx;
};

} // namespace

TEST_F(TraducaoContexto, VersaoDoValidadorEscolheOVerificador)
{
    // REG( is only known to the older language; PRECISION only to the current checker.
    struct Caso
    {
        const char *versao;
        bool antigo;
    };
    const Caso casos[] = {
        {"2.0.0.0", false}, {"2.0.1.0", false}, {"3.0", false}, {"2.1", false},
        {"1.9.9.9", true},  {"10.0.0.0", true}, {"2", true},    {"", true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.versao);
        TContextoZET contexto;
        test::montaContextoExpressoes(contexto);
        contexto.VersaoValidador = s(c.versao);
        TRegra *antiga = contexto.Campos().getCampoByName(s("C100"), s("VL_DOC"))->Funcao()->Condicao()->getItem(0);
        antiga->RegraGeral = s("REG(C100.VL_DOC,0) > 0");
        contexto.traduzExpressoes_NomeParaCodigo(false);
        EXPECT_EQ(contexto.ExpressoesTraduzidas, c.antigo);
        if (c.antigo) {
            EXPECT_EQ(contexto.Erros().Count(), 0);
            // REG(x,0) has no code of its own here: it comes out as the codes for
            // IIF(ISNULL(x),0,x).
            EXPECT_EQ(antiga->RegraGeralCrv, test::codigo(contexto, "½(©(¿(#C100.VL_DOC#)),0,¿(#C100.VL_DOC#)) > 0"));
        } else {
            ASSERT_EQ(contexto.Erros().Count(), 1);
            EXPECT_EQ(
                contexto.Erros().getItem(0)->Mensagem,
                s("(C100,VL_DOC) Regra: Valor do documento\r\n"
                  "Função não definida para utilização no validador: REG\r\nExpressão: REG[[[(]]]C100.VL_DOC,0) > 0"));
            // Nothing is translated while the checker finds errors.
            EXPECT_TRUE(antiga->RegraGeralCrv.isEmpty());
        }

        // A second context, since the first already holds the error or the finished translation of
        // the REG( half.
        TContextoZET outro;
        test::montaContextoExpressoes(outro);
        outro.VersaoValidador = s(c.versao);
        TRegra *nova = outro.Campos().getCampoByName(s("C100"), s("VL_DOC"))->Funcao()->Condicao()->getItem(0);
        nova->RegraGeral = s("PRECISION(C100.VL_DOC,2) > 0");
        outro.traduzExpressoes_NomeParaCodigo(false);
        EXPECT_EQ(outro.ExpressoesTraduzidas, !c.antigo);
        if (c.antigo) {
            ASSERT_EQ(outro.Erros().Count(), 1);
            EXPECT_EQ(outro.Erros().getItem(0)->Mensagem,
                      s("(C100,VL_DOC) Regra: Valor do documento\r\nEsperando simbolo(s): A..Z\r\n\r\n"
                        "Expressão: [[[PRECISION]]](C100.VL_DOC,2) > 0"));
        } else {
            EXPECT_EQ(outro.Erros().Count(), 0);
            // The arguments change places: the 2 leads in the code form and the field follows.
            EXPECT_EQ(nova->RegraGeralCrv, test::codigo(outro, "ñ(2,¿(#C100.VL_DOC#)) > 0"));
        }
    }
}

TEST_F(TraducaoContexto, ContextoValidoFicaTraduzido)
{
    // One version from each side of the choice, so both checkers must accept the whole fixture.
    for (const char *versao : {"2.0.1.0", "1.0.0.0"}) {
        SCOPED_TRACE(versao);
        TContextoZET contexto;
        test::montaContextoExpressoes(contexto);
        contexto.VersaoValidador = s(versao);
        contexto.traduzExpressoes_NomeParaCodigo(false);
        EXPECT_TRUE(contexto.ExpressoesTraduzidas);
        EXPECT_EQ(contexto.Erros().Count(), 0);
        VisitanteExpressoes v;
        int traduzidas = 0;
        v.expressao = [&traduzidas](ExpressaoDoContexto &e) {
            EXPECT_EQ(e.nome->isEmpty(), e.crv->isEmpty()) << e.nome->toStdString();
            traduzidas += e.crv->isEmpty() ? 0 : 1;
        };
        percorreExpressoesContexto(contexto, v);
        // The 34 rows of kFixture in test_tradutor_expressoes.cpp less its two empty ones.
        EXPECT_EQ(traduzidas, 32);
    }
}

TEST_F(TraducaoContexto, TraducaoFeitaNaoSeRepete)
{
    TRegra *r = test::regraDoCampo(ctx, "C100", "VL_DOC");
    // Set by hand while no code form is filled: the unforced call must go by the flag alone and
    // leave the code empty.
    ctx.ExpressoesTraduzidas = true;
    ctx.traduzExpressoes_NomeParaCodigo(false);
    EXPECT_TRUE(r->RegraGeralCrv.isEmpty());

    ctx.traduzExpressoes_NomeParaCodigo(true);
    EXPECT_TRUE(ctx.ExpressoesTraduzidas);
    EXPECT_EQ(r->RegraGeralCrv, test::codigo(ctx, "¿(#C100.VL_DOC#) >= ¿(#C100.VL_MERC#) | »(F1)"));

    // Forcing again with an error leaves the context untranslated.
    r->RegraGeral = s("C100.VL_DOC C100.VL_MERC");
    // The translator keeps a code form that is already filled, so a changed text needs an empty
    // one.
    r->RegraGeralCrv.clear();
    ctx.traduzExpressoes_NomeParaCodigo(true);
    EXPECT_FALSE(ctx.ExpressoesTraduzidas);
    EXPECT_EQ(test::criticas(ctx), QStringList{s("(C100,VL_DOC) Regra: Valor do documento\r\nExpressão inválida.\r\n"
                                                 "Expressão: C100.VL_DOC [[[C]]]100.VL_MERC")});
}

TEST_F(TraducaoContexto, FalhaDaTraducaoDispensaOVerificadorAntigo)
{
    ctx.VersaoValidador = s("1.5.0.0");
    test::regraDoCampo(ctx, "C100", "VL_DOC")->RegraGeral = s("C100.VL_XX > 0");
    // The older checker refuses PRECISION, yet only the unknown field of the first rule is
    // reported: once the translation has failed, that checker is not consulted.
    test::regraDoCampo(ctx, "C100", "VL_DOC", 1)->RegraGeral = s("PRECISION(C100.VL_DOC,2) > 0");
    ctx.traduzExpressoes_NomeParaCodigo(false);
    EXPECT_FALSE(ctx.ExpressoesTraduzidas);
    EXPECT_EQ(test::criticas(ctx),
              QStringList{s("(C100,VL_DOC)\r\nRegra: Valor do documento\r\nExpressão: \"C100.VL_XX > 0\" "
                            "\r\nCampos não traduzidos:\r\nCampo \"VL_XX\" do Registro \"C100\"\r\n")});
}

TEST_F(TraducaoContexto, CodigoParaNomeReescreveOsNomes)
{
    ctx.traduzExpressoes_NomeParaCodigo(false);
    TRegra *r = test::regraDoCampo(ctx, "C100", "VL_DOC");
    // The codes & and ¹ go back to AND and PREVIOUS. AND brings blanks of its own, which join
    // those already around &, hence the double blanks expected below.
    r->RegraGeralCrv = test::codigo(ctx, "¹(#C100.VL_DOC#) & ¿(#C100.VL_MERC#) > 0");
    ctx.traduzExpressoes_CodigoParaNome();
    EXPECT_EQ(r->RegraGeral, s("PREVIOUS(C100.VL_DOC)  AND  C100.VL_MERC > 0"));
    EXPECT_EQ(ctx.Erros().Count(), 0);
}

TEST_F(TraducaoContexto, CopiaDoContextoGuardaOsCodigos)
{
    TRegra *r = ctx.Registros().getById(s("C100"))->CondicaoRegistroObrigatorio()->getItem(0);
    r->getItem(0)->RegraFator = s("C100.COD_MOD NOT IN [\"55\"] AND DAY(C100.DT_DOC) > 0");
    ctx.traduzExpressoes_NomeParaCodigo(false);
    ASSERT_TRUE(ctx.ExpressoesTraduzidas);
    const QString codigo = r->getItem(0)->RegraFatorCrv;
    // U+00DF is the code of NOT IN. Requiring it makes sure the copy is tried with an operator
    // outside ASCII.
    ASSERT_TRUE(codigo.contains(QChar(u'\u00DF')));

    TContextoZET copia;
    copia.Assign(ctx);
    const TRegra *c = copia.Registros().getById(s("C100"))->CondicaoRegistroObrigatorio()->getItem(0);
    EXPECT_EQ(c->getItem(0)->RegraFatorCrv, codigo);
    EXPECT_TRUE(copia.ExpressoesTraduzidas);
}

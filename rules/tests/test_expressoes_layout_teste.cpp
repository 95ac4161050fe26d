// The rule expressions of the test layout: they translate and check without critiques, and every
// one of them, generation rules included, comes back from its code form as it was written.

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/regras_geracao.h"
#include "rules/expressao_parser_ex.h"
#include "rules/expressao_zet_parser.h"
#include "rules/expressoes_contexto.h"
#include "rules/tests/contexto_expressoes.h"
#include "rules/tests/qstring_gtest.h"
#include "rules/tradutor_expressoes.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tavir;

namespace {

QString s(const char *t) { return QString::fromUtf8(t); }

// The name form as the translator writes it back: it puts blanks around the operators it
// decodes and keeps the blanks of the arguments, so blanks count only between two words;
// text between double quotes stays as written.
QString normaliza(const QString &t)
{
    const QString junto = s("()[],:;");
    QString r;
    bool literal = false;
    bool branco = false;
    for (const QChar c : t) {
        if (literal) {
            r += c;
            literal = c != QLatin1Char('"');
            continue;
        }
        if (c.isSpace()) {
            branco = true;
            continue;
        }
        if (branco && !r.isEmpty() && !junto.contains(r.back()) && !junto.contains(c))
            r += QLatin1Char(' ');
        branco = false;
        r += c;
        literal = c == QLatin1Char('"');
    }
    return r;
}

// Where an expression lives, for the traces.
QString ondeEsta(const ExpressaoDoContexto &e)
{
    QString registro, campo, regra;
    rotulosVerificacao(e, registro, campo, regra);
    return regra.isEmpty() ? campo : regra;
}

void carregaRgv(TContextoZET &ctx) { ASSERT_TRUE(ctx.carregarContextoTxt(s(TAVIR_CONTEXTO_RGV_PLANO))); }
void carregaXml(TContextoZET &ctx) { ASSERT_TRUE(ctx.carregarContexto(s(TAVIR_LAYOUT_TESTE_XML))); }

struct Carga
{
    const char *nome;
    void (*carrega)(TContextoZET &);
};
const Carga kCargas[] = {{"contexto.rgv", carregaRgv}, {"xml", carregaXml}};

} // namespace

TEST(ExpressoesLayoutTeste, TraduzSemCriticasPelosDoisVerificadores)
{
    for (const Carga &c : kCargas) {
        SCOPED_TRACE(c.nome);
        TContextoZET ctx;
        c.carrega(ctx);
        // The layout is written for the current checker.
        EXPECT_GE(ctx.VersaoValidador.compare(s("2.0.0.0")), 0);
        ctx.traduzExpressoes_NomeParaCodigo(true);
        EXPECT_EQ(test::criticas(ctx), QStringList());
        EXPECT_TRUE(ctx.ExpressoesTraduzidas);
        // Every written expression now has its code form.
        for (const ExpressaoDoContexto &e : test::expressoes(ctx)) {
            if (!e.nome->trimmed().isEmpty()) {
                EXPECT_FALSE(e.crv->isEmpty()) << ondeEsta(e).toStdString() << ": " << e.nome->toStdString();
            }
        }
    }
}

TEST(ExpressoesLayoutTeste, CadaExpressaoVoltaDoCodigoComoFoiEscrita)
{
    TContextoZET ctx;
    carregaRgv(ctx);
    std::vector<ExpressaoDoContexto> lista = test::expressoes(ctx);
    std::erase_if(lista, [](const ExpressaoDoContexto &e) { return e.nome->trimmed().isEmpty(); });
    struct IdaEVolta
    {
        ExpressaoDoContexto expressao;
        QString original;
        QString codigo;
    };
    std::vector<IdaEVolta> tabela;
    for (const ExpressaoDoContexto &e : lista) {
        tabela.push_back({e, *e.nome, QString()});
        // Every code form comes from this translation.
        e.crv->clear();
    }
    // The test layout's expressions of every kind of owner, the generation rules' included.
    ASSERT_GE(tabela.size(), 40u);
    for (OrigemExpressao origem :
         {OrigemExpressao::RegraGeral, OrigemExpressao::Fator, OrigemExpressao::AgrupadorSoma,
          OrigemExpressao::AgrupadorChave, OrigemExpressao::AgrupadorChavePai, OrigemExpressao::AgrupadorCondicao,
          OrigemExpressao::ExpressaoUF, OrigemExpressao::CondicaoExecucao, OrigemExpressao::ValorGeracao,
          OrigemExpressao::ValorUltimoRegistroGeracao})
        EXPECT_TRUE(std::any_of(tabela.begin(), tabela.end(),
                                [origem](const IdaEVolta &l) { return l.expressao.origem == origem; }))
            << static_cast<int>(origem);

    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx))
        << test::criticas(ctx).join(s("\n")).toStdString();
    for (IdaEVolta &l : tabela) {
        SCOPED_TRACE(ondeEsta(l.expressao).toStdString() + ": " + l.original.toStdString());
        l.codigo = *l.expressao.crv;
        // Field references are codes now: no record id is left before a field name.
        EXPECT_FALSE(l.codigo.isEmpty());
        EXPECT_FALSE(l.codigo.contains(QRegularExpression(s("\\b[0-9A-Z]\\d{3}\\.[A-Z_]")))) << l.codigo.toStdString();
    }

    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttCodigoParaNome, ctx))
        << test::criticas(ctx).join(s("\n")).toStdString();
    for (const IdaEVolta &l : tabela) {
        SCOPED_TRACE(ondeEsta(l.expressao).toStdString() + ": " + l.original.toStdString());
        EXPECT_EQ(normaliza(*l.expressao.nome), normaliza(l.original)) << l.expressao.nome->toStdString();
        EXPECT_EQ(*l.expressao.crv, l.codigo);
    }

    // The names written back translate to the same codes.
    TTradutorExpressoes::limpaExpressoesCrv(ctx);
    for (const IdaEVolta &l : tabela) {
        if (l.expressao.origem != OrigemExpressao::ExpressaoUF) {
            EXPECT_TRUE(l.expressao.crv->isEmpty()) << ondeEsta(l.expressao).toStdString();
        }
    }
    for (const IdaEVolta &l : tabela)
        l.expressao.crv->clear();
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    for (const IdaEVolta &l : tabela) {
        SCOPED_TRACE(ondeEsta(l.expressao).toStdString() + ": " + l.original.toStdString());
        EXPECT_EQ(normaliza(*l.expressao.crv), normaliza(l.codigo));
    }
    EXPECT_EQ(test::criticas(ctx), QStringList());
}

TEST(ExpressoesLayoutTeste, AsRegrasDeGeracaoEntramNaTraducao)
{
    TContextoZET ctx;
    carregaRgv(ctx);
    TTradutorExpressoes::limpaExpressoesCrv(ctx);
    TcaInteracao *e300 = ctx.RegrasGeracao().getcaRegistro(0)->getInteracao(0);
    TcaInteracao *e310 = ctx.RegrasGeracao().getcaRegistro(1)->getInteracao(0);
    TcaInteracao *imune = ctx.RegrasGeracao().getcaRegistro(1)->getInteracao(1);
    TcaInteracao *h020 = ctx.RegrasGeracao().getcaRegistro(2)->getInteracao(0);
    TcaInteracao *h060 = ctx.RegrasGeracao().getcaRegistro(3)->getInteracao(0);
    TcaInteracao *q8020 = ctx.RegrasGeracao().getcaRegistro(4)->getInteracao(0);
    ASSERT_EQ(ctx.RegrasGeracao().getcaRegistro(1)->IdRegistro(), s("E310"));
    ASSERT_EQ(ctx.RegrasGeracao().getcaRegistro(4)->IdRegistro(), s("8020"));
    auto campoRegra = [](TcaInteracao *i, const char *nome) -> TcaCampo * {
        for (int c = 0; c < i->Count(); ++c)
            if (i->getCampo(c)->NomeCampo() == QLatin1String(nome))
                return i->getCampo(c);
        return nullptr;
    };
    TcaCampo *outras = campoRegra(e310, "VL_OUT_ICMS");
    TcaCampo *isentas = campoRegra(e310, "VL_ISNT_ICMS");
    TcaCampo *constante = campoRegra(e310, "IND_IMUN");
    TcaCampo *inicio = campoRegra(q8020, "DT_INI");
    TcaCampo *fim = campoRegra(q8020, "DT_FIN");
    ASSERT_TRUE(outras && isentas && constante && inicio && fim);
    const int cont = ctx.Campos().indexOf(s("E310"), s("VL_CONT"));
    const int bc = ctx.Campos().indexOf(s("E310"), s("VL_BC_ICMS"));
    const int out = ctx.Campos().indexOf(s("E310"), s("VL_OUT_ICMS"));
    const int dtIni = ctx.Campos().indexOf(s("0000"), s("DT_INI"));

    // The walk meets them after the records, in rule, interaction and field order.
    std::vector<ExpressaoDoContexto> geracao;
    for (const ExpressaoDoContexto &e : test::expressoes(ctx))
        if (e.caRegistro)
            geracao.push_back(e);
    struct Visita
    {
        OrigemExpressao origem;
        const QString *nome;
        const char *rotulo;
    };
    const Visita visitas[] = {
        {OrigemExpressao::CondicaoExecucao, &e300->condicaoExecucao, "Cálculo automático (0)\r\nLinha: E300 Interação: [1]"},
        {OrigemExpressao::CondicaoExecucao, &e310->condicaoExecucao, "Cálculo automático (1)\r\nLinha: E310 Interação: [1]"},
        {OrigemExpressao::ValorGeracao, &outras->Valor, "Cálculo automático (1)\r\nLinha: E310 Interação: [1]\r\nCampo: VL_OUT_ICMS"},
        {OrigemExpressao::ValorUltimoRegistroGeracao, &outras->ValorUltimoRegistro,
         "Cálculo automático (1)\r\nLinha: E310 Interação: [1]\r\nCampo: VL_OUT_ICMS"},
        {OrigemExpressao::ValorGeracao, &isentas->Valor, "Cálculo automático (1)\r\nLinha: E310 Interação: [1]\r\nCampo: VL_ISNT_ICMS"},
        {OrigemExpressao::ValorUltimoRegistroGeracao, &isentas->ValorUltimoRegistro,
         "Cálculo automático (1)\r\nLinha: E310 Interação: [1]\r\nCampo: VL_ISNT_ICMS"},
        {OrigemExpressao::CondicaoExecucao, &imune->condicaoExecucao, "Cálculo automático (1)\r\nLinha: E310 Interação: [2]"},
        {OrigemExpressao::CondicaoExecucao, &h020->condicaoExecucao, "Cálculo automático (2)\r\nLinha: H020 Interação: [1]"},
        {OrigemExpressao::CondicaoExecucao, &h060->condicaoExecucao, "Cálculo automático (3)\r\nLinha: H060 Interação: [1]"},
        {OrigemExpressao::CondicaoExecucao, &q8020->condicaoExecucao, "Cálculo automático (4)\r\nLinha: 8020 Interação: [1]"},
        {OrigemExpressao::ValorGeracao, &inicio->Valor, "Cálculo automático (4)\r\nLinha: 8020 Interação: [1]\r\nCampo: DT_INI"},
        {OrigemExpressao::ValorUltimoRegistroGeracao, &inicio->ValorUltimoRegistro,
         "Cálculo automático (4)\r\nLinha: 8020 Interação: [1]\r\nCampo: DT_INI"},
        {OrigemExpressao::ValorGeracao, &fim->Valor, "Cálculo automático (4)\r\nLinha: 8020 Interação: [1]\r\nCampo: DT_FIN"},
        {OrigemExpressao::ValorUltimoRegistroGeracao, &fim->ValorUltimoRegistro,
         "Cálculo automático (4)\r\nLinha: 8020 Interação: [1]\r\nCampo: DT_FIN"},
    };
    ASSERT_EQ(geracao.size(), std::size(visitas));
    for (size_t i = 0; i < geracao.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(geracao[i].origem, visitas[i].origem);
        EXPECT_EQ(geracao[i].nome, visitas[i].nome);
        EXPECT_EQ(ondeEsta(geracao[i]), s(visitas[i].rotulo));
    }

    // Names to codes fills their code forms; a constant is no expression and stays as it is.
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    EXPECT_EQ(e300->condicaoExecucaoCrv, s("°(E025) > 0"));
    EXPECT_TRUE(e310->condicaoExecucaoCrv.isEmpty());
    EXPECT_EQ(outras->ValorCrv, s("¿(%1) - ¿(%2)").arg(bc).arg(cont));
    EXPECT_TRUE(outras->ValorUltimoRegistroCrv.isEmpty());
    EXPECT_EQ(isentas->ValorCrv, s("0"));
    EXPECT_EQ(isentas->ValorUltimoRegistroCrv, s("¿(%1) - ¿(%2) - ¿(%3)").arg(cont).arg(bc).arg(out));
    EXPECT_EQ(inicio->ValorCrv, s("¿(%1)").arg(dtIni));
    EXPECT_TRUE(constante->ValorCrv.isEmpty());
    EXPECT_EQ(constante->Valor, s("0"));

    // Codes to names rewrites them from the codes.
    e300->condicaoExecucao = s("perdida");
    outras->Valor = s("perdido");
    isentas->ValorUltimoRegistro = s("perdido");
    inicio->Valor = s("perdido");
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttCodigoParaNome, ctx));
    EXPECT_EQ(normaliza(e300->condicaoExecucao), normaliza(s("LINREG(E025) > 0")));
    EXPECT_EQ(normaliza(outras->Valor), normaliza(s("E310.VL_BC_ICMS - E310.VL_CONT")));
    EXPECT_EQ(normaliza(isentas->ValorUltimoRegistro), normaliza(s("E310.VL_CONT - E310.VL_BC_ICMS - E310.VL_OUT_ICMS")));
    EXPECT_EQ(normaliza(inicio->Valor), normaliza(s("0000.DT_INI")));
    EXPECT_EQ(constante->Valor, s("0"));

    // Emptying the code forms reaches them too.
    TTradutorExpressoes::limpaExpressoesCrv(ctx);
    EXPECT_TRUE(e300->condicaoExecucaoCrv.isEmpty());
    EXPECT_TRUE(outras->ValorCrv.isEmpty());
    EXPECT_TRUE(isentas->ValorUltimoRegistroCrv.isEmpty());
}

TEST(ExpressoesLayoutTeste, CampoDesconhecidoNaGeracaoViraCriticaQueNomeiaALinha)
{
    struct Caso
    {
        const char *nome;
        std::function<void(TcaInteracao &)> estraga;
        const char *rotulo;
    };
    const Caso casos[] = {
        {"condição", [](TcaInteracao &i) { i.condicaoExecucao = s("E310.NAO_HA > 0"); },
         "Cálculo automático (1)\r\nLinha: E310 Interação: [1]\r\nCondição de execução\r\n"
         "Expressão: \"E310.NAO_HA > 0\" "},
        {"valor", [](TcaInteracao &i) { i.getCampo(i.Count() - 3)->Valor = s("E310.NAO_HA * 2"); },
         "Cálculo automático (1)\r\nLinha: E310 Interação: [1]\r\nCampo: VL_OUT_ICMS\r\nValor\r\n"
         "Expressão: \"E310.NAO_HA * 2\" "},
        {"último", [](TcaInteracao &i) { i.getCampo(i.Count() - 3)->ValorUltimoRegistro = s("E310.NAO_HA"); },
         "Cálculo automático (1)\r\nLinha: E310 Interação: [1]\r\nCampo: VL_OUT_ICMS\r\nValor do último registro\r\n"
         "Expressão: \"E310.NAO_HA\" "},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TContextoZET ctx;
        carregaRgv(ctx);
        TTradutorExpressoes::limpaExpressoesCrv(ctx);
        TcaInteracao *e310 = ctx.RegrasGeracao().getcaRegistro(1)->getInteracao(0);
        ASSERT_EQ(e310->getCampo(e310->Count() - 3)->NomeCampo(), s("VL_OUT_ICMS"));
        c.estraga(*e310);
        EXPECT_FALSE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
        EXPECT_EQ(test::criticas(ctx),
                  QStringList{s(c.rotulo) + s("\r\nCampos não traduzidos:\r\nCampo \"NAO_HA\" do Registro \"E310\"\r\n")});
    }
}

TEST(ExpressoesLayoutTeste, OsVerificadoresRotulamAsRegrasDeGeracao)
{
    // The current checker reads the name forms of conditions and values; the older one reads the
    // code forms of the values only.
    TContextoZET atual;
    carregaRgv(atual);
    TcaInteracao *e300 = atual.RegrasGeracao().getcaRegistro(0)->getInteracao(0);
    e300->condicaoExecucao = s("LINREG(E025) > E025.NAO_HA");
    // A code form already there would count as checked.
    TTradutorExpressoes::limpaExpressoesCrv(atual);
    EXPECT_FALSE(TExpressaoParserEx::validarExpressao(atual));
    ASSERT_EQ(atual.Erros().Count(), 1) << test::criticas(atual).join(s("\n")).toStdString();
    EXPECT_TRUE(atual.Erros().getItem(0)->Mensagem.startsWith(s("Cálculo automático (0)\r\nLinha: E300 Interação: [1]\r\n")))
        << atual.Erros().getItem(0)->Mensagem.toStdString();

    TContextoZET antigo;
    carregaRgv(antigo);
    antigo.VersaoValidador = s("1.9.0.0");
    TcaInteracao *e310 = antigo.RegrasGeracao().getcaRegistro(1)->getInteracao(0);
    TcaCampo *outras = e310->getCampo(e310->Count() - 3);
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, antigo));
    antigo.RegrasGeracao().getcaRegistro(0)->getInteracao(0)->condicaoExecucaoCrv = s("°(E025) >");
    outras->ValorCrv = s("%(¿(1),");
    EXPECT_FALSE(TExpressaoZETParser::validarExpressao(antigo));
    // The older language misses some functions of the layout's field rules; of the generation
    // rules only the broken value is reported.
    QStringList geracao;
    for (const QString &c : test::criticas(antigo))
        if (c.startsWith(s("Cálculo automático")))
            geracao << c;
    ASSERT_EQ(geracao.size(), 1) << test::criticas(antigo).join(s("\n")).toStdString();
    EXPECT_TRUE(geracao[0].startsWith(s("Cálculo automático (1)\r\nLinha: E310 Interação: [1]\r\nCampo: VL_OUT_ICMS\r\n")))
        << geracao[0].toStdString();
}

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
#include "tools/testsupport/texto_teste.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tavir;

namespace {

// The name form as the translator writes it back: it puts blanks around the operators it
// decodes and keeps the blanks of the arguments, so blanks count only between two words;
// text between double quotes stays as written.
QString normaliza(const QString &t)
{
    // Blanks next to one of these characters are dropped, so "IIF( A , B )" and "IIF(A,B)" compare
    // equal. Operators are not in the set: "a > 0" and "a>0" remain different.
    const QString junto = s("()[],:;");
    QString r;
    bool literal = false;
    bool branco = false;
    for (const QChar c : t) {
        // Inside quotes every character is copied, blanks included. The closing quote is copied as
        // well before the state goes back to normal.
        if (literal) {
            r += c;
            literal = c != QLatin1Char('"');
            continue;
        }
        // A blank is only remembered here and written when the next visible character arrives.
        // Several in a row thus become one, and those at the end of the text are never written.
        if (c.isSpace()) {
            branco = true;
            continue;
        }
        // The test for an empty result drops leading blanks and also protects back(), which must
        // not be called on an empty string.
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
    // The record label is not used. Where the rule label is empty, the field label has to identify
    // the expression.
    QString registro, campo, regra;
    rotulosVerificacao(e, registro, campo, regra);
    return regra.isEmpty() ? campo : regra;
}

// googletest's ASSERT macros need a function that returns void, and on failure they leave only
// that function. After a failed load the calling test goes on with whatever the context holds.
void carregaRgv(TContextoZET &ctx) { ASSERT_TRUE(ctx.carregarContextoTxt(s(TAVIR_CONTEXTO_RGV_PLANO))); }
void carregaXml(TContextoZET &ctx) { ASSERT_TRUE(ctx.carregarContexto(s(TAVIR_LAYOUT_TESTE_XML))); }

// Pairs a label for the trace with a loader, so the same checks run on the layout read from the
// text form and from XML.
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
        // Each source gets its own context, so critiques or code forms from the first load can't
        // hide a problem in the second.
        TContextoZET ctx;
        c.carrega(ctx);
        // The layout is written for the current checker.
        EXPECT_GE(ctx.VersaoValidador.compare(s("2.0.0.0")), 0);
        ctx.traduzExpressoes_NomeParaCodigo(true);
        EXPECT_EQ(test::criticas(ctx), QStringList());
        EXPECT_TRUE(ctx.ExpressoesTraduzidas);
        // Every written expression now has its code form.
        for (const ExpressaoDoContexto &e : test::expressoes(ctx)) {
            // Blank expressions have nothing to translate and are skipped. For the others an empty
            // code form means the translation passed over them without a critique, which the empty
            // list above would not show.
            if (!e.nome->trimmed().isEmpty()) {
                EXPECT_FALSE(e.crv->isEmpty()) << ondeEsta(e).toStdString() << ": " << e.nome->toStdString();
            }
        }
    }
}

// Goes from names to codes, back to names and once more to codes. The first return must give the
// written text, and the second set of codes must match the first.
TEST(ExpressoesLayoutTeste, CadaExpressaoVoltaDoCodigoComoFoiEscrita)
{
    TContextoZET ctx;
    carregaRgv(ctx);
    std::vector<ExpressaoDoContexto> lista = test::expressoes(ctx);
    std::erase_if(lista, [](const ExpressaoDoContexto &e) { return e.nome->trimmed().isEmpty(); });
    // The entry refers to the strings inside the context through pointers, while the other two
    // members are copies. The copies keep the earlier state after the translator rewrites the
    // context, and the context must outlive the table.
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
    // The comparisons below run over whatever the table holds, so a kind of expression missing
    // from the layout would go unnoticed. This makes sure each kind listed here occurs at least
    // once.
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
        // Saves the first set of codes, which both later stages are compared with.
        l.codigo = *l.expressao.crv;
        // Field references are codes now: no record id is left before a field name.
        EXPECT_FALSE(l.codigo.isEmpty());
        // The pattern finds a record id followed by a dot and a field name, such as "0000.DT_INI".
        // A code like "¿(21)" or a number like "1.000" doesn't match, since a letter or underscore
        // must follow the dot.
        EXPECT_FALSE(l.codigo.contains(QRegularExpression(s("\\b[0-9A-Z]\\d{3}\\.[A-Z_]")))) << l.codigo.toStdString();
    }

    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttCodigoParaNome, ctx))
        << test::criticas(ctx).join(s("\n")).toStdString();
    for (const IdaEVolta &l : tabela) {
        SCOPED_TRACE(ondeEsta(l.expressao).toStdString() + ": " + l.original.toStdString());
        EXPECT_EQ(normaliza(*l.expressao.nome), normaliza(l.original)) << l.expressao.nome->toStdString();
        // Compared without normalizing: writing the names back must leave the codes exactly as
        // they were.
        EXPECT_EQ(*l.expressao.crv, l.codigo);
    }

    // The names written back translate to the same codes.
    TTradutorExpressoes::limpaExpressoesCrv(ctx);
    for (const IdaEVolta &l : tabela) {
        // limpaExpressoesCrv is not expected to empty the UF expressions, so they are left out
        // here. The next loop clears every code form directly, those included, and the second
        // translation can't lean on old codes.
        if (l.expressao.origem != OrigemExpressao::ExpressaoUF) {
            EXPECT_TRUE(l.expressao.crv->isEmpty()) << ondeEsta(l.expressao).toStdString();
        }
    }
    for (const IdaEVolta &l : tabela)
        l.expressao.crv->clear();
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    for (const IdaEVolta &l : tabela) {
        SCOPED_TRACE(ondeEsta(l.expressao).toStdString() + ": " + l.original.toStdString());
        // The rewritten names may have other blanks than the original ones, and these pass into
        // the codes, so both sides are normalized.
        EXPECT_EQ(normaliza(*l.expressao.crv), normaliza(l.codigo));
    }
    EXPECT_EQ(test::criticas(ctx), QStringList());
}

TEST(ExpressoesLayoutTeste, AsRegrasDeGeracaoEntramNaTraducao)
{
    TContextoZET ctx;
    carregaRgv(ctx);
    // The context starts without code forms, so the codes expected further down can only come from
    // the translation in this test.
    TTradutorExpressoes::limpaExpressoesCrv(ctx);
    TcaInteracao *q8020 = ctx.RegrasGeracao().getcaRegistro(0)->getInteracao(0);
    TcaInteracao *q8040 = ctx.RegrasGeracao().getcaRegistro(1)->getInteracao(0);
    TcaInteracao *imune = ctx.RegrasGeracao().getcaRegistro(1)->getInteracao(1);
    TcaInteracao *h020 = ctx.RegrasGeracao().getcaRegistro(2)->getInteracao(0);
    TcaInteracao *h060 = ctx.RegrasGeracao().getcaRegistro(3)->getInteracao(0);
    ASSERT_EQ(ctx.RegrasGeracao().getcaRegistro(0)->IdRegistro(), s("8020"));
    ASSERT_EQ(ctx.RegrasGeracao().getcaRegistro(1)->IdRegistro(), s("8040"));
    // Returns null when the interaction has no field of that name. The results are asserted
    // together before the first one is used.
    auto campoRegra = [](TcaInteracao *i, const char *nome) -> TcaCampo * {
        for (int c = 0; c < i->Count(); ++c)
            if (i->getCampo(c)->NomeCampo() == QLatin1String(nome))
                return i->getCampo(c);
        return nullptr;
    };
    TcaCampo *inicio = campoRegra(q8020, "DT_INI");
    TcaCampo *fim = campoRegra(q8020, "DT_FIN");
    TcaCampo *saidas = campoRegra(q8040, "VL_TS_CFOP");
    TcaCampo *resto = campoRegra(q8040, "VL_ICMS_ST");
    TcaCampo *constante = campoRegra(q8040, "IND_CFOP");
    ASSERT_TRUE(inicio && fim && saidas && resto && constante);
    // The field indices are looked up instead of written as numbers, so the expected codes stay
    // right when fields are added to the layout.
    const int cont = ctx.Campos().indexOf(s("8040"), s("VL_CONT"));
    const int te = ctx.Campos().indexOf(s("8040"), s("VL_TE_CFOP"));
    const int ts = ctx.Campos().indexOf(s("8040"), s("VL_TS_CFOP"));
    const int dtIni = ctx.Campos().indexOf(s("0000"), s("DT_INI"));

    // The walk meets them after the records, in rule, interaction and field order.
    std::vector<ExpressaoDoContexto> geracao;
    for (const ExpressaoDoContexto &e : test::expressoes(ctx))
        if (e.caRegistro)
            geracao.push_back(e);
    // The name is kept as a pointer because the test compares addresses. Two expressions with the
    // same text, or two empty ones, can't be taken for each other.
    struct Visita
    {
        OrigemExpressao origem;
        const QString *nome;
        const char *rotulo;
    };
    // Each interaction gives its condition first, then for each field the value followed by the
    // value of the last record. Empty expressions are visited too, but the constant IND_CFOP is
    // not. In the labels the rule counts from 0 and the interaction from 1, so "(1)" with "[2]" is
    // getcaRegistro(1)->getInteracao(1).
    const Visita visitas[] = {
        {OrigemExpressao::CondicaoExecucao, &q8020->condicaoExecucao, "Cálculo automático (0)\r\nLinha: 8020 Interação: [1]"},
        {OrigemExpressao::ValorGeracao, &inicio->Valor, "Cálculo automático (0)\r\nLinha: 8020 Interação: [1]\r\nCampo: DT_INI"},
        {OrigemExpressao::ValorUltimoRegistroGeracao, &inicio->ValorUltimoRegistro,
         "Cálculo automático (0)\r\nLinha: 8020 Interação: [1]\r\nCampo: DT_INI"},
        {OrigemExpressao::ValorGeracao, &fim->Valor, "Cálculo automático (0)\r\nLinha: 8020 Interação: [1]\r\nCampo: DT_FIN"},
        {OrigemExpressao::ValorUltimoRegistroGeracao, &fim->ValorUltimoRegistro,
         "Cálculo automático (0)\r\nLinha: 8020 Interação: [1]\r\nCampo: DT_FIN"},
        {OrigemExpressao::CondicaoExecucao, &q8040->condicaoExecucao, "Cálculo automático (1)\r\nLinha: 8040 Interação: [1]"},
        {OrigemExpressao::ValorGeracao, &saidas->Valor, "Cálculo automático (1)\r\nLinha: 8040 Interação: [1]\r\nCampo: VL_TS_CFOP"},
        {OrigemExpressao::ValorUltimoRegistroGeracao, &saidas->ValorUltimoRegistro,
         "Cálculo automático (1)\r\nLinha: 8040 Interação: [1]\r\nCampo: VL_TS_CFOP"},
        {OrigemExpressao::ValorGeracao, &resto->Valor, "Cálculo automático (1)\r\nLinha: 8040 Interação: [1]\r\nCampo: VL_ICMS_ST"},
        {OrigemExpressao::ValorUltimoRegistroGeracao, &resto->ValorUltimoRegistro,
         "Cálculo automático (1)\r\nLinha: 8040 Interação: [1]\r\nCampo: VL_ICMS_ST"},
        {OrigemExpressao::CondicaoExecucao, &imune->condicaoExecucao, "Cálculo automático (1)\r\nLinha: 8040 Interação: [2]"},
        {OrigemExpressao::CondicaoExecucao, &h020->condicaoExecucao, "Cálculo automático (2)\r\nLinha: H020 Interação: [1]"},
        {OrigemExpressao::CondicaoExecucao, &h060->condicaoExecucao, "Cálculo automático (3)\r\nLinha: H060 Interação: [1]"},
    };
    // The sizes must agree before the loop, which uses the index of one list to read the other.
    ASSERT_EQ(geracao.size(), std::size(visitas));
    for (size_t i = 0; i < geracao.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(geracao[i].origem, visitas[i].origem);
        EXPECT_EQ(geracao[i].nome, visitas[i].nome);
        EXPECT_EQ(ondeEsta(geracao[i]), s(visitas[i].rotulo));
    }

    // Names to codes fills their code forms; a constant is no expression and stays as it is.
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
    EXPECT_EQ(q8020->condicaoExecucaoCrv, s("°(E025) > 0"));
    EXPECT_TRUE(q8040->condicaoExecucaoCrv.isEmpty());
    EXPECT_EQ(inicio->ValorCrv, s("¿(%1)").arg(dtIni));
    EXPECT_TRUE(inicio->ValorUltimoRegistroCrv.isEmpty());
    EXPECT_EQ(saidas->ValorCrv, s("¿(%1) - ¿(%2)").arg(te).arg(cont));
    // Compare this with the constant below: both hold "0" as their value, but this one is an
    // expression and gets a code form, while the constant's stays empty.
    EXPECT_EQ(resto->ValorCrv, s("0"));
    // The operands keep the order in which they were written; for a subtraction a changed order
    // would change the result.
    EXPECT_EQ(resto->ValorUltimoRegistroCrv, s("¿(%1) - ¿(%2) - ¿(%3)").arg(cont).arg(te).arg(ts));
    EXPECT_TRUE(constante->ValorCrv.isEmpty());
    EXPECT_EQ(constante->Valor, s("0"));

    // Codes to names rewrites them from the codes.
    q8020->condicaoExecucao = s("perdida");
    // The names are replaced with words that can't be right, so the comparisons below pass only if
    // the translator really rebuilds them from the codes.
    saidas->Valor = s("perdido");
    resto->ValorUltimoRegistro = s("perdido");
    inicio->Valor = s("perdido");
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttCodigoParaNome, ctx));
    EXPECT_EQ(normaliza(q8020->condicaoExecucao), normaliza(s("LINREG(E025) > 0")));
    EXPECT_EQ(normaliza(saidas->Valor), normaliza(s("8040.VL_TE_CFOP - 8040.VL_CONT")));
    EXPECT_EQ(normaliza(resto->ValorUltimoRegistro), normaliza(s("8040.VL_CONT - 8040.VL_TE_CFOP - 8040.VL_TS_CFOP")));
    EXPECT_EQ(normaliza(inicio->Valor), normaliza(s("0000.DT_INI")));
    EXPECT_EQ(constante->Valor, s("0"));

    // Emptying the code forms reaches them too.
    TTradutorExpressoes::limpaExpressoesCrv(ctx);
    EXPECT_TRUE(q8020->condicaoExecucaoCrv.isEmpty());
    EXPECT_TRUE(saidas->ValorCrv.isEmpty());
    EXPECT_TRUE(resto->ValorUltimoRegistroCrv.isEmpty());
}

// A field that doesn't exist must stop the translation with a critique that names the rule, the
// interaction, the field if there is one, and the part that failed. Each row damages one of the
// three kinds of generation expression.
TEST(ExpressoesLayoutTeste, CampoDesconhecidoNaGeracaoViraCriticaQueNomeiaALinha)
{
    struct Caso
    {
        const char *nome;
        // Each row brings its own change to the interaction, so the loop can stay the same for
        // conditions and values.
        std::function<void(TcaInteracao &)> estraga;
        const char *rotulo;
    };
    const Caso casos[] = {
        {"condição", [](TcaInteracao &i) { i.condicaoExecucao = s("8040.NAO_HA > 0"); },
         "Cálculo automático (1)\r\nLinha: 8040 Interação: [1]\r\nCondição de execução\r\n"
         "Expressão: \"8040.NAO_HA > 0\" "},
        {"valor", [](TcaInteracao &i) { i.getCampo(i.Count() - 2)->Valor = s("8040.NAO_HA * 2"); },
         "Cálculo automático (1)\r\nLinha: 8040 Interação: [1]\r\nCampo: VL_TS_CFOP\r\nValor\r\n"
         "Expressão: \"8040.NAO_HA * 2\" "},
        {"último", [](TcaInteracao &i) { i.getCampo(i.Count() - 2)->ValorUltimoRegistro = s("8040.NAO_HA"); },
         "Cálculo automático (1)\r\nLinha: 8040 Interação: [1]\r\nCampo: VL_TS_CFOP\r\nValor do último registro\r\n"
         "Expressão: \"8040.NAO_HA\" "},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TContextoZET ctx;
        carregaRgv(ctx);
        // The code forms are emptied before the damage, so the changed name form is translated and
        // not skipped in favour of a code that is already there.
        TTradutorExpressoes::limpaExpressoesCrv(ctx);
        TcaInteracao *q8040 = ctx.RegrasGeracao().getcaRegistro(1)->getInteracao(0);
        // The rows reach the field by position, second from the end. If the layout changes its
        // order, this stops the test before another field is damaged and the labels mislead.
        ASSERT_EQ(q8040->getCampo(q8040->Count() - 2)->NomeCampo(), s("VL_TS_CFOP"));
        c.estraga(*q8040);
        EXPECT_FALSE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, ctx));
        // Exactly one critique is expected, so the damage must not affect other expressions. The
        // missing field is listed apart from the quoted expression, with its record.
        EXPECT_EQ(test::criticas(ctx),
                  QStringList{s(c.rotulo) + s("\r\nCampos não traduzidos:\r\nCampo \"NAO_HA\" do Registro \"8040\"\r\n")});
    }
}

TEST(ExpressoesLayoutTeste, OsVerificadoresRotulamAsRegrasDeGeracao)
{
    // The current checker reads the name forms of conditions and values; the older one reads the
    // code forms of the values only.
    TContextoZET atual;
    carregaRgv(atual);
    TcaInteracao *q8020 = atual.RegrasGeracao().getcaRegistro(0)->getInteracao(0);
    q8020->condicaoExecucao = s("LINREG(E025) > E025.NAO_HA");
    // A code form already there would count as checked.
    TTradutorExpressoes::limpaExpressoesCrv(atual);
    EXPECT_FALSE(TExpressaoParserEx::validarExpressao(atual));
    // The rest of the layout must pass the current checker, so the unknown field is the only
    // critique and can be read at position 0.
    ASSERT_EQ(atual.Erros().Count(), 1) << test::criticas(atual).join(s("\n")).toStdString();
    EXPECT_TRUE(atual.Erros().getItem(0)->Mensagem.startsWith(s("Cálculo automático (0)\r\nLinha: 8020 Interação: [1]\r\n")))
        << atual.Erros().getItem(0)->Mensagem.toStdString();

    TContextoZET antigo;
    carregaRgv(antigo);
    antigo.VersaoValidador = s("1.9.0.0");
    TcaInteracao *q8040 = antigo.RegrasGeracao().getcaRegistro(1)->getInteracao(0);
    TcaCampo *saidas = q8040->getCampo(q8040->Count() - 2);
    // The translation comes before the damage, because the older checker reads code forms and
    // needs them filled. Its result is asserted so that later critiques can't stem from a failed
    // translation.
    ASSERT_TRUE(TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, antigo));
    // This condition is broken too, with nothing after ">", and must not be reported. Together
    // with the broken value it shows that the older checker looks at values only.
    antigo.RegrasGeracao().getcaRegistro(0)->getInteracao(0)->condicaoExecucaoCrv = s("°(E025) >");
    // The percentage call stops after its comma, so the second argument and the closing
    // parenthesis are missing.
    saidas->ValorCrv = s("%(¿(1),");
    EXPECT_FALSE(TExpressaoZETParser::validarExpressao(antigo));
    // The older language misses some functions of the layout's field rules; of the generation
    // rules only the broken value is reported.
    QStringList geracao;
    // The label of the generation rules separates their critiques from those of the field rules,
    // whose number is not fixed here.
    for (const QString &c : test::criticas(antigo))
        if (c.startsWith(s("Cálculo automático")))
            geracao << c;
    ASSERT_EQ(geracao.size(), 1) << test::criticas(antigo).join(s("\n")).toStdString();
    EXPECT_TRUE(geracao[0].startsWith(s("Cálculo automático (1)\r\nLinha: 8040 Interação: [1]\r\nCampo: VL_TS_CFOP\r\n")))
        << geracao[0].toStdString();
}

/*
 * Builds a context full of rule texts, for tests that read, translate or evaluate the expressions
 * of a whole layout. montaContextoExpressoes creates records and fields from one table, then hangs
 * check-digit settings, lists, groupers, rules and factors on them. The pieces depend on each
 * other by name: a rule that calls GET on TOTAL_CFOP needs the grouper of that name, and FACTOR.F1
 * needs a factor F1 in the same rule. The remaining functions let tests pick out a rule, collect
 * expressions or messages, and check a result.
 */
#include "rules/tests/contexto_expressoes.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "rules/erro_parser.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/testsupport/texto_teste.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavir::test {

namespace {

struct DefCampo
{
    const char *nome;
    char tipo;
};

struct DefRegistro
{
    const char *id, *pai, *bloco;
    // The list refers to an array that lives as long as the table initialised with it; copying an
    // entry does not copy its fields.
    std::initializer_list<DefCampo> campos;
};

// A field's place in its list becomes its number, from 1: COD_PART is number 2 in 0150, which the
// list check of C100 relies on. Inserting a field before another renumbers it and shifts field
// indices, so tests should get indices from indiceNoContexto or codigo.
const DefRegistro kRegistros[] = {
    {"0000",
     "",
     "0",
     {{"REG", 'C'},
      {"COD_VER", 'N'},
      {"COD_FIN", 'N'},
      {"DT_INI", 'D'},
      {"DT_FIN", 'D'},
      {"NOME", 'C'},
      {"CNPJ", 'N'},
      {"UF", 'C'},
      {"IE", 'C'}}},
    {"0150",
     "0000",
     "0",
     {{"REG", 'C'}, {"COD_PART", 'C'}, {"NOME", 'C'}, {"CNPJ", 'N'}, {"IE", 'C'}, {"COD_MUN", 'N'}}},
    {"C100",
     "0000",
     "C",
     {{"REG", 'C'},
      {"IND_OPER", 'C'},
      {"IND_EMIT", 'C'},
      {"COD_PART", 'C'},
      {"COD_MOD", 'C'},
      {"NUM_DOC", 'N'},
      {"DT_DOC", 'D'},
      {"VL_DOC", 'N'},
      {"VL_MERC", 'N'},
      {"VL_ICMS", 'N'}}},
    {"C170", "C100", "C", {{"REG", 'C'}, {"NUM_ITEM", 'N'}, {"VL_ITEM", 'N'}, {"CFOP", 'N'}, {"VL_ICMS", 'N'}}},
    {"C190",
     "C100",
     "C",
     {{"REG", 'C'}, {"CST_ICMS", 'N'}, {"CFOP", 'N'}, {"ALIQ_ICMS", 'N'}, {"VL_OPR", 'N'}, {"VL_ICMS", 'N'}}},
    {"E110", "0000", "E", {{"REG", 'C'}, {"VL_TOT_DEBITOS", 'N'}, {"VL_TOT_CREDITOS", 'N'}, {"VL_SLD_APURADO", 'N'}}},
    {"9900", "0000", "9", {{"REG", 'C'}, {"REG_BLC", 'C'}, {"QTD_REG_BLC", 'N'}}},
    {"9999", "", "9", {{"REG", 'C'}, {"QTD_LIN", 'N'}}},
};

// A missing field fails the test without ending it, and the null pointer is still returned.
TCampoZET *campo(TContextoZET &ctx, const char *reg, const char *nome)
{
    TCampoZET *c = ctx.Campos().getCampoByName(s(reg), s(nome));
    EXPECT_NE(c, nullptr) << reg << "." << nome;
    return c;
}

TFuncaoCampoZET &funcao(TContextoZET &ctx, const char *reg, const char *nome)
{
    TCampoZET *c = campo(ctx, reg, nome);
    if (!c->Funcao())
        c->setFuncao(std::make_unique<TFuncaoCampoZET>(c));
    return *c->Funcao();
}

// Adds a rule with the same validation settings as the others and a message made from its name:
// "Saldo" gives "E- Saldo. ". The returned reference is to the rule held by the condition, so
// factors can be added afterwards.
TRegra &regra(TCondicao &condicao, const char *nome, const char *expressao)
{
    TRegra *r = condicao.addRegra();
    r->Nome = s(nome);
    r->TipoValidacao = s("V");
    r->PerfilValidacao = s("ABC");
    r->Obrigatoriedade = s("D");
    r->RegraGeral = s(expressao);
    r->MensagemGeral = s("E- ") + s(nome) + s(". ");
    return *r;
}

// Creates the field's function object and condition when they are not there yet and otherwise
// appends to them. The order of the calls therefore sets the index that regraDoCampo takes: for
// C100.DT_DOC, "Data no período" is 0 and "Partes da data" is 1.
TRegra &novaRegraDoCampo(TContextoZET &ctx, const char *reg, const char *nome, const char *nomeRegra,
                         const char *expressao)
{
    TFuncaoCampoZET &f = funcao(ctx, reg, nome);
    if (!f.Condicao())
        f.setCondicao(std::make_unique<TCondicao>());
    return regra(*f.Condicao(), nomeRegra, expressao);
}

// The rule's expression reaches the factor as FACTOR. followed by this id; the message is made
// from the id, "E- Fator F1. " for F1.
void fator(TRegra &r, const char *id, const char *expressao)
{
    r.addFator(
        std::make_unique<TFator>(s(id), s(expressao), QString(), -1, s("E- Fator ") + s(id) + s(". "), QString()));
}

} // namespace

// For fields that have been given a rule: each step of the chain is used unchecked. The rule still
// belongs to the context.
TRegra *regraDoCampo(TContextoZET &ctx, const char *registro, const char *campo, int i)
{
    return ctx.Campos().getCampoByName(s(registro), s(campo))->Funcao()->Condicao()->getItem(i);
}

// Copies the messages in the order of the error list; the result is empty when there are no
// errors.
QStringList criticas(const TContextoZET &ctx)
{
    QStringList l;
    for (int i = 0; i < ctx.Erros().Count(); ++i)
        l << ctx.Erros().getItem(i)->Mensagem;
    return l;
}

// Unlike codigo, reports nothing to the test when the field is missing; the caller has to check
// the index.
int indiceNoContexto(TContextoZET &ctx, const char *registro, const char *nome)
{
    return ctx.Campos().indexOf(s(registro), s(nome));
}

// Replaces each #REG.FIELD# with the field's index, so expected texts need no fixed numbers: if
// C100.VL_DOC has index 22, "#C100.VL_DOC# > 0" becomes "22 > 0". A # not followed by four word
// characters and a dot, as in COD_MOD # "65", stays.
QString codigo(TContextoZET &ctx, const char *texto)
{
    static const QRegularExpression ref(s("#(\\w{4})\\.(\\w+)#"));
    QString r = s(texto);
    QRegularExpressionMatch m;
    // Searches again from the start after each replacement, because the text has changed length.
    // The number put in holds no #, so every pass leaves one reference fewer and the loop ends,
    // even for a missing field.
    while ((m = ref.match(r)).hasMatch()) {
        const int i = ctx.Campos().indexOf(m.captured(1), m.captured(2));
        EXPECT_GE(i, 0) << m.captured(0).toStdString();
        r.replace(m.capturedStart(), m.capturedLength(), QString::number(i));
    }
    return r;
}

void montaContextoExpressoes(TContextoZET &ctx)
{
    ctx.VersaoValidador = s("2.0.1.0");
    ctx.Blocos().addBloco(s("0"), s("0"), s("S"), s("EFD"), s("Abertura, Identificação e Referências"));
    ctx.Blocos().addBloco(s("C"), s("C"), s("S"), s("EFD"), s("Documentos Fiscais I - Mercadorias (ICMS/IPI)"));
    ctx.Blocos().addBloco(s("E"), s("E"), s("S"), s("EFD"), s("Apuração do ICMS e do IPI"));
    ctx.Blocos().addBloco(s("9"), s("9"), s("S"), s("EFD"), s("Controle e Encerramento do Arquivo Digital"));

    for (const DefRegistro &d : kRegistros) {
        TRegistroZET *r = ctx.Registros().add();
        r->setId(s(d.id));
        r->IdPai = s(d.pai);
        r->IdBloco = s(d.bloco);
        r->setOcorrencia(QLatin1Char('N'));
        // Restarts for each record, so numbers are positions within the record, not in the
        // context's field list.
        int id = 1;
        for (const DefCampo &c : d.campos) {
            auto novo =
                std::make_unique<TCampoZET>(&ctx.Campos(), s(d.id), id++, s(c.nome), s(c.nome), s(c.nome), QString(),
                                            QString(), QString(), true, QLatin1Char(c.tipo), 0, 0, 0, QString());
            TCampoZET *p = novo.get();
            ctx.Campos().add(std::move(novo));
            r->addCampo(p);
        }
    }

    // Check digits and the state of the registration.
    TFuncaoCampoZET &ie = funcao(ctx, "0000", "IE");
    ie.TipoDigito = s("IE");
    ie.TipoDigitoExpressaoUF = s("0000.UF");
    funcao(ctx, "0150", "CNPJ").TipoDigito = s("CNPJ");
    TFuncaoCampoZET &iePart = funcao(ctx, "0150", "IE");
    iePart.TipoDigito = s("IE");
    // Without a municipality code the state is that of 0000.UF; with one it comes from UFMUN.
    iePart.TipoDigitoExpressaoUF = s("IIF(ISNULL(0150.COD_MUN),0000.UF,UFMUN(0150.COD_MUN))");

    // Value lists and key lists.
    TFuncaoCampoZET &codPart = funcao(ctx, "0150", "COD_PART");
    codPart.TemListaValor = true;
    codPart.UnicidadeLista = true;
    // Goes with the rule on C100.COD_PART below, which gets 0150.NOME by participant code.
    funcao(ctx, "0150", "NOME").TemTabelaVirtual = true;
    TFuncaoCampoZET &checar = funcao(ctx, "C100", "COD_PART");
    checar.IdRegistroChecarLista = s("0150");
    checar.PosicaoCampoChecarLista = 2;
    checar.Resultado_erroChecarLista = true;
    checar.MensagemChecarLista = s("E- O participante não consta do registro 0150. ");
    // These two sums are the ones that rules below ask for with SUM(C100.VL_DOC) and
    // SUM(C170.VL_ICMS).
    funcao(ctx, "C100", "VL_DOC").Soma = true;
    funcao(ctx, "C170", "VL_ICMS").Soma = true;

    novaRegraDoCampo(ctx, "C100", "COD_PART", "Participante informado",
                     "ISNULL(C100.COD_PART) OR TRIM(GET(C100.COD_PART,0150.NOME)) # \"\"");
    novaRegraDoCampo(ctx, "C100", "DT_DOC", "Data no período",
                     "REGYMD(C100.DT_DOC) >= REGYMD(0000.DT_INI) AND YEAR(C100.DT_DOC) = YEAR(0000.DT_FIN)");
    novaRegraDoCampo(ctx, "C100", "DT_DOC", "Partes da data",
                     "DAY(C100.DT_DOC) <= 31 AND MONTH(C100.DT_DOC) <= 12 AND "
                     "YEARMONTH(C100.DT_DOC) >= MONTHYEAR(0000.DT_INI)");
    // The reference is kept so that the factors go to this very rule, whose expression names
    // FACTOR.F1.
    TRegra &valor =
        novaRegraDoCampo(ctx, "C100", "VL_DOC", "Valor do documento", "C100.VL_DOC >= C100.VL_MERC OR FACTOR.F1");
    fator(valor, "F1", "TOLERANCE(C100.VL_DOC = C100.VL_MERC,0.01,0.01)");
    fator(valor, "F2", "ISNUMBER(C100.VL_DOC@VL_MERC)");
    novaRegraDoCampo(ctx, "C100", "VL_DOC", "Percentual", "%(C100.VL_DOC,10) <= C100.VL_MERC");
    // The comment and the line break are part of the expression on purpose here: they give the
    // reader of expressions both to skip.
    novaRegraDoCampo(ctx, "C100", "VL_MERC", "Linhas do valor",
                     "/* valores não negativos */ C100.VL_DOC >= 0 \r\nAND C100.VL_MERC >= 0");
    novaRegraDoCampo(ctx, "C100", "VL_ICMS", "ICMS dos itens",
                     "IIF(C100.IND_OPER = \"1\",SUM(C170.VL_ICMS) = C100.VL_ICMS,C100.VL_ICMS >= 0)");
    novaRegraDoCampo(ctx, "C170", "CFOP", "CFOP do item", "C170.CFOP IN [1102,5102,5405,6102]");
    // Looks at the first digit of the code: 1102 gives 1 and passes at once, while 5102 gives 5
    // and needs IND_OPER to be "1".
    novaRegraDoCampo(ctx, "C170", "CFOP", "Entrada ou saída",
                     "NUMBER(SUBSTR(C170.CFOP,1,1)) < 4 OR C100.IND_OPER = \"1\"");
    novaRegraDoCampo(ctx, "C190", "CST_ICMS", "CST com alíquota",
                     "C190.CST_ICMS NOT IN [060,070] OR C190.ALIQ_ICMS = 0");

    // Groupers: the totals per CFOP and the highest rate per participant.
    TFuncaoCampoZET &opr = funcao(ctx, "C190", "VL_OPR");
    opr.TemTabelaVirtual = true;
    auto agrupadores = std::make_unique<TFuncaoAgrupadores>(&opr);
    // Totals VL_OPR by CFOP and CST_ICMS for lines above zero. The names given here and in the
    // next call are what GET and GETMAX use in the rules below, so they must change together.
    agrupadores->addAgrupador(s("TOTAL_CFOP"), s("C190.VL_OPR"), s("C190.CFOP"), s("C190.CST_ICMS"),
                              s("C190.VL_OPR > 0"), true, s("C100"), oaIncremento);
    agrupadores->addAgrupador(s("MAIOR_ALIQ"), s("C190.ALIQ_ICMS"), s("C100.COD_PART"), QString(), QString(), false,
                              QString(), oaAtribuicao);
    opr.setAgrupadores(std::move(agrupadores));

    TRegra &total = novaRegraDoCampo(ctx, "C190", "VL_ICMS", "Total por CFOP",
                                     "GET(C190.CFOP,TOTAL_CFOP) >= C190.VL_OPR AND "
                                     "GETMAX(C190.CFOP,MAIOR_ALIQ) >= C190.ALIQ_ICMS");
    fator(total, "OCORRENCIAS", "GET(QTDOCOR,TOTAL_CFOP,C190.VL_OPR > 0) > 0");
    // The product with 0 takes the sum out of the result but keeps a SUM call in the expression:
    // with a sum of 1000 and a total of 250 for 5102, the debits must be 250.
    novaRegraDoCampo(ctx, "E110", "VL_TOT_DEBITOS", "Débitos",
                     "E110.VL_TOT_DEBITOS = SUM(C100.VL_DOC) * 0 + GET(\"5102\",TOTAL_CFOP)");
    // The balance is not negative: debits 100 and credits 30 give 70, debits 30 and credits 100
    // give 0.
    novaRegraDoCampo(ctx, "E110", "VL_SLD_APURADO", "Saldo",
                     "E110.VL_SLD_APURADO = IIF(E110.VL_TOT_DEBITOS > E110.VL_TOT_CREDITOS,"
                     "E110.VL_TOT_DEBITOS - E110.VL_TOT_CREDITOS,0)");
    novaRegraDoCampo(ctx, "E110", "VL_SLD_APURADO", "Saldo anterior",
                     "CASE(PREVIOUS(E110.VL_SLD_APURADO) > 0:E110.VL_TOT_CREDITOS > 0,"
                     "ISNULL(E110.VL_SLD_APURADO):0 = 0,1 = 1)");
    novaRegraDoCampo(ctx, "E110", "VL_TOT_CREDITOS", "Rateio",
                     "PRORATE(E110.VL_TOT_DEBITOS,E110.VL_TOT_CREDITOS,E110.VL_SLD_APURADO) >= 0 AND "
                     "COP(C170.CFOP) # NULL");
    // Compares the quantity with LINREG when the line is about C100; for other records it need
    // only be above zero.
    novaRegraDoCampo(ctx, "9900", "QTD_REG_BLC", "Quantidade",
                     "IIF(9900.REG_BLC = \"C100\",9900.QTD_REG_BLC = LINREG(C100),9900.QTD_REG_BLC > 0) AND "
                     "LINBLC(C) > 0");
    novaRegraDoCampo(ctx, "9999", "QTD_LIN", "Linhas", "9999.QTD_LIN = LINFILE");
    novaRegraDoCampo(ctx, "9999", "QTD_LIN", "Origem", "VALIDACAO = \"V\" OR DOC = \"E\" OR 0000.NOME $ \"X\" # \"X\"");

    // Record conditions.
    TRegistroZET *c100 = ctx.Registros().getById(s("C100"));
    // These conditions belong to the record instead of a field, so they are filled first and then
    // handed over whole; regraDoCampo does not reach them.
    auto quebra = std::make_unique<TCondicao>();
    regra(*quebra, "Quebra por documento", "C100.IND_EMIT = \"0\"");
    c100->setCondicaoQuebra(std::move(quebra));
    auto obrigatorio = std::make_unique<TCondicao>();
    // With model "55", a number and a value of 100, POSITIVO holds and the rule is false; with a
    // value of 0 it is true. The reference stays valid after the move below, which passes on the
    // condition without relocating it.
    TRegra &itens = regra(*obrigatorio, "Documento com itens", "C100.COD_MOD # \"65\" AND NOT FACTOR.POSITIVO");
    itens.IdRegistroObrigatorio = s("C170");
    fator(itens, "POSITIVO", "NOT ISNULL(C100.NUM_DOC) AND C100.VL_DOC > 0");
    c100->setCondicaoRegistroObrigatorio(std::move(obrigatorio));
}

// Returns copies in the order of the visit, so changing them leaves the context's expressions as
// they were.
std::vector<ExpressaoDoContexto> expressoes(TContextoZET &ctx)
{
    std::vector<ExpressaoDoContexto> r;
    VisitanteExpressoes v;
    v.expressao = [&r](ExpressaoDoContexto &e) { r.push_back(e); };
    percorreExpressoesContexto(ctx, v);
    return r;
}

// An empty pMensagem stands for success: a true result, no error text and position 0. Otherwise
// the error text must be exactly that one message followed by CR LF, so a second message also
// fails the check, and the position must be above zero.
void confereRetorno(const TRetornoAvaliacao &pRetorno, const char *pMensagem)
{
    const QString mensagem = s(pMensagem);
    EXPECT_EQ(pRetorno.resultado, mensagem.isEmpty());
    EXPECT_EQ(pRetorno.erros, mensagem.isEmpty() ? QString() : mensagem + s("\r\n"));
    if (mensagem.isEmpty())
        EXPECT_EQ(pRetorno.posicao_erro_expressao, 0);
    else
        EXPECT_GT(pRetorno.posicao_erro_expressao, 0);
}

} // namespace tavir::test

// Evaluates the rules of a small EFD-like layout over a million generated C190 lines (one C100
// document every four lines), with running sums, read keys and accumulators, in memory and in
// file mode, and reports the records evaluated per second.

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela_referencia.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"
#include "rules/modo_arredondamento.h"
#include "rules/rt_contexto.h"
#include "rules/validator_utils.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tavir;

namespace {

QString s(const char *t) { return QString::fromUtf8(t); }

class Bancada
{
public:
    explicit Bancada(bool memoria)
    {
        montaLayout();
        ctx.ValidacaoEmMemoria = memoria;
        ctx.limpaValoresUltimaValidacao();
        TTabelaVirtual::initializarValidacao();
        for (int k = 0; k < 200; ++k) {
            const long double bc = (k + 1) * 13.57L;
            bases << floatParaTextoDecimal(0, 2, bc);
            for (int a : kAliquotas)
                icms << floatParaTextoDecimal(0, 2, arredondaParaPar(bc * a / 100, 2));
        }
        for (int a : kAliquotas)
            aliquotas << floatParaTextoDecimal(0, 2, a);
    }

    //! Reads n lines as the validator would: values, counters, rules, sums, keys, groupers.
    void executa(qint64 n)
    {
        TEscopoArredondamento truncando(TModoArredondamento::maParaZero);
        TrtListaValoresAgrupador &acc = ctx.ContextoRunTime().ListaValoresAgrupador();
        TrtRegistro *rtC100 = c100->RefRegistroRunTime;
        TrtRegistro *rtC190 = c190->RefRegistroRunTime;
        QString numDoc;
        for (qint64 i = 0; i < n; ++i) {
            const qint64 doc = i / 4;
            const int item = static_cast<int>(i % 4);
            const int saida = static_cast<int>(doc % 2);
            if (item == 0) {
                numDoc = QString::number(doc + 1);
                valor(indOper, saida ? s("1") : s("0"));
                valor(numDocC100, numDoc);
                valor(vlDoc, bases[static_cast<int>(doc % 200)]);
                rtC100->addRegLidos(1);
                rtC100->addChave(numDoc);
                rtC190->limpaValores(true);
                c100->ExpressionFzs().ClearValues();
                falhas += c100->ExpressionFzs().execute(regraC100, vlDoc, nullptr).ValueS != QLatin1String("T");
            }
            const int k = static_cast<int>((i * 7) % 200);
            const int a = static_cast<int>((i / 3) % 4);
            valor(cst, kCsts[item % 3]);
            valor(cfop, saida ? kCfopsSaida[i % 4] : s("1102"));
            valor(aliq, aliquotas[a]);
            valor(vlBc, bases[k]);
            valor(vlIcms, icms[k * 4 + a]);
            valor(vlOpr, bases[(k + 11) % 200]);
            rtC190->addRegLidos(1);

            TExpFzs &nos = c190->ExpressionFzs();
            nos.ClearValues();
            const TValor r = nos.execute(raizGeral, vlOpr, &regra);
            falhas += r.ValueS != QLatin1String("T");
            const long double v = nos.execute(noVlOpr, vlOpr, nullptr).ValueN;
            vlOpr->RefCampoRunTime->fazerSoma(v);
            acc.addValor(s("TOTAL_CFOP"), nos.execute(chaveGrupo, vlOpr, nullptr).ValueS, v);
            acc.addValor(s("TOTAL_DOC"), numDoc, v);
            const QString chave = nos.execute(chaveRegistro, vlOpr, nullptr).ValueS;
            duplicadas += rtC190->localizaChave(chave);
            rtC190->addChave(chave);
        }
    }

    qint64 falhas = 0;
    qint64 duplicadas = 0;

private:
    static constexpr int kAliquotas[] = {0, 7, 12, 18};
    const QString kCsts[3] = {s("000"), s("020"), s("060")};
    const QString kCfopsSaida[4] = {s("5101"), s("5102"), s("6102"), s("6108")};

    static void valor(TCampoZET *c, const QString &v) { c->RefCampoRunTime->setFieldBufferValue(v); }

    TCampoZET *novoCampo(TRegistroZET *r, int id, const char *nome, char tipo, int tamanho, int decimal)
    {
        auto c = std::make_unique<TCampoZET>(&ctx.Campos(), r->Id(), id, s(nome), s(nome), s(nome), QString(),
                                             QString(), QString(), false, QLatin1Char(tipo), tamanho, decimal, 0,
                                             QString());
        TCampoZET *p = c.get();
        ctx.Campos().add(std::move(c));
        r->addCampo(p);
        return p;
    }

    int indice(TCampoZET *c) { return ctx.Campos().indexOf(c->IdRegistro(), c->Nome()); }

    template <class No, class... Args>
    static int no(TExpFzs &l, const char *exp, Args &&...args)
    {
        return l.add(std::make_unique<No>(&l, s(exp), std::forward<Args>(args)...));
    }

    void montaLayout()
    {
        ctx.Blocos().addBloco(s("BC"), s("C"), s("S"), s("EFD"), s("Documentos Fiscais I"));
        c100 = ctx.Registros().add();
        c100->setId(s("C100"));
        c100->IdBloco = s("C");
        c100->CamposChave = s("5");
        c190 = ctx.Registros().add();
        c190->setId(s("C190"));
        c190->IdPai = s("C100");
        c190->IdBloco = s("C");
        c190->CamposChave = s("2|3|4");
        novoCampo(c100, 1, "REG", 'C', 4, 0);
        indOper = novoCampo(c100, 2, "IND_OPER", 'C', 1, 0);
        numDocC100 = novoCampo(c100, 5, "NUM_DOC", 'N', 9, 0);
        vlDoc = novoCampo(c100, 7, "VL_DOC", 'N', 0, 2);
        novoCampo(c190, 1, "REG", 'C', 4, 0);
        cst = novoCampo(c190, 2, "CST_ICMS", 'N', 3, 0);
        cfop = novoCampo(c190, 3, "CFOP", 'N', 4, 0);
        aliq = novoCampo(c190, 4, "ALIQ_ICMS", 'N', 0, 2);
        vlOpr = novoCampo(c190, 5, "VL_OPR", 'N', 0, 2);
        vlBc = novoCampo(c190, 6, "VL_BC_ICMS", 'N', 0, 2);
        vlIcms = novoCampo(c190, 7, "VL_ICMS", 'N', 0, 2);
        vlOpr->setFuncao(std::make_unique<TFuncaoCampoZET>(vlOpr));
        vlOpr->Funcao()->Soma = true;

        TTabelaReferencia *t = ctx.TabelasReferencia().add(s("DV_CFOP"));
        for (const char *c : {"1102", "5101", "5102", "6102", "6108"}) {
            QStringList colunas;
            for (int col = 3; col <= 33; ++col)
                colunas << QStringLiteral("c%1").arg(col);
            t->addRegistro(s(c), t->addItem(s("CFOP"), s(c), s("CFOP"), colunas.join(QLatin1Char(';'))));
        }
        ctx.VersaoXML = s("4.0");
        ctx.atualizaIndiceCOP();

        TExpFzs &d = c100->ExpressionFzs();
        regraC100 = no<TExpFz_Rge>(d, "C100.VL_DOC>=0", no<TExpFz_Fator_RegCmp>(d, "C100.VL_DOC", indice(vlDoc)),
                                   no<TExpFz_Cnt>(d, "0"));

        TExpFzs &l = c190->ExpressionFzs();
        const int nCst = no<TExpFz_Fator_RegCmp>(l, "C190.CST_ICMS", indice(cst));
        const int nCfop = no<TExpFz_Fator_RegCmp>(l, "C190.CFOP", indice(cfop));
        const int nAliq = no<TExpFz_Fator_RegCmp>(l, "C190.ALIQ_ICMS", indice(aliq));
        noVlOpr = no<TExpFz_Fator_RegCmp>(l, "C190.VL_OPR", indice(vlOpr));
        const int nBc = no<TExpFz_Fator_RegCmp>(l, "C190.VL_BC_ICMS", indice(vlBc));
        const int nIcms = no<TExpFz_Fator_RegCmp>(l, "C190.VL_ICMS", indice(vlIcms));
        const int zero = no<TExpFz_Cnt>(l, "0");
        const int calculo = no<TExpFz_Tdv>(l, "C190.VL_BC_ICMS*C190.ALIQ_ICMS/100",
                                           no<TExpFz_Tmu>(l, "C190.VL_BC_ICMS*C190.ALIQ_ICMS", nBc, nAliq),
                                           no<TExpFz_Cnt>(l, "100"));
        const int f1 = no<TExpFz_Fator_Tolerance>(l, "TOLERANCE(C190.VL_ICMS=...,0,01,0,01)",
                                                  no<TExpFz_Req>(l, "C190.VL_ICMS=...", nIcms, calculo), 0.01, 0.01);
        const int f2 = no<TExpFz_AND>(l, "C190.CFOP IN ... AND C190.CST_ICMS IN ...",
                                      no<TExpFz_Rin>(l, "C190.CFOP IN", nCfop, no<TExpFz_Fator_Alfa>(l, "1102,5101,5102,6102,6108")),
                                      no<TExpFz_Rin>(l, "C190.CST_ICMS IN", nCst, no<TExpFz_Fator_Alfa>(l, "000,020,060")));
        const int ind = no<TExpFz_Fator_RegCmp>(l, "C100.IND_OPER", indice(indOper));
        const int cinco = no<TExpFz_Cnt>(l, "5000");
        TExpFzListInteger condicoes, valores;
        condicoes.add(no<TExpFz_Req>(l, "C100.IND_OPER=0", ind, no<TExpFz_Fator_Alfa>(l, "0")));
        condicoes.add(no<TExpFz_Req>(l, "C100.IND_OPER=1", ind, no<TExpFz_Fator_Alfa>(l, "1")));
        valores.add(no<TExpFz_Rlt>(l, "C190.CFOP<5000", nCfop, cinco));
        valores.add(no<TExpFz_Rge>(l, "C190.CFOP>=5000", nCfop, cinco));
        const int f3 = no<TExpFz_Fator_Case>(l, "CASE(...)", condicoes, valores, -1);
        const int f4 = no<TExpFz_Rne>(l, "COP(C190.CFOP)#''", no<TExpFz_Fator_Cop>(l, "COP(C190.CFOP)", indice(cfop)),
                                      no<TExpFz_Fator_Alfa>(l, ""));
        chaveGrupo = no<TExpFz_Eads>(l, "C190.CFOP$ø$C190.CST_ICMS",
                                     no<TExpFz_Eads>(l, "C190.CFOP$ø", nCfop, no<TExpFz_Fator_Alfa>(l, "ø")), nCst);
        const int f5 = no<TExpFz_Rge>(l, "GET(...,TOTAL_CFOP,0)>=0",
                                      no<TExpFz_Fator_Grupo>(l, "GET(...,TOTAL_CFOP,0)", s("TOTAL_CFOP"), chaveGrupo, zero),
                                      zero);
        TExpFzListInteger campos;
        campos.add(indice(cst));
        campos.add(indice(cfop));
        campos.add(indice(aliq));
        chaveRegistro = no<TExpFz_Fator_RegMulti>(l, "C190.CST_ICMS@CFOP@ALIQ_ICMS", campos);

        regra.Nome = s("Registro analítico");
        const int fatores[] = {f1, f2, f3, f4, f5};
        int raiz = -1;
        for (int i = 0; i < 5; ++i) {
            const QString id = QStringLiteral("F%1").arg(i + 1);
            regra.addFator(std::make_unique<TFator>(id, id, QString(), fatores[i], s("E- Falhou. "), QString()));
            const int fator = l.add(std::make_unique<TExpFz_Fator_Factor>(&l, QStringLiteral("FACTOR.") + id, i));
            raiz = raiz < 0 ? fator
                            : l.add(std::make_unique<TExpFz_AND>(&l, QStringLiteral("AND %1").arg(i), raiz, fator));
        }
        raizGeral = raiz;
    }

    TContextoZET ctx;
    TRegistroZET *c100 = nullptr;
    TRegistroZET *c190 = nullptr;
    TCampoZET *indOper = nullptr, *numDocC100 = nullptr, *vlDoc = nullptr;
    TCampoZET *cst = nullptr, *cfop = nullptr, *aliq = nullptr, *vlOpr = nullptr, *vlBc = nullptr, *vlIcms = nullptr;
    TRegra regra;
    int regraC100 = -1, raizGeral = -1, noVlOpr = -1, chaveGrupo = -1, chaveRegistro = -1;
    QStringList bases, icms, aliquotas;
};

void avaliaRegras(benchmark::State &state, bool memoria)
{
    const qint64 n = state.range(0);
    qint64 falhas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bancada = std::make_unique<Bancada>(memoria);
        state.ResumeTiming();
        bancada->executa(n);
        falhas = bancada->falhas + bancada->duplicadas;
        state.PauseTiming();
        bancada.reset();
        state.ResumeTiming();
    }
    const double registros = static_cast<double>(state.iterations() * n);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["registros/s"] = benchmark::Counter(registros, benchmark::Counter::kIsRate);
    state.counters["falhas"] = static_cast<double>(falhas);
}

} // namespace

BENCHMARK_CAPTURE(avaliaRegras, memoria, true)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(avaliaRegras, arquivo, false)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

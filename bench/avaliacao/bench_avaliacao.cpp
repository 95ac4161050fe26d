// Evaluates the test layout's own compiled rules (contexto.rgv made by the build) over a million
// generated record lines: 200000 documents of one C020 and three C300 lines, then 50000 entries
// of one E020 and three E025 lines. Every line goes through what the validator does for rules:
// values, line counters, fresh node values, running sums, the rules and factors of each field,
// the groupers and the record-key check. Reports the records evaluated per second, in memory and
// in file mode.

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/dados_aplicacao.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "rules/exp_fzs.h"
#include "rules/validador_zet.h"
#include "rules/modo_arredondamento.h"
#include "rules/rt_contexto.h"
#include "rules/servicos_validador.h"
#include "rules/tabela_virtual.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace tavir;

namespace {

// Builds a new string on each call, so the literals converted inside executa are part of the
// measured time.
QString s(const char *t) { return QString::fromUtf8(t); }

constexpr qint64 kDocumentos = 200000;
constexpr qint64 kLancamentos = 50000;
// 200000 * 4 + 50000 * 4 = 1000000. The single 0000 line is not included, which is why
// avaliaRegras expects one line more.
constexpr qint64 kRegistros = kDocumentos * 4 + kLancamentos * 4;

// What the reader needs of one record type, found once.
struct Registro
{
    TRegistroZET *zet = nullptr;
    std::vector<TCampoZET *> campos;                      // the fields of the line, in order
    std::vector<TCampoZET *> somas;                       // fields with a running sum
    // Kept as pairs because executing a rule needs both the rule and the field it belongs to.
    std::vector<std::pair<TCampoZET *, TRegra *>> regras; // the rules that apply
    std::vector<TCampoZET *> agrupadores;                 // fields with groupers
    std::vector<TrtRegistro *> filhos;                    // child records, whose keys restart here
};

// Holds a loaded context and serves as its validator services. The constructor does the costly
// preparation, and executa then feeds every line through le. The context keeps a pointer to this
// object, so it must stay at one address while in use. Counters and stored keys are not reset by
// executa, so each measurement takes a new object.
class Bancada : public TServicosValidador
{
public:
    explicit Bancada(bool memoria)
    {
        // A context that does not load ends construction with an exception carrying its critiques,
        // one per line.
        if (!ctx.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO))) {
            QStringList l;
            ctx.Erros().recuperaCriticas(l);
            throw std::runtime_error(l.join(QLatin1Char('\n')).toStdString());
        }
        // These three settings must be in place before prepara is called, since it uses them to
        // decide which rules apply.
        ctx.DadosAplicacao().TipoValidacao = QLatin1Char('V');
        ctx.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
        ctx.DadosAplicacao().Obrigatoriedade = QLatin1Char('D');
        ctx.ValidacaoEmMemoria = memoria;
        ctx.limpaValoresUltimaValidacao();
        TTabelaVirtual::initializarValidacao();
        ctx.ServicosValidador = this;
        // executa picks the records by position in this list, so the order here and the indexes
        // there must change together.
        for (const char *id : {"0000", "C020", "C300", "E020", "E025"})
            registros.push_back(prepara(s(id)));

        // Value pools: consistent documents and items, so that the rules mostly pass.
        for (int k = 0; k < 100; ++k) {
            // For k = 3: merc = 211.75, desc = 4.50, frt = 30 and ipi = 0, so the document total
            // is 211.75 - 4.50 + 30 + 0 = 237.25.
            const long double merc = 100 + k * 37.25L, desc = (k % 7) * 1.5L, frt = (k % 5) * 10, ipi = (k % 3) * 4.4L;
            notas.push_back({decimal(merc), decimal(desc), decimal(frt), decimal(ipi), decimal(merc - desc + frt + ipi)});
            // For k = 3: unit = 1.00, qtd = 4 and descI = 1.50, so vl = 2.50, and at rate 18 the
            // last value is 0.45. Each k gives four items, one per rate, 400 in all.
            const long double unit = 0.25L * (k + 1), qtd = 1 + k % 9, descI = (k % 4) * 0.5L;
            const long double vl = unit * qtd - descI;
            for (int a : {0, 7, 12, 18})
                itens.push_back({floatParaTextoDecimal(0, 3, unit), floatParaTextoDecimal(0, 3, qtd), decimal(descI),
                                 decimal(vl), decimal(a), decimal(arredondaParaPar(vl * a / 100, 2))});
        }
        for (int p = 0; p < 50; ++p)
            participantes << QStringLiteral("P%1").arg(p);
    }

    // Runs before the members are destroyed, so the context does not keep a pointer to this object
    // while it is itself torn down.
    ~Bancada() override { ctx.ServicosValidador = nullptr; }

    // le increments linhas before it runs the rules, so a rule sees the number of its own line,
    // counting the 0000 line as 1.
    std::optional<qint64> RecNoLinhaAtual() const override { return linhas; }
    TContextoZET *ContextoOutroArquivo() const override { return nullptr; }

    //! Reads the generated file; counts the critiques and the duplicate keys.
    void executa()
    {
        // Stays in scope until executa returns, so it spans every rule evaluated below. The value
        // pools were rounded earlier, in the constructor, outside this scope.
        TEscopoArredondamento truncando(TModoArredondamento::maParaZero);
        const Registro &r0000 = registros[0], &c020 = registros[1], &c300 = registros[2];
        const Registro &e020 = registros[3], &e025 = registros[4];
        le(r0000, {s("0000"), s("LFPD"), s("01032014"), s("31032014"), s("Comercial Teste Ltda"),
                   s("11222333000181"), s("SP"), QString(), s("3550308"), QString(), QString(), QString(), QString(),
                   s("0"), s("10"), s("1058")});
        const QString entradas[] = {s("1102"), s("1403"), s("2102")};
        const QString saidas[] = {s("5102"), s("6102"), s("5405")};
        const QString chave = s("35140311222333000181550010000012341000012345");
        for (qint64 d = 0; d < kDocumentos; ++d) {
            const bool saida = d % 2;
            // True for d = 19, 39, 59 and so on, 10000 documents in all. They are all odd, so
            // saida is also true. Their five amounts taken from the pool are left empty, but their
            // three C300 lines are still read with values.
            const bool cancelado = d % 20 == 19;
            const Nota &n = notas[d % notas.size()];
            const QString vazio;
            le(c020, {s("C020"), saida ? s("1") : s("0"), s("1"), participantes[d % 50], s("55"),
                      cancelado ? s("02") : s("00"), s("1"), QString::number(d + 1), chave, s("05032014"),
                      s("06032014"), QString(), s("0"), cancelado ? vazio : n.doc, cancelado ? vazio : n.desc,
                      s("0,00"), cancelado ? vazio : n.merc, cancelado ? vazio : n.frt, s("0,00"), s("0,00"),
                      s("0,00"), s("0,00"), s("0,00"), s("0,00"), s("0,00"), s("0,00"), cancelado ? vazio : n.ipi});
            for (int i = 0; i < 3; ++i) {
                // Walks the 400 items in sequence and wraps around: document 133 takes items 399,
                // 0 and 1.
                const Item &it = itens[(d * 3 + i) % itens.size()];
                // it.vl is passed twice, the second time just before the rate, because the last
                // value was computed from that same amount.
                le(c300, {s("C300"), QString::number(i + 1), s("IT1"), s("UN"), it.unit, it.qtd, it.desc, s("0,00"),
                          it.vl, s("22030000"), s("000"), saida ? saidas[(d + i) % 3] : entradas[(d + i) % 3], it.vl,
                          it.aliq, it.icms});
            }
        }
        for (qint64 e = 0; e < kLancamentos; ++e) {
            const bool saida = e % 2;
            le(e020, {s("E020"), saida ? s("1") : s("0"), s("1"), participantes[e % 50], s("55"), s("00"), s("1"),
                      QString::number(e + 1), QString(), s("05032014"), s("06032014"), QString(),
                      saida ? s("SV20") : s("EA20"), QString(), s("0"), notas[e % notas.size()].doc});
            for (int i = 0; i < 3; ++i)
                le(e025, {s("E025"), itens[(e * 3 + i) % itens.size()].vl, s("0,00"), s("0,00"),
                          saida ? saidas[i] : entradas[i], s("0,00"), s("18,00")});
        }
    }

    // These four counters only grow during executa; avaliaRegras reads them afterwards.
    qint64 linhas = 0;
    qint64 regrasAvaliadas = 0;
    qint64 criticas = 0;
    qint64 duplicadas = 0;

private:
    // The amounts are kept as finished text, so formatting numbers is left out of the measured
    // time.
    struct Nota
    {
        QString merc, desc, frt, ipi, doc;
    };
    struct Item
    {
        QString unit, qtd, desc, vl, aliq, icms;
    };

    static QString decimal(long double v) { return floatParaTextoDecimal(0, 2, v); }

    // Gathers once what le needs for every line of this type, so that the measured loop does not
    // search the layout again. The id must exist in the layout, as the result of getById is used
    // without a check.
    Registro prepara(const QString &id)
    {
        Registro r;
        r.zet = ctx.Registros().getById(id);
        for (int i = 0; i < ctx.Registros().Count(); ++i)
            if (ctx.Registros().getRegistro(i)->IdPai == id)
                r.filhos.push_back(ctx.Registros().getRegistro(i)->RefRegistroRunTime);
        const TDadosAplicacao &app = ctx.DadosAplicacao();
        for (int i = 0; i < r.zet->Count(); ++i) {
            TCampoZET *c = r.zet->getCampoZET(i);
            // Such fields take no value from the line. Leaving them out keeps the remaining fields
            // aligned with the values passed to le.
            if (c->DaAplicacao)
                continue;
            // Added before the function is looked at, because a field without one still takes up a
            // position in the line.
            r.campos.push_back(c);
            TFuncaoCampoZET *f = c->Funcao();
            if (!f)
                continue;
            if (f->Soma)
                r.somas.push_back(c);
            if (TCondicao *condicao = f->Condicao())
                for (int k = 0; k < condicao->Count(); ++k)
                    if (condicao->getItem(k)->aplicavel(app.TipoValidacao, app.PerfilValidacao, app.Obrigatoriedade))
                        r.regras.emplace_back(c, condicao->getItem(k));
            if (f->Agrupadores())
                r.agrupadores.push_back(c);
        }
        return r;
    }

    // One line: values (missing ones empty), counters, rules, groupers and the key check.
    void le(const Registro &r, std::initializer_list<QString> valores)
    {
        // Groupers tied to a break on this record type are cleared first, before the new line
        // contributes anything.
        for (const QString &nome : r.zet->QuebraArupadoresAssociados())
            ctx.ContextoRunTime().limparValoresAgrupador(nome);
        for (TrtRegistro *f : r.filhos)
            f->limpaValores(true);
        auto v = valores.begin();
        // Every field is written, even when the values run out, so nothing from the previous line
        // of the same type remains. Values beyond the last field are ignored.
        for (TCampoZET *c : r.campos)
            c->RefCampoRunTime->setFieldBufferValue(v != valores.end() ? *v++ : QString());
        ++linhas;
        r.zet->addRegLidos(1);
        TExpFzs &nos = r.zet->ExpressionFzs();
        // The expression nodes may hold values from the previous line of this type, so they are
        // cleared before any rule runs on the new field values.
        nos.ClearValues();
        // Done before the rules, so the sums already include this line when they are evaluated.
        // Null fields add nothing.
        for (TCampoZET *c : r.somas)
            if (!c->IsNull())
                c->RefCampoRunTime->fazerSoma(c->AsFloat());
        regrasAvaliadas += static_cast<qint64>(r.regras.size());
        for (const auto &[campo, regra] : r.regras)
            if (!textoParaLogico(nos.execute(regra->RegraGeralFz, campo, regra).ValueS))
                criticas += nos.MensagensErro().isEmpty() ? 1 : nos.MensagensErro().size();
        // Fed only after the rules, so the rules of this line run before its own values reach the
        // groupers.
        for (TCampoZET *c : r.agrupadores)
            TValidadorZET::alimentaAgrupadores(ctx, c);
        TrtRegistro *rt = r.zet->RefRegistroRunTime;
        // Record types without key fields skip the duplicate check.
        if (!rt->ListaCamposChave().isEmpty()) {
            QString chave;
            for (TCampoZET *k : rt->ListaCamposChave()) {
                if (!chave.isEmpty())
                    chave += QChar(kSeparadorChaveAgrupador);
                chave += k->RefCampoRunTime->Valor().trimmed();
            }
            // Parts are trimmed and the whole key is uppercased, so lines differing only in case
            // or outer spaces count as duplicates: "p1 " and "7" give P1, the separator, then 7.
            chave = chave.toUpper();
            // The first occurrence stores the key; later ones only raise the counter.
            if (rt->localizaChave(chave))
                ++duplicadas;
            else
                rt->addChave(chave);
        }
    }

    // Declared before registros, whose raw pointers lead into it, so it is destroyed after them.
    TContextoZET ctx;
    std::vector<Registro> registros;
    std::vector<Nota> notas;
    std::vector<Item> itens;
    QStringList participantes;
};

// Builds a new Bancada for each iteration with the clock paused, so loading the context and
// filling the pools are not timed; only executa is.
void avaliaRegras(benchmark::State &state, bool memoria)
{
    qint64 criticas = 0, duplicadas = 0, regras = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bancada = std::make_unique<Bancada>(memoria);
        state.ResumeTiming();
        bancada->executa();
        state.PauseTiming();
        // The extra line is the 0000 header. A different total means the generated input and
        // kRegistros no longer agree, and the rate would be wrong.
        if (bancada->linhas != kRegistros + 1)
            state.SkipWithError("linhas lidas não conferem");
        criticas = bancada->criticas;
        regras = bancada->regrasAvaliadas;
        duplicadas = bancada->duplicadas;
        // Freed while the clock is paused, which keeps the teardown of the context and its stored
        // keys out of the result.
        bancada.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRegistros);
    // The library divides a kIsRate counter by the measured time: 1000000 records in 4 s show as
    // 250000 per second.
    state.counters["registros/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRegistros), benchmark::Counter::kIsRate);
    state.counters["regras"] = static_cast<double>(regras);
    state.counters["criticas"] = static_cast<double>(criticas);
    state.counters["duplicadas"] = static_cast<double>(duplicadas);
}

} // namespace

// One iteration already covers a million records, so the count is fixed instead of being chosen by
// the library. The flag ends up in ValidacaoEmMemoria.
BENCHMARK_CAPTURE(avaliaRegras, memoria, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(avaliaRegras, arquivo, false)->Iterations(1)->Unit(benchmark::kMillisecond);

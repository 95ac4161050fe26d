// Block I kept in memory until the end of the file: the rate at which its records are kept, and
// the memory a large block takes (resident memory per record and the peak above the start), beside the same
// records kept as whole record objects. Usage: bench_bloco_i [--lancamentos N] [benchmark options].

#include "bench/comum/relatorio_taxas.h"
#include "import/importa_bloco_i.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"
#include "tools/gera_registros/gera_registros.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace tavir;

namespace {

// Entries of the block, each with this many items; accounts and balance lines beside them.
int g_lancamentos = 100000;
constexpr int kPartidas = 4;
constexpr int kContas = 2000;

long valorStatusKb(const char *campo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(campo))
            return std::atol(l.mid(qsizetype(std::strlen(campo))).trimmed().constData());
    return 0;
}

// The process's peak resident memory since the last zeraPico.
long picoProcessoKb() { return valorStatusKb("VmHWM:"); }

// The resident memory now, with the freed heap given back first.
long residenteKb()
{
    malloc_trim(0);
    return valorStatusKb("VmRSS:");
}

// Starts a new peak at the resident memory of now.
void zeraPico()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The layout, the model lines of block I and a line over the layout to fill.
struct Ambiente
{
    TContextoZET contexto;
    std::unique_ptr<TInterfaceRegistro> linha;
    QHash<QString, QStringList> modelos;

    Ambiente()
    {
        if (!contexto.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO))) {
            std::fprintf(stderr, "the test layout does not load\n");
            std::exit(1);
        }
        linha = std::make_unique<TInterfaceRegistro>(&contexto);
        TOpcoesGeracaoRegistros opcoes;
        opcoes.QtdLinhas = 50;
        opcoes.TodosRegistros = true;
        for (const QString &texto : geraListaRegistros(opcoes)) {
            const QString id = texto.section(QLatin1Char('|'), 1, 1);
            if (id.startsWith(QLatin1Char('I')) && !modelos.contains(id))
                modelos.insert(id, texto.split(QLatin1Char('|')));
        }
    }

    // The model line of the record with one field changed.
    TInterfaceRegistro &registro(const QString &id, const QString &campo = {}, const QString &valor = {})
    {
        const QStringList &partes = modelos[id];
        linha->setIdRegistro(id);
        linha->Clear();
        const TRegistroZET *r = linha->RegistroZET();
        for (int i = 1; i < r->Count() && i + 1 < partes.size(); ++i)
            r->getCampoZET(i)->setAsString(partes[i + 1]);
        if (!campo.isEmpty())
            linha->FieldByName(campo)->setAsString(valor);
        return *linha;
    }

    // Hands every line of the block to pRecebe: the chart, a balance with its lines, the entries.
    template <class F>
    qint64 geraBloco(int lancamentos, F recebe)
    {
        qint64 n = 0;
        const QString contas[] = {QStringLiteral("I050"), QStringLiteral("I155")};
        for (int c = 0; c < kContas; ++c) {
            recebe(registro(contas[0], QStringLiteral("COD_CTA"), QString::number(100000 + c)));
            ++n;
        }
        recebe(registro(QStringLiteral("I150")));
        ++n;
        for (int c = 0; c < kContas; ++c) {
            recebe(registro(contas[1], QStringLiteral("COD_CTA"), QString::number(100000 + c)));
            ++n;
        }
        const QString i200 = QStringLiteral("I200"), i250 = QStringLiteral("I250");
        for (int l = 0; l < lancamentos; ++l) {
            recebe(registro(i200, QStringLiteral("NUM_LCTO"), QString::number(l + 1)));
            for (int p = 0; p < kPartidas; ++p)
                recebe(registro(i250, QStringLiteral("COD_CTA"), QString::number(100000 + (l * kPartidas + p) % kContas)));
            n += 1 + kPartidas;
        }
        return n;
    }
};

Ambiente &ambiente()
{
    static Ambiente a;
    return a;
}

struct Medida
{
    qint64 registros = 0;
    double bytesPorRegistro = 0;
    long picoKb = 0;
};
Medida g_compacto, g_objetos;

// The block kept by the importer, as the file's reading does.
void BM_ColetaBlocoI(benchmark::State &state)
{
    Ambiente &a = ambiente();
    for (auto _ : state) {
        state.PauseTiming();
        zeraPico();
        const long antes = residenteKb();
        auto importador = std::make_unique<TImportaBlocoI>();
        importador->setContexto(&a.contexto);
        qint64 linhaArquivo = 0;
        state.ResumeTiming();
        const qint64 n = a.geraBloco(g_lancamentos, [&](TInterfaceRegistro &ir) {
            importador->setLinhaArquivo(++linhaArquivo);
            importador->TrataRegBlocoI(ir);
        });
        state.PauseTiming();
        g_compacto.registros = n;
        g_compacto.bytesPorRegistro = double(residenteKb() - antes) * 1024.0 / double(n);
        g_compacto.picoKb = picoProcessoKb() - antes;
        importador.reset();
        state.ResumeTiming();
        state.SetItemsProcessed(state.items_processed() + n);
    }
}

// The same lines kept as whole record objects, one per line, for comparison.
void BM_ObjetosCompletos(benchmark::State &state)
{
    Ambiente &a = ambiente();
    const TFabricaRegistros &fabrica = TFabricaRegistros::instancia();
    for (auto _ : state) {
        state.PauseTiming();
        zeraPico();
        const long antes = residenteKb();
        std::vector<std::unique_ptr<TZetReg>> objetos;
        state.ResumeTiming();
        const qint64 n = a.geraBloco(g_lancamentos, [&](TInterfaceRegistro &ir) { objetos.push_back(fabrica.cria(nullptr, ir)); });
        state.PauseTiming();
        g_objetos.registros = n;
        g_objetos.bytesPorRegistro = double(residenteKb() - antes) * 1024.0 / double(n);
        g_objetos.picoKb = picoProcessoKb() - antes;
        objetos.clear();
        state.ResumeTiming();
        state.SetItemsProcessed(state.items_processed() + n);
    }
}

} // namespace

BENCHMARK(BM_ColetaBlocoI)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ObjetosCompletos)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lancamentos") == 0) {
            g_lancamentos = std::atoi(argv[i + 1]);
            for (int k = i; k + 2 <= argc; ++k)
                argv[k] = argv[k + 2];
            argc -= 2;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    ambiente();
    std::printf("Memória antes do bloco: pico do processo %ld kB\n", picoProcessoKb());
    bench::TRelatorioTaxas relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    if (g_compacto.registros > 0)
        std::printf("\nBloco I guardado pelo importador: %lld registros, %.0f bytes de memória por registro, "
                    "%.1f MB no total, pico de %.1f MB acima do início\n",
                    static_cast<long long>(g_compacto.registros), g_compacto.bytesPorRegistro,
                    g_compacto.bytesPorRegistro * double(g_compacto.registros) / 1048576.0, double(g_compacto.picoKb) / 1024.0);
    if (g_objetos.registros > 0)
        std::printf("Os mesmos registros como objetos completos: %.0f bytes de memória por registro, %.1f MB no total, "
                    "pico de %.1f MB acima do início\n",
                    g_objetos.bytesPorRegistro, g_objetos.bytesPorRegistro * double(g_objetos.registros) / 1048576.0,
                    double(g_objetos.picoKb) / 1024.0);
    benchmark::Shutdown();
    return 0;
}

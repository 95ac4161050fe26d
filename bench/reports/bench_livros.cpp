// The book base over a period of many rows (100,000 by default): the book's rows appended from
// rows made beforehand, then the base's steps (thousand mode, totals, filler rows, closing row,
// page count, print order) and the page plan of the composed document. Reports rows per second
// and the allocations per row of the base's steps, which must stay at none.

#include "reports/books/base_livro.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Process-wide count of the calls to the operator new below; nothing resets it, so each reading is
// a difference between two loads. Memory that code takes straight from malloc does not pass
// through here and is not counted.
std::atomic<long long> g_alocacoes{0};
} // namespace

void *operator new(std::size_t n)
{
    // Relaxed order is enough: only the total matters, and no other data is published through it.
    g_alocacoes.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory, so an empty request
    // asks for one byte.
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Replaced together with operator new: its blocks come from malloc and must go back through free,
// in the sized form too.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tavir;

struct TLinhaBench : TLinhaLivro
{
    QString Documento, Ordem;
    QDate Data;
    qint64 Valor = 0, Base = 0, Imposto = 0;
};

// The constructor makes the source rows once; each Prepara then has Geracao copy them, so repeated
// preparations start from the same data.
class TLivroBench final : public TBaseLivro
{
public:
    using TLinhas = TLinhasLivro<TLinhaBench>;

    explicit TLivroBench(int pLinhas) : TBaseLivro(nullptr, nullptr)
    {
        NomeCDS = QStringLiteral("\\RelLivroBench.cds");
        NomeLivro = QStringLiteral("LIVRO DE TESTE");
        TemAbertura = true;
        // Ties each column name to a field of the row; the cells below and the names Geracao
        // returns refer to rows by these same names.
        auto l = std::make_unique<TLinhas>(std::vector<TLinhas::TColuna>{
            TLinhas::texto("Documento", &TLinhaBench::Documento), TLinhas::texto("Ordem", &TLinhaBench::Ordem),
            TLinhas::data("Data", &TLinhaBench::Data), TLinhas::valor("Valor", &TLinhaBench::Valor),
            TLinhas::valor("Base", &TLinhaBench::Base), TLinhas::valor("Imposto", &TLinhaBench::Imposto)});
        // Taken before the move, which empties l. The pointer does not own the rows.
        m_linhas = l.get();
        defineLinhas(std::move(l));
        // The book's rows, made once: the preparation copies them as a book copies its query's rows.
        const QString nome = QStringLiteral("COMÉRCIO DE TESTE LTDA"), ie = QStringLiteral("123456789");
        m_fonte.reserve(size_t(pLinhas));
        for (int i = 0; i < pLinhas; ++i) {
            TLinhaBench &r = m_fonte.emplace_back();
            r.Sequencial = i + 1;
            r.Nome_Contribuinte = nome;
            r.Insc_Estadual = ie;
            r.Documento = QString::number(i + 1);
            // Runs against the row order: with 100,000 rows the first gets "00100000" and the last
            // "00000001", so ordering by it has to reverse the rows. The zero padding makes text
            // order agree with numeric order.
            r.Ordem = QStringLiteral("%1").arg(pLinhas - i, 8, 10, QLatin1Char('0'));
            r.Data = QDate(2015, 3, 1 + i % 28);
            // The first amount is beyond 32 bits and far above the others. The second row gets
            // 123457, then Base 61728 and Imposto 6172, as the integer divisions drop the
            // remainder.
            r.Valor = i == 0 ? 20000000000 : 123456 + i;
            r.Base = r.Valor / 2;
            r.Imposto = r.Base / 10;
        }
        TCelulaLivro documento, valor;
        documento.Coluna = QStringLiteral("Documento");
        documento.Largura = 80;
        valor.Coluna = QStringLiteral("Valor");
        valor.Esquerda = 600;
        valor.Largura = 110;
        valor.Formato = TFormatoCelula::Valor;
        CelulasEsq = {documento};
        CelulasDir = {valor};
    }

    void Geracao(QString &Campo, QString &Valor, QString &Indice) override
    {
        // Leaves room past the book's own rows for one page of rows and one more, so that rows
        // added later need not grow the list.
        m_linhas->Reserve(int(m_fonte.size()) + LinhasPorPagina + 1);
        for (const TLinhaBench &r : m_fonte) {
            TLinhaBench &l = m_linhas->Append();
            l = r;
            // Has to follow the whole-row copy, which would overwrite it. The source row keeps its
            // unadjusted amount.
            l.Valor = VerificaCentavos(r.Valor);
        }
        // Read right after the last append, so that whatever is allocated from here on counts
        // against the base's steps.
        m_alocacoesGeracao = g_alocacoes.load() - m_inicio;
        Campo = QStringLiteral("Ordem");
        // As text, it sorts after every Ordem made above: "99999999" comes after "00100000".
        Valor = QStringLiteral("99999999");
        Indice = QStringLiteral("Ordem");
    }
    void GeracaoCdgBarra() override {}

    // The caller sets m_inicio just before Prepara; m_alocacoesGeracao has a meaning only after
    // it.
    long long m_inicio = 0, m_alocacoesGeracao = 0;

private:
    TLinhas *m_linhas = nullptr;
    std::vector<TLinhaBench> m_fonte;
};

void BM_PreparacaoDoLivro(benchmark::State &state)
{
    const int n = int(state.range(0));
    TLivroBench livro(n);
    // Overwritten in each iteration, so the counters describe the last preparation, not a sum or a
    // mean.
    long long passos = 0;
    for (auto _ : state) {
        livro.m_inicio = g_alocacoes.load();
        livro.Prepara();
        // Everything the preparation allocated beyond the book's own appending.
        passos = g_alocacoes.load() - livro.m_inicio - livro.m_alocacoesGeracao;
        benchmark::DoNotOptimize(livro.Ordem().data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["linhas"] = n;
    // The plain count is reported too, since a few allocations nearly vanish per row: 5 over
    // 100,000 rows is 0.00005.
    state.counters["alocacoes_passos_base"] = double(passos);
    state.counters["alocacoes_por_linha"] = double(passos) / n;
}
BENCHMARK(BM_PreparacaoDoLivro)->Arg(100000)->Unit(benchmark::kMillisecond);

// The book is prepared and its report assembled once, before the loop, so only the composed
// document's prepara is timed.
void BM_PlanoDoLivroComposto(benchmark::State &state)
{
    const int n = int(state.range(0));
    TLivroBench livro(n);
    livro.Prepara();
    TRelatorio r;
    livro.montaRelatorio(r);
    TRelatorioComposto c;
    // Holds livro and r by reference; both are declared before c and so outlive it.
    c.OnAddReports = [&](TRelatorioComposto &k) { livro.compoe(k, r); };
    int paginas = 0;
    for (auto _ : state) {
        const TPlanoRelatorio p = c.prepara();
        paginas = p.quantidadePaginas();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["paginas"] = paginas;
}
BENCHMARK(BM_PlanoDoLivroComposto)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QGuiApplication, whose constructor picks the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// 100,000 rows through a client dataset on the embedded engine in a temporary folder: appended
// and applied (inserts), read back through the provider, changed and applied (updates), and a
// dataset file written and read. Prints rows per second of each at the end.

#include "bench/comum/relatorio_taxas.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace tavir;

namespace {

// Rows per round: the fill loop, the completeness checks and the rates all use it, so they change
// together.
constexpr int kRows = 100000;

// Holds the scratch folder, the connection parameters and the number of the last table created.
// Connections are not shared: each Componentes opens its own from params.
struct Ambiente
{
    QTemporaryDir dir;
    FbConnectParams params;
    int tabela = 0;

    Ambiente()
    {
        const QByteArray path = QFile::encodeName(dir.path());
        setenv("TMPDIR", path.constData(), 1);
        setenv("TAVIR_HOME", path.constData(), 1);
        params.database = dir.path() + QStringLiteral("/bench_dataset.fdb");
        params.userName = QStringLiteral("SYSDBA");
        FbAttachment::createDatabase(params);
    }

    // A fresh table for each run, so every run writes the same rows.
    QString novaTabela(TSQLConnection &con)
    {
        // The counter is shared by all callers, so names never clash: T900_ITENS1, then
        // T900_ITENS2 and so on. The primary key in the table lets updates find their row by key
        // alone.
        const QString nome = QStringLiteral("T900_ITENS%1").arg(++tabela);
        con.attachment().executeImmediate(QStringLiteral("create table %1 (T000_MOVIMENTO integer not null, "
                                                         "T001_SEQUENCIAL integer not null, NOME varchar(60), "
                                                         "VALOR numeric(15,2), DIA date, QTD double precision, "
                                                         "primary key (T000_MOVIMENTO, T001_SEQUENCIAL))")
                                              .arg(nome));
        return nome;
    }
};

Ambiente &ambiente()
{
    static Ambiente a;
    return a;
}

// The three components as a data module wires them.
struct Componentes
{
    // Each component is given a pointer to the one declared before it. Destruction runs in
    // reverse, so the client dataset goes first and the connection last; keep this order.
    TSQLConnection con{QStringLiteral("sqlCon")};
    TSQLDataSet sqlds{QStringLiteral("sqldsItens")};
    TDataSetProvider dsp{QStringLiteral("dspItens")};
    TClientDataSet cds{QStringLiteral("cdsItens")};

    explicit Componentes(const QString &tabela = {})
    {
        con.Params = ambiente().params;
        con.Open();
        sqlds.setSQLConnection(&con);
        dsp.setDataSet(&sqlds);
        // Updates locate a row by its key columns only, so the old VALOR takes no part in the
        // search.
        dsp.UpdateMode = TUpdateMode::upWhereKeyOnly;
        dsp.Options = poAllowMultiRecordUpdates | poAllowCommandText | poUseQuoteChar;
        cds.setProvider(&dsp);
        // Without a table name the command stays unset, for callers that need the open connection
        // to create the table first.
        if (!tabela.isEmpty())
            sqlds.setCommandText(QStringLiteral("select * from %1").arg(tabela));
    }
};

// Appends kRows rows to an open dataset. The fields are looked up by name once, before the loop,
// which spares 600,000 lookups. Nothing is applied here; that is left to the caller.
void preenche(TClientDataSet &cds)
{
    const QString nome = QStringLiteral("Mercadoria de revenda nº ");
    const QDate dia(2015, 3, 31);
    TField &mov = cds.FieldByName(QStringLiteral("T000_MOVIMENTO"));
    TField &seq = cds.FieldByName(QStringLiteral("T001_SEQUENCIAL"));
    TField &texto = cds.FieldByName(QStringLiteral("NOME"));
    TField &valor = cds.FieldByName(QStringLiteral("VALOR"));
    TField &data = cds.FieldByName(QStringLiteral("DIA"));
    TField &qtd = cds.FieldByName(QStringLiteral("QTD"));
    for (int i = 1; i <= kRows; ++i) {
        cds.Append();
        mov.setAsInteger(12);
        // With T000_MOVIMENTO fixed at 12, this running number alone keeps the primary key unique.
        seq.setAsInteger(i);
        texto.setAsString(nome + QString::number(i));
        // Unscaled value with two decimals: row 3 gets 303, which is 3.03.
        valor.setAsBCD(FbNumeric{qint64(i) * 101, 2});
        // The remainder keeps the dates within 365 days from 31 March 2015: row 1 gets 1 April,
        // row 365 gets 31 March 2015 again.
        data.setValue(FbValue(dia.addDays(i % 365)));
        qtd.setAsFloat(i * 0.5);
        cds.Post();
    }
}

void BM_AplicaInsercoes(benchmark::State &state)
{
    for (auto _ : state) {
        // Connecting, creating the table and opening it empty stay out of the time; what counts is
        // filling the dataset and applying it.
        state.PauseTiming();
        Componentes c;
        c.sqlds.setCommandText(QStringLiteral("select * from %1").arg(ambiente().novaTabela(c.con)));
        c.cds.Open();
        state.ResumeTiming();
        preenche(c.cds);
        // The argument is the number of errors tolerated and the result the number found, so
        // anything but 0 means rows were refused and the run is marked as failed.
        if (c.cds.ApplyUpdates(0) != 0)
            state.SkipWithError("linhas recusadas");
    }
    // Total rows over the measured wall time: 2 rounds in 4 seconds would give 50,000. The
    // counter's name has to match the one main passes to the reporter.
    state.counters["linhas/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A table of 100,000 rows written once for the reading benchmarks.
const QString &tabelaCheia()
{
    // Filled by whichever benchmark asks first; later calls get the same name. The components are
    // local to the lambda, so only the table outlives it.
    static const QString nome = [] {
        Componentes c;
        const QString t = ambiente().novaTabela(c.con);
        c.sqlds.setCommandText(QStringLiteral("select * from %1").arg(t));
        c.cds.Open();
        preenche(c.cds);
        c.cds.ApplyUpdates(0);
        return t;
    }();
    return nome;
}

void BM_Carrega(benchmark::State &state)
{
    // The table is filled here if need be, before the loop, so its cost does not enter the reading
    // rate.
    Componentes c(tabelaCheia());
    for (auto _ : state) {
        c.cds.Open();
        // A short read would pass for a fast one, so the count is checked in every round.
        if (c.cds.RecordCount() != kRows)
            state.SkipWithError("linhas faltando");
        state.PauseTiming();
        // Closed so that the next Open goes through the provider again, with the clock stopped
        // because only loading is measured.
        c.cds.Close();
        state.ResumeTiming();
    }
    state.counters["linhas/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AplicaAlteracoes(benchmark::State &state)
{
    Componentes c(tabelaCheia());
    int rodada = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.cds.Open();
        ++rodada;
        state.ResumeTiming();
        TField &valor = c.cds.FieldByName(QStringLiteral("VALOR"));
        for (c.cds.First(); !c.cds.Eof(); c.cds.Next()) {
            c.cds.Edit();
            // Adding the round makes each round write new values: record 1 gets 8 (0.08) in the
            // first and 9 (0.09) in the second. Otherwise the second round would set what is
            // already stored.
            valor.setAsBCD(FbNumeric{qint64(c.cds.RecNo()) * 7 + rodada, 2});
            c.cds.Post();
        }
        if (c.cds.ApplyUpdates(0) != 0)
            state.SkipWithError("linhas recusadas");
        state.PauseTiming();
        c.cds.Close();
        state.ResumeTiming();
    }
    state.counters["linhas/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ArquivoDeDados(benchmark::State &state)
{
    Componentes c(tabelaCheia());
    c.cds.Open();
    const QString arquivo = ambiente().dir.path() + QStringLiteral("/itens.tds");
    // Has no provider, so its rows can come only from the file.
    TClientDataSet lido(QStringLiteral("cdsLido"));
    for (auto _ : state) {
        // Writing and reading share one iteration, so a row counted in the rate is a row both
        // saved and loaded.
        c.cds.SaveToFile(arquivo);
        lido.LoadFromFile(arquivo);
        if (lido.RecordCount() != kRows)
            state.SkipWithError("linhas faltando");
    }
    state.counters["linhas/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AplicaInsercoes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// The reading benchmarks share one table. The alterations change VALOR but add or remove no rows,
// so the count checks hold in whatever order they run.
BENCHMARK(BM_Carrega)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AplicaAlteracoes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ArquivoDeDados)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ambiente();
    bench::TRelatorioTaxas relatorio("linhas/s");
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    // The first text must equal the benchmark's function name, under which the reporter keeps its
    // rate.
    const std::pair<const char *, const char *> nomes[] = {
        {"BM_AplicaInsercoes", "inserções (Append, Post, ApplyUpdates)"},
        {"BM_Carrega", "leitura pelo provedor (Open)"},
        {"BM_AplicaAlteracoes", "alterações (Edit, Post, ApplyUpdates)"},
        {"BM_ArquivoDeDados", "arquivo de dados (gravar e ler)"},
    };
    std::printf("\n%d linhas por rodada\n", kRows);
    for (const auto &[funcao, texto] : nomes) {
        // A rate of 0 means the benchmark did not run, so its line is left out.
        if (const double taxa = relatorio.taxa(funcao); taxa > 0)
            std::printf("%-42s %10.0f linhas/s\n", texto, taxa);
    }
    benchmark::Shutdown();
    return 0;
}

// The lookup lists of the largest reference tables: loading 5,570 municipalities and 10,000 NCM
// codes with the lists' controls disabled, against the same load with a grid following the list,
// and filling a combo box from the loaded municipality list.

#include "database/datamodules/dm_combos.h"
#include "layout/contexto_zet.h"
#include "layout/tabela_referencia.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/ui/editores_dados.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// Rows generated for each reference table; the benchmarks' item counts are computed from these two
// constants, not read back from the loaded lists.
constexpr int kMunicipios = 5570;
constexpr int kNcm = 10000;

// Fills the two reference tables on the first call and hands the same context to every later one.
// `pronto` keeps a second call from appending the rows again, which would make the lists longer
// than the constants say.
tavir::TContextoZET &contexto()
{
    static tavir::TContextoZET ctx;
    static bool pronto = false;
    if (!pronto) {
        tavir::TTabelaReferencia *m = ctx.TabelasReferencia().add(QStringLiteral("DV_MUNICIPIOS"));
        for (int i = 0; i < kMunicipios; ++i)
            m->addItem(QString(), QString::number(1100015 + i * 7), QStringLiteral("Município %1").arg(i), QStringLiteral("DV"));
        tavir::TTabelaReferencia *n = ctx.TabelasReferencia().add(QStringLiteral("DV_NCM"));
        for (int i = 0; i < kNcm; ++i) {
            // Zero-padded to eight digits, then dotted 4-2-2: i = 0 gives 1012100, "01012100",
            // then "0101.21.00"; the last row, i = 9999, gives "0138.20.63".
            const QString c = QStringLiteral("%1").arg(1012100 + i * 37, 8, 10, QLatin1Char('0'));
            n->addItem(QString(), c.left(4) + QLatin1Char('.') + c.mid(4, 2) + QLatin1Char('.') + c.mid(6),
                       QStringLiteral("Mercadoria de código %1 da nomenclatura comum").arg(c), QString());
        }
        pronto = true;
    }
    return ctx;
}

void BM_CarregaListasGrandes(benchmark::State &state)
{
    for (auto _ : state) {
        // A new module each iteration, so no load finds rows left by the one before; building and
        // destroying it is inside the measured time.
        tavir::TDMCombos combos;
        combos.CarregarTabelasReferencia(contexto());
        benchmark::DoNotOptimize(combos.Lista(QStringLiteral("mdtNCM_TIPO"))->RecordCount());
    }
    // Each table's rows count twice, 31,140 an iteration; the sum is fixed here and must be
    // changed by hand if the load changes.
    state.SetItemsProcessed(state.iterations() * (2 * kMunicipios + 2 * kNcm));
    state.counters["linhas"] = 2 * kMunicipios + 2 * kNcm;
}
BENCHMARK(BM_CarregaListasGrandes)->Unit(benchmark::kMillisecond);

// The same rows appended while a grid model follows the list, as a load with the controls on.
void BM_CarregaComGradeSeguindo(benchmark::State &state)
{
    for (auto _ : state) {
        tavir::TMemData l(QStringLiteral("mdtMunicipio"));
        tavir::TFieldDef d;
        d.Name = QStringLiteral("CODMUNICIPIO");
        d.DataType = tavir::TFieldType::ftInteger;
        l.addField(d);
        d.Name = QStringLiteral("DESCRICAO");
        d.DataType = tavir::TFieldType::ftString;
        d.Size = 30;
        l.addField(d);
        l.abre();
        tavir::TDataSource fonte(&l);
        // Attached before the first row goes in, so every append below happens with the model
        // following the list.
        tavir::TDataSetTableModel modelo(&fonte);
        for (int i = 0; i < kMunicipios; ++i)
            l.adiciona({{&l.Fields(0), 1100015 + i * 7}, {&l.Fields(1), QStringLiteral("Município %1").arg(i)}});
        benchmark::DoNotOptimize(modelo.rowCount());
    }
    // One list of 5,570 rows against the 31,140 above: compare the two by items per second, not by
    // time per iteration.
    state.SetItemsProcessed(state.iterations() * kMunicipios);
}
BENCHMARK(BM_CarregaComGradeSeguindo)->Unit(benchmark::kMillisecond);

void BM_AbreComboDeMunicipios(benchmark::State &state)
{
    // Loaded once outside the loop, so only the combo's creation, filling and destruction are
    // timed; the module outlives every combo that reads its list.
    tavir::TDMCombos combos;
    combos.CarregarTabelasReferencia(contexto());
    tavir::TMemData *l = combos.Lista(QStringLiteral("mdtMunicipio"));
    for (auto _ : state) {
        tavir::TDBLookupComboBox combo;
        combo.setLista(l, QStringLiteral("CODMUNICIPIO"), QStringLiteral("DESCRICAO"));
        benchmark::DoNotOptimize(combo.count());
    }
    state.SetItemsProcessed(state.iterations() * kMunicipios);
}
BENCHMARK(BM_AbreComboDeMunicipios)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; offscreen
    // lets the combo box, a widget, run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Adding 50,000 inventory lines under one inventory: the owning list's order and duplicate check
// through binary search over runs of objects, against the scan of every object per add (shown
// at 5,000 lines: at 50,000 it would run for many minutes).

#include "platform/dataset/client_data_set.h"
#include "records/base/classe_registro.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/registro_declarado.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace tavir;

namespace {

enum class Ordem { Crescente, Decrescente, Embaralhada };

// An open dataset with the columns of every map of the class.
std::unique_ptr<TClientDataSet> dataSetDaClasse(const TClasseRegistro &c)
{
    auto ds = std::make_unique<TClientDataSet>(c.DataSet);
    for (const auto &mapa : c.Mapas) {
        for (const auto &campo : mapa.campos) {
            switch (c.Atributos[size_t(campo.atributo)].tipo) {
            case TTipoAtributo::Texto: ds->FieldDefs().Add(campo.coluna, TFieldType::ftString, 60); break;
            case TTipoAtributo::Inteiro: ds->FieldDefs().Add(campo.coluna, TFieldType::ftInteger); break;
            case TTipoAtributo::Inteiro64: ds->FieldDefs().Add(campo.coluna, TFieldType::ftLargeint); break;
            case TTipoAtributo::Real: ds->FieldDefs().Add(campo.coluna, TFieldType::ftFloat); break;
            case TTipoAtributo::Data: ds->FieldDefs().Add(campo.coluna, TFieldType::ftDate); break;
            }
        }
    }
    ds->CreateDataSet();
    return ds;
}

// The inventory lines of one inventory, items "ITEM-<n>" of one owner and unit, in the order asked.
std::vector<std::unique_ptr<TZetReg>> linhas(TZetReg *inventario, Ordem ordem, int kLinhas)
{
    const TClasseRegistro &c = *TCatalogoClasses::instancia().porNome(u"TInventarioDetalhe");
    auto ds = dataSetDaClasse(c);
    ds->Append();
    ds->FieldByName(QStringLiteral("T552_IND_POSSE")).setAsInteger(0);
    ds->FieldByName(QStringLiteral("T552_COD_PART")).setAsString(QStringLiteral("P1"));
    ds->FieldByName(QStringLiteral("T552_UNID")).setAsString(QStringLiteral("UN"));
    ds->FieldByName(QStringLiteral("T552_VL_UNIT")).setAsFloat(1.5);
    std::vector<int> numeros(kLinhas);
    for (int i = 0; i < kLinhas; ++i)
        numeros[size_t(i)] = i;
    if (ordem == Ordem::Decrescente)
        std::reverse(numeros.begin(), numeros.end());
    if (ordem == Ordem::Embaralhada)
        std::shuffle(numeros.begin(), numeros.end(), std::mt19937(20240601));
    std::vector<std::unique_ptr<TZetReg>> out;
    out.reserve(kLinhas);
    // Zero-filled codes sort as their numbers do, so the ascending order really ascends.
    for (int n : numeros) {
        ds->FieldByName(QStringLiteral("T552_COD_ITEM")).setAsString(QStringLiteral("ITEM-%1").arg(n, 6, 10, QLatin1Char('0')));
        out.push_back(criaRegistroDoDataSet(c, inventario, *ds));
    }
    return out;
}

std::unique_ptr<TZetReg> inventario()
{
    const TClasseRegistro &c = *TCatalogoClasses::instancia().porNome(u"TInventario");
    auto ds = dataSetDaClasse(c);
    ds->Append();
    return criaRegistroDoDataSet(c, nullptr, *ds);
}

void BM_AdicionaSobUmPai(benchmark::State &state)
{
    const auto ordem = Ordem(state.range(0));
    const int kLinhas = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto pai = inventario();
        auto filhos = linhas(pai.get(), ordem, kLinhas);
        TColecaoZetReg &lista = *static_cast<TRegistroDeclarado &>(*pai).Lista(u"DetalhesInventario");
        state.ResumeTiming();
        for (auto &f : filhos)
            lista.Add(f);
        benchmark::DoNotOptimize(lista.Count());
        state.PauseTiming();
        if (lista.Count() != kLinhas)
            state.SkipWithError("lines were lost");
        pai.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLinhas);
}
BENCHMARK(BM_AdicionaSobUmPai)
    ->ArgNames({"ordem", "linhas"})
    ->Args({int(Ordem::Crescente), 50000})
    ->Args({int(Ordem::Decrescente), 50000})
    ->Args({int(Ordem::Embaralhada), 50000})
    ->Args({int(Ordem::Embaralhada), 5000})
    ->Unit(benchmark::kMillisecond);

// The literal list: every add visits every object for a duplicate, then for the position.
void BM_VarreduraLinear(benchmark::State &state)
{
    const int kLinhas = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto pai = inventario();
        auto filhos = linhas(pai.get(), Ordem::Embaralhada, kLinhas);
        std::vector<std::unique_ptr<TZetReg>> lista;
        state.ResumeTiming();
        for (auto &f : filhos) {
            for (const auto &o : lista) {
                if (!o->Key().isEmpty() && o->Equal(*f))
                    state.SkipWithError("duplicate");
            }
            auto pos = std::find_if(lista.begin(), lista.end(), [&](const auto &o) { return o->Great(*f); });
            lista.insert(pos, std::move(f));
        }
        benchmark::DoNotOptimize(lista.size());
    }
    state.SetItemsProcessed(state.iterations() * kLinhas);
}
BENCHMARK(BM_VarreduraLinear)->ArgName("linhas")->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavir::bench {

//! Console output as usual, keeping each benchmark's rate of one counter for the summary a program
//! prints at the end: the median when run with --benchmark_repetitions, else the run itself.
class TRelatorioTaxas : public benchmark::ConsoleReporter
{
public:
    explicit TRelatorioTaxas(std::string pContador = "items_per_second") : m_contador(std::move(pContador)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            const auto it = r.counters.find(m_contador);
            if (it == r.counters.end())
                continue;
            const bool mediana = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (mediana || !m_taxas.count(r.run_name.function_name))
                m_taxas[r.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    //! The rate kept for a benchmark function; 0 when it did not run.
    double taxa(const std::string &pFuncao) const
    {
        const auto it = m_taxas.find(pFuncao);
        return it == m_taxas.end() ? 0.0 : it->second;
    }

private:
    std::string m_contador;
    std::map<std::string, double> m_taxas;
};

} // namespace tavir::bench

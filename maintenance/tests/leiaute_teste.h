#pragma once

// The test layout of the migration tests, loaded once per test program, and the period tables it
// gives the empty databases.

#include "database/layout_tables.h"
#include "layout/contexto_zet.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace tavir::test {

inline const TContextoZET &contextoLeiauteTeste()
{
    static const std::unique_ptr<TContextoZET> ctx = [] {
        auto c = std::make_unique<TContextoZET>();
        if (!c->carregarContextoTxt(QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO)))
            throw std::runtime_error("the test layout does not load");
        return c;
    }();
    return *ctx;
}

inline const std::vector<LayoutTable> &tabelasLeiauteTeste()
{
    static const std::vector<LayoutTable> tabelas = layoutTables(contextoLeiauteTeste().Tabelas());
    return tabelas;
}

} // namespace tavir::test

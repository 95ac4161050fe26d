#pragma once

// The test layout of the migration tests, loaded once per test program, the period tables it
// gives the empty databases, and each test's own folders.

#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <gtest/gtest.h>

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

//! The running test's own folder under the temporary folder, emptied, with the installation and
//! data folders inside it set in pPastas (not created).
inline QString pastaDoTeste(TPastasPrograma &pPastas)
{
    const QString raiz = tempDir() + QLatin1Char('/') +
                         QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QDir(raiz).removeRecursively();
    pPastas.instalacao = raiz + QStringLiteral("/instalacao");
    pPastas.dados = raiz + QStringLiteral("/dados");
    return raiz;
}

} // namespace tavir::test

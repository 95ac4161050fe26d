#pragma once

// A period generated and imported into a started main data module in a folder of its own, for
// the suites of pending documents. The database comes from the schema the installation's template
// is made from, the loaded documents' participants and natures included.

#include "database/datamodules/dm.h"
#include "layout/contexto_zet.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QString>

#include <memory>

namespace tavir::test {

class TAmbientePeriodoImportado
{
public:
    void encerra() { fixture.reset(); }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    int movimento = 0;

protected:
    //! Imports a generated period of 60 notes under tempDir()/<pNome> and opens it.
    void preparaEm(const char *pNome)
    {
        const QString base = tempDir() + QLatin1Char('/') + QString::fromUtf8(pNome);
        fixture = std::make_unique<fixture::TFixtureRelatorios>(base, QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO),
                                                                fixture::TFixtureRelatorios::semBanco);
        QDir().mkpath(base + QStringLiteral("_arquivo"));
        // The suites use the period's rows, not its import: one import per build of the program.
        movimento = fixture::importaGuardado(*fixture, fixture::TFixtureRelatorios::geraArquivo(base + QStringLiteral("_arquivo"), 60));
        fixture->abre(movimento);
    }
};

} // namespace tavir::test

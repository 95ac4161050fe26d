#pragma once

// A period generated and imported into a started main data module in a folder of its own, for
// the suites of pending documents; optionally with the tables of the loaded documents'
// participants and natures, as the add-documents road creates them.

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "layout/contexto_zet.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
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
    void preparaEm(const char *pNome, bool pTabelasCarregadas)
    {
        const QString base = tempDir() + QLatin1Char('/') + QString::fromUtf8(pNome);
        fixture = std::make_unique<fixture::TFixtureRelatorios>(base, QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        QDir().mkpath(base + QStringLiteral("_arquivo"));
        movimento = fixture->importaGerado(base + QStringLiteral("_arquivo"), 60);
        fixture->abre(movimento);
        if (pTabelasCarregadas)
            criaTabelasCarregadas();
    }

private:
    void criaTabelasCarregadas()
    {
        TDM &dm = fixture->dm();
        trabalho::TComando cmd(dm.sqlCon);
        if (cmd.existe(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TA03_NATUREZAOPERACAO_PRUMO'")))
            return;
        for (QString sql : schemaScript(tabelasDocumentosCarregados(layoutTables(dm.Contexto()->Tabelas())))) {
            if (sql.startsWith(QLatin1String("SET TERM")))
                continue;
            sql.chop(1);
            trabalho::TTransacao t(dm.sqlCon);
            cmd.executa(sql);
            t.confirma();
        }
    }
};

} // namespace tavir::test

#pragma once

#include "database/layout_schema.h"
#include "database/schema.h"
#include "database/script_sql.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tavir {

class TControleBaseDados;

//! The work of the upgrade items that the main data module does in code, through its own
//! datasets and routines. Each is the item's before-script handler; an item whose work is
//! missing raises EDatabaseError when it is due, so it is never recorded as done undone.
struct SchemaUpgradeWork
{
    //! 1.03: deletes the G610/G615 rows of every period not blocked.
    TScriptVersao::TAntesProcessarScript excluiDadosG610;
    //! 1.11: clears CPF of every taxpayer (restamping its checksum) and T101_CPF of the periods
    //! not blocked.
    TScriptVersao::TAntesProcessarScript limpaCPF;
    //! 1.12: resets CONTRIBUINTE_SUBSTITUTO_NA_UF of the imported periods and restamps the
    //! checksums.
    TScriptVersao::TAntesProcessarScript redefineSubstitutoNaUF;
    //! 1.13: derives the profile indicators of every period not blocked again.
    TScriptVersao::TAntesProcessarScript atualizaIndicadoresPerfil;
};

//! The database this executable works on: schema version 1.13, oldest accepted 1.00; the fixed
//! tables, the period tables of the loaded layout, the creation script that builds both, and the
//! upgrade items that bring an older database to 1.13.
class DatabaseSchema
{
public:
    //! The executable's schema version.
    static constexpr int Versao = 1;
    //! Its release.
    static constexpr int ReleaseVersao = 13;
    //! The oldest database version accepted.
    static constexpr int VersaoMinima = 1;
    //! Its release.
    static constexpr int ReleaseVersaoMinima = 0;

    //! The tables that are not part of the layout (periods, taxpayers, generations, GNRE...), in
    //! creation order, each column with the feature that needs it. The two control tables are
    //! not among them: their own classes make them.
    static const std::vector<SchemaTable> &fixedTables();
    //! The fixed tables followed by the period tables of the layout; checked as one set.
    static std::vector<SchemaTable> tables(const std::vector<LayoutTable> &layout);
    //! The script that builds every table of tables(layout).
    static QStringList creationScript(const std::vector<LayoutTable> &layout);
    //! The upgrade items 1.01 to 1.13, in order.
    static TControleVersaoDados upgradeItems(const SchemaUpgradeWork &work);
    //! Gives the control component the executable's versions, the creation script of the layout
    //! and the upgrade items.
    static void configure(TControleBaseDados &controle, const std::vector<LayoutTable> &layout,
                          const SchemaUpgradeWork &work);

    //! The empty database shipped in the data folder: "Dados/Banco_Vazio.fdb".
    static QString emptyDatabasePath();
    //! Creates the empty database at `arquivo` (which must not exist) with every table of the
    //! layout, stamped at the executable's version; the file appears only complete. Raises
    //! EDatabaseError with the control component's texts on failure.
    static void createEmptyDatabase(const QString &arquivo, const std::vector<LayoutTable> &layout);
};

} // namespace tavir

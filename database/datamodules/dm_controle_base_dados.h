#pragma once

#include "database/controle_base_dados.h"
#include "database/database_schema.h"
#include "database/datamodules/controle_versoes.h"

namespace tavir {

//! The first data module of the program: the database control with the executable's schema
//! (1.13, oldest accepted 1.00) and its upgrade items, and the minimum versions of the rules and
//! of the two outside transmission libraries.
class TDMControleBaseDados
{
public:
    //! The settings above; the upgrade items whose work is done in code get it from configura.
    TDMControleBaseDados();

    //! The database control component.
    TControleBaseDados ControleBaseDados;
    //! Rules 3.63 or newer.
    TControleXML ControleXML;
    //! The GNRE library, 1.0.0.0 or newer.
    TControleDLL ControleDLLGNRE;
    //! The document transmission library, 1.0.1.0 or newer.
    TControleDLL ControleDLLTransmissao;

    //! Gives the control the upgrade items with the work the main data module does in code.
    void configura(const SchemaUpgradeWork &pTrabalho);
};

} // namespace tavir

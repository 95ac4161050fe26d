#pragma once

#include "import/importa_bloco_coletado.h"

namespace tavir {

//! Block B, the ISS ledger (entries of service documents, coupons' Z readings and summary maps
//! with their values by rate, account entries, the ISS periods with their daily entries,
//! acquisitions, balances, deductions, compensations and obligations, the contract register):
//! kept while the file is read, written after it through the main data module's datasets.
class TImportaBlocoB : public TImportaBlocoColetado
{
public:
    TImportaBlocoB();

    //! Keeps a record of block B; ids the block's table does not list do nothing.
    void TrataRegBlocoB(TInterfaceRegistro &pInterfaceRegistro) { TrataRegistro(pInterfaceRegistro); }
    //! Writes every kept record, list after list, each parent posted after its children.
    void PersisteBlocoB();
};

} // namespace tavir

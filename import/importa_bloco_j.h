#pragma once

#include "import/importa_bloco_coletado.h"

namespace tavir {

//! Block J, the financial statements (J005 with its balance-sheet lines J100 and income lines
//! J150; J900 closing terms with their signatories J930): kept while the file is read, written
//! after it through the main data module's datasets.
class TImportaBlocoJ : public TImportaBlocoColetado
{
public:
    TImportaBlocoJ();

    //! Keeps a record of block J.
    void TrataRegBlocoJ(TInterfaceRegistro &pInterfaceRegistro) { TrataRegistro(pInterfaceRegistro); }
    //! Writes each J005 after its J100 and J150 rows, then each J900 after its J930 rows.
    void PersisteBlocoJ();
};

} // namespace tavir

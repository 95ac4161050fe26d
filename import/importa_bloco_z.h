#pragma once

#include "import/importa_bloco_coletado.h"

namespace tavir {

//! Block Z, payables and assets (Z020 titles with their instalments Z025, Z050 results per kind
//! of movement, Z200 fixed assets): kept while the file is read, written after it through the
//! main data module's datasets.
class TImportaBlocoZ : public TImportaBlocoColetado
{
public:
    TImportaBlocoZ();

    //! Keeps a record of block Z.
    void TrataRegBlocoZ(TInterfaceRegistro &pInterfaceRegistro) { TrataRegistro(pInterfaceRegistro); }
    //! Writes every title with its instalments, then every Z050, then every Z200.
    void PersisteBlocoZ();
};

} // namespace tavir

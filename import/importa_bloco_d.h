#pragma once

#include "import/importa_bloco_coletado.h"

namespace tavir {

//! Block D, the transport and communication documents (D020 transport services with their
//! complements and lists, D200 passenger tickets, D260 flight manifests, D400 communication
//! invoices): kept while the file is read, written after it through the main data module's
//! datasets in four groups, with progress.
class TImportaBlocoD : public TImportaBlocoColetado
{
public:
    TImportaBlocoD();

    //! Keeps a record of block D; D025, D410 and D455 complete the D020, D400 and D450 they follow.
    void TrataRegBlocoD(TInterfaceRegistro &pInterfaceRegistro) { TrataRegistro(pInterfaceRegistro); }
    //! Writes the four groups, reporting each group's title, every 100 documents and its end;
    //! a cancel asked through the progress stops at the next report.
    void PersisteBlocoD();
};

} // namespace tavir

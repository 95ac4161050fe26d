#pragma once

#include "import/importa_bloco_coletado.h"

namespace tavir {

//! Block A, the service documents subject to ISS (A020 service invoices with their combined
//! note, transport, bills and items; A300 documents with items; A350 coupons with items): kept
//! while the file is read, written after it through the main data module's datasets.
class TImportaBlocoA : public TImportaBlocoColetado
{
public:
    TImportaBlocoA();

    //! Keeps a record of block A; A355 and A365 complete the A350 and A360 they follow.
    void TrataRegBlocoA(TInterfaceRegistro &pInterfaceRegistro) { TrataRegistro(pInterfaceRegistro); }
    //! Writes every kept document with its children: the A020s, then the A300s, then the A350s.
    void PersisteBlocoA();
};

} // namespace tavir

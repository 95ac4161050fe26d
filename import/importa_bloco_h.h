#pragma once

#include "import/importa_bloco_generico.h"

namespace tavir {

//! The importer of block H: the inventory (H020) with its item lines (H030) and its subtotals per
//! holder (H040), item type (H050) and NCM code (H060), written row by row through the layout
//! tables' statements as the records are read; nothing stays pending.
class TImportaBlocoH : public TImportaBlocoGenerico
{
public:
    TImportaBlocoH();
    ~TImportaBlocoH() override;

    //! Takes one parsed record of block H: H001 prepares the statements and begins a transaction,
    //! every row record is counted and stored, H990 commits. Other ids do nothing. A record that
    //! cannot be stored raises EImportacaoRegistro naming its line.
    void TrataRegBlocoH(TInterfaceRegistro &pInterfaceRegistro);
    //! Nothing: the block is written while it is read.
    void PersisteBlocoH() {}
    //! Nothing: no record is ever pending, and no transaction operation is made.
    void PersisteUltRegistros() {}
};

} // namespace tavir

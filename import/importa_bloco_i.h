#pragma once

#include "import/importa_bloco_coletado.h"

namespace tavir {

//! Block I, the accounting books (auxiliary books with their accounts, opening terms, the chart
//! of accounts with its referential accounts, standard histories, cost centres, periodic
//! balances with their signatures and lines, entries with their items): kept while the file is
//! read, written after it through the main data module's datasets. I010 completes block 0's
//! identification object, and its fields go into the period's identification row at the end of
//! the block's write.
class TImportaBlocoI : public TImportaBlocoColetado
{
public:
    TImportaBlocoI();

    //! Block 0's identification object, lent when block 0 has been read (not owned).
    TRegistroDeclarado *IdentificacaoPai() const noexcept { return m_identificacaoPai; }
    void setIdentificacaoPai(TRegistroDeclarado *pIdentificacao) noexcept { m_identificacaoPai = pIdentificacao; }
    //! The identification object once I010 came; null before.
    TRegistroDeclarado *Identificacao() const noexcept { return FIdentificacao; }

    //! Keeps a record of block I; I010 is merged into the identification object.
    void TrataRegBlocoI(TInterfaceRegistro &pInterfaceRegistro);
    //! Writes the groups in their order (I012, I030, I150, I200, I050, I075, I100, each with its
    //! children), then the I010 fields into the identification row.
    void PersisteBlocoI();
    //! Writes the identification object's I010 fields into the period's identification row;
    //! nothing when no I010 came.
    void AtualizaIdentificacao();

private:
    TRegistroDeclarado *m_identificacaoPai = nullptr;
    TRegistroDeclarado *FIdentificacao = nullptr;
    qint64 m_linhaI010 = 0;
};

} // namespace tavir

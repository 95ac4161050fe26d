#pragma once

#include "import/importa_bloco_coletado.h"

#include <memory>

namespace tavir {

class TSQLDataSet;

//! Block 9, the files associated with the declaration (9020 with its block counts 9030 and its
//! signatories 9040): kept while the file is read, written after it through the record classes'
//! own statements, with progress.
class TImportaBloco9 : public TImportaBlocoColetado
{
public:
    TImportaBloco9();
    ~TImportaBloco9() override;

    //! Keeps a record of block 9; a second 9030 or 9040 of the same key under one 9020 is refused.
    void TrataRegBloco9(TInterfaceRegistro &pInterfaceRegistro) { TrataRegistro(pInterfaceRegistro); }
    //! Writes every 9020 with its children through statements in the import's open transaction
    //! (EImportacao when none is open); a row that exists already (same alternate key) is
    //! updated and its children go under it. Reports
    //! the title, after the files at 0, 100, 200... and "n de n" at the end.
    void PersisteSqlBloco9();
    //! Writes the same through the main data module's datasets.
    void PersisteBloco9();

private:
    void executa(TSQLDataSet &pInsert, const TTabela &pTabela, TParams &pParams, const TRegistroColetado &pRegistro);
    TTabela &tabela(const QString &pNome) const;
    //! The keys of the period's row of the table's parent table (null for a table of its own).
    std::unique_ptr<TParams> chavesDoPai(const TTabela &pTabela);

    std::unique_ptr<TSQLDataSet> m_primeiroNivel;
    std::unique_ptr<TSQLDataSet> m_segundoNivel;
    std::unique_ptr<TSQLDataSet> m_consulta;
    std::unique_ptr<TSQLDataSet> m_atualizacao;
};

} // namespace tavir

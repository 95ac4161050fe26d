#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace tavir {

class FbTransaction;
class TCursorDataSet;
class TDM;
class TDataSet;
class TTabela;

//! The open period's rows read as a stream: one forward cursor per table, its query (the query
//! module's, so the rows come in the same order) prepared once per run and bound again for each
//! parent row. A row lives only while its callback runs, so memory does not grow with the period.
//! Reads in the connection's current transaction, or in a read-only snapshot of its own; the
//! period is not written to while a run reads it.
class TLeituraFluxo
{
public:
    //! Over the main data module's connection and layout (not owned).
    explicit TLeituraFluxo(TDM &pDM);
    ~TLeituraFluxo();
    TLeituraFluxo(const TLeituraFluxo &) = delete;
    TLeituraFluxo &operator=(const TLeituraFluxo &) = delete;

    //! Calls pPorLinha for each row of the table of the dataset name ("cdsParticipante"), in the
    //! table's alternate-key order: a top-level table's rows of the open period, a child table's
    //! rows of the parent row pLinhaPai (without one: under each of the parent table's rows of the
    //! period). The dataset handed to the callback carries that name.
    //! Raises EDatabaseError for a name that is no layout table.
    void percorre(const QString &pNomeDataSet, const TDataSet *pLinhaPai, const std::function<void(TDataSet &)> &pPorLinha);

private:
    TCursorDataSet &cursor(const QString &pNomeDataSet);
    FbTransaction &transacao();
    //! False when the table has no row in the open period: asked once per table and run, so the
    //! tables a period does not use cost no cursor under each of their parents' rows.
    bool temLinhasNoPeriodo(const QString &pChave, const TTabela &pTabela);

    TDM &m_dm;
    std::unique_ptr<FbTransaction> m_propria;
    QHash<QString, std::shared_ptr<TCursorDataSet>> m_cursores;
    QHash<QString, bool> m_temLinhas;
};

} // namespace tavir

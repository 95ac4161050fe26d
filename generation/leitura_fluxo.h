#pragma once

#include "platform/firebird/fb_value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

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
    //! What a dataset name stands for in this run, found once: its table, its cursor and where
    //! each parameter of the cursor's query comes from, so that a parent row costs no look-up by
    //! name.
    struct TTabelaFluxo
    {
        QString nome;
        QString chave;
        const TTabela *tabela = nullptr;
        //! The dataset of the table this one hangs under (the quadros under the identification).
        QString nomeRelacionada;
        TCursorDataSet *cursor = nullptr;
        //! The key of the parent rows' field look-ups of the cursor's parameters.
        quint64 chaveParametros = 0;
        //! The values bound at each open, one per parameter position.
        std::vector<FbValue> valores;
    };

    TTabelaFluxo &tabelaFluxo(const QString &pNomeDataSet);
    void percorre(TTabelaFluxo &pTabela, const TDataSet *pLinhaPai, const std::function<void(TDataSet &)> &pPorLinha);
    TCursorDataSet &cursor(const QString &pNomeDataSet);
    FbTransaction &transacao();
    //! False when the table has no row in the open period: asked once per table and run, so the
    //! tables a period does not use cost no cursor under each of their parents' rows.
    bool temLinhasNoPeriodo(const QString &pChave, const TTabela &pTabela);

    TDM &m_dm;
    std::unique_ptr<FbTransaction> m_propria;
    QHash<QString, std::shared_ptr<TCursorDataSet>> m_cursores;
    QHash<QString, bool> m_temLinhas;
    QHash<QString, std::shared_ptr<TTabelaFluxo>> m_tabelas;
};

} // namespace tavir

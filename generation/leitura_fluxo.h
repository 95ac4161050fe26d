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
    //! A child table's rows of the whole period in one cursor, walking the table's unique index of
    //! the parent key and then the per-parent query's order, with no sort: each parent's rows
    //! come in the same order as from a cursor of its own. While the parents are asked in ascending key order
    //! (as they are when their keys were given in the order the period is walked) the rows are
    //! taken from it; a parent asked again or out of that order gets a cursor of its own.
    struct TMesclada
    {
        std::unique_ptr<TCursorDataSet> cursor;
        //! The transaction the cursor was opened in.
        const FbTransaction *transacao = nullptr;
        //! The field of each parent key column in the cursor's rows.
        std::vector<int> campos;
        //! The parent key of the cursor's current row, and the last one asked for.
        std::vector<qint64> atual, pedido, ultimoPedido;
        bool aberta = false;
        bool temLinha = false;
        bool emUso = false;
        //! A row whose parent key could not be read: every parent gets a cursor of its own.
        bool quebrada = false;
    };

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
        //! A child table's rows read once for the whole period (see TMesclada); null until a
        //! parent row asks for them, or when the table cannot be read so.
        std::unique_ptr<TMesclada> mesclada;
        bool mescladaDecidida = false;
        //! A table of the period alone read through its unique index of the order (see
        //! doPeriodoPeloIndice); null when it cannot be.
        std::unique_ptr<TCursorDataSet> doPeriodo;
        bool doPeriodoDecidido = false;
    };

    TTabelaFluxo &tabelaFluxo(const QString &pNomeDataSet);
    void percorre(TTabelaFluxo &pTabela, const TDataSet *pLinhaPai, const std::function<void(TDataSet &)> &pPorLinha);
    TCursorDataSet &cursor(const QString &pNomeDataSet);
    //! The cursor of a table of the period alone that walks the table's unique index of its
    //! order instead of sorting the period's rows, or null when the table has no such index.
    TCursorDataSet *doPeriodoPeloIndice(TTabelaFluxo &pTabela, FbTransaction &pTransacao);
    //! The merged reader of a child table, or null when its rows cannot be read so.
    TMesclada *mesclada(TTabelaFluxo &pTabela, FbTransaction &pTransacao, const QStringList &pParametros);
    //! Gives the rows of the parent key in pTabela.valores from the merged reader; false when it
    //! cannot (the caller then opens a cursor for that parent).
    bool percorreMesclada(TTabelaFluxo &pTabela, TMesclada &pMesclada, FbTransaction &pTransacao,
                          const std::function<void(TDataSet &)> &pPorLinha);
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

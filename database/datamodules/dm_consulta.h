#pragma once

#include "platform/dataset/sql_data_set.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace tavir {

class TDM;
class TTabela;

//! The query data module: one read-only SQL dataset per layout table, scoped to the open period;
//! a child dataset holds the children of its parent's current row. Each dataset keeps its query
//! prepared, so following a parent only binds new keys.
class TDMConsulta
{
public:
    //! Builds the datasets over the data module's layout and connection (not owned); over the
    //! program's module it becomes DMConsulta.
    explicit TDMConsulta(TDM &pDM);
    ~TDMConsulta();
    TDMConsulta(const TDMConsulta &) = delete;
    TDMConsulta &operator=(const TDMConsulta &) = delete;

    //! Builds the query datasets (once).
    void criaComponentesAcesso();
    //! Closes every dataset of the module.
    void fecharDataSets();
    //! The dataset of that name, or null.
    TSQLDataSet *FindDataSet(const QString &pNome) const;
    //! The query of a table: every physical key but the last as a condition, the alternate key as
    //! the order.
    static QString montaSelectConsulta(const TTabela &tabela);

    void cdsGenericoBeforeOpen(TDataSet &DataSet);
    void cdsGenericoAfterScroll(TDataSet &DataSet);

private:
    TDM &m_dm;
    std::vector<std::unique_ptr<TSQLDataSet>> m_dataSets;
    QHash<QString, TSQLDataSet *> m_indice;
};

//! The program's query data module, or null.
extern TDMConsulta *DMConsulta;

} // namespace tavir

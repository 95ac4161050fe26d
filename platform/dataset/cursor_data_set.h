#pragma once

#include "platform/dataset/data_set.h"
#include "platform/firebird/fb_statement.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace tavir {

class FbTransaction;

//! A read-only dataset over a forward cursor: it holds only the row the cursor stands on, so a
//! reader walks any number of rows in constant memory. The query is prepared once; each open
//! only binds new values and starts a new cursor in the caller's transaction, which must stay
//! open while the rows are read.
class TCursorDataSet : public TDataSet
{
public:
    //! Named as the reader wants its rows to be recognised ("cdsParticipante").
    explicit TCursorDataSet(const QString &name, QString sql);
    ~TCursorDataSet() override;

    //! The query's text.
    const QString &sql() const noexcept { return m_sql; }
    //! Binds the values by parameter name (a missing one is null), starts the cursor and stands
    //! on its first row; false when the query gives none. The first call prepares the query.
    bool abre(FbTransaction &tr, const std::vector<std::pair<QString, FbValue>> &valores);
    //! Prepares the query (once) and gives the name of each parameter position (upper-cased;
    //! empty for a "?" one).
    const QStringList &parametrosPorPosicao(FbTransaction &tr);
    //! abre with the values by parameter position (valores[i] for position i; a "?" position and
    //! one beyond the vector stay null): no name compared per open.
    bool abrePorPosicao(FbTransaction &tr, const std::vector<FbValue> &valores);
    //! The engine's plan of the query (prepared once).
    QString plano(FbTransaction &tr);
    //! Moves to the cursor's next row; false (and the dataset empty) after the last.
    bool proxima();
    //! The parameter names of the prepared query (empty before the first abre).
    QStringList parametros() const;
    bool CanModify() const override { return false; }

protected:
    void doOpen() override;
    void doClose() override;

private:
    bool carregaLinha();
    //! Starts the cursor over the bound parameters and stands on its first row.
    bool iniciaCursor(FbTransaction &tr);

    QString m_sql;
    std::unique_ptr<FbStatement> m_stmt;
    //! The prepared query's parameter name at each position.
    QStringList m_nomesPosicao;
    FbResultSet m_rs;
    bool m_temCursor = false;
    //! Each column's other storage for its text, while the row before's is held elsewhere.
    std::vector<QString> m_reservasTexto;
};

} // namespace tavir

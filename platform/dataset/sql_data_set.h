#pragma once

#include "platform/dataset/data_set.h"
#include "platform/dataset/params.h"

#include <QString>

#include <memory>

namespace tavir {

class FbStatement;
class TSQLConnection;

//! A command on a connection: a query read into memory (read-only) or a statement run with
//! ExecSQL. Parameters are ":NAME" in the text and always bound.
class TSQLDataSet : public TDataSet
{
public:
    //! No connection, no command.
    explicit TSQLDataSet(const QString &name = {});
    //! Leaves its connection.
    ~TSQLDataSet() override;

    //! The connection (not owned), or null.
    TSQLConnection *SQLConnection() const noexcept { return m_connection; }
    //! Binds the dataset to a connection (or none).
    void setSQLConnection(TSQLConnection *connection);
    //! The command.
    const QString &CommandText() const noexcept { return m_commandText; }
    //! Sets the command and makes Params its ":NAME" parameters (values of kept names stay).
    void setCommandText(const QString &sql);
    //! The parameters of the command.
    TParams &Params() noexcept { return m_params; }
    //! The parameters of the command.
    const TParams &Params() const noexcept { return m_params; }
    //! The parameter of a name; raises EDatabaseError when there is none.
    TParam &ParamByName(const QString &name) { return m_params.ParamByName(name); }

    //! Runs the command in the connection's transaction, or in one of its own that is
    //! committed (rolled back on error); returns the rows it changed. The statement stays
    //! prepared until the text changes, so running it again only binds the new values.
    qint64 ExecSQL();
    //! Read-only.
    bool CanModify() const override { return false; }

protected:
    //! Runs the query and reads every row.
    void doOpen() override;

private:
    friend class TSQLConnection;
    TSQLConnection *m_connection = nullptr;
    QString m_commandText;
    TParams m_params;
    // The query or statement, kept prepared between runs (another run only rebinds).
    std::unique_ptr<FbStatement> m_prepared;
    // For each parameter position of the statement ExecSQL last bound, the index of its
    // parameter in m_params (-1: none), resolved once for the statement and the list as they
    // stood; any other statement or list resolves again.
    std::vector<int> m_posicoesParametros;
    const FbStatement *m_ligado = nullptr;
    quint64 m_estruturaLigada = 0;
    int m_qtdLigada = -1;
};

} // namespace tavir

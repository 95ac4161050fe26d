#pragma once

// Statements of the main data module's upkeep routines: run with bound parameters on the
// module's connection, inside one transaction per command, over names checked before they
// reach the text of a statement.

#include "platform/dataset/sql_data_set.h"
#include "platform/firebird/fb_value.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

namespace tavir {

class TSQLConnection;

namespace trabalho {

//! Parameter name and value pairs.
using Parametros = std::initializer_list<std::pair<const char *, FbValue>>;

//! One statement or query at a time on the connection, in its transaction when one is open.
class TComando
{
public:
    explicit TComando(TSQLConnection &pConexao);
    //! Runs a statement; the rows it changed.
    qint64 executa(const QString &pSql, Parametros pParametros = {});
    //! The first column of the first row; null when there is no row.
    FbValue valor(const QString &pSql, Parametros pParametros = {});
    //! True when the query gives a row.
    bool existe(const QString &pSql, Parametros pParametros = {});
    //! Calls pLinha on every row of the query (all read before the first call).
    void linhas(const QString &pSql, Parametros pParametros, const std::function<void(const TDataSet &)> &pLinha);

private:
    void prepara(const QString &pSql, Parametros pParametros);
    TSQLDataSet m_ds;
};

//! A transaction of the connection for one command: started unless the caller has one open,
//! committed by confirma, rolled back when left without it. A caller's transaction is left to it.
class TTransacao
{
public:
    explicit TTransacao(TSQLConnection &pConexao);
    ~TTransacao();
    TTransacao(const TTransacao &) = delete;
    TTransacao &operator=(const TTransacao &) = delete;
    //! Commits the transaction this command started.
    void confirma();

private:
    TSQLConnection &m_conexao;
    bool m_iniciou = false;
};

//! The period number in seven digits, zeros in front.
QString p7(int pMovimento);
//! The name upper-cased when it is a layout table or column name ("T", three letters or digits,
//! "_", then letters, digits or "_") and the database has it; else empty. With pColuna the
//! column must belong to the table.
QString nomeConferido(TComando &pComando, const QString &pTabela, const QString &pColuna = {});

} // namespace trabalho
} // namespace tavir

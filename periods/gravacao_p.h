#pragma once

// Internal helpers of the period engine: bound reads and writes on the command's transaction,
// with the columns of a table checked against the database before any name enters SQL.

#include "platform/firebird/fb_transaction.h"
#include "platform/firebird/fb_value.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace tavir {

class TDM;
class TTabelaAutoIncremento;

namespace internal {

using Colunas = std::vector<std::pair<QString, FbValue>>;

//! The period number as the key counters write it: seven digits, zero-padded.
QString p7(int movimento);

//! One command's writes: every value bound, table and column names checked against the
//! database (a name that is not a plain identifier, or that the database lacks, never reaches SQL).
class Gravacao
{
public:
    //! Over the command's transaction; `antes` is called with each table before it is written.
    Gravacao(FbTransaction &tr, std::function<void(const QString &)> antes);

    FbTransaction &tr() noexcept { return m_tr; }

    //! True when the database has the table.
    bool temTabela(const QString &tabela);
    //! True when the table has the column.
    bool temColuna(const QString &tabela, const QString &coluna);

    //! The first column of the first row, or null; `achou` tells an empty result from a null.
    FbValue valor(const QString &sql, const std::vector<FbNamedValue> &params = {}, bool *achou = nullptr);
    //! The first row as (column, value) pairs; empty when there is none.
    Colunas linha(const QString &sql, const std::vector<FbNamedValue> &params = {});
    //! True when the query gives a row.
    bool existe(const QString &sql, const std::vector<FbNamedValue> &params = {});

    //! Inserts a row; a table or column the database lacks raises EDatabaseError, nothing written.
    void insere(const QString &tabela, const Colunas &colunas);
    //! Updates the rows where `chave` equals `valorChave`; the rows changed. A table or column the
    //! database lacks raises EDatabaseError, nothing written.
    qint64 atualiza(const QString &tabela, const Colunas &colunas, const QString &chave, const FbValue &valorChave);
    //! Runs a statement on a table (after the table hook).
    qint64 executa(const QString &tabela, const QString &sql, const std::vector<FbNamedValue> &params = {});

private:
    const QSet<QString> &colunasDe(const QString &tabela);
    void exigeColunas(const QString &tabela, const Colunas &colunas, const QString &chave = {});

    FbTransaction &m_tr;
    std::function<void(const QString &)> m_antes;
    QHash<QString, QSet<QString>> m_colunas;
};

//! Makes the period's key counter of table/field at least `valor`, in the caller's transaction,
//! so that rows added later by the forms draw keys past the one written here.
void garanteContador(TTabelaAutoIncremento &gerador, int movimento, const QString &tabela, const QString &campo, int valor);

//! Stores the checksum of a row of a table with CHECKREG, computed from its stored values as the
//! main data module computes it, in the command's transaction.
void carimbaCheckReg(TDM &dm, FbTransaction &tr, const QString &tabela, const QString &chave, const FbValue &valor);

//! Sets the period row's STATUS and stamps its checksum in the same transaction, so that a
//! period stopped in any state still passes the checksum verification; the rows changed.
qint64 mudaSituacao(TDM &dm, Gravacao &g, int movimento, QChar situacao);

//! Exact decimals at six places: the scaled integer (null gives 0).
qint64 micro(const FbValue &v);
//! The scaled integer back as a value.
FbValue deMicro(qint64 v);

} // namespace internal
} // namespace tavir

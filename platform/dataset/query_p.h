#pragma once

// Running a query on a connection and reading its rows, shared by the SQL dataset and the
// provider. Not part of the interface.

#include "platform/firebird/fb_statement.h"
#include "platform/dataset/field.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavir {
class TParams;
class TSQLConnection;
}

namespace tavir::dataset_internal {

//! The field a column becomes.
TFieldDef fieldDefFor(const FbColumnInfo &column);

//! Prepares and opens the query with the parameters bound by name (a missing one is null), in
//! the connection's transaction or in a short read-only one; calls `describe` once with the
//! result's columns and `row` for every row, while the transaction is still open. With a
//! `prepared` slot the statement is prepared once and kept there: a later run of the same text
//! on the same connection only binds the new values.
void runQuery(TSQLConnection &connection, const QString &sql, const TParams &params,
              const std::function<void(const FbRow &columns)> &describe,
              const std::function<void(const FbRow &row)> &row,
              std::unique_ptr<FbStatement> *prepared = nullptr);

//! Binds the parameters of a prepared statement by name; a missing one is null.
void bindParams(FbStatement &statement, const TParams &params);

//! The first table after FROM (outside quotes and comments), upper-cased unless quoted; empty
//! when there is none.
QString tableOfSelect(const QString &sql);

} // namespace tavir::dataset_internal

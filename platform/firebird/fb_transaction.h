#pragma once

#include "platform/firebird/fb_value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace Firebird {
class ITransaction;
}

namespace tavir {

class FbAttachment;

namespace fb_internal {
struct Session;
struct TransactionState;
}

//! How a transaction sees and waits for others.
struct FbTransactionOptions
{
    //! Read committed (the latest committed rows), snapshot, or snapshot with table stability.
    enum class Isolation { ReadCommitted, Snapshot, SnapshotTableStability };

    //! How the transaction sees others' work.
    Isolation isolation = Isolation::ReadCommitted;
    //! Wait for a row another transaction holds (true), or fail at once.
    bool wait = true;
    //! Seconds to wait for a lock before failing; 0 waits as long as it takes.
    int lockTimeout = 0;
    //! Reads only.
    bool readOnly = false;
    //! Tables reserved for writing by this transaction alone (others may read) from its start.
    QStringList protectedWrite;
};

//! A parameter given by name to a one-off statement.
using FbNamedValue = std::pair<QString, FbValue>;

//! A transaction, rolled back on destruction unless committed. One of connection scope is the
//! attachment's current transaction while it is open (what the connection calls "in a
//! transaction"); an autonomous one runs beside it and is never seen as the current one, so
//! committing it commits nothing of the caller's work.
class FbTransaction
{
public:
    //! Whether the transaction is the connection's current one or runs beside it.
    enum class Scope { Connection, Autonomous };

    //! Starts a transaction (read committed with wait unless told otherwise); raises EDatabaseError.
    explicit FbTransaction(FbAttachment &attachment, Scope scope = Scope::Connection,
                           const FbTransactionOptions &options = {});
    //! Rolls back when still open.
    ~FbTransaction();
    FbTransaction(const FbTransaction &) = delete;
    FbTransaction &operator=(const FbTransaction &) = delete;

    //! Makes the work permanent and ends the transaction.
    void commit();
    //! Undoes the work and ends the transaction.
    void rollback();
    //! Makes the work permanent and goes on in the same transaction.
    void commitRetaining();
    //! True until committed or rolled back (or the attachment detached).
    bool isActive() const noexcept;
    //! Connection or autonomous.
    Scope scope() const noexcept { return m_scope; }

    //! Prepares and runs one statement with ":NAME" parameters; returns the rows it changed.
    qint64 execute(const QString &sql, const std::vector<FbNamedValue> &params = {});

    //! Runs one statement as it stands, without parameters and without looking for ":NAME"
    //! in it (scripts, DDL, PSQL bodies).
    void executeImmediate(const QString &sql);

    //! The engine's transaction, for code that talks to the engine directly; null when ended.
    Firebird::ITransaction *handle() const noexcept;
    //! Shared state that statements and result sets keep.
    const std::shared_ptr<fb_internal::TransactionState> &state() const noexcept { return m_state; }
    //! The attachment's shared state.
    const std::shared_ptr<fb_internal::Session> &session() const noexcept { return m_session; }

private:
    void finish(bool commit);

    std::shared_ptr<fb_internal::Session> m_session;
    std::shared_ptr<fb_internal::TransactionState> m_state;
    Scope m_scope;
};

} // namespace tavir

#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Firebird {
class IMessageMetadata;
class IRequest;
}

namespace tavir {

class FbStatement;
class FbTransaction;

namespace fb_internal {
struct Session;
struct TransactionState;
class Status;
}

//! Rows of one table stored through one compiled request that loops, receiving a row and storing
//! it, as the engine's own restore loads a table: each row goes to the engine as a message sent to
//! the waiting request, not as a statement run, so the engine neither starts a statement nor maps
//! its parameters one by one for every row. The values are those of the plain INSERT of the same
//! columns (parameters()), set, converted and bound as for it; the engine checks the row's
//! constraints and fires its triggers at each row as for the INSERT, and a row it refuses raises
//! EDatabaseError with nothing of that row kept, the rows before it kept in the transaction.
class FbStoreLoop
{
public:
    //! Prepares INSERT INTO table (columns) for the parameters; raises EDatabaseError. With a
    //! returning column, each row stored gives back that column's value as stored (returned()),
    //! as INSERT ... RETURNING would.
    FbStoreLoop(FbTransaction &tr, const QString &table, const QStringList &columns, const QString &returning = {});
    //! Ends a loop still waiting for rows (the rows stored stay in the transaction).
    ~FbStoreLoop();
    FbStoreLoop(const FbStoreLoop &) = delete;
    FbStoreLoop &operator=(const FbStoreLoop &) = delete;

    //! The INSERT whose parameters, by position in the columns' order, are the next row.
    FbStatement &parameters() noexcept { return *m_insert; }
    //! Stores a row of the values set, in tr.
    void store(FbTransaction &tr);
    //! Stores a row already bound (parameters().bindMessage: its description, values and length)
    //! in the transaction of tr, without waiting for anything else on the attachment: for the
    //! thread that writes the attachment's rows behind its caller (FbWriteBehind), which calls it
    //! for the caller. Raises EDatabaseError as store.
    void send(const std::shared_ptr<fb_internal::TransactionState> &tr, Firebird::IMessageMetadata *meta, const unsigned char *data,
              unsigned length);
    //! Ends the loop after the last row; the next store starts it again.
    void finish();
    //! The returning column's value of the last row stored (null: stored as null).
    std::optional<qint64> returned() const noexcept { return m_returnedNull ? std::nullopt : std::optional<qint64>(m_returned); }
    //! True when the loop was built with a returning column.
    bool returns() const noexcept { return !m_returning.isEmpty(); }

private:
    void compile(Firebird::IMessageMetadata *meta);
    void release() noexcept;

    QString m_table;
    QStringList m_columns;
    QString m_returning;
    qint64 m_returned = 0;
    bool m_returnedNull = true;
    std::unique_ptr<FbStatement> m_insert;
    std::shared_ptr<fb_internal::Session> m_session;
    std::unique_ptr<fb_internal::Status> m_status;
    Firebird::IRequest *m_request = nullptr;
    //! The message description the request was compiled for (a reference held).
    Firebird::IMessageMetadata *m_compiledFor = nullptr;
    //! The transaction the running loop was started in; null when not running.
    std::shared_ptr<fb_internal::TransactionState> m_running;
};

} // namespace tavir

#pragma once

#include <QHash>
#include <QStringList>

// Helpers shared by the sources of platform/firebird; not part of its interface.

#include "platform/firebird/fb_environment.h"

#include <QByteArray>
#include <QString>

#include <firebird/Interface.h>

#include <limits>
#include <memory>
#include <vector>

namespace tavir {
class FbAttachment;
class FbInsertBatch;
class FbTransaction;
class FbWriteBehind;
}

namespace tavir::fb_internal {

//! Character sets the engine reports for text columns and parameters.
inline constexpr unsigned kCharSetNone = 0;
inline constexpr unsigned kCharSetOctets = 1;
inline constexpr unsigned kCharSetUnicodeFss = 3;
inline constexpr unsigned kCharSetUtf8 = 4;

Firebird::IUtil *util();

//! ISC_DATE counts days from 17/11/1858, this Julian day.
inline constexpr qint64 kIscDateEpochJulianDay = 2400001;

//! Whether v fits a column or parameter of the exact type (SQL_SHORT, SQL_LONG, SQL_INT64).
inline bool fitsExact(unsigned type, qint64 v)
{
    switch (type) {
    case SQL_SHORT: return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max();
    case SQL_LONG: return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
    default: return true;
    }
}


//! The Windows-1252 bytes of a text written into out, whose storage is reused; the characters
//! that Windows-1252 and Latin-1 code alike need no conversion table.
void encodeWin1252(const QString &s, QByteArray &out);

//! A status vector of our own that raises FbException on a failed call; pass its address.
class Status : public Firebird::ThrowStatusWrapper
{
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
};

//! An open transaction as its statements and result sets see it.
struct TransactionState
{
    //! Null once committed, rolled back or cut off by a detach.
    Firebird::ITransaction *tra = nullptr;
};

//! An attachment as its transactions and statements see it.
struct Session
{
    //! Null while detached.
    Firebird::IAttachment *att = nullptr;
    FbAttachment *owner = nullptr;
    //! Every open transaction, to roll back on detach.
    std::vector<std::weak_ptr<TransactionState>> open;
    //! Open transactions of connection scope, innermost last.
    std::vector<FbTransaction *> connectionStack;
    //! Insert batches holding rows not yet sent, which go before any other statement.
    std::vector<FbInsertBatch *> batches;
    //! The thread that runs the executions posted to it, which go before any other statement.
    FbWriteBehind *writeBehind = nullptr;
    //! The primary key columns of the tables, in key order, read once for all tables; cleared
    //! whenever this attachment changes the schema. Tables missing from the first read are
    //! asked for one by one.
    QHash<QString, QStringList> primaryKeys;
    bool primaryKeysRead = false;
};

//! The schema may have changed through this attachment: what was read of it is read again.
inline void schemaChanged(Session &session) noexcept
{
    session.primaryKeys.clear();
    session.primaryKeysRead = false;
}

//! Sends the rows the session's insert batches still hold and waits for the executions posted
//! to its write-behind thread (raising a failure of theirs).
void flushBatches(Session &session);
//! Drops the rows queued in a transaction about to end without commit (null: in any), once the
//! executions posted are done.
void discardBatches(Session &session, const TransactionState *tra) noexcept;

//! Raises EDatabaseError when the attachment is gone.
Firebird::IAttachment *requireAttachment(const Session &session);
//! Raises EDatabaseError when the transaction has ended.
Firebird::ITransaction *requireTransaction(const TransactionState &state);

//! Raises EDatabaseError with the engine's text and codes of a failed status.
[[noreturn]] void raise(const Firebird::IStatus *status, const QString &where);

//! Runs f; an engine failure inside becomes EDatabaseError.
template <typename F>
auto guarded(const QString &where, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        raise(e.getStatus(), where);
    }
}

//! As guarded, with the place given as an operation and its statement, joined only on failure
//! (the hot paths run with no text to build).
template <typename F>
auto guarded(const char *operation, const QString &detail, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        raise(e.getStatus(), QLatin1String(operation) + QStringLiteral(": ") + detail);
    }
}

//! Text of a column or parameter of the given character set.
QString decodeText(const char *data, qsizetype size, unsigned charSet);
//! A text the engine wrote (messages, names): UTF-8 when it is valid UTF-8, else Windows-1252.
QString decodeEngineText(const QByteArray &bytes);

} // namespace tavir::fb_internal

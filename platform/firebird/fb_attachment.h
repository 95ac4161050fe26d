#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Firebird {
class IAttachment;
}

namespace tavir {

class FbTransaction;

namespace fb_internal {
struct Session;
}

//! Where and as whom to attach.
struct FbConnectParams
{
    //! The database: a file path for the embedded engine; "host[/port]:path" on a server.
    QString database;
    //! The user the attachment acts as; empty lets the engine take the system user's name.
    QString userName;
    //! Sent only when not empty; the embedded engine does not ask for one.
    QString password;
    //! SQL role, usually empty.
    QString role;
    //! The database is on a Firebird server, reached through the client's Remote provider; when
    //! false the embedded engine opens the file itself.
    bool servidor = false;
};

//! What a new database file is made with.
struct FbDatabaseOptions
{
    //! Bytes per database page.
    int pageSize = 16384;
    //! SQL dialect.
    int dialect = 3;
    //! Default character set of the text columns.
    QString characterSet = QStringLiteral("ISO8859_1");
};

//! One attachment (connection) to a database. Texts travel as Windows-1252 bytes with the
//! connection character set NONE, so the bytes of the ISO8859_1 columns are kept as they are.
//! Transactions and statements made on it stay valid until it detaches; after that they refuse
//! to run, and destroying them is still safe.
class FbAttachment
{
public:
    //! Not attached yet.
    FbAttachment();
    //! Detaches, rolling back what is still open.
    ~FbAttachment();
    FbAttachment(const FbAttachment &) = delete;
    FbAttachment &operator=(const FbAttachment &) = delete;

    //! Creates a database file (it must not exist) and detaches from it again.
    static void createDatabase(const FbConnectParams &params, const FbDatabaseOptions &options = {});

    //! Attaches, detaching first when attached; raises EDatabaseError.
    void attach(const FbConnectParams &params);
    //! Rolls back the open transactions and detaches; nothing happens when not attached. Never
    //! raises: an attachment the engine already shut down is logged and let go.
    void detach();
    //! True while attached.
    bool isConnected() const noexcept;
    //! The parameters of the last attach.
    const FbConnectParams &params() const noexcept { return m_params; }

    //! True while a transaction of connection scope is open (the connection's "in transaction").
    bool inTransaction() const noexcept;
    //! The innermost open transaction of connection scope, or null.
    FbTransaction *currentTransaction() const noexcept;
    //! Runs f in the current transaction when there is one; otherwise in a transaction of its
    //! own that is committed after f, or rolled back when f raises (the error goes on).
    void withTransaction(const std::function<void(FbTransaction &)> &f);
    //! Runs one statement without parameters through withTransaction.
    void executeImmediate(const QString &sql);
    //! True when a committed table or view of that name (compared upper-cased) exists.
    bool relationExists(const QString &name);
    //! The primary key columns of a table (upper-case name as stored), in key order; empty when it
    //! has none. The keys of every table are read in one query and kept until this attachment
    //! changes the schema or detaches.
    QStringList primaryKeyOf(const QString &table);

    //! The engine's attachment, for code that talks to the engine directly; null when detached.
    Firebird::IAttachment *handle() const noexcept;
    //! Shared state that transactions and statements keep.
    const std::shared_ptr<fb_internal::Session> &session() const noexcept { return m_session; }

private:
    FbConnectParams m_params;
    std::shared_ptr<fb_internal::Session> m_session;
};

} // namespace tavir

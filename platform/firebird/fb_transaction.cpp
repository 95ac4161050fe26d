/*
 * Starts, ends and runs statements in engine transactions. The engine's handle lives in a
 * TransactionState shared with statements and result sets, so clearing it there ends the
 * transaction for all of them at once. The session keeps a list of the open states and a stack of
 * the connection-scope transactions, which the constructor fills and finish and the destructor
 * clear. Work batched on the session is flushed before a commit or a direct statement and
 * discarded before a rollback.
 */
#include "platform/firebird/fb_transaction.h"

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_internal.h"
#include "platform/firebird/fb_statement.h"
#include "platform/text/win1252.h"

#include <algorithm>

namespace tavir {

using namespace fb_internal;

namespace {

// Writes the options as the engine's transaction parameter block: the version first, then
// isolation, waiting, access and table reservations.
QByteArray buildTpb(const FbTransactionOptions &o)
{
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    switch (o.isolation) {
    case FbTransactionOptions::Isolation::ReadCommitted:
        tpb.append(char(isc_tpb_read_committed));
        // Readers take the latest committed version of a row even while another transaction has a
        // newer, uncommitted one.
        tpb.append(char(isc_tpb_rec_version));
        break;
    case FbTransactionOptions::Isolation::Snapshot:
        tpb.append(char(isc_tpb_concurrency));
        break;
    case FbTransactionOptions::Isolation::SnapshotTableStability:
        tpb.append(char(isc_tpb_consistency));
        break;
    }
    if (o.wait) {
        tpb.append(char(isc_tpb_wait));
        // The timeout is written only when waiting, as four bytes with the low one first: 10
        // seconds is 0A 00 00 00. Zero writes no item, which leaves the wait without limit.
        if (o.lockTimeout > 0) {
            tpb.append(char(isc_tpb_lock_timeout));
            tpb.append(char(4));
            for (int shift = 0; shift < 32; shift += 8)
                tpb.append(char((quint32(o.lockTimeout) >> shift) & 0xFF));
        }
    } else {
        tpb.append(char(isc_tpb_nowait));
    }
    tpb.append(char(o.readOnly ? isc_tpb_read : isc_tpb_write));
    // Each reservation is the lock kind, the name with a one-byte length, then the sharing mode,
    // in that order. Names go in upper case, as the engine keeps unquoted ones.
    for (const QString &table : o.protectedWrite) {
        const QByteArray name = text::toWin1252(table.toUpper());
        tpb.append(char(isc_tpb_lock_write));
        tpb.append(char(name.size()));
        tpb.append(name);
        tpb.append(char(isc_tpb_protected));
    }
    return tpb;
}

// Built at the first call and shared by later transactions with plain options.
const QByteArray &defaultTpb()
{
    static const QByteArray tpb = buildTpb({});
    return tpb;
}

} // namespace

FbTransaction::FbTransaction(FbAttachment &attachment, Scope scope, const FbTransactionOptions &options)
    : m_session(attachment.session()), m_state(std::make_shared<TransactionState>()), m_scope(scope)
{
    Firebird::IAttachment *att = requireAttachment(*m_session);
    // This repeats the defaults of FbTransactionOptions field by field. A new option must be
    // tested here too, or a transaction that sets only that one would start with the default
    // block.
    const bool plain = options.isolation == FbTransactionOptions::Isolation::ReadCommitted && options.wait
        && options.lockTimeout == 0 && !options.readOnly && options.protectedWrite.isEmpty();
    const QByteArray tpb = plain ? defaultTpb() : buildTpb(options);
    m_state->tra = guarded(QStringLiteral("startTransaction"), [&] {
        Status st;
        return att->startTransaction(&st, unsigned(tpb.size()), reinterpret_cast<const unsigned char *>(tpb.constData()));
    });
    auto &open = m_session->open;
    // The list holds weak references; dropping the dead ones at each start keeps it from growing
    // with every transaction.
    open.erase(std::remove_if(open.begin(), open.end(), [](const auto &w) { return w.expired(); }), open.end());
    open.push_back(m_state);
    if (m_scope == Scope::Connection)
        m_session->connectionStack.push_back(this);
}

FbTransaction::~FbTransaction()
{
    // Null when commit or rollback has already ended it. Otherwise it is rolled back here, and an
    // engine error is swallowed because a destructor must not raise.
    if (m_state->tra) {
        discardBatches(*m_session, m_state.get());
        Status st;
        try {
            m_state->tra->rollback(&st);
        } catch (const Firebird::FbException &) {
            // A successful rollback also gives up the interface; after a failed one the reference
            // is still ours to drop.
            m_state->tra->release();
        }
        m_state->tra = nullptr;
    }
    auto &stack = m_session->connectionStack;
    // Removed by value and not popped, so transactions may end in any order and one already gone
    // does no harm.
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

void FbTransaction::finish(bool commit)
{
    Firebird::ITransaction *tra = requireTransaction(*m_state);
    Status st;
    // Held-back rows must reach the engine before the commit, and an error there leaves the
    // transaction open. A rollback drops only the batches of this transaction.
    if (commit)
        flushBatches(*m_session);
    else
        discardBatches(*m_session, m_state.get());
    if (commit) {
        // A failed commit leaves the transaction open: the caller may still roll it back.
        guarded(QStringLiteral("commit"), [&] { tra->commit(&st); });
    } else {
        try {
            tra->rollback(&st);
        } catch (const Firebird::FbException &e) {
            // Unlike a failed commit, a failed rollback still ends the transaction for its users:
            // the handle is dropped and the stack cleared before the error is raised.
            tra->release();
            m_state->tra = nullptr;
            auto &stack = m_session->connectionStack;
            stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
            raise(e.getStatus(), QStringLiteral("rollback"));
        }
    }
    m_state->tra = nullptr;
    auto &stack = m_session->connectionStack;
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

void FbTransaction::commit()
{
    finish(true);
}

void FbTransaction::rollback()
{
    finish(false);
}

// The handle and the place on the stack stay as they are, so statements go on using the same
// transaction.
void FbTransaction::commitRetaining()
{
    Firebird::ITransaction *tra = requireTransaction(*m_state);
    flushBatches(*m_session);
    guarded(QStringLiteral("commitRetaining"), [&] {
        Status st;
        tra->commitRetaining(&st);
    });
}

bool FbTransaction::isActive() const noexcept
{
    return m_state->tra != nullptr;
}

// The statement lives for this call only and is prepared each time.
qint64 FbTransaction::execute(const QString &sql, const std::vector<FbNamedValue> &params)
{
    FbStatement stmt(*this, sql);
    for (const auto &[name, value] : params)
        stmt.setParameter(name, value);
    stmt.execute(*this);
    return stmt.rowsAffected();
}

void FbTransaction::executeImmediate(const QString &sql)
{
    Firebird::IAttachment *att = requireAttachment(*m_session);
    Firebird::ITransaction *tra = requireTransaction(*m_state);
    // Flushed first so that the statement finds the rows stored before it. The schema notice also
    // goes ahead of the run, and so is given even when the statement fails.
    flushBatches(*m_session);
    schemaChanged(*m_session);
    const QByteArray bytes = text::toWin1252(sql);
    guarded("execute", sql, [&] {
        Status st;
        att->execute(&st, tra, unsigned(bytes.size()), bytes.constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                     nullptr);
    });
}

Firebird::ITransaction *FbTransaction::handle() const noexcept
{
    return m_state->tra;
}

} // namespace tavir

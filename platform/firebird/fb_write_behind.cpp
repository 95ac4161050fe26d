/*
 * Runs executions on a second thread through a ring of jobs that one mutex guards. On the poster's
 * side, admit checks the call and raises an earlier failure, the parameters are bound, and enqueue
 * copies them into a slot; run takes the slots in order and hands each to execute. A job counts in
 * m_count until it is finished, so a count of zero means that nothing is queued or running. The
 * first exception is kept in m_failure, the jobs after it are dropped, and raiseFailure rethrows
 * it on the poster's side once the ring is empty.
 */
#include "platform/firebird/fb_write_behind.h"

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_internal.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_store_loop.h"
#include "platform/firebird/fb_transaction.h"

#include <algorithm>

namespace tavir {

using namespace fb_internal;

FbWriteBehind::FbWriteBehind(FbAttachment &pAttachment, int pCapacity)
    : m_session(pAttachment.session()), m_status(std::make_unique<Status>()), m_jobs(std::size_t(std::max(1, pCapacity)))
{
    requireAttachment(*m_session);
    if (m_session->writeBehind)
        throw EDatabaseError(QStringLiteral("A conexão já grava por outra linha de execução."), QStringLiteral("FbWriteBehind"));
    // The checks come before this line because a constructor that throws with the thread already
    // running would destroy a joinable std::thread, which ends the program.
    m_thread = std::thread([this] { run(); });
    m_session->writeBehind = this;
}

FbWriteBehind::~FbWriteBehind()
{
    drop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_posted.notify_all();
    m_thread.join();
    if (m_session->writeBehind == this)
        m_session->writeBehind = nullptr;
}

FbWriteBehind *FbWriteBehind::of(const FbAttachment &pAttachment)
{
    const std::shared_ptr<Session> &s = pAttachment.session();
    return s ? s->writeBehind : nullptr;
}

Firebird::ITransaction *FbWriteBehind::admit(FbStatement &pStatement, FbTransaction &pTransaction)
{
    if (pTransaction.session() != m_session || pStatement.m_session != m_session)
        throw EDatabaseError(QStringLiteral("A transação é de outra conexão."), QStringLiteral("execute: %1").arg(pStatement.sql()));
    if (pStatement.m_isQuery)
        throw EDatabaseError(QStringLiteral("Uma consulta deve ser aberta, não executada."),
                             QStringLiteral("execute: %1").arg(pStatement.sql()));
    requireAttachment(*m_session);
    Firebird::ITransaction *tra = requireTransaction(*pTransaction.state());
    // Rows queued by the insert batches go first, and a failure is raised before more is posted.
    if (!m_session->batches.empty())
        flushBatches(*m_session);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Only a failure that is already there is raised: raiseFailure first drains the ring, and
    // calling it at each post would make the poster wait for every job.
    const bool failed = m_failure != nullptr;
    lock.unlock();
    if (failed)
        raiseFailure();
    return tra;
}

void FbWriteBehind::post(FbStatement &pStatement, FbTransaction &pTransaction, qint64 pTag, std::optional<qint64> pExpectedKey)
{
    Firebird::ITransaction *tra = admit(pStatement, pTransaction);
    pStatement.bind(pTransaction);
    enqueue(pStatement, nullptr, pTransaction, tra, pTag, pExpectedKey);
}

void FbWriteBehind::post(FbStoreLoop &pLoop, FbTransaction &pTransaction, qint64 pTag, std::optional<qint64> pExpectedKey)
{
    FbStatement &insert = pLoop.parameters();
    Firebird::ITransaction *tra = admit(insert, pTransaction);
    insert.bindMessage(pTransaction);
    // enqueue keeps the key given for any loop, so it is cleared here for one that returns no
    // column; otherwise execute would look for a key that never comes.
    enqueue(insert, &pLoop, pTransaction, tra, pTag, pLoop.returns() ? pExpectedKey : std::nullopt);
}

void FbWriteBehind::enqueue(FbStatement &pStatement, FbStoreLoop *pLoop, FbTransaction &pTransaction, Firebird::ITransaction *pTra,
                            qint64 pTag, std::optional<qint64> pExpectedKey)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // With 256 slots a full ring lets the poster go on at 128; with one slot, 1 / 2 is 0 and it
    // waits for that job to finish.
    if (m_count == m_jobs.size())
        sleepUntil(lock, m_jobs.size() / 2);
    Job &job = m_jobs[(m_first + m_count) % m_jobs.size()];
    job.statement = &pStatement;
    job.loop = pLoop;
    if (pLoop)
        job.state = pTransaction.state();
    job.transaction = pTra;
    // A statement without values runs with null metadata and a null buffer. Otherwise the job
    // takes its own reference, which run() releases, and its own copy of the bytes, so the poster
    // may bind the next row while this one waits.
    job.meta = pStatement.m_values.empty() ? nullptr : pStatement.m_inMeta;
    if (job.meta)
        job.meta->addRef();
    job.buffer.assign(pStatement.m_inBuffer.begin(), pStatement.m_inBuffer.end());
    job.tag = pTag;
    job.expectedKey = pLoop || pStatement.m_hasOutput ? pExpectedKey : std::nullopt;
    ++m_count;
    // Read under the lock: a writer that is not idle looks at m_count again before it sleeps, so
    // it needs no notification.
    const bool wake = m_idle;
    lock.unlock();
    if (wake)
        m_posted.notify_one();
}

void FbWriteBehind::sleepUntil(std::unique_lock<std::mutex> &pLock, std::size_t pLeft)
{
    m_wakeAt = std::ptrdiff_t(pLeft);
    m_done.wait(pLock, [&] { return m_count <= pLeft; });
    m_wakeAt = -1;
}

void FbWriteBehind::wait()
{
    raiseFailure();
}

void FbWriteBehind::settle() noexcept
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_count > 0)
        sleepUntil(lock, 0);
}

void FbWriteBehind::discard(Firebird::ITransaction *pTransaction) noexcept
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_count > 0)
        sleepUntil(lock, 0);
    auto &left = m_failedTransactions;
    if (pTransaction)
        left.erase(std::remove(left.begin(), left.end(), pTransaction), left.end());
    // Example: a failure in A also dropped jobs of B. discard(A) leaves B listed and the failure
    // pending, so it can still be raised for B; discard(B) then clears it.
    if (!pTransaction || left.empty()) {
        m_failure = nullptr;
        left.clear();
    }
}

void FbWriteBehind::raiseFailure()
{
    std::exception_ptr failure;
    qint64 tag = 0;
    {
        // Everything posted is done first (after a failure, dropped).
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_count > 0)
            sleepUntil(lock, 0);
        // Taken out in one step so that it is raised once. The lock is released before onError is
        // called, which may then use this object without blocking itself.
        failure = std::exchange(m_failure, nullptr);
        tag = m_failedTag;
        m_failedTransactions.clear();
    }
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const EDatabaseError &e) {
        if (onError)
            onError(tag, e);
        throw;
    }
}

void FbWriteBehind::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Stopping does not cut the ring short: with m_stop set the thread returns only when
        // m_count is zero.
        if (!m_stop && m_count == 0) {
            m_idle = true;
            m_posted.wait(lock, [&] { return m_stop || m_count > 0; });
            m_idle = false;
        }
        if (m_count == 0)
            return;
        // The reference stays good without the lock, because the slot remains counted until
        // m_count goes down below, and enqueue writes only to slots outside the counted ones.
        Job &job = m_jobs[m_first];
        // After a failure the rest is dropped unrun.
        const bool runs = !m_failure;
        lock.unlock();
        std::exception_ptr failure;
        if (runs) {
            try {
                execute(job);
            } catch (const EDatabaseError &) {
                failure = std::current_exception();
            } catch (const std::exception &e) {
                failure = std::make_exception_ptr(EDatabaseError(QString::fromLocal8Bit(e.what()), job.statement->sql()));
            }
        }
        if (job.meta)
            job.meta->release();
        job.meta = nullptr;
        job.state.reset();
        lock.lock();
        if (failure && !m_failure) {
            m_failure = failure;
            m_failedTag = job.tag;
            m_failedTransactions.assign(1, job.transaction);
        } else if (!runs && std::find(m_failedTransactions.begin(), m_failedTransactions.end(), job.transaction) == m_failedTransactions.end()) {
            // A transaction that lost a row to the failure must not commit as if it had it.
            m_failedTransactions.push_back(job.transaction);
        }
        m_first = (m_first + 1) % m_jobs.size();
        --m_count;
        if (m_wakeAt >= 0 && std::ptrdiff_t(m_count) <= m_wakeAt)
            m_done.notify_all();
    }
}

void FbWriteBehind::execute(Job &pJob)
{
    FbStatement &s = *pJob.statement;
    std::optional<qint64> key;
    if (pJob.loop) {
        pJob.loop->send(pJob.state, pJob.meta, pJob.buffer.data(), unsigned(pJob.buffer.size()));
        if (!pJob.expectedKey)
            return;
        key = pJob.loop->returned();
    } else {
        FbRow &out = s.m_returned;
        guarded("execute", s.m_sql, [&] {
            Status &st = *m_status;
            s.m_stmt->execute(&st, pJob.transaction, pJob.meta, pJob.meta ? pJob.buffer.data() : nullptr,
                              s.m_hasOutput ? out.m_meta : nullptr, s.m_hasOutput ? out.m_buffer.data() : nullptr);
        });
        if (!pJob.expectedKey || out.columnCount() == 0)
            return;
        if (!out.isNull(0))
            key = out.asInt64(0);
    }
    // Both sides are optionals, so a null key differs too: 7 expected and null returned raises the
    // message with "nula".
    if (key != pJob.expectedKey)
        throw EDatabaseError(QStringLiteral("A linha foi gravada com a chave %1 em vez da chave %2 que lhe foi dada.")
                                 .arg(key ? QString::number(*key) : QStringLiteral("nula"))
                                 .arg(*pJob.expectedKey),
                             QStringLiteral("execute: %1").arg(s.m_sql));
}

} // namespace tavir

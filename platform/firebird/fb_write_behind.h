#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Firebird {
class IMessageMetadata;
class ITransaction;
}

namespace tavir {

class EDatabaseError;
class FbAttachment;
class FbStatement;
class FbStoreLoop;
class FbTransaction;

namespace fb_internal {
struct Session;
struct TransactionState;
class Status;
}

//! Executions of prepared statements of one attachment run by a thread of their own, in the
//! order they were posted, while the poster goes on (the engine's time overlaps the caller's).
//! Any other statement, query, fetch, commit or rollback on the attachment first waits for every
//! execution posted (the waits of the insert batches do it), so nothing read or written later can
//! miss one; a statement destroyed waits for its own first. The parameters are taken as bound at
//! the post.
//!
//! A failed execution is raised at the poster's next post or wait: onError is called with the tag
//! the execution was posted with (it may raise an error of its own instead), else the engine's
//! error is raised as it came. The executions posted after a failed one are dropped: the failure
//! ends the work they belong to. A detach drops what a failure left unraised, and so do the
//! rollbacks of every transaction whose executions it failed or dropped.
class FbWriteBehind
{
public:
    //! The executions of the attachment go through this object until it is destroyed (one at a
    //! time per attachment); at most pCapacity wait at once, the poster waits beyond that.
    explicit FbWriteBehind(FbAttachment &pAttachment, int pCapacity = 256);
    //! Waits for what was posted and drops a failure not raised yet.
    ~FbWriteBehind();
    FbWriteBehind(const FbWriteBehind &) = delete;
    FbWriteBehind &operator=(const FbWriteBehind &) = delete;

    //! The object the attachment's executions go through now, or nullptr.
    static FbWriteBehind *of(const FbAttachment &pAttachment);

    //! Posts one execution of a statement that is not a query, with its parameters as set now. A
    //! statement with RETURNING must return pExpectedKey in its first column (its stored key, which
    //! the caller gave it), else the execution fails; returned() is not filled. Raises what an
    //! earlier execution failed with.
    void post(FbStatement &pStatement, FbTransaction &pTransaction, qint64 pTag, std::optional<qint64> pExpectedKey = {});
    //! Posts one row of a store loop, with the values of its parameters() as set now: stored by
    //! the loop's request in pTransaction instead of one execution of its INSERT. A loop with a
    //! returning column must return pExpectedKey, as post of a statement. Raises what an earlier
    //! execution failed with.
    void post(FbStoreLoop &pLoop, FbTransaction &pTransaction, qint64 pTag, std::optional<qint64> pExpectedKey = {});
    //! Waits for every execution posted; raises the first failure not raised yet.
    void wait();
    //! Waits for every execution posted, raising nothing (a failure stays to be raised).
    void settle() noexcept;
    //! Waits for every execution posted and forgets a failure not raised yet.
    void drop() noexcept { discard(nullptr); }
    //! Waits for every execution posted; pTransaction (null: every transaction) ends without
    //! commit. A failure not raised yet is forgotten once no transaction whose executions it
    //! failed or dropped is left to commit.
    void discard(Firebird::ITransaction *pTransaction) noexcept;

    //! Called on the poster's thread with the tag of a failed execution and its error.
    std::function<void(qint64 pTag, const EDatabaseError &pError)> onError;

private:
    struct Job
    {
        FbStatement *statement = nullptr;
        //! A row of this loop, in state's transaction, instead of an execution of statement.
        FbStoreLoop *loop = nullptr;
        std::shared_ptr<fb_internal::TransactionState> state;
        Firebird::ITransaction *transaction = nullptr;
        Firebird::IMessageMetadata *meta = nullptr;
        std::vector<unsigned char> buffer;
        qint64 tag = 0;
        std::optional<qint64> expectedKey;
    };

    //! Checks pStatement and pTransaction, and raises an earlier failure, before a post.
    Firebird::ITransaction *admit(FbStatement &pStatement, FbTransaction &pTransaction);
    //! Queues a job of pStatement's parameters as bound (pLoop: a row of that loop).
    void enqueue(FbStatement &pStatement, FbStoreLoop *pLoop, FbTransaction &pTransaction, Firebird::ITransaction *pTra, qint64 pTag,
                 std::optional<qint64> pExpectedKey);
    void run();
    void execute(Job &pJob);
    void raiseFailure();
    //! Sleeps until no more than pLeft jobs wait or run (m_mutex held).
    void sleepUntil(std::unique_lock<std::mutex> &pLock, std::size_t pLeft);

    std::shared_ptr<fb_internal::Session> m_session;
    //! The writer's status vector, one for all its calls (a new one is an allocation).
    std::unique_ptr<fb_internal::Status> m_status;
    std::vector<Job> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::condition_variable m_done;
    //! Jobs [m_first, m_first + m_count) of the ring wait or run.
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    bool m_stop = false;
    //! The writer sleeps for want of work: a post wakes it.
    bool m_idle = false;
    //! The poster sleeps until no more than this many jobs are left (-1: it does not sleep). A
    //! full queue wakes it at half, so that the two threads do not take turns job by job.
    std::ptrdiff_t m_wakeAt = -1;
    //! The first failure, with its tag, until raised or dropped.
    std::exception_ptr m_failure;
    qint64 m_failedTag = 0;
    //! The transactions whose work the failure ended: the failed execution's and those of the
    //! executions dropped after it. It is forgotten once every one of them ended without commit.
    std::vector<Firebird::ITransaction *> m_failedTransactions;
    std::thread m_thread;
};

} // namespace tavir

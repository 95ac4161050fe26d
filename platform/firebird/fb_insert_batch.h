#pragma once

#include "platform/firebird/fb_value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Firebird {
class IMessageMetadata;
}

namespace tavir {

class EDatabaseError;
class FbAttachment;
class FbStatement;
class FbTransaction;

namespace fb_internal {
struct Session;
struct TransactionState;
}

//! Rows of one table inserted several at a time: the rows queued go to the engine as one
//! EXECUTE BLOCK of plain INSERTs, written straight into its input message, so that a run of
//! rows costs one engine call. Any other statement, query, commit or fetch on the same attachment
//! first sends what is queued, so nothing the program reads or writes afterwards can miss a
//! queued row; a rollback or a detach drops them with the rest of the transaction's work.
//!
//! A block the engine refuses leaves nothing of itself (the statement is undone whole): its rows
//! are then sent one by one through the plain INSERT, those before the refused one are kept, and
//! the refused one's error goes to onRowError with the tag and label it was queued with. A value
//! the message cannot take as the column was described (a longer text, a text for a number, a
//! BLOB) first sends the queue, then runs its row alone through the plain INSERT, which converts
//! it as any statement would.
class FbInsertBatch
{
public:
    //! The longest run of rows sent in one block.
    static constexpr int kMaxRows = 64;

    //! INSERT INTO table (columns) on the attachment; prepares the one-row statement at once
    //! (raises EDatabaseError). maxRows caps the rows of a block (1 sends every row alone; 0
    //! takes defaultMaxRows()).
    FbInsertBatch(FbTransaction &tr, const QString &table, const QStringList &columns, int maxRows = 0);
    //! The cap of the batches made without one of their own (kMaxRows unless set, for measuring).
    static int defaultMaxRows() noexcept;
    static void setDefaultMaxRows(int rows) noexcept;
    //! Drops what is still queued.
    ~FbInsertBatch();
    FbInsertBatch(const FbInsertBatch &) = delete;
    FbInsertBatch &operator=(const FbInsertBatch &) = delete;

    //! Queues one row (one value per column, in order) in the transaction; a row queued in
    //! another transaction than the rows before it first sends those. A full block goes at once.
    void add(FbTransaction &tr, const FbValue *values, qint64 tag = 0, const QString &label = {});
    //! Sends the rows queued.
    void flush();
    //! Forgets the rows queued, unsent.
    void discard() noexcept;
    //! Rows queued and not yet sent.
    int pending() const noexcept { return m_rows; }
    //! Rows of the largest block this batch sends (a power of two; smaller when the statement
    //! would be too long). A run of rows goes as blocks of falling powers of two.
    int blockRows() const noexcept { return m_maxRows; }
    //! True when prepared on the attachment's present connection.
    bool belongsTo(const FbAttachment &attachment) const noexcept;

    //! Called when the engine refuses a queued row, before its error is raised; may raise an
    //! error of its own instead.
    std::function<void(qint64 tag, const QString &label, const EDatabaseError &error)> onRowError;

    //! Sends the rows queued by every batch of the session (before another statement runs).
    static void flushSession(fb_internal::Session &session);
    //! Drops the rows queued in a transaction that ends without commit (null: every one).
    static void discardSession(fb_internal::Session &session, const fb_internal::TransactionState *tra) noexcept;

private:
    struct Item
    {
        unsigned type = 0;
        int subType = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charSet = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };
    struct Block;

    bool fits(const Item &item, const FbValue &value, QByteArray &bytes) const;
    void write(unsigned char *buffer, const Item &item, const FbValue &value, const QByteArray &bytes) const;
    Block &block(int rows);
    void send();
    void runSingle(int row);
    void failRow(int row, const EDatabaseError &error);
    void enlist();
    void delist() noexcept;
    std::vector<Item> layout(Firebird::IMessageMetadata *metadata, int count) const;

    QString m_table;
    QStringList m_columns;
    std::shared_ptr<fb_internal::Session> m_session;
    std::shared_ptr<fb_internal::TransactionState> m_tra;
    std::unique_ptr<FbStatement> m_single;
    std::vector<Item> m_described;
    Firebird::IMessageMetadata *m_singleMeta = nullptr;
    std::vector<unsigned char> m_singleBuffer;
    std::vector<QString> m_declarations;
    // The rows queued, each laid out as the one-row INSERT's message.
    std::vector<unsigned char> m_queue;
    int m_maxRows = 1;
    std::map<int, std::unique_ptr<Block>> m_blocks;
    std::vector<qint64> m_tags;
    std::vector<QString> m_labels;
    int m_rows = 0;
    bool m_enlisted = false;
    bool m_sending = false;
    QByteArray m_scratch;
};

} // namespace tavir

/*
 * Collects rows for one table and inserts them many at a time through generated EXECUTE BLOCK
 * statements, with a prepared one-row INSERT as the model for the layout and as the fallback. A
 * row given to add() is encoded into a queue slot or, when a value does not fit its column's item,
 * goes through the one-row INSERT after the queue is sent. A full queue or a flush starts send(),
 * which splits the rows into blocks. While rows wait, the batch is listed in its session, where
 * flushBatches() and discardBatches() find it.
 */
#include "platform/firebird/fb_insert_batch.h"

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_internal.h"
#include "platform/firebird/fb_sql.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/firebird/fb_write_behind.h"
#include "platform/text/win1252.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace tavir {

using namespace fb_internal;

namespace {

// The engine takes statements of up to 64 KB of text; a block stays well inside.
constexpr qsizetype kMaxTextLength = 60000;

std::atomic<int> g_defaultMaxRows{FbInsertBatch::kMaxRows};

template <typename T>
void put(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Bytes an item takes in a message, its length word included.
unsigned itemBytes(unsigned type, unsigned length)
{
    // The described length of a varying item leaves out its two-byte count, so a length of 10
    // takes 12 bytes.
    return type == SQL_VARYING ? length + 2 : length;
}

} // namespace

struct FbInsertBatch::Block
{
    int rows = 0;
    Firebird::IStatement *stmt = nullptr;
    Firebird::IMessageMetadata *meta = nullptr;
    std::vector<Item> items;
    std::vector<unsigned char> buffer;

    ~Block()
    {
        if (meta)
            meta->release();
        if (stmt)
            stmt->release();
    }
};

// `tr` serves to prepare the INSERT and look up character sets; rows may later come under another
// transaction of the same session. If a column cannot be declared, m_maxRows stays 1 and add()
// sends each row through the one-row INSERT.
FbInsertBatch::FbInsertBatch(FbTransaction &tr, const QString &table, const QStringList &columns, int maxRows)
    : m_table(checkSqlIdentifier(table)), m_columns(columns), m_session(tr.session())
{
    for (const QString &c : m_columns)
        checkSqlIdentifier(c);
    QStringList marks;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    m_single = std::make_unique<FbStatement>(
        tr, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, m_columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    Status st;
    Firebird::IMessageMetadata *described = guarded("describe", m_table, [&] { return m_single->handle()->getInputMetadata(&st); });
    m_described = layout(described, int(m_columns.size()));
    m_singleMeta = described;
    m_singleBuffer.assign(guarded("describe", m_table, [&] { return described->getMessageLength(&st); }), 0);

    // The parameters of one row as the block declares them, in the columns' own types.
    std::vector<QString> declarations;
    std::map<unsigned, std::pair<QString, int>> charSets;
    bool declarable = true;
    for (const Item &it : m_described) {
        QString charSet;
        int bytesPerChar = 1;
        if (it.type == SQL_TEXT || it.type == SQL_VARYING || (it.type == SQL_BLOB && it.subType == 1)) {
            auto known = charSets.find(it.charSet);
            if (known == charSets.end()) {
                FbStatement q(tr, QStringLiteral("select trim(RDB$CHARACTER_SET_NAME), RDB$BYTES_PER_CHARACTER from "
                                                 "RDB$CHARACTER_SETS where RDB$CHARACTER_SET_ID = :ID"));
                q.setParameter(0, FbValue(int(it.charSet)));
                FbResultSet rs = q.openCursor(tr);
                std::pair<QString, int> found{QString(), 1};
                // At least 1, since the byte length is divided by it below.
                if (rs.next())
                    found = {rs.asText(0), std::max(1, rs.asInteger(1))};
                rs.close();
                known = charSets.emplace(it.charSet, found).first;
            }
            charSet = known->second.first;
            bytesPerChar = known->second.second;
            if (!isValidSqlIdentifier(charSet))
                declarable = false;
        }
        // The digits make the engine choose the same storage: 4 for 16 bits, 9 for 32 and 18 for
        // 64. A SQL_LONG of scale -2 becomes NUMERIC(9,2).
        const auto exact = [&](const char *plain, int digits) {
            return it.scale == 0 ? QString::fromLatin1(plain) : QStringLiteral("NUMERIC(%1,%2)").arg(digits).arg(-it.scale);
        };
        switch (it.type) {
        case SQL_VARYING:
            // The described length counts bytes, the declaration characters: 40 bytes at 4 per
            // character give VARCHAR(10).
            declarations.push_back(QStringLiteral("VARCHAR(%1) CHARACTER SET %2").arg(it.length / unsigned(bytesPerChar)).arg(charSet));
            break;
        case SQL_TEXT:
            declarations.push_back(QStringLiteral("CHAR(%1) CHARACTER SET %2").arg(it.length / unsigned(bytesPerChar)).arg(charSet));
            break;
        case SQL_SHORT: declarations.push_back(exact("SMALLINT", 4)); break;
        case SQL_LONG: declarations.push_back(exact("INTEGER", 9)); break;
        case SQL_INT64: declarations.push_back(exact("BIGINT", 18)); break;
        case SQL_FLOAT: declarations.push_back(QStringLiteral("FLOAT")); break;
        case SQL_DOUBLE: declarations.push_back(QStringLiteral("DOUBLE PRECISION")); break;
        case SQL_TYPE_DATE: declarations.push_back(QStringLiteral("DATE")); break;
        case SQL_TYPE_TIME: declarations.push_back(QStringLiteral("TIME")); break;
        case SQL_TIMESTAMP: declarations.push_back(QStringLiteral("TIMESTAMP")); break;
        case SQL_BOOLEAN: declarations.push_back(QStringLiteral("BOOLEAN")); break;
        case SQL_BLOB:
            declarations.push_back(it.subType == 1 ? QStringLiteral("BLOB SUB_TYPE TEXT CHARACTER SET %1").arg(charSet)
                                                   : QStringLiteral("BLOB SUB_TYPE %1").arg(it.subType));
            break;
        // A type not listed leaves m_declarations shorter than the columns; the early return below
        // keeps the limit at one row, so no block is built from it.
        default: declarable = false; break;
        }
    }
    m_declarations = declarations;

    // As many rows as the text allows, then fewer while the engine refuses the block.
    qsizetype rowText = 0;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        rowText += declarations.size() > size_t(i) ? declarations[size_t(i)].size() + 16 : 0;
    // Estimates one row's share of the text, with allowances for parameter names and punctuation.
    // Table T with ID INTEGER and NOME VARCHAR(50) CHARACTER SET WIN1252 gives 72 for the
    // declarations and 52 for the INSERT: 124 characters, so at most 60000 / 124 = 483 rows.
    rowText += 24 + m_table.size() + m_columns.join(QLatin1Char(',')).size() + 10 * m_columns.size();
    if (maxRows <= 0)
        maxRows = defaultMaxRows();
    int rows = std::min(maxRows, int(kMaxTextLength / std::max<qsizetype>(rowText, 1)));
    m_maxRows = 1;
    if (!declarable || m_columns.isEmpty())
        return;
    // Blocks of a power of two rows, prepared when first needed.
    m_maxRows = 1;
    // A limit of 483 ends at 256, one of 100 at 64. Any row count then splits into few sizes, so
    // few statements are prepared and kept.
    while (m_maxRows * 2 <= rows)
        m_maxRows *= 2;
    m_queue.assign(m_singleBuffer.size() * size_t(m_maxRows), 0);
    m_tags.resize(size_t(m_maxRows));
    m_labels.resize(size_t(m_maxRows));
}

int FbInsertBatch::defaultMaxRows() noexcept
{
    return g_defaultMaxRows.load();
}

// Read when a batch is constructed without a positive maxRows, so existing batches keep their
// size. A value of 1 turns queueing off for those that use it.
void FbInsertBatch::setDefaultMaxRows(int rows) noexcept
{
    g_defaultMaxRows.store(std::clamp(rows, 1, 1000));
}

// Queued rows are dropped, not sent, so the owner must flush first to keep them. discard() also
// takes the batch off the session's list, which would otherwise keep a dangling pointer.
FbInsertBatch::~FbInsertBatch()
{
    discard();
    m_blocks.clear();
    if (m_singleMeta)
        m_singleMeta->release();
}

bool FbInsertBatch::belongsTo(const FbAttachment &attachment) const noexcept
{
    return m_single && m_single->belongsTo(attachment);
}

std::vector<FbInsertBatch::Item> FbInsertBatch::layout(Firebird::IMessageMetadata *meta, int count) const
{
    return guarded("describe", m_table, [&] {
        Status st;
        if (int(meta->getCount(&st)) != count)
            throw EDatabaseError(QStringLiteral("O comando de inserção em lote da tabela %1 não tem os parâmetros esperados.").arg(m_table),
                                 QStringLiteral("FbInsertBatch"));
        std::vector<Item> items(static_cast<size_t>(count));
        for (unsigned i = 0; i < unsigned(count); ++i) {
            Item &it = items[i];
            // The lowest bit only marks the item as nullable; once cleared, the type compares
            // equal to the SQL_ constants.
            it.type = meta->getType(&st, i) & ~1u;
            it.subType = meta->getSubType(&st, i);
            it.length = meta->getLength(&st, i);
            it.scale = meta->getScale(&st, i);
            it.charSet = meta->getCharSet(&st, i);
            it.offset = meta->getOffset(&st, i);
            it.nullOffset = meta->getNullOffset(&st, i);
        }
        return items;
    });
}

// Returns the cached block for this number of rows, or builds and prepares one, which enters the
// cache only after the checks pass. Parameters are numbered across rows: with 3 columns, row 2,
// column 1 (both from 0) is P7.
FbInsertBatch::Block &FbInsertBatch::block(int rows)
{
    auto found = m_blocks.find(rows);
    if (found != m_blocks.end())
        return *found->second;
    const int k = int(m_columns.size());
    QString sql = QStringLiteral("EXECUTE BLOCK (");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < k; ++c)
            sql += (r + c > 0 ? QStringLiteral(",P") : QStringLiteral("P")) + QString::number(r * k + c) + QLatin1Char(' ')
                   + m_declarations[size_t(c)] + QStringLiteral("=?");
    sql += QStringLiteral(") AS BEGIN ");
    const QString head = QStringLiteral("INSERT INTO ") + m_table + QLatin1Char('(') + m_columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES(");
    for (int r = 0; r < rows; ++r) {
        sql += head;
        for (int c = 0; c < k; ++c)
            sql += (c > 0 ? QStringLiteral(",:P") : QStringLiteral(":P")) + QString::number(r * k + c);
        sql += QStringLiteral(");");
    }
    sql += QStringLiteral(" END");
    // The constructor only estimated the text, so the real length is checked here; send() answers
    // the error with smaller blocks.
    if (sql.size() > kMaxTextLength && rows > 1)
        throw EDatabaseError(QStringLiteral("O lote de %1 linhas da tabela %2 seria longo demais.").arg(rows).arg(m_table),
                             QStringLiteral("FbInsertBatch"));

    auto b = std::make_unique<Block>();
    b->rows = rows;
    Firebird::IAttachment *att = requireAttachment(*m_session);
    Firebird::ITransaction *tra = nullptr;
    std::unique_ptr<FbTransaction> own;
    // Preparing needs a transaction: that of the queued rows, else the attachment's current one,
    // else an autonomous one committed right after the prepare.
    if (m_tra && m_tra->tra) {
        tra = m_tra->tra;
    } else if (FbTransaction *current = m_session->owner ? m_session->owner->currentTransaction() : nullptr) {
        tra = current->handle();
    } else {
        own = std::make_unique<FbTransaction>(*m_session->owner, FbTransaction::Scope::Autonomous);
        tra = own->handle();
    }
    const QByteArray bytes = text::toWin1252(sql);
    guarded("prepare", m_table, [&] {
        Status st;
        b->stmt = att->prepare(&st, tra, unsigned(bytes.size()), bytes.constData(), SQL_DIALECT_V6, 0);
        b->meta = b->stmt->getInputMetadata(&st);
        b->buffer.assign(b->meta->getMessageLength(&st), 0);
    });
    if (own)
        own->commit();
    b->items = layout(b->meta, rows * k);
    // The block's parameters must take each value exactly as the one-row INSERT describes it.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < k; ++c) {
            // send() copies raw bytes from the row layout into this one, so a differing type,
            // length or scale would store wrong data.
            const Item &a = b->items[size_t(r * k + c)];
            const Item &d = m_described[size_t(c)];
            if (a.type != d.type || a.length != d.length || a.scale != d.scale || a.charSet != d.charSet
                || (a.type == SQL_BLOB && a.subType != d.subType))
                throw EDatabaseError(QStringLiteral("O lote da tabela %1 não descreve as colunas como a inserção.").arg(m_table),
                                     QStringLiteral("FbInsertBatch"));
        }
    return *m_blocks.emplace(rows, std::move(b)).first->second;
}

// Tells whether the value can go into the column's item; encoded text or bytes are left in `bytes`
// for write(). False is no error: add() then uses the one-row INSERT. A blob column accepts only
// null here, so rows with blob content take that path.
bool FbInsertBatch::fits(const Item &it, const FbValue &v, QByteArray &bytes) const
{
    switch (v.type()) {
    case FbValue::Type::Null: return true;
    case FbValue::Type::Text:
        if (it.type != SQL_TEXT && it.type != SQL_VARYING)
            return false;
        encodeWin1252(v.toText(), bytes);
        return bytes.size() <= qsizetype(it.length);
    case FbValue::Type::Bytes:
        if (it.type != SQL_TEXT && it.type != SQL_VARYING)
            return false;
        bytes = v.toBytes();
        return bytes.size() <= qsizetype(it.length);
    case FbValue::Type::Integer:
    case FbValue::Type::Numeric: {
        if (it.type == SQL_DOUBLE || it.type == SQL_FLOAT)
            return true;
        if (it.type != SQL_SHORT && it.type != SQL_LONG && it.type != SQL_INT64)
            return false;
        qint64 scaled = 0;
        // Scale -2 asks for two decimals, so 12.5 becomes 1250, which must also fit the column's
        // integer width.
        return v.toNumeric().rescale(-it.scale, scaled) && fitsExact(it.type, scaled);
    }
    case FbValue::Type::Double: return it.type == SQL_DOUBLE || it.type == SQL_FLOAT;
    case FbValue::Type::Date: return it.type == SQL_TYPE_DATE || it.type == SQL_TIMESTAMP;
    case FbValue::Type::Time: return it.type == SQL_TYPE_TIME;
    case FbValue::Type::Timestamp: return it.type == SQL_TIMESTAMP;
    case FbValue::Type::Boolean: return it.type == SQL_BOOLEAN;
    }
    return false;
}

// Call only after fits() returned true for the same item and value: lengths and rescaling are not
// checked again here.
void FbInsertBatch::write(unsigned char *buf, const Item &it, const FbValue &v, const QByteArray &bytes) const
{
    // The null flag is a 16-bit word, -1 for null. The data bytes then keep what an earlier row
    // left in the slot, which the engine ignores.
    put<qint16>(buf + it.nullOffset, v.isNull() ? -1 : 0);
    if (v.isNull())
        return;
    unsigned char *at = buf + it.offset;
    switch (it.type) {
    case SQL_TEXT:
        std::memcpy(at, bytes.constData(), size_t(bytes.size()));
        // A CHAR item has a fixed length, so the rest is filled: zero bytes for octets, blanks
        // otherwise.
        std::memset(at + bytes.size(), it.charSet == kCharSetOctets ? 0 : ' ', it.length - size_t(bytes.size()));
        break;
    case SQL_VARYING:
        put<quint16>(at, quint16(bytes.size()));
        std::memcpy(at + 2, bytes.constData(), size_t(bytes.size()));
        break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 scaled = 0;
        v.toNumeric().rescale(-it.scale, scaled);
        if (it.type == SQL_SHORT)
            put<qint16>(at, qint16(scaled));
        else if (it.type == SQL_LONG)
            put<qint32>(at, qint32(scaled));
        else
            put<qint64>(at, scaled);
        break;
    }
    case SQL_FLOAT: put<float>(at, float(v.toDouble())); break;
    case SQL_DOUBLE: put<double>(at, v.toDouble()); break;
    case SQL_TYPE_DATE: put<ISC_DATE>(at, ISC_DATE(v.toDate().toJulianDay() - kIscDateEpochJulianDay)); break;
    // The engine counts time in ten-thousandths of a second: 01:00:00 is 3,600,000 ms and is
    // stored as 36,000,000.
    case SQL_TYPE_TIME: put<ISC_TIME>(at, ISC_TIME(v.toTime().msecsSinceStartOfDay()) * 10); break;
    case SQL_TIMESTAMP: {
        const QDateTime dt = v.toDateTime();
        ISC_TIMESTAMP ts;
        ts.timestamp_date = ISC_DATE(dt.date().toJulianDay() - kIscDateEpochJulianDay);
        ts.timestamp_time = ISC_TIME(dt.time().msecsSinceStartOfDay()) * 10;
        put<ISC_TIMESTAMP>(at, ts);
        break;
    }
    case SQL_BOOLEAN: put<FB_BOOLEAN>(at, v.toBool() ? FB_TRUE : FB_FALSE); break;
    default: break;
    }
}

// `values` must hold one value per column, in the constructor's order. A queued row may be refused
// only during a later add() or flush(), so its tag and label are kept for onRowError to name it.
void FbInsertBatch::add(FbTransaction &tr, const FbValue *values, qint64 tag, const QString &label)
{
    if (tr.session() != m_session)
        throw EDatabaseError(QStringLiteral("A transação é de outra conexão."), QStringLiteral("FbInsertBatch: %1").arg(m_table));
    // A queue belongs to one transaction; rows of another are sent under their own before this one
    // is taken.
    if (m_rows > 0 && m_tra != tr.state())
        flush();
    const int k = int(m_columns.size());
    bool direct = m_maxRows >= 2;
    if (direct) {
        // The row as the one-row INSERT's message lays it out, in its slot of the queue.
        unsigned char *buf = m_queue.data() + m_singleBuffer.size() * size_t(m_rows);
        // A slot left half written does no harm: m_rows has not advanced, so the next queued row
        // overwrites it.
        for (int c = 0; c < k && direct; ++c) {
            if (!fits(m_described[size_t(c)], values[c], m_scratch))
                direct = false;
            else
                write(buf, m_described[size_t(c)], values[c], m_scratch);
        }
    }
    if (!direct) {
        // Through the plain INSERT, after the rows queued before it.
        flush();
        // The flush stands outside the try, so an older row's error is not reported under this
        // row's tag.
        try {
            for (int c = 0; c < k; ++c)
                m_single->setParameter(c, values[c]);
            m_single->execute(tr);
        } catch (const EDatabaseError &e) {
            if (onRowError)
                onRowError(tag, label, e);
            throw;
        }
        return;
    }
    m_tags[size_t(m_rows)] = tag;
    m_labels[size_t(m_rows)] = label;
    if (m_rows++ == 0) {
        m_tra = tr.state();
        enlist();
    }
    if (m_rows == m_maxRows)
        send();
}

// Does nothing during a send, so a nested flush cannot send the same rows twice.
void FbInsertBatch::flush()
{
    if (m_rows > 0 && !m_sending)
        send();
}

// Forgets the rows but keeps the buffers and prepared blocks, which later rows reuse.
void FbInsertBatch::discard() noexcept
{
    m_rows = 0;
    std::fill(m_labels.begin(), m_labels.end(), QString());
    m_tra.reset();
    delist();
}

// Sends the queue in order. When a row is refused, those sent before it stay in the transaction,
// those after it are dropped and the error leaves through failRow().
void FbInsertBatch::send()
{
    m_sending = true;
    struct Fim
    {
        FbInsertBatch &b;
        ~Fim() { b.m_sending = false; }
    } fim{*this};
    requireAttachment(*m_session);
    Firebird::ITransaction *tra = requireTransaction(*m_tra);
    const size_t k = m_described.size();
    const size_t rowBytes = m_singleBuffer.size();
    int done = 0;
    while (done < m_rows) {
        // The largest power of two within what is left: with a limit of 64, 45 rows go as 32, 8, 4
        // and 1.
        int n = 1;
        while (n * 2 <= m_rows - done && n * 2 <= m_maxRows)
            n *= 2;
        Block *b = nullptr;
        if (n > 1) {
            try {
                b = &block(n);
            } catch (const EDatabaseError &) {
                // The engine will not take blocks this long: shorter ones from now on.
                m_maxRows = n / 2;
                continue;
            }
        }
        if (!b) {
            runSingle(done++);
            continue;
        }
        for (int r = 0; r < n; ++r) {
            const unsigned char *from = m_queue.data() + rowBytes * size_t(done + r);
            for (size_t c = 0; c < k; ++c) {
                const Item &d = m_described[c];
                const Item &to = b->items[size_t(r) * k + c];
                // The block's message has its own offsets, so flag and data are copied item by
                // item.
                std::memcpy(b->buffer.data() + to.nullOffset, from + d.nullOffset, sizeof(qint16));
                std::memcpy(b->buffer.data() + to.offset, from + d.offset, itemBytes(d.type, d.length));
            }
        }
        try {
            guarded("execute", m_table, [&] {
                Status st;
                b->stmt->execute(&st, tra, b->meta, b->buffer.data(), nullptr, nullptr);
            });
        } catch (const EDatabaseError &) {
            // Nothing of the block stays: its rows go again one by one, to find the refused one.
            for (int r = 0; r < n; ++r)
                runSingle(done + r);
        }
        // Also reached after a failed block whose rows all passed one by one.
        done += n;
    }
    discard();
}

// Executes the INSERT straight from the queue slot, which already has the layout of its message,
// so nothing is encoded again.
void FbInsertBatch::runSingle(int row)
{
    try {
        guarded("execute", m_single->sql(), [&] {
            Status st;
            m_single->handle()->execute(&st, requireTransaction(*m_tra), m_singleMeta,
                                        m_queue.data() + m_singleBuffer.size() * size_t(row), nullptr, nullptr);
        });
    } catch (const EDatabaseError &e) {
        failRow(row, e);
    }
}

// The order matters: tag and label are copied before discard() clears them, and the queue is
// emptied and m_sending reset before the callback, which thus finds the batch idle.
void FbInsertBatch::failRow(int row, const EDatabaseError &error)
{
    const qint64 tag = m_tags[size_t(row)];
    const QString label = m_labels[size_t(row)];
    discard();
    m_sending = false;
    if (onRowError)
        onRowError(tag, label, error);
    throw error;
}

void FbInsertBatch::enlist()
{
    if (m_enlisted)
        return;
    m_session->batches.push_back(this);
    m_enlisted = true;
}

void FbInsertBatch::delist() noexcept
{
    if (!m_enlisted)
        return;
    auto &list = m_session->batches;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_enlisted = false;
}

// A batch that fails ends the walk with its error; those after it stay queued.
void FbInsertBatch::flushSession(Session &session)
{
    // Sending delists the batch; the copy keeps the walk valid.
    const std::vector<FbInsertBatch *> batches = session.batches;
    for (FbInsertBatch *b : batches)
        b->flush();
}

// A null `tra` discards every batch listed in the session, otherwise only those whose rows belong
// to it.
void FbInsertBatch::discardSession(Session &session, const TransactionState *tra) noexcept
{
    const std::vector<FbInsertBatch *> batches = session.batches;
    for (FbInsertBatch *b : batches)
        if (!tra || b->m_tra.get() == tra)
            b->discard();
}

namespace fb_internal {

void flushBatches(Session &session)
{
    // The executions posted go first: a batch is sent before anything is posted, so its rows
    // queued now came after them.
    if (session.writeBehind)
        session.writeBehind->wait();
    if (!session.batches.empty())
        FbInsertBatch::flushSession(session);
}

void discardBatches(Session &session, const TransactionState *tra) noexcept
{
    if (session.writeBehind)
        session.writeBehind->discard(tra ? tra->tra : nullptr);
    if (!session.batches.empty())
        FbInsertBatch::discardSession(session, tra);
}

} // namespace fb_internal

} // namespace tavir

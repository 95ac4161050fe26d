/*
 * Runs SQL on Firebird through message buffers: a statement is prepared, given values, then
 * executed or opened as a cursor, and rows are decoded from the bytes the engine fills in.
 * Preparing records how the engine describes each parameter; binding chooses the type each value
 * travels as and rebuilds the message layout only when those types change. Result sets add a
 * cursor to the row decoding that the statement also uses for the output of commands that are not
 * queries. Session and transaction state are shared, so a detach or an ended transaction shows as
 * a null pointer. Queued inserts are sent before an execution, a cursor opening or a fetch.
 */
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_contagem.h"

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_internal.h"
#include "platform/firebird/fb_sql.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/firebird/fb_write_behind.h"
#include "platform/text/no_lugar.h"
#include "platform/text/win1252.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace tavir {

using namespace fb_internal;

namespace {

// ISC_TIME counts ten-thousandths of a second.
constexpr unsigned kMaxVarchar = 32765;
// The size of each piece read or written, below the 65535 bytes one blob segment can hold.
constexpr unsigned kBlobChunk = 32768;

ISC_DATE toIscDate(QDate d)
{
    // 01/01/2000 is Julian day 2451545 and becomes 51544; dates before 17/11/1858 become negative.
    return ISC_DATE(d.toJulianDay() - kIscDateEpochJulianDay);
}

QDate fromIscDate(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + kIscDateEpochJulianDay);
}

ISC_TIME toIscTime(QTime t)
{
    // One millisecond is ten units: noon is 43200000 ms, stored as 432000000.
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}

QTime fromIscTime(ISC_TIME t)
{
    // Tenths of a millisecond are cut, not rounded: 12345 units give 1234 ms.
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

bool isExactType(unsigned type)
{
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// Lengths double from 32 up to the cap, so texts of slightly different size share one length and
// bind() can keep its layout from row to row: 20 bytes give 32, 33 give 64. Beyond 32765 the cap
// is returned, smaller than the text, and bind() raises the error.
unsigned roundedLength(qsizetype bytes)
{
    unsigned len = 32;
    while (len < unsigned(bytes) && len < kMaxVarchar)
        len = std::min(len * 2, kMaxVarchar);
    return len;
}

// Copies the bytes out instead of casting the pointer, so neither the alignment of the buffer nor
// the aliasing rules matter.
template <typename T>
T read(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void write(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// The bytes a blob parameter stores for a value: its own bytes, or its text in Windows-1252.
QByteArray textBytes(const FbValue &v)
{
    if (v.type() == FbValue::Type::Bytes)
        return v.toBytes();
    QByteArray bytes;
    encodeWin1252(v.toText(), bytes);
    return bytes;
}

QByteArray readBlob(Session &session, TransactionState &tra, ISC_QUAD id)
{
    Firebird::IAttachment *att = requireAttachment(session);
    Firebird::ITransaction *t = requireTransaction(tra);
    return guarded(QStringLiteral("openBlob"), [&] {
        Status st;
        Firebird::IBlob *blob = att->openBlob(&st, t, &id, 0, nullptr);
        QByteArray data;
        char chunk[kBlobChunk];
        try {
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
                // RESULT_SEGMENT means the segment was larger than the chunk and its rest comes
                // with the next call. Both results carry data; anything else ends the blob.
                if (r != Firebird::IStatus::RESULT_OK && r != Firebird::IStatus::RESULT_SEGMENT)
                    break;
                data.append(chunk, got);
            }
            // A close that succeeds also gives up the interface, so release() belongs only to the
            // path where something threw.
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        return data;
    });
}

// Stores the bytes as a new blob in the given transaction and returns the id that goes into the
// message in their place. Empty data makes a blob with no segments.
ISC_QUAD writeBlob(Session &session, TransactionState &tra, const QByteArray &data)
{
    Firebird::IAttachment *att = requireAttachment(session);
    Firebird::ITransaction *t = requireTransaction(tra);
    return guarded(QStringLiteral("createBlob"), [&] {
        Status st;
        ISC_QUAD id {};
        Firebird::IBlob *blob = att->createBlob(&st, t, &id, 0, nullptr);
        try {
            // 70000 bytes go as pieces of 32768, 32768 and 4464.
            for (qsizetype pos = 0; pos < data.size(); pos += kBlobChunk) {
                const unsigned n = unsigned(std::min<qsizetype>(kBlobChunk, data.size() - pos));
                blob->putSegment(&st, n, data.constData() + pos);
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        return id;
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FbRow

FbRow::FbRow() = default;

FbRow::~FbRow()
{
    // The row holds one counted reference to its metadata, taken in describe() or describeLike();
    // a row moved from has none left.
    if (m_meta)
        m_meta->release();
}

FbRow::FbRow(FbRow &&other) noexcept
    : m_columns(std::move(other.m_columns)),
      m_buffer(std::move(other.m_buffer)),
      m_meta(std::exchange(other.m_meta, nullptr)),
      m_session(std::move(other.m_session)),
      m_tra(std::move(other.m_tra))
{
}

FbRow &FbRow::operator=(FbRow &&other) noexcept
{
    if (this != &other) {
        // The reference held so far is given up before the pointer is overwritten; the check above
        // keeps a self-assignment from releasing what it is about to keep.
        if (m_meta)
            m_meta->release();
        m_columns = std::move(other.m_columns);
        m_buffer = std::move(other.m_buffer);
        m_meta = std::exchange(other.m_meta, nullptr);
        m_session = std::move(other.m_session);
        m_tra = std::move(other.m_tra);
    }
    return *this;
}

// Reads the layout of an output message once, so that decoding a row needs only offsets and no
// further metadata calls. It takes a reference of its own, and callers still release theirs.
void FbRow::describe(Firebird::IMessageMetadata *meta)
{
    if (m_meta)
        m_meta->release();
    m_meta = meta;
    m_meta->addRef();
    Status st;
    const unsigned count = meta->getCount(&st);
    m_columns.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        Column &c = m_columns[i];
        const char *alias = meta->getAlias(&st, i);
        const char *field = meta->getField(&st, i);
        const char *relation = meta->getRelation(&st, i);
        // The alias is the name the query gives the column; the table's field name serves only
        // when there is none.
        c.name = QString::fromUtf8(alias && *alias ? alias : field);
        c.field = QString::fromUtf8(field ? field : "");
        c.relation = QString::fromUtf8(relation ? relation : "");
        c.nullable = meta->isNullable(&st, i);
        // The lowest bit of an engine type says whether the column may be null. Clearing it lets
        // the switches compare with the plain constants: SQL_VARYING can arrive as 448 or 449.
        c.type = meta->getType(&st, i) & ~1u;
        c.subType = meta->getSubType(&st, i);
        c.length = meta->getLength(&st, i);
        c.scale = meta->getScale(&st, i);
        c.charSet = meta->getCharSet(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
    }
    // The buffer has exactly the size of the engine's message, since the engine writes rows
    // straight into it.
    m_buffer.assign(meta->getMessageLength(&st), 0);
}

// Takes over a layout already read, sharing the metadata under another reference, with a zeroed
// buffer of its own. Cursors opened again from one statement thus skip the queries of describe().
void FbRow::describeLike(const FbRow &other)
{
    if (m_meta)
        m_meta->release();
    m_meta = other.m_meta;
    if (m_meta)
        m_meta->addRef();
    m_columns = other.m_columns;
    m_buffer.assign(other.m_buffer.size(), 0);
}

const FbRow::Column &FbRow::column(int index) const
{
    if (index < 0 || index >= int(m_columns.size()))
        throw EDatabaseError(QStringLiteral("Coluna %1 não existe no resultado.").arg(index), QStringLiteral("FbRow"));
    return m_columns[size_t(index)];
}

QString FbRow::columnName(int index) const
{
    return column(index).name;
}

int FbRow::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado.").arg(name), QStringLiteral("FbRow"));
}

FbColumnInfo FbRow::columnInfo(int index) const
{
    const Column &c = column(index);
    FbColumnInfo info;
    info.name = c.name;
    // A column that comes from no table, such as an expression, reports no field name either.
    info.field = c.relation.isEmpty() ? QString() : c.field;
    info.relation = c.relation;
    info.nullable = c.nullable;
    // The engine gives decimals as a negative power of ten: scale -2 is reported here as 2.
    info.scale = -c.scale;
    using Kind = FbColumnInfo::Kind;
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        const bool octets = c.charSet == kCharSetOctets;
        // The engine's length is in bytes at the widest character, so a UTF-8 column of 40 bytes
        // holds 10 characters.
        const unsigned perChar = c.charSet == kCharSetUtf8 ? 4 : c.charSet == kCharSetUnicodeFss ? 3 : 1;
        info.kind = octets ? Kind::Bytes : Kind::Text;
        info.length = int(c.length / perChar);
        info.fixedLength = c.type == SQL_TEXT;
        break;
    }
    case SQL_SHORT: info.kind = Kind::SmallInt; break;
    case SQL_LONG: info.kind = Kind::Integer; break;
    case SQL_INT64: info.kind = Kind::BigInt; break;
    case SQL_FLOAT: info.kind = Kind::Float; break;
    case SQL_DOUBLE: info.kind = Kind::Double; break;
    case SQL_TYPE_DATE: info.kind = Kind::Date; break;
    case SQL_TYPE_TIME: info.kind = Kind::Time; break;
    case SQL_TIMESTAMP: info.kind = Kind::Timestamp; break;
    case SQL_BOOLEAN: info.kind = Kind::Boolean; break;
    case SQL_BLOB: info.kind = c.subType == 1 ? Kind::TextBlob : Kind::Blob; break;
    default: info.kind = Kind::Other; break;
    }
    return info;
}

bool FbRow::isNull(int index) const
{
    const Column &c = column(index);
    // The null indicator is a 16-bit number apart from the value, and anything but zero means
    // null.
    return read<qint16>(m_buffer.data() + c.nullOffset) != 0;
}

FbValue FbRow::value(int index) const
{
    const Column &c = column(index);
    const unsigned char *p = m_buffer.data() + c.offset;
    if (read<qint16>(m_buffer.data() + c.nullOffset) != 0)
        return {};
    // With scale -2 a stored 12345 becomes the numeric 12345 with 2 decimals, that is 123.45;
    // scale 0 gives a plain integer.
    auto exact = [&](qint64 v) { return c.scale == 0 ? FbValue(v) : FbValue::numeric(v, -c.scale); };
    switch (c.type) {
    case SQL_TEXT:
        // A fixed-length column comes back at its full width, with its padding.
        if (c.charSet == kCharSetOctets)
            return QByteArray(reinterpret_cast<const char *>(p), c.length);
        return decodeText(reinterpret_cast<const char *>(p), c.length, c.charSet);
    case SQL_VARYING: {
        // A varying text starts with its length in two bytes; what lies past that length in the
        // buffer is not part of the value.
        const auto len = read<quint16>(p);
        if (c.charSet == kCharSetOctets)
            return QByteArray(reinterpret_cast<const char *>(p + 2), len);
        return decodeText(reinterpret_cast<const char *>(p + 2), len, c.charSet);
    }
    case SQL_SHORT: return exact(read<qint16>(p));
    case SQL_LONG: return exact(read<qint32>(p));
    case SQL_INT64: return exact(read<qint64>(p));
    case SQL_FLOAT: return double(read<float>(p));
    case SQL_DOUBLE: return read<double>(p);
    case SQL_TYPE_DATE: return fromIscDate(read<ISC_DATE>(p));
    case SQL_TYPE_TIME: return fromIscTime(read<ISC_TIME>(p));
    case SQL_TIMESTAMP: {
        const auto ts = read<ISC_TIMESTAMP>(p);
        return FbValue::timestamp(fromIscDate(ts.timestamp_date), fromIscTime(ts.timestamp_time));
    }
    case SQL_BOOLEAN: return read<FB_BOOLEAN>(p) != 0;
    case SQL_BLOB: {
        // The row holds only the blob's id. The content is fetched from the engine now, which
        // needs the session and a transaction that is still open.
        if (!m_session || !m_tra)
            throw EDatabaseError(QStringLiteral("O campo BLOB não pode mais ser lido."), QStringLiteral("FbRow"));
        const QByteArray data = readBlob(*m_session, *m_tra, read<ISC_QUAD>(p));
        if (c.subType == 1)
            return decodeText(data.constData(), data.size(), c.charSet);
        return data;
    }
    default:
        throw EDatabaseError(QStringLiteral("Tipo de campo não suportado (%1) na coluna %2.").arg(c.type).arg(c.name),
                             QStringLiteral("FbRow"));
    }
}

namespace {
// The most characters a column's reused text storage is made with ahead of need.
constexpr qsizetype kLarguraReservada = 256;
} // namespace

// Gives what value() gives, but writes a text into the storage that out already has, so a loop
// over many rows need not allocate for each. A null, an empty text, another type or an out that
// holds no text goes through value().
void FbRow::valueInto(int index, FbValue &out) const
{
    const Column &c = column(index);
    QString *texto = out.mutableText();
    // The sets left after these exclusions are those decodeText() reads as Windows-1252, so both
    // routes give the same text.
    if (texto && (c.type == SQL_TEXT || c.type == SQL_VARYING) && c.charSet != kCharSetOctets
        && c.charSet != kCharSetUtf8 && c.charSet != kCharSetUnicodeFss
        && read<qint16>(m_buffer.data() + c.nullOffset) == 0) {
        const unsigned char *p = m_buffer.data() + c.offset;
        const qsizetype len = c.type == SQL_TEXT ? qsizetype(c.length) : qsizetype(read<quint16>(p));
        const char *dados = reinterpret_cast<const char *>(c.type == SQL_TEXT ? p : p + 2);
        if (len > 0) {
            // Only into storage of its own with room: a shared one would be copied before being
            // written. Storage made here has the column's width (up to a bound), so that the
            // column's longer texts still fit in later rows.
            if (!text::cabeNoLugar(*texto, len)) {
                QString novo;
                // A 12-byte text in a 40-byte column reserves 40; a 300-byte text in a 2000-byte
                // column reserves 300, as the bound of 256 limits only the reserve beyond need.
                novo.reserve(std::max(len, std::min(qsizetype(c.length), kLarguraReservada)));
                *texto = std::move(novo);
            }
            text::assignFromWin1252(*texto, QByteArrayView(dados, len));
            return;
        }
    }
    out = value(index);
}

qint64 FbRow::asInt64(int index) const
{
    // The typed getters give a null as zero or as an empty date, so a caller that must tell null
    // from zero asks isNull() first.
    const FbValue v = value(index);
    return v.isNull() ? 0 : v.toInt64();
}

int FbRow::asInteger(int index) const
{
    const FbValue v = value(index);
    return v.isNull() ? 0 : v.toInt();
}

FbNumeric FbRow::asNumeric(int index) const
{
    const FbValue v = value(index);
    // Even a null keeps the column's decimals: with scale -2 the result is zero with 2 decimals.
    return v.isNull() ? FbNumeric{0, -column(index).scale} : v.toNumeric();
}

double FbRow::asDouble(int index) const
{
    const FbValue v = value(index);
    return v.isNull() ? 0.0 : v.toDouble();
}

QDate FbRow::asDate(int index) const
{
    const FbValue v = value(index);
    return v.isNull() ? QDate() : v.toDate();
}

QDateTime FbRow::asDateTime(int index) const
{
    const FbValue v = value(index);
    return v.isNull() ? QDateTime() : v.toDateTime();
}

// ---------------------------------------------------------------------------------------------
// FbResultSet

FbResultSet::FbResultSet() = default;

FbResultSet::~FbResultSet()
{
    close();
}

// Moving into the base takes only the FbRow part of other, so its cursor is still there to be
// taken afterwards. Leaving null behind keeps the cursor from being closed twice.
FbResultSet::FbResultSet(FbResultSet &&other) noexcept
    : FbRow(std::move(other)), m_cursor(std::exchange(other.m_cursor, nullptr))
{
}

FbResultSet &FbResultSet::operator=(FbResultSet &&other) noexcept
{
    if (this != &other) {
        // Must come before the base is assigned: close() looks at the session and transaction of
        // the old cursor to decide how to end it.
        close();
        FbRow::operator=(std::move(other));
        m_cursor = std::exchange(other.m_cursor, nullptr);
    }
    return *this;
}

bool FbResultSet::next()
{
    // A result set that was closed, moved from or never opened simply has no more rows.
    if (!m_cursor)
        return false;
    requireAttachment(*m_session);
    requireTransaction(*m_tra);
    // Rows still queued by insert batches go first, since the fetch may have to see them. A
    // failure among them is raised from here, before the cursor moves.
    flushBatches(*m_session);
    return guarded(QStringLiteral("fetch"), [&] {
        Status st;
        // Each fetch overwrites the one buffer, so values must be taken before the next call. At
        // the end this gives false and the cursor stays open until close().
        return m_cursor->fetchNext(&st, m_buffer.data()) == Firebird::IStatus::RESULT_OK;
    });
}

void FbResultSet::close()
{
    // The pointer is cleared before anything can fail, so a second close() does nothing.
    Firebird::IResultSet *cursor = std::exchange(m_cursor, nullptr);
    if (!cursor)
        return;
    // A cursor whose transaction or attachment has ended is already closed by the engine.
    if (m_session && m_session->att && m_tra && m_tra->tra) {
        Status st;
        try {
            // A successful close takes our reference with it, hence the return. A failed one falls
            // through to release(), and the error is swallowed because this also runs in the
            // destructor.
            cursor->close(&st);
            return;
        } catch (const Firebird::FbException &) {
        }
    }
    cursor->release();
}

// ---------------------------------------------------------------------------------------------
// FbStatement

FbStatement::FbStatement(FbTransaction &tr, const QString &sql)
    : m_sql(sql), m_session(tr.session()), m_status(std::make_unique<Status>())
{
    prepare(tr);
}

FbStatement::FbStatement(FbAttachment &attachment, const QString &sql)
    : m_sql(sql), m_session(attachment.session()), m_status(std::make_unique<Status>())
{
    if (FbTransaction *current = attachment.currentTransaction()) {
        prepare(*current);
    } else {
        // Preparing needs a transaction, but the statement belongs to the attachment and outlives
        // it. A short read-only one is enough here, and each later execution is given its own.
        FbTransactionOptions readOnly;
        readOnly.readOnly = true;
        FbTransaction own(attachment, FbTransaction::Scope::Autonomous, readOnly);
        prepare(own);
        own.commit();
    }
}

FbStatement::~FbStatement()
{
    // An execution posted to the attachment's write-behind thread may still use the statement.
    if (m_session && m_session->writeBehind)
        m_session->writeBehind->settle();
    if (m_inMeta)
        m_inMeta->release();
    if (m_described)
        m_described->release();
    if (m_stmt) {
        // free() drops the statement in the engine and, when it succeeds, our reference too. When
        // detached, or when free() fails, m_stmt is still set and only the reference is released.
        if (m_session->att) {
            try {
                m_stmt->free(m_status.get());
                m_stmt = nullptr;
            } catch (const Firebird::FbException &) {
            }
        }
        if (m_stmt)
            m_stmt->release();
    }
}

namespace {
// Counters read from outside as plain totals; no other data depends on them, so relaxed order is
// enough.
std::atomic<qint64> g_preparados{0};
std::atomic<qint64> g_cursores{0};
} // namespace

qint64 fbStatementsPrepared() noexcept { return g_preparados.load(std::memory_order_relaxed); }

qint64 fbCursorsOpened() noexcept { return g_cursores.load(std::memory_order_relaxed); }

QString FbStatement::plan()
{
    requireAttachment(*m_session);
    return guarded("plan", m_sql, [&] {
        // False asks for the short form of the plan rather than the detailed one.
        const char *texto = m_stmt->getPlan(m_status.get(), false);
        return texto ? QString::fromUtf8(texto) : QString();
    });
}

// Turns named parameters into "?", prepares the text and records the described type of each
// parameter, which bind() later compares with the values given.
void FbStatement::prepare(FbTransaction &tr)
{
    // Counted before the attempt, so a statement the engine refuses counts too.
    g_preparados.fetch_add(1, std::memory_order_relaxed);
    Firebird::IAttachment *att = requireAttachment(*m_session);
    Firebird::ITransaction *tra = requireTransaction(*tr.state());
    const FbParsedSql parsed = parseNamedParameters(m_sql);
    m_names = parsed.names;
    // An empty optional means no value was given, which is not the same as a null; bind() refuses
    // the first and sends the second.
    m_values.assign(size_t(m_names.size()), std::nullopt);
    // Each "?" of the source has an empty name, so two of them already count as a repetition and
    // turn off the shortcut in setParameter().
    m_uniqueNames = QSet<QString>(m_names.cbegin(), m_names.cend()).size() == m_names.size();
    m_nextName = 0;
    const QByteArray bytes = text::toWin1252(parsed.sql);
    guarded("prepare", m_sql, [&] {
        Status &st = *m_status;
        // With the metadata prefetched, the descriptions read below come along with the prepare
        // instead of through further calls to the server.
        m_stmt = att->prepare(&st, tra, unsigned(bytes.size()), bytes.constData(), SQL_DIALECT_V6,
                              Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        const unsigned type = m_stmt->getType(&st);
        m_isQuery = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        m_isDdl = type == isc_info_sql_stmt_ddl;
        m_described = m_stmt->getInputMetadata(&st);
        const unsigned count = m_described->getCount(&st);
        m_describedPlans.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            Plan &p = m_describedPlans[i];
            p.type = m_described->getType(&st, i) & ~1u;
            p.subType = m_described->getSubType(&st, i);
            p.length = m_described->getLength(&st, i);
            p.scale = m_described->getScale(&st, i);
            p.charSet = m_described->getCharSet(&st, i);
        }
        Firebird::IMessageMetadata *out = m_stmt->getOutputMetadata(&st);
        // A command that is not a query but has output returns a single row, received in
        // m_returned; a query's layout is read when its first cursor opens.
        m_hasOutput = out->getCount(&st) > 0;
        if (m_hasOutput && !m_isQuery)
            m_returned.describe(out);
        out->release();
    });
    // The local parser and the engine must agree on the number of parameters, since values are
    // matched to descriptions by position alone.
    if (m_describedPlans.size() != size_t(m_names.size()))
        throw EDatabaseError(QStringLiteral("Os parâmetros do comando não puderam ser reconhecidos."),
                             QStringLiteral("prepare: %1").arg(m_sql));
}

bool FbStatement::belongsTo(const FbAttachment &attachment) const noexcept
{
    // The same session is not enough: after a detach its att is null and the prepared statement
    // can no longer be used.
    return m_session == attachment.session() && m_session->att != nullptr;
}

QStringList FbStatement::parameterNames() const
{
    // Names come in the order they first appear, without repetition and without the unnamed "?".
    QStringList names;
    for (const QString &n : m_names)
        if (!n.isEmpty() && !names.contains(n))
            names.append(n);
    return names;
}

bool FbStatement::hasParameter(const QString &name) const
{
    return m_names.contains(name.toUpper());
}

bool FbStatement::parameterIsWholeNumber(int position) const
{
    if (position < 0 || position >= int(m_describedPlans.size()))
        return false;
    const Plan &d = m_describedPlans[size_t(position)];
    // NUMERIC columns are stored in the same integer types, so only a scale of zero marks a whole
    // number.
    return isExactType(d.type) && d.scale == 0;
}

void FbStatement::setParameter(int position, const FbValue &value)
{
    // Positions start at 0 here, while the message counts from 1.
    if (position < 0 || position >= int(m_values.size()))
        throw EDatabaseError(QStringLiteral("Parâmetro %1 não existe no comando.").arg(position + 1),
                             QStringLiteral("setParameter: %1").arg(m_sql));
    m_values[size_t(position)] = value;
}

void FbStatement::setParameter(const QString &name, const FbValue &value)
{
    // Callers that set names in the order of the statement hit at the first comparison. With :A,
    // :B, :C the expected position goes 0, 1, 2 and back to 0, ready for the next row.
    if (m_uniqueNames && m_nextName < m_names.size() && m_names[m_nextName].compare(name, Qt::CaseInsensitive) == 0) {
        m_values[size_t(m_nextName)] = value;
        m_nextName = (m_nextName + 1) % m_names.size();
        return;
    }
    bool found = false;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        // A repeated name gets the value at every place it appears; only when names are unique can
        // the search stop at the first match and move the expected position.
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) {
            m_values[size_t(i)] = value;
            found = true;
            if (m_uniqueNames) {
                m_nextName = (i + 1) % m_names.size();
                break;
            }
        }
    }
    if (!found)
        throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name),
                             QStringLiteral("setParameter: %1").arg(m_sql));
}

void FbStatement::clearParameters()
{
    // Values go back to "not given", not to null, so running the statement without setting them
    // again raises an error.
    std::fill(m_values.begin(), m_values.end(), std::nullopt);
}

// Chooses how one value travels. Returning d means it fits the parameter as described; otherwise
// the value goes in a type of its own and the conversion, or its refusal, is left to the engine.
FbStatement::Plan FbStatement::planFor(const Plan &d, const FbValue &v, const QByteArray &bytes) const
{
    Plan own = d;
    own.subType = 0;
    own.scale = 0;
    switch (v.type()) {
    case FbValue::Type::Null:
        return d;
    case FbValue::Type::Text:
    case FbValue::Type::Bytes: {
        const qsizetype size = bytes.size();
        if (d.type == SQL_BLOB)
            return d;
        // The comparison is in encoded bytes, the unit of the described length.
        if ((d.type == SQL_TEXT || d.type == SQL_VARYING) && size <= qsizetype(d.length))
            return d;
        // Reached by a text longer than the column, or one meant for a number or a date. Rounding
        // the length keeps the plan equal for later texts of similar size.
        own.type = SQL_VARYING;
        own.length = roundedLength(size);
        own.charSet = v.type() == FbValue::Type::Bytes ? kCharSetOctets
                    : (d.type == SQL_TEXT || d.type == SQL_VARYING) ? d.charSet
                                                                    : kCharSetNone;
        return own;
    }
    case FbValue::Type::Integer:
        // A whole number for a column without decimals needs no rescaling.
        if (isExactType(d.type) && d.scale == 0 && fitsExact(d.type, v.toInt64()))
            return d;
        [[fallthrough]];
    case FbValue::Type::Numeric: {
        const FbNumeric n = v.toNumeric();
        if (isExactType(d.type)) {
            qint64 scaled = 0;
            // 12.5 for a column of scale -2 becomes 1250 and goes as described. 70000 for a
            // SMALLINT exceeds 32767, so it goes as a 64-bit integer and the engine decides.
            if (n.rescale(-d.scale, scaled) && fitsExact(d.type, scaled))
                return d;
        } else if (d.type == SQL_DOUBLE || d.type == SQL_FLOAT) {
            return d;
        }
        own.type = SQL_INT64;
        own.length = sizeof(qint64);
        // The value keeps its own decimals: 125 with 1 decimal is sent with scale -1.
        own.scale = -n.decimals;
        return own;
    }
    case FbValue::Type::Double:
        if (d.type == SQL_DOUBLE || d.type == SQL_FLOAT)
            return d;
        own.type = SQL_DOUBLE;
        own.length = sizeof(double);
        return own;
    case FbValue::Type::Date:
        // A date may fill a timestamp parameter directly, but a timestamp for a date parameter
        // goes as a timestamp, so that the engine does the conversion.
        if (d.type == SQL_TYPE_DATE || d.type == SQL_TIMESTAMP)
            return d;
        own.type = SQL_TYPE_DATE;
        own.length = sizeof(ISC_DATE);
        return own;
    case FbValue::Type::Time:
        if (d.type == SQL_TYPE_TIME)
            return d;
        own.type = SQL_TYPE_TIME;
        own.length = sizeof(ISC_TIME);
        return own;
    case FbValue::Type::Timestamp:
        if (d.type == SQL_TIMESTAMP)
            return d;
        own.type = SQL_TIMESTAMP;
        own.length = sizeof(ISC_TIMESTAMP);
        return own;
    case FbValue::Type::Boolean:
        if (d.type == SQL_BOOLEAN)
            return d;
        own.type = SQL_BOOLEAN;
        own.length = sizeof(FB_BOOLEAN);
        return own;
    }
    return d;
}

// Works in three passes: choose a type for each value, renew the message layout if those types
// differ from the last ones, then write the values into the buffer. A statement run repeatedly
// with like values repeats only the first and the last.
void FbStatement::bind(FbTransaction &tr)
{
    const size_t count = m_values.size();
    if (count == 0)
        return;
    // Kept as a member so that its storage serves the next row.
    std::vector<Plan> &plans = m_scratchPlans;
    plans.resize(count);
    m_encoded.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (!m_values[i])
            throw EDatabaseError(QStringLiteral("Parâmetro '%1' sem valor.")
                                     .arg(m_names[qsizetype(i)].isEmpty() ? QString::number(i + 1) : m_names[qsizetype(i)]),
                                 QStringLiteral("execute: %1").arg(m_sql));
        const FbValue &v = *m_values[i];
        const FbValue::Type t = v.type();
        // Texts are encoded once, for the choice of type and for the message alike, into the
        // storage the parameter's text of the row before used.
        if (t == FbValue::Type::Text)
            encodeWin1252(*v.constText(), m_encoded[i]);
        else if (t == FbValue::Type::Bytes)
            m_encoded[i] = v.toBytes();
        else if (!m_encoded[i].isEmpty())
            m_encoded[i].resize(0);
        // A null goes as the column was described, whatever it held before.
        plans[i] = t == FbValue::Type::Null ? m_describedPlans[i] : planFor(m_describedPlans[i], v, m_encoded[i]);
    }
    Status &st = *m_status;
    // The layout depends on the plans alone, not on the values, so equal plans reuse the offsets
    // and the buffer.
    if (!m_inMeta || plans != m_plans) {
        guarded("bind", m_sql, [&] {
            Firebird::IMessageMetadata *meta = nullptr;
            if (plans == m_describedPlans) {
                meta = m_described;
                // The extra reference lets m_inMeta be released in the same way whether it is the
                // described layout or one built here.
                meta->addRef();
            } else {
                // The builder starts from the described layout, so only the parameters that differ
                // have to be set.
                Firebird::IMetadataBuilder *b = m_described->getBuilder(&st);
                try {
                    for (unsigned i = 0; i < count; ++i) {
                        const Plan &p = plans[i];
                        if (p == m_describedPlans[i])
                            continue;
                        // The added bit allows null in the parameter.
                        b->setType(&st, i, p.type | 1u);
                        b->setSubType(&st, i, p.subType);
                        b->setLength(&st, i, p.length);
                        b->setScale(&st, i, p.scale);
                        b->setCharSet(&st, i, p.charSet);
                    }
                    meta = b->getMetadata(&st);
                } catch (...) {
                    b->release();
                    throw;
                }
                b->release();
            }
            // The former layout is let go only once the new one exists.
            if (m_inMeta)
                m_inMeta->release();
            m_inMeta = meta;
            m_offsets.resize(count);
            m_nullOffsets.resize(count);
            for (unsigned i = 0; i < count; ++i) {
                // Changing the length of one parameter can move all those after it, so every
                // offset is read again.
                m_offsets[i] = meta->getOffset(&st, i);
                m_nullOffsets[i] = meta->getNullOffset(&st, i);
            }
            m_inBuffer.assign(meta->getMessageLength(&st), 0);
        });
        // Stored only after the layout was built without error; a failure leaves the old plans to
        // be compared next time.
        m_plans = plans;
    }

    unsigned char *buf = m_inBuffer.data();
    for (size_t i = 0; i < count; ++i) {
        const FbValue &v = *m_values[i];
        const Plan &p = m_plans[i];
        unsigned char *at = buf + m_offsets[i];
        const FbValue::Type t = v.type();
        // The indicator is written for every value, because the buffer still holds the previous
        // row's. For a null the value bytes are left as they were, since the engine ignores them.
        write<qint16>(buf + m_nullOffsets[i], t == FbValue::Type::Null ? -1 : 0);
        if (t == FbValue::Type::Null)
            continue;
        switch (p.type) {
        case SQL_TEXT: {
            const QByteArray &b = m_encoded[i];
            std::memcpy(at, b.constData(), size_t(b.size()));
            // "abc" in a 10-byte CHAR gets 7 blanks, or zero bytes when the set is OCTETS.
            // planFor() picks this type only for bytes that fit, so the count cannot go below
            // zero.
            std::memset(at + b.size(), p.charSet == kCharSetOctets ? 0 : ' ', p.length - size_t(b.size()));
            break;
        }
        case SQL_VARYING: {
            const QByteArray &b = m_encoded[i];
            // Happens only past 32765 bytes, where roundedLength() stops growing; without it the
            // copy would run over the buffer.
            if (b.size() > qsizetype(p.length))
                throw EDatabaseError(QStringLiteral("Texto longo demais para o parâmetro %1.").arg(i + 1),
                                     QStringLiteral("execute: %1").arg(m_sql));
            write<quint16>(at, quint16(b.size()));
            std::memcpy(at + 2, b.constData(), size_t(b.size()));
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            qint64 scaled = 0;
            // A whole number for a scale of zero is written as it is; others are brought to the
            // scale of the plan, so 12.5 at scale -2 is written as 1250.
            if (p.scale == 0 && t == FbValue::Type::Integer)
                scaled = v.toInt64();
            else if (!v.toNumeric().rescale(-p.scale, scaled))
                scaled = v.toInt64();
            // Narrowing loses nothing, as planFor() keeps the smaller types only for numbers that
            // pass fitsExact().
            if (p.type == SQL_SHORT)
                write<qint16>(at, qint16(scaled));
            else if (p.type == SQL_LONG)
                write<qint32>(at, qint32(scaled));
            else
                write<qint64>(at, scaled);
            break;
        }
        case SQL_FLOAT: write<float>(at, float(v.toDouble())); break;
        case SQL_DOUBLE: write<double>(at, v.toDouble()); break;
        case SQL_TYPE_DATE: write<ISC_DATE>(at, toIscDate(v.toDate())); break;
        case SQL_TYPE_TIME: write<ISC_TIME>(at, toIscTime(v.toTime())); break;
        case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = toIscDate(dt.date());
            ts.timestamp_time = toIscTime(dt.time());
            write<ISC_TIMESTAMP>(at, ts);
            break;
        }
        case SQL_BOOLEAN: write<FB_BOOLEAN>(at, v.toBool() ? FB_TRUE : FB_FALSE); break;
        case SQL_BLOB:
            // The blob is created during the bind, in the transaction of this execution, and the
            // message carries only its id. Binding the same value again therefore writes another
            // blob.
            write<ISC_QUAD>(at, writeBlob(*m_session, *tr.state(), t == FbValue::Type::Text || t == FbValue::Type::Bytes ? m_encoded[i] : textBytes(v)));
            break;
        default:
            throw EDatabaseError(QStringLiteral("Tipo de parâmetro não suportado (%1).").arg(p.type),
                                 QStringLiteral("execute: %1").arg(m_sql));
        }
    }
}

// Runs a command that is not a query. Ownership and state are checked before anything is sent,
// then queued rows go out, and only then are the values bound, since binding may itself write
// blobs.
void FbStatement::execute(FbTransaction &tr)
{
    if (tr.session() != m_session)
        throw EDatabaseError(QStringLiteral("A transação é de outra conexão."), QStringLiteral("execute: %1").arg(m_sql));
    // Rows of a query can be read only through openCursor().
    if (m_isQuery)
        throw EDatabaseError(QStringLiteral("Uma consulta deve ser aberta, não executada."),
                             QStringLiteral("execute: %1").arg(m_sql));
    requireAttachment(*m_session);
    Firebird::ITransaction *tra = requireTransaction(*tr.state());
    flushBatches(*m_session);
    // Done before the command runs, so the cached keys are forgotten even if it fails; the cost is
    // only reading them again.
    if (m_isDdl)
        schemaChanged(*m_session);
    bind(tr);
    guarded("execute", m_sql, [&] {
        Status &st = *m_status;
        if (m_hasOutput) {
            // The returned row needs both to read a blob column, which works only while this
            // transaction is open.
            m_returned.m_session = m_session;
            m_returned.m_tra = tr.state();
        }
        // Without parameters bind() returns early and builds no message, so null stands for both
        // the layout and the buffer.
        m_stmt->execute(&st, tra, m_values.empty() ? nullptr : m_inMeta, m_values.empty() ? nullptr : m_inBuffer.data(),
                        m_hasOutput ? m_returned.m_meta : nullptr,
                        m_hasOutput ? m_returned.m_buffer.data() : nullptr);
    });
}

// Binds without executing and hands out the layout and the bytes for the caller to use. Both still
// belong to the statement: the next bind overwrites the bytes and may replace the layout. Unlike
// execute(), it does not send the queued rows.
FbStatement::Message FbStatement::bindMessage(FbTransaction &tr)
{
    if (tr.session() != m_session)
        throw EDatabaseError(QStringLiteral("A transação é de outra conexão."), QStringLiteral("bind: %1").arg(m_sql));
    requireAttachment(*m_session);
    requireTransaction(*tr.state());
    if (m_values.empty())
        throw EDatabaseError(QStringLiteral("O comando não tem parâmetros."), QStringLiteral("bind: %1").arg(m_sql));
    bind(tr);
    return {m_inMeta, m_inBuffer.data(), unsigned(m_inBuffer.size())};
}

qint64 FbStatement::rowsAffected()
{
    requireAttachment(*m_session);
    // The engine keeps this number for the statement's latest execution, so it has to be read
    // before the statement runs again.
    return guarded("rowsAffected", m_sql, [&] { return qint64(m_stmt->getAffectedRecords(m_status.get())); });
}

// Opens a query and returns a result set that stands before its first row, so next() must be
// called before any value is read. The result set has its own buffer and shares the session and
// transaction state.
FbResultSet FbStatement::openCursor(FbTransaction &tr)
{
    if (tr.session() != m_session)
        throw EDatabaseError(QStringLiteral("A transação é de outra conexão."), QStringLiteral("openCursor: %1").arg(m_sql));
    requireAttachment(*m_session);
    Firebird::ITransaction *tra = requireTransaction(*tr.state());
    flushBatches(*m_session);
    bind(tr);
    g_cursores.fetch_add(1, std::memory_order_relaxed);
    FbResultSet rs;
    guarded("openCursor", m_sql, [&] {
        Status &st = *m_status;
        // The output layout is the same for each run of the statement, so it is read from the
        // engine once and copied into each result set.
        if (!m_cursorRow.m_meta) {
            Firebird::IMessageMetadata *out = m_stmt->getOutputMetadata(&st);
            m_cursorRow.describe(out);
            out->release();
        }
        rs.describeLike(m_cursorRow);
        rs.m_session = m_session;
        rs.m_tra = tr.state();
        // Passing the row's own metadata makes the engine deliver rows in the layout that m_buffer
        // and the column offsets were made for. If the call fails, m_cursor stays null and the
        // result set has nothing to close.
        rs.m_cursor = m_stmt->openCursor(&st, tra, m_values.empty() ? nullptr : m_inMeta,
                                         m_values.empty() ? nullptr : m_inBuffer.data(), rs.m_meta, 0);
    });
    return rs;
}

} // namespace tavir

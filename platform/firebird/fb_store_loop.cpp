/*
 * Stores rows through one compiled BLR request that stays open between rows, waiting for its next
 * message. The INSERT built by the constructor is never run: it gives the parameters, their
 * conversion and the message layout, and its bound buffer goes straight to the request. A row
 * enters by store or send, which compile the request for a new layout, start it in the row's
 * transaction and hand over the message. finish sends the end message, and a refused row also
 * stops the loop, so the next row starts it again. While m_running is set, m_request is set too.
 */
#include "platform/firebird/fb_store_loop.h"

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_internal.h"
#include "platform/firebird/fb_sql.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/firebird/fb_write_behind.h"
#include "platform/text/win1252.h"

#include <ibase.h>

#include <cstring>

namespace tavir {

using namespace fb_internal;

namespace {

// The request's two messages: a row, and the end of the rows.
constexpr unsigned short kMensagemLinha = 0;
constexpr unsigned short kMensagemFim = 1;
// With a returning column: the value the row was stored with.
constexpr unsigned short kMensagemRetorno = 2;
// That message as the engine lays it out: a BIGINT, then its null flag.
constexpr unsigned kTamanhoRetorno = 10;

// BLR takes its two-byte numbers low byte first: 300 (0x012C) goes out as 2C 01.
void poe16(QByteArray &blr, unsigned v)
{
    blr.append(char(v & 0xFF));
    blr.append(char((v >> 8) & 0xFF));
}

// BLR holds a name as a one-byte length and then its characters, so 255 is the limit. It is
// counted in Windows-1252 bytes, after the conversion.
void poeNome(QByteArray &blr, const QString &nome)
{
    const QByteArray b = text::toWin1252(nome);
    if (b.isEmpty() || b.size() > 255)
        throw EDatabaseError(QStringLiteral("Nome inválido para o pedido de gravação: %1").arg(nome), QStringLiteral("FbStoreLoop"));
    blr.append(char(b.size()));
    blr.append(b);
}

// A message item as the engine lays it out, the same way as the description it comes from:
// each value, then its null flag.
void poeItem(QByteArray &blr, unsigned tipo, int subTipo, unsigned comprimento, int escala, unsigned charSet, const QString &tabela)
{
    // The type must come without its nullable bit, or no case matches and the column is refused.
    switch (tipo) {
    case SQL_TEXT:
        blr.append(char(blr_text2));
        poe16(blr, charSet);
        poe16(blr, comprimento);
        break;
    case SQL_VARYING:
        blr.append(char(blr_varying2));
        poe16(blr, charSet);
        poe16(blr, comprimento);
        break;
    // The scale is a signed byte: two decimals are scale -2 and go out as FE.
    case SQL_SHORT:
        blr.append(char(blr_short));
        blr.append(char(escala));
        break;
    case SQL_LONG:
        blr.append(char(blr_long));
        blr.append(char(escala));
        break;
    case SQL_INT64:
        blr.append(char(blr_int64));
        blr.append(char(escala));
        break;
    case SQL_FLOAT: blr.append(char(blr_float)); break;
    case SQL_DOUBLE: blr.append(char(blr_double)); break;
    case SQL_TYPE_DATE: blr.append(char(blr_sql_date)); break;
    case SQL_TYPE_TIME: blr.append(char(blr_sql_time)); break;
    case SQL_TIMESTAMP: blr.append(char(blr_timestamp)); break;
    case SQL_BOOLEAN: blr.append(char(blr_bool)); break;
    // The sub type is signed as well: -1 becomes FF FF in two bytes.
    case SQL_BLOB:
        blr.append(char(blr_blob2));
        poe16(blr, unsigned(subTipo));
        poe16(blr, charSet);
        break;
    default:
        throw EDatabaseError(QStringLiteral("Tipo de parâmetro não suportado (%1).").arg(tipo), QStringLiteral("FbStoreLoop: %1").arg(tabela));
    }
    // The null flag is a SHORT of scale 0. Each column thus takes exactly two items, which the
    // item numbers in compile rely on.
    blr.append(char(blr_short));
    blr.append(char(0));
}

} // namespace

// Each name is checked before it is joined into the SQL text. For table T and columns A and B the
// text is INSERT INTO T (A,B) VALUES (?,?); the returning column is not in it, as only the
// compiled request sends that one back.
FbStoreLoop::FbStoreLoop(FbTransaction &tr, const QString &table, const QStringList &columns, const QString &returning)
    : m_table(checkSqlIdentifier(table)), m_columns(columns), m_returning(returning), m_session(tr.session()),
      m_status(std::make_unique<Status>())
{
    if (!m_returning.isEmpty())
        checkSqlIdentifier(m_returning);
    QStringList marcas;
    for (const QString &c : m_columns) {
        checkSqlIdentifier(c);
        marcas << QStringLiteral("?");
    }
    m_insert = std::make_unique<FbStatement>(
        tr, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, m_columns.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))));
}

FbStoreLoop::~FbStoreLoop()
{
    // A row posted to the attachment's write-behind thread may still be stored through the loop.
    if (m_session->writeBehind)
        m_session->writeBehind->settle();
    // Freed before the description, and while the session and the status object that release uses
    // still exist.
    release();
    if (m_compiledFor)
        m_compiledFor->release();
}

// Gives up the request without raising. A successful free also ends the interface, so the pointer
// is cleared at once; after a failed free, or with the attachment gone, only the reference is left
// to drop. m_compiledFor stays as it was, which is why send also tests m_request.
void FbStoreLoop::release() noexcept
{
    m_running.reset();
    if (!m_request)
        return;
    if (m_session->att) {
        try {
            // A loop still waiting for rows is ended where it stands: the rows it stored stay.
            m_request->free(m_status.get());
            m_request = nullptr;
        } catch (const Firebird::FbException &) {
        }
    }
    if (m_request)
        m_request->release();
    m_request = nullptr;
}

// Writes the BLR for rows laid out as meta and compiles it. The caller has released the former
// request, so a failure leaves m_request null and the next send compiles again.
void FbStoreLoop::compile(Firebird::IMessageMetadata *meta)
{
    Status &st = *m_status;
    QByteArray blr;
    guarded("compile", m_table, [&] {
        const unsigned n = meta->getCount(&st);
        // Items are numbered in two bytes and each column takes two, so 32767 columns is the most.
        if (n != unsigned(m_columns.size()) || 2 * n > 0xFFFF)
            throw EDatabaseError(QStringLiteral("O pedido de gravação não confere com as colunas."), QStringLiteral("FbStoreLoop: %1").arg(m_table));
        blr.append(char(blr_version5));
        blr.append(char(blr_begin));
        blr.append(char(blr_message));
        blr.append(char(kMensagemLinha));
        poe16(blr, 2 * n);
        // The low bit of an SQL type only says that it may be null: 497 is SQL_LONG (496) with
        // that bit set. It is cleared because the null flag is written for every column anyway.
        for (unsigned i = 0; i < n; ++i)
            poeItem(blr, meta->getType(&st, i) & ~1u, meta->getSubType(&st, i), meta->getLength(&st, i), meta->getScale(&st, i),
                    meta->getCharSet(&st, i), m_table);
        blr.append(char(blr_message));
        blr.append(char(kMensagemFim));
        poe16(blr, 1);
        blr.append(char(blr_short));
        blr.append(char(0));
        // A BIGINT of scale 0 and a SHORT: 8 + 2 bytes, which must stay equal to kTamanhoRetorno.
        if (!m_returning.isEmpty()) {
            blr.append(char(blr_message));
            blr.append(char(kMensagemRetorno));
            poe16(blr, 2);
            blr.append(char(blr_int64));
            blr.append(char(0));
            blr.append(char(blr_short));
            blr.append(char(0));
        }
        // Loop: a row is stored, the end leaves.
        blr.append(char(blr_label));
        // Label 0, the one blr_leave names further down.
        blr.append(char(0));
        blr.append(char(blr_loop));
        // The select waits for either message, and the number of the one that arrives picks the
        // branch.
        blr.append(char(blr_select));
        blr.append(char(blr_receive));
        blr.append(char(kMensagemLinha));
        // blr_store2 takes a second statement, run after the record is stored; blr_store takes
        // only the assignments.
        blr.append(char(m_returning.isEmpty() ? blr_store : blr_store2));
        blr.append(char(blr_relation));
        poeNome(blr, m_table);
        // Context 0 is the record being stored; the blr_field entries below refer to it by this
        // number.
        blr.append(char(0));
        blr.append(char(blr_begin));
        // Column i has its value in item 2i and its null flag in 2i + 1: the third column (i = 2)
        // reads items 4 and 5.
        for (unsigned i = 0; i < n; ++i) {
            blr.append(char(blr_assignment));
            blr.append(char(blr_parameter2));
            blr.append(char(kMensagemLinha));
            poe16(blr, 2 * i);
            poe16(blr, 2 * i + 1);
            blr.append(char(blr_field));
            blr.append(char(0));
            // BLR names are matched as they are written, without the folding to upper case that
            // unquoted names get in SQL text.
            poeNome(blr, m_columns[qsizetype(i)].toUpper());
        }
        blr.append(char(blr_end));
        if (!m_returning.isEmpty()) {
            // After the store, the stored row's column goes back, as a RETURNING.
            blr.append(char(blr_send));
            blr.append(char(kMensagemRetorno));
            blr.append(char(blr_assignment));
            blr.append(char(blr_field));
            blr.append(char(0));
            poeNome(blr, m_returning.toUpper());
            blr.append(char(blr_parameter2));
            blr.append(char(kMensagemRetorno));
            poe16(blr, 0);
            poe16(blr, 1);
        }
        // The other branch of the select: the end message leaves the loop and the request runs
        // out.
        blr.append(char(blr_receive));
        blr.append(char(kMensagemFim));
        blr.append(char(blr_leave));
        blr.append(char(0));
        // The first end closes the select, the second the outer begin.
        blr.append(char(blr_end));
        blr.append(char(blr_end));
        blr.append(char(blr_eoc));
        // The request belongs to the attachment and not to a transaction, so it can be started
        // again in another one.
        m_request = requireAttachment(*m_session)->compileRequest(&st, unsigned(blr.size()), reinterpret_cast<const unsigned char *>(blr.constData()));
    });
    // The new reference is taken before the old one is dropped because both may be the same
    // object: compiled for A, failed for B, then A again. Holding it also keeps the address from
    // being reused by another description, which the pointer comparison in send depends on.
    meta->addRef();
    if (m_compiledFor)
        m_compiledFor->release();
    m_compiledFor = meta;
}

// The flush is done here and not in send, which must not wait for other work on the attachment.
void FbStoreLoop::store(FbTransaction &tr)
{
    flushBatches(*m_session);
    const FbStatement::Message m = m_insert->bindMessage(tr);
    send(tr.state(), m.metadata, m.data, m.length);
}

void FbStoreLoop::send(const std::shared_ptr<TransactionState> &tr, Firebird::IMessageMetadata *meta, const unsigned char *data,
                       unsigned length)
{
    // Values of other types than before make another message: the loop is compiled for it; so is
    // a loop whose last compilation failed.
    if (meta != m_compiledFor || !m_request) {
        // The running loop is ended by its own message before the request is freed, so an error in
        // ending it is raised here; release would swallow it.
        finish();
        release();
        compile(meta);
    }
    // A started request works in one transaction only, so a row for another one ends the loop and
    // starts it there.
    if (m_running && m_running != tr)
        finish();
    Status &st = *m_status;
    if (!m_running) {
        Firebird::ITransaction *tra = requireTransaction(*tr);
        guarded("start", m_table, [&] { m_request->start(&st, tra, 0); });
        // Set only once the start has succeeded, so a failed start is tried again at the next row.
        m_running = tr;
    }
    try {
        guarded("store", m_table, [&] {
            m_request->send(&st, 0, kMensagemLinha, length, data);
            if (!m_returning.isEmpty()) {
                unsigned char r[kTamanhoRetorno];
                // The request stands at its blr_send until this message is taken, so it must be
                // read before another row is sent. Bytes 0 to 7 are the value and 8 to 9 the null
                // flag, copied out because the buffer has no alignment for them.
                m_request->receive(&st, 0, kMensagemRetorno, kTamanhoRetorno, r);
                short nulo = 0;
                std::memcpy(&m_returned, r, sizeof m_returned);
                std::memcpy(&nulo, r + sizeof m_returned, sizeof nulo);
                m_returnedNull = nulo != 0;
            }
        });
    } catch (...) {
        // A refused row ends the request: the next row starts it again.
        m_running.reset();
        throw;
    }
}

void FbStoreLoop::finish()
{
    if (!m_running)
        return;
    // Moved out first, so the loop counts as stopped even if sending the end message raises.
    const std::shared_ptr<TransactionState> running = std::move(m_running);
    // With the transaction ended or the attachment gone there is no loop left to send to.
    if (!running->tra || !m_session->att)
        return;
    // The request never reads this value; the arrival of the message is what ends the loop.
    const short fim = 0;
    guarded("finish", m_table, [&] { m_request->send(m_status.get(), 0, kMensagemFim, unsigned(sizeof fim), reinterpret_cast<const unsigned char *>(&fim)); });
}

} // namespace tavir

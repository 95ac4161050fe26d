#include "platform/firebird/fb_attachment.h"

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_internal.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/win1252.h"

#include <QDebug>
#include <QFile>

#include <csignal>
#include <iterator>
#include <pthread.h>

namespace tavir {

using namespace fb_internal;

namespace {

// Connection character set NONE: the engine hands the bytes of the ISO8859_1 columns over as
// they are stored, and stores ours the same way.
constexpr const char kConnectionCharSet[] = "NONE";

struct Dpb
{
    Firebird::IXpbBuilder *builder;
    explicit Dpb(Status &st) : builder(util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0)) {}
    ~Dpb() { builder->dispose(); }
    void add(Status &st, unsigned char tag, const QString &value)
    {
        builder->insertString(&st, tag, text::toWin1252(value).constData());
    }
};

// The engine sets handlers of its own for SIGINT and SIGTERM as it starts, which shut every
// attachment down under the program. A program that took those signals keeps them: they wait,
// blocked, while the engine starts (its threads are born with them blocked) and the program's
// handlers come back before they are let through.
class SinaisDoPrograma
{
public:
    SinaisDoPrograma()
    {
        sigset_t bloqueio;
        sigemptyset(&bloqueio);
        for (const int sinal : kSinais)
            sigaddset(&bloqueio, sinal);
        pthread_sigmask(SIG_BLOCK, &bloqueio, &m_mascara);
        for (std::size_t i = 0; i < std::size(kSinais); ++i)
            ::sigaction(kSinais[i], nullptr, &m_acoes[i]);
    }
    ~SinaisDoPrograma()
    {
        for (std::size_t i = 0; i < std::size(kSinais); ++i) {
            struct sigaction agora = {};
            ::sigaction(kSinais[i], nullptr, &agora);
            const bool doPrograma = m_acoes[i].sa_handler != SIG_DFL && m_acoes[i].sa_handler != SIG_IGN;
            if (doPrograma && agora.sa_handler != m_acoes[i].sa_handler)
                ::sigaction(kSinais[i], &m_acoes[i], nullptr);
        }
        pthread_sigmask(SIG_SETMASK, &m_mascara, nullptr);
    }
    SinaisDoPrograma(const SinaisDoPrograma &) = delete;
    SinaisDoPrograma &operator=(const SinaisDoPrograma &) = delete;

private:
    static constexpr int kSinais[] = {SIGINT, SIGTERM, SIGHUP};
    sigset_t m_mascara;
    struct sigaction m_acoes[std::size(kSinais)];
};

void addIdentity(Status &st, Dpb &dpb, const FbConnectParams &params)
{
    if (!params.userName.isEmpty())
        dpb.add(st, isc_dpb_user_name, params.userName);
    if (!params.password.isEmpty())
        dpb.add(st, isc_dpb_password, params.password);
    if (!params.role.isEmpty())
        dpb.add(st, isc_dpb_sql_role_name, params.role);
    dpb.builder->insertString(&st, isc_dpb_lc_ctype, kConnectionCharSet);
    // The program's configuration names only the embedded provider; a server attachment asks
    // for the network client instead, for itself alone.
    if (params.servidor)
        dpb.builder->insertString(&st, isc_dpb_config, "Providers = Remote");
}

QByteArray fileName(const QString &database)
{
    return QFile::encodeName(database);
}

} // namespace

FbAttachment::FbAttachment() : m_session(std::make_shared<Session>())
{
    m_session->owner = this;
}

FbAttachment::~FbAttachment()
{
    try {
        detach();
    } catch (...) {
        // Nothing sensible remains to be done with a connection that will not close.
    }
    m_session->owner = nullptr;
}

void FbAttachment::createDatabase(const FbConnectParams &params, const FbDatabaseOptions &options)
{
    const SinaisDoPrograma sinais;
    guarded("createDatabase", params.database, [&] {
        Status st;
        Dpb dpb(st);
        addIdentity(st, dpb, params);
        dpb.builder->insertInt(&st, isc_dpb_page_size, options.pageSize);
        dpb.builder->insertInt(&st, isc_dpb_sql_dialect, options.dialect);
        dpb.add(st, isc_dpb_set_db_charset, options.characterSet);
        if (!FbEnvironment::forcedWrites())
            dpb.builder->insertInt(&st, isc_dpb_force_write, 0);
        Firebird::IProvider *provider = FbEnvironment::master()->getDispatcher();
        Firebird::IAttachment *att = nullptr;
        try {
            att = provider->createDatabase(&st, fileName(params.database).constData(),
                                           dpb.builder->getBufferLength(&st), dpb.builder->getBuffer(&st));
        } catch (...) {
            provider->release();
            throw;
        }
        provider->release();
        att->detach(&st);
    });
}

void FbAttachment::attach(const FbConnectParams &params)
{
    detach();
    m_params = params;
    const SinaisDoPrograma sinais;
    Firebird::IAttachment *att = guarded("attach", params.database, [&] {
        Status st;
        Dpb dpb(st);
        addIdentity(st, dpb, params);
        Firebird::IProvider *provider = FbEnvironment::master()->getDispatcher();
        try {
            Firebird::IAttachment *a = provider->attachDatabase(&st, fileName(params.database).constData(),
                                                                dpb.builder->getBufferLength(&st),
                                                                dpb.builder->getBuffer(&st));
            provider->release();
            return a;
        } catch (...) {
            provider->release();
            throw;
        }
    });
    // A fresh session: statements of an earlier attachment must never reach this one.
    m_session->owner = nullptr;
    m_session = std::make_shared<Session>();
    m_session->owner = this;
    m_session->att = att;
}

void FbAttachment::detach()
{
    Session &s = *m_session;
    if (!s.att)
        return;
    discardBatches(s, nullptr);
    Status st;
    for (const auto &weak : s.open) {
        if (const auto state = weak.lock(); state && state->tra) {
            try {
                state->tra->rollback(&st);
            } catch (const Firebird::FbException &) {
                state->tra->release();
            }
            state->tra = nullptr;
        }
    }
    s.open.clear();
    s.connectionStack.clear();
    Firebird::IAttachment *att = std::exchange(s.att, nullptr);
    try {
        att->detach(&st);
    } catch (const Firebird::FbException &e) {
        att->release();
        // The attachment is gone either way (the engine shut it down, the disk went away): a
        // close, often in a destructor, has nothing to answer for it.
        try {
            raise(e.getStatus(), QStringLiteral("detach %1").arg(m_params.database));
        } catch (const TavirError &erro) {
            qWarning().noquote() << QStringLiteral("Desconexão do banco de dados %1: %2").arg(m_params.database, erro.message());
        }
    }
}

bool FbAttachment::isConnected() const noexcept
{
    return m_session->att != nullptr;
}

bool FbAttachment::inTransaction() const noexcept
{
    return !m_session->connectionStack.empty();
}

FbTransaction *FbAttachment::currentTransaction() const noexcept
{
    return m_session->connectionStack.empty() ? nullptr : m_session->connectionStack.back();
}

void FbAttachment::withTransaction(const std::function<void(FbTransaction &)> &f)
{
    if (FbTransaction *current = currentTransaction()) {
        f(*current);
        return;
    }
    FbTransaction own(*this);
    f(own);
    if (own.isActive())
        own.commit();
}

void FbAttachment::executeImmediate(const QString &sql)
{
    withTransaction([&](FbTransaction &tr) { tr.executeImmediate(sql); });
}

bool FbAttachment::relationExists(const QString &name)
{
    // Asked of the committed state, whatever the caller's transaction has seen so far.
    FbTransactionOptions readOnly;
    readOnly.readOnly = true;
    FbTransaction tr(*this, FbTransaction::Scope::Autonomous, readOnly);
    FbStatement stmt(tr, QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :NOME"));
    stmt.setParameter(QStringLiteral("NOME"), name.toUpper());
    FbResultSet rs = stmt.openCursor(tr);
    const bool found = rs.next();
    rs.close();
    tr.commit();
    return found;
}

QStringList FbAttachment::primaryKeyOf(const QString &table)
{
    fb_internal::Session &s = *m_session;
    const auto it = s.primaryKeys.constFind(table);
    if (it != s.primaryKeys.constEnd())
        return *it;
    const auto read = [&](const QString &where, const std::vector<FbNamedValue> &params) {
        FbTransactionOptions readOnly;
        readOnly.readOnly = true;
        FbTransaction tr(*this, FbTransaction::Scope::Autonomous, readOnly);
        FbStatement stmt(tr, QStringLiteral("select c.RDB$RELATION_NAME, s.RDB$FIELD_NAME from RDB$RELATION_CONSTRAINTS c "
                                            "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                                            "where c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'%1 "
                                            "order by c.RDB$RELATION_NAME, s.RDB$FIELD_POSITION")
                                 .arg(where));
        for (const auto &[name, value] : params)
            stmt.setParameter(name, value);
        FbResultSet rs = stmt.openCursor(tr);
        while (rs.next())
            s.primaryKeys[rs.asText(0).trimmed()].append(rs.asText(1).trimmed());
        rs.close();
        tr.commit();
    };
    if (!s.primaryKeysRead) {
        read(QString(), {});
        s.primaryKeysRead = true;
    } else {
        // Made after the first read, by another attachment, or without a key.
        read(QStringLiteral(" and c.RDB$RELATION_NAME = :TABELA"), {{QStringLiteral("TABELA"), FbValue(table)}});
    }
    // A table without a key is remembered as such too.
    return s.primaryKeys[table];
}

Firebird::IAttachment *FbAttachment::handle() const noexcept
{
    return m_session->att;
}

} // namespace tavir

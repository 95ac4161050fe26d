/*
 * Runs an import's statements in batches on one connection, with a process-wide list keeping a
 * second controller off it. Starting leaves a transaction already open on the connection alone,
 * and ending touches only the one held here. Since counting may commit midway, a rollback undoes
 * just the statements since the last commit.
 */
#include "import/controle_transacao.h"

#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"

#include <QLoggingCategory>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcTransacao, TAVIR_LOG_CATEGORY)

// The connections that have a controller: one each.
std::mutex g_mutex;
std::vector<const TSQLConnection *> g_conexoes;

} // namespace

TControleTransacao::TControleTransacao(TSQLConnection &pConexao) : m_conexao(pConexao)
{
    const std::lock_guard trava(g_mutex);
    if (std::find(g_conexoes.begin(), g_conexoes.end(), &pConexao) != g_conexoes.end())
        throw EDatabaseError(QStringLiteral("A conexão %1 já tem um controle de transação.").arg(pConexao.Name),
                             QStringLiteral("TControleTransacao"));
    g_conexoes.push_back(&pConexao);
}

TControleTransacao::~TControleTransacao()
{
    // An exception must not leave a destructor, so a failed rollback is only logged and the
    // connection is still taken off the list.
    try {
        if (fdbxt)
            rollbackTransaction();
    } catch (const std::exception &e) {
        qCWarning(lcTransacao, "Falha ao desfazer a transação de importação: %s", e.what());
    }
    fdbxt.reset();
    const std::lock_guard trava(g_mutex);
    g_conexoes.erase(std::remove(g_conexoes.begin(), g_conexoes.end(), &m_conexao), g_conexoes.end());
}

bool TControleTransacao::EmTransacao() const noexcept { return fdbxt && fdbxt->isActive(); }

void TControleTransacao::startTransaction()
{
    if (m_conexao.InTransaction())
        return;
    m_conexao.checkConnected();
    fdbxt = std::make_unique<FbTransaction>(m_conexao.attachment());
    fQtd = 0;
}

void TControleTransacao::executeTransaction()
{
    // The test precedes the increment: call 15001 still passes with 15000 counted, and call 15002
    // commits, restarts and leaves the counter at 1.
    if (fQtd > kLimiteComandos) {
        commitTransaction();
        startTransaction();
    }
    ++fQtd;
}

void TControleTransacao::termina(bool pConfirma)
{
    // A transaction someone else began on the connection is theirs to end.
    if (m_conexao.InTransaction() && fdbxt && fdbxt->isActive()) {
        // Ownership and counter are cleared before the commit or rollback, so if that throws, the
        // controller no longer holds the failed transaction.
        std::unique_ptr<FbTransaction> tr = std::move(fdbxt);
        fQtd = 0;
        pConfirma ? tr->commit() : tr->rollback();
        return;
    }
    fdbxt.reset();
    fQtd = 0;
}

void TControleTransacao::commitTransaction() { termina(true); }

void TControleTransacao::rollbackTransaction() { termina(false); }

} // namespace tavir

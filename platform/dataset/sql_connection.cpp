/*
 * Opens and closes a Firebird attachment, runs the connect events around it, and keeps the
 * transactions begun at connection scope in a stack until they are committed or rolled back.
 * Datasets bind and unbind themselves as their connection changes, so the list holds plain
 * pointers that both sides keep current: a dataset leaves in its destructor, and the connection
 * clears the dataset's back pointer in its own. Closing runs in a fixed order: datasets,
 * transactions, attachment.
 */
#include "platform/dataset/sql_connection.h"

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/dataset/sql_data_set.h"

#include <algorithm>

namespace tavir {

TSQLConnection::TSQLConnection(const QString &name) : Name(name) {}

TSQLConnection::~TSQLConnection()
{
    // Walks a copy, since a close handler may bind or unbind datasets and so change the list.
    for (TSQLDataSet *ds : std::vector<TSQLDataSet *>(m_dataSets)) {
        try {
            ds->Close();
        } catch (...) {
            // A dataset's close handler must not stop the connection from going.
        }
        // Keeps the dataset's destructor from unbinding from a connection that is gone.
        ds->m_connection = nullptr;
    }
    m_transactions.clear();
}

void TSQLConnection::Open()
{
    // A BeforeConnect handler that calls Open again returns here instead of recursing.
    if (Connected() || m_connecting)
        return;
    m_connecting = true;
    try {
        if (BeforeConnect) {
            // Called through a copy, so the handler may replace or clear the event while it runs.
            auto handler = BeforeConnect;
            handler(*this);
        }
        if (!m_attachment.isConnected())
            m_attachment.attach(Params);
    } catch (...) {
        m_connecting = false;
        throw;
    }
    m_connecting = false;
    if (AfterConnect) {
        auto handler = AfterConnect;
        handler(*this);
    }
}

void TSQLConnection::Close()
{
    if (!Connected())
        return;
    CloseDataSets();
    if (BeforeDisconnect) {
        auto handler = BeforeDisconnect;
        handler(*this);
    }
    m_transactions.clear();
    m_attachment.detach();
    if (AfterDisconnect) {
        auto handler = AfterDisconnect;
        handler(*this);
    }
}

void TSQLConnection::checkConnected() const
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("%1: conexão com o banco de dados não está aberta.")
                                 .arg(Name.isEmpty() ? QStringLiteral("Conexão") : Name),
                             Name);
}

void TSQLConnection::StartTransaction()
{
    checkConnected();
    m_transactions.push_back(std::make_unique<FbTransaction>(m_attachment));
}

void TSQLConnection::Commit()
{
    if (m_transactions.empty() || !m_transactions.back()->isActive())
        throw EDatabaseError(QStringLiteral("Não há transação aberta para confirmar."), Name);
    // Off the stack before the commit, so a commit that raises leaves no entry behind; with two
    // started, this ends the second.
    auto tr = std::move(m_transactions.back());
    m_transactions.pop_back();
    tr->commit();
}

void TSQLConnection::Rollback()
{
    if (m_transactions.empty() || !m_transactions.back()->isActive())
        throw EDatabaseError(QStringLiteral("Não há transação aberta para desfazer."), Name);
    auto tr = std::move(m_transactions.back());
    m_transactions.pop_back();
    tr->rollback();
}

FbTransaction &TSQLConnection::currentTransaction()
{
    FbTransaction *tr = m_attachment.currentTransaction();
    if (!tr)
        throw EDatabaseError(QStringLiteral("Não há transação aberta."), Name);
    return *tr;
}

void TSQLConnection::CloseDataSets()
{
    for (TSQLDataSet *ds : std::vector<TSQLDataSet *>(m_dataSets))
        ds->Close();
}

void TSQLConnection::bind(TSQLDataSet *ds)
{
    if (std::find(m_dataSets.begin(), m_dataSets.end(), ds) == m_dataSets.end())
        m_dataSets.push_back(ds);
}

void TSQLConnection::unbind(TSQLDataSet *ds)
{
    m_dataSets.erase(std::remove(m_dataSets.begin(), m_dataSets.end(), ds), m_dataSets.end());
}

} // namespace tavir

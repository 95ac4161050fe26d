#pragma once

#include "platform/firebird/fb_attachment.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tavir {

class FbTransaction;
class TSQLDataSet;

//! The program's connection component: one attachment with a name, connect events and the
//! transaction the datasets join. "In a transaction" is the attachment's own state, so a
//! transaction opened through FbTransaction counts as well.
class TSQLConnection
{
public:
    //! Handlers of the connection's events.
    using TNotifyEvent = std::function<void(TSQLConnection &Sender)>;

    //! Not connected.
    explicit TSQLConnection(const QString &name = {});
    //! Closes the datasets bound to it and detaches.
    ~TSQLConnection();
    TSQLConnection(const TSQLConnection &) = delete;
    TSQLConnection &operator=(const TSQLConnection &) = delete;

    //! The component's name (what the errors name).
    QString Name;
    //! Where and as whom Open attaches.
    FbConnectParams Params;
    //! Before attaching; a handler may fill Params or attach the attachment itself.
    TNotifyEvent BeforeConnect;
    //! After attaching.
    TNotifyEvent AfterConnect;
    //! Before detaching.
    TNotifyEvent BeforeDisconnect;
    //! After detaching.
    TNotifyEvent AfterDisconnect;

    //! BeforeConnect, attaches unless a handler did, AfterConnect; nothing when connected.
    void Open();
    //! Closes the bound datasets, BeforeDisconnect, detaches (rolling back), AfterDisconnect.
    void Close();
    //! True while attached.
    bool Connected() const noexcept { return m_attachment.isConnected(); }
    //! Opens or closes.
    void setConnected(bool value) { value ? Open() : Close(); }

    //! True while a transaction of connection scope is open.
    bool InTransaction() const noexcept { return m_attachment.inTransaction(); }
    //! Starts a transaction of connection scope (kept here until Commit or Rollback).
    void StartTransaction();
    //! Commits the transaction StartTransaction began; raises when there is none.
    void Commit();
    //! Rolls back the transaction StartTransaction began; raises when there is none.
    void Rollback();

    //! The attachment underneath.
    FbAttachment &attachment() noexcept { return m_attachment; }
    //! The attachment underneath.
    const FbAttachment &attachment() const noexcept { return m_attachment; }
    //! The attachment's current transaction; raises EDatabaseError when none is open.
    FbTransaction &currentTransaction();
    //! Raises EDatabaseError "... não conectado" unless attached.
    void checkConnected() const;

    //! Datasets bound to the connection.
    const std::vector<TSQLDataSet *> &DataSets() const noexcept { return m_dataSets; }
    //! Closes every bound dataset.
    void CloseDataSets();

private:
    friend class TSQLDataSet;
    void bind(TSQLDataSet *ds);
    void unbind(TSQLDataSet *ds);

    FbAttachment m_attachment;
    std::vector<std::unique_ptr<FbTransaction>> m_transactions;
    std::vector<TSQLDataSet *> m_dataSets;
    bool m_connecting = false;
};

} // namespace tavir

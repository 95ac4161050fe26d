#pragma once

#include "platform/errors/errors.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace tavir {

//! A failed FTP exchange; the message is in Portuguese and names the server.
class EFtpError : public TavirError
{
public:
    using TavirError::TavirError;
};

//! How a server is reached.
struct FtpSettings
{
    enum class Security {
        //! Plain FTP: nothing is encrypted.
        None,
        //! The control connection starts plain and is upgraded with AUTH TLS before the login.
        Explicit,
        //! Encrypted from the first byte (ftps://).
        Implicit
    };

    QString host;
    int port = 21;
    QString user;
    QString password;
    Security security = Security::None;
    //! Passive data connections; false opens an active one on the control connection's address.
    bool passive = true;
    //! Trust anchors in PEM for the TLS modes; empty means the system's trust store.
    QString caFile;
    //! An HTTP proxy reached with CONNECT; an empty host means none (the environment's proxy
    //! variables are ignored too).
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    //! Seconds to establish a connection.
    long connectTimeout = 20;
    //! A transfer below one byte per second for this many seconds is given up.
    long stallTime = 60;
};

//! An FTP client over libcurl: one control connection kept between requests. The TLS modes use
//! TLS 1.2 or newer with the server's certificate and host name verified, the data connections
//! protected too; they never fall back to plain. User and password go to libcurl's options, never
//! into an address. Methods other than cancel() are for one thread at a time.
class FtpClient
{
public:
    //! Called during a transfer with the bytes so far and the bytes expected (0 when unknown).
    using Progress = std::function<void(qint64 pFeito, qint64 pTotal)>;

    explicit FtpClient(FtpSettings pSettings);
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    void setProgress(Progress pProgress) { m_progress = std::move(pProgress); }

    //! Logs in and lists the names in the login folder; the control connection stays open.
    QStringList connect();
    //! True after a successful connect() until disconnect() or a failed exchange.
    bool connected() const noexcept { return m_connected; }
    //! The size of a file relative to the login folder ("/" first or not); -1 when the server
    //! does not know it.
    qint64 size(const QString &pCaminho);
    //! Downloads a file relative to the login folder into pDestino (replaced). On failure no file
    //! is left at pDestino.
    void download(const QString &pCaminho, const QString &pDestino);
    //! Closes the control connection.
    void disconnect();
    //! Stops a request in progress as soon as libcurl reports back (within a second), and every
    //! later one; safe from any thread.
    void cancel() noexcept { m_cancelado = true; }
    bool cancelado() const noexcept { return m_cancelado; }

    //! The address of a file on the server (no credentials in it).
    QString url(const QString &pCaminho) const;

private:
    struct Handle;
    void prepara(const QString &pCaminho);
    void executa(const QString &pOque);

    FtpSettings m_settings;
    std::unique_ptr<Handle> m_handle;
    Progress m_progress;
    std::atomic<bool> m_cancelado{false};
    bool m_connected = false;
};

} // namespace tavir

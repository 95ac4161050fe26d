#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class QLocalServer;
class QLocalSocket;

// The link between the program and the signer it starts: a local socket in this user's private
// folder (0700) named by a random token that the program passes on the signer's command line.
// Two frames cross it, the signer's heartbeat and its answer (UTF-16 text). Only a peer of this
// user whose process is the one the program started is heard; any other connection is closed
// unread.

namespace tavir::winmsg {

//! The program's end: one server per request.
class LinkServer : public QObject
{
    Q_OBJECT
public:
    explicit LinkServer(QObject *parent = nullptr);
    ~LinkServer() override;

    //! Starts listening under a new random token and returns it. Raises TavirError when the
    //! socket cannot be made.
    QString open();
    //! Stops listening and drops every connection.
    void close();
    const QString &token() const { return m_token; }
    //! The only process whose connections are heard; 0 (the default) hears none.
    void acceptOnly(qint64 pid) { m_pid = pid; }
    //! Reads what the heard peers already sent, for a peer that wrote and went away.
    void drain();
    //! Connections closed unread because their process was not the one started.
    int refusedCount() const { return m_refused; }

signals:
    //! The signer announced itself.
    void heartbeat();
    //! The signer's answer text (its first NUL, if any, ends it).
    void answer(const QString &text);
    //! The last heard connection closed.
    void peerLost();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void onDisconnected(QLocalSocket *socket);

    std::unique_ptr<QLocalServer> m_server;
    QString m_token;
    qint64 m_pid = 0;
    int m_refused = 0;
    struct Peer
    {
        QLocalSocket *socket;
        QByteArray buffer;
    };
    std::vector<Peer> m_peers;
};

//! The signer's end. Its frames may be sent from any thread (the heartbeat runs on its own); each
//! frame goes out whole.
class LinkClient
{
public:
    LinkClient();
    ~LinkClient();
    LinkClient(const LinkClient &) = delete;
    LinkClient &operator=(const LinkClient &) = delete;

    //! Connects to the program's link named by the token (32 hexadecimal digits); false when there
    //! is none or when the socket's server runs as another user.
    bool connectTo(const QString &token, int timeoutMs = 5000);
    bool sendHeartbeat();
    //! Sends the answer: the verdict, CR LF, the message and any further lines, as UTF-16 text.
    bool sendAnswer(const QString &text);
    //! Waits until the program closes the connection; true when it did.
    bool waitForClosed(int timeoutMs);
    //! The program closed the connection (or it was never made); does not wait.
    bool peerClosed();
    void close();

private:
    bool send(char kind, const QByteArray &payload);
    std::mutex m_mutex;
    int m_fd = -1;
};

//! The socket path of a token in this user's private folder; empty for a token that is not 32
//! hexadecimal digits.
QString linkPath(const QString &token);

} // namespace tavir::winmsg

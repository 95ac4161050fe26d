/*
 * Carries heartbeats and text answers one way, from a signer process to the program, over a
 * Unix-domain socket whose path is derived from a random token. LinkServer::open() makes the token
 * and listens; LinkClient::connectTo() turns the same token into the same path, then sends frames
 * that the server reassembles and emits as signals. Each end checks the other's user through the
 * kernel, and the server also compares the process id with m_pid, which has to be set after open()
 * because open() clears it.
 */
#include "platform/winmsg/signer_link.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavir::winmsg {

namespace {

Q_LOGGING_CATEGORY(lcLink, TAVIR_LOG_CATEGORY)

constexpr char kHeartbeat = 1;
constexpr char kAnswer = 2;
// An answer can hold 524,288 UTF-16 units at most; the server drops the connection on a longer
// frame instead of buffering it.
constexpr quint32 kMaxPayload = 1u << 20;
constexpr int kHeader = 5;

quint32 le32(const char *p)
{
    // char may be signed, so each byte goes through uchar first; otherwise 0x80 would spread ones
    // over the higher bytes. The bytes 00 01 00 00 give 256.
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8 | quint32(uchar(p[2])) << 16 | quint32(uchar(p[3])) << 24;
}

QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    // Padding keeps each word at eight digits, 0x1f giving 0000001f, so the token has the 32
    // digits linkPath() asks for.
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

} // namespace

QString linkPath(const QString &token)
{
    static const QRegularExpression valid(QStringLiteral("^[0-9a-f]{32}$"));
    // The token becomes part of a file name, so one with a slash, a dot or uppercase letters gives
    // an empty path, which connectTo() reports as failure.
    if (!valid.match(token).hasMatch())
        return QString();
    const QString nome = QStringLiteral("/link-") + token;
    const QString path = AppPaths::privateScratchDir() + nome;
    // A socket's path has room for 107 bytes, and the server is first made in a folder named after
    // it with a few characters more: under a long temporary folder the link goes to a short
    // private folder of this user instead (both ends of the link compute the same path).
    constexpr qsizetype kFolgaDoServidor = 16;
    // sun_path has 108 bytes on Linux, so a path of up to 91 encoded bytes passes; "/link-" and
    // the token take 38, which leaves 53 for the folder.
    if (QFile::encodeName(path).size() + kFolgaDoServidor < qsizetype(sizeof(sockaddr_un::sun_path)))
        return path;
    return AppPaths::ensurePrivateDir(QStringLiteral("/tmp/tavir-link-") + QString::number(getuid())) + nome;
}

// --- Server ----------------------------------------------------------------------------------

LinkServer::LinkServer(QObject *parent) : QObject(parent)
{
}

LinkServer::~LinkServer()
{
    close();
}

QString LinkServer::open()
{
    close();
    m_token = newToken();
    const QString path = linkPath(m_token);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &LinkServer::onNewConnection);
    if (!m_server->listen(path))
        throw TavirError(QStringLiteral("Não foi possível abrir a comunicação com o módulo assinador: %1")
                             .arg(m_server->errorString()));
    return m_token;
}

void LinkServer::close()
{
    for (Peer &peer : m_peers) {
        // Signals are cut first: abort() would otherwise run onDisconnected(), which erases from
        // m_peers during this loop and emits peerLost for a close the program asked for.
        peer.socket->disconnect(this);
        peer.socket->abort();
        peer.socket->deleteLater();
    }
    m_peers.clear();
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    m_pid = 0;
}

void LinkServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        ucred cred{};
        socklen_t size = sizeof cred;
        const bool known = getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0;
        if (!known || cred.uid != ::geteuid() || m_pid == 0 || qint64(cred.pid) != m_pid) {
            // Not the process this request started: closed without reading a byte.
            ++m_refused;
            qCWarning(lcLink) << "conexão recusada no link do assinador: processo" << (known ? cred.pid : -1);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_peers.push_back({socket, {}});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

// Also runs on disconnection and from drain(), so it may find nothing new. An unfinished frame
// waits in the peer's buffer. A heartbeat is 01 00 00 00 00, and the answer "Ok" is 02 04 00 00 00
// 4F 00 6B 00.
void LinkServer::onReadyRead(QLocalSocket *socket)
{
    auto it = std::find_if(m_peers.begin(), m_peers.end(), [socket](const Peer &p) { return p.socket == socket; });
    if (it == m_peers.end())
        return;
    it->buffer += socket->readAll();
    // Frames: kind (1 byte), payload length (4 bytes, little-endian), payload.
    for (;;) {
        QByteArray &buffer = it->buffer;
        if (buffer.size() < kHeader)
            return;
        const char kind = buffer[0];
        const quint32 length = le32(buffer.constData() + 1);
        // Checked before the payload is complete, so a wrong length is not waited for. After a bad
        // header the start of the next frame is unknown, hence the whole connection is dropped.
        if ((kind != kHeartbeat && kind != kAnswer) || length > kMaxPayload || length % 2) {
            qCWarning(lcLink) << "quadro inválido no link do assinador";
            socket->abort();
            return;
        }
        if (buffer.size() < kHeader + qsizetype(length))
            return;
        const QByteArray payload = buffer.mid(kHeader, length);
        // Removed before the signal, so a handler that calls drain() does not get the same frame
        // again.
        buffer.remove(0, kHeader + length);
        if (kind == kHeartbeat) {
            emit heartbeat();
        } else {
            QString text(reinterpret_cast<const QChar *>(payload.constData()), payload.size() / 2);
            const qsizetype nul = text.indexOf(QChar(0));
            if (nul >= 0)
                text.truncate(nul);
            emit answer(text);
        }
        // A handler may have closed the link.
        it = std::find_if(m_peers.begin(), m_peers.end(), [socket](const Peer &p) { return p.socket == socket; });
        if (it == m_peers.end())
            return;
    }
}

void LinkServer::onDisconnected(QLocalSocket *socket)
{
    auto it = std::find_if(m_peers.begin(), m_peers.end(), [socket](const Peer &p) { return p.socket == socket; });
    if (it == m_peers.end())
        return;
    // Reads what is left first, so an answer sent just before the client exits still arrives. Its
    // handler may call close(), hence the second search.
    onReadyRead(socket);
    it = std::find_if(m_peers.begin(), m_peers.end(), [socket](const Peer &p) { return p.socket == socket; });
    if (it == m_peers.end())
        return;
    m_peers.erase(it);
    socket->deleteLater();
    if (m_peers.empty())
        emit peerLost();
}

void LinkServer::drain()
{
    if (m_server && m_server->hasPendingConnections())
        onNewConnection();
    // A copy, because reading emits signals whose handlers can change m_peers. waitForReadyRead(0)
    // looks for data without waiting for the event loop.
    const std::vector<Peer> peers = m_peers;
    for (const Peer &peer : peers) {
        peer.socket->waitForReadyRead(0);
        onReadyRead(peer.socket);
    }
}

// --- Client ----------------------------------------------------------------------------------

LinkClient::LinkClient() = default;

LinkClient::~LinkClient()
{
    close();
}

bool LinkClient::connectTo(const QString &token, int timeoutMs)
{
    close();
    const QByteArray path = QFile::encodeName(linkPath(token));
    sockaddr_un addr{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0) {
            // Only a server of this user is spoken to.
            ucred cred{};
            socklen_t size = sizeof cred;
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != ::geteuid()) {
                qCWarning(lcLink) << "servidor do link de outro usuário recusado";
                ::close(fd);
                return false;
            }
            std::lock_guard lock(m_mutex);
            m_fd = fd;
            return true;
        }
        // Saved at once, since close() can change errno. One try is made even with a timeout of 0.
        const int erro = errno;
        ::close(fd);
        // A full backlog is worth another try; a missing socket is not.
        if ((erro != EAGAIN && erro != EINTR) || clock.elapsed() >= timeoutMs)
            return false;
        ::usleep(50000);
    }
}

bool LinkClient::send(char kind, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(kind);
    const quint32 n = quint32(payload.size());
    for (int i = 0; i < 4; ++i)
        frame.append(char((n >> (8 * i)) & 0xFF));
    frame.append(payload);
    // Held for the whole frame, so a heartbeat from another thread cannot land inside an answer.
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return false;
    qsizetype sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process. After a short write of 4 out of 9 bytes, the loop sends the other 5.
        const ssize_t w = ::send(m_fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        sent += w;
    }
    return true;
}

bool LinkClient::sendHeartbeat()
{
    return send(kHeartbeat, QByteArray());
}

bool LinkClient::sendAnswer(const QString &text)
{
    // UTF-16 in the machine's order (little-endian here), without a terminating zero.
    return send(kAnswer, QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
}

bool LinkClient::waitForClosed(int timeoutMs)
{
    int fd;
    {
        // The lock covers just the copy of the descriptor, so heartbeats can still be sent while
        // poll() waits.
        std::lock_guard lock(m_mutex);
        fd = m_fd;
    }
    if (fd < 0)
        return true;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Kept at zero or above, since poll() takes a negative timeout as no limit.
        const int left = int(std::max<qint64>(0, timeoutMs - clock.elapsed()));
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        // poll() wakes for data as well as for the end of the stream; peerClosed() tells them
        // apart and discards the data.
        if (peerClosed())
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
    }
}

bool LinkClient::peerClosed()
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return true;
    char buffer[256];
    for (;;) {
        // Must not block while the mutex is held. Zero bytes means the server closed its end;
        // EAGAIN means it is open with nothing to read, and errors other than EINTR count as
        // closed.
        const ssize_t r = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (r == 0)
            return true;
        if (r > 0)
            continue;  // the program sends nothing; whatever came is dropped
        if (errno == EINTR)
            continue;
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

void LinkClient::close()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace tavir::winmsg

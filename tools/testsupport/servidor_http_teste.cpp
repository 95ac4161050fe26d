/*
 * Two loopback servers over plain POSIX sockets, both on a port chosen by the system. The
 * answering one runs a single thread that takes one connection at a time: it reads the request,
 * looks its path up among the published bodies, replies and closes. Tests publish from their own
 * threads, so the bodies and the last proxy host are guarded by m_mutex, while the flags and the
 * counter are atomic. The mute one only listens.
 */
#include "tools/testsupport/servidor_http_teste.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tavir::test {

namespace {

// Returns a listening socket, owned by the caller, and puts its port in porta. Throws if the
// socket cannot be made, bound or listened on.
int escutaLoopback(int &porta)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        throw std::runtime_error("socket");
    int um = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(s, 16) != 0) {
        ::close(s);
        throw std::runtime_error("bind/listen");
    }
    // The bind asked for port 0, so the number the system really gave has to be read back, in
    // network byte order.
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
    porta = ntohs(a.sin_port);
    return s;
}

// send may take only part of the data: if 60000 of 100000 bytes go first, the next call starts at
// byte 60000. MSG_NOSIGNAL turns a connection closed by the client into an error return; otherwise
// SIGPIPE could end the whole test process.
void enviaTudo(int c, const QByteArray &dados)
{
    qsizetype feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::send(c, dados.constData() + feito, size_t(dados.size() - feito), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        feito += n;
    }
}

} // namespace

ServidorHttpTeste::ServidorHttpTeste()
{
    // The socket must exist before the thread starts, since the thread polls it straight away.
    m_socket = escutaLoopback(m_porta);
    m_thread = std::thread([this] { atende(); });
}

ServidorHttpTeste::~ServidorHttpTeste()
{
    // The order matters: the flag ends the loop, the join waits for it, and only then is the
    // socket closed, so the thread never polls a closed descriptor.
    m_parar = true;
    m_thread.join();
    ::close(m_socket);
}

QString ServidorHttpTeste::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_porta);
}

QString ServidorHttpTeste::ultimoPedidoViaProxy() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_viaProxy;
}

void ServidorHttpTeste::publica(const QString &caminho, const QByteArray &corpo)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_respostas[caminho] = corpo;
}

void ServidorHttpTeste::atende()
{
    while (!m_parar) {
        // The 50 ms limit lets the loop look at m_parar even when no client comes.
        pollfd p {m_socket, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int c = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        QByteArray pedido;
        char buf[4096];
        // Reads up to the blank line that ends the headers. It also stops at 64 KiB, after 2
        // seconds of silence or when the client closes, and goes on with what it has.
        while (!pedido.contains("\r\n\r\n") && pedido.size() < 65536) {
            pollfd q {c, POLLIN, 0};
            if (::poll(&q, 1, 2000) <= 0)
                break;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            pedido.append(buf, qsizetype(n));
        }
        if (m_mudo) {
            if (pedido.startsWith("GET "))
                ++m_pedidos;
            // Held open without an answer until the client closes it.
            while (!m_parar && m_mudo) {
                // What the client still sends is read and dropped; a recv of 0 or less means it
                // has gone. Stopping the server or turning silence off also ends the hold, and the
                // connection then closes without an answer.
                pollfd q {c, POLLIN, 0};
                if (::poll(&q, 1, 50) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0)
                    break;
            }
            ::close(c);
            continue;
        }
        // "GET /x.crl HTTP/1.0" splits into the method, the target at index 1 and the version.
        const QList<QByteArray> linha = pedido.left(pedido.indexOf("\r\n")).split(' ');
        QByteArray resposta;
        bool achou = false;
        QByteArray corpo;
        if (linha.size() >= 2 && linha[0] == "GET") {
            ++m_pedidos;
            // Held only for the lookup and not while sending, so a slow client does not block
            // publica.
            std::lock_guard<std::mutex> g(m_mutex);
            // A request through a proxy names the whole URL: the path is what follows its host.
            QString alvo = QString::fromLatin1(linha[1]);
            if (alvo.startsWith(QLatin1String("http://"))) {
                const qsizetype barra = alvo.indexOf(QLatin1Char('/'), 7);
                m_viaProxy = alvo.left(barra < 0 ? alvo.size() : barra);
                alvo = barra < 0 ? QStringLiteral("/") : alvo.mid(barra);
            }
            const auto it = m_respostas.find(alvo);
            if (it != m_respostas.end()) {
                achou = true;
                corpo = it->second;
            }
        }
        if (achou)
            resposta = "HTTP/1.0 200 OK\r\nContent-Type: application/pkix-crl\r\nContent-Length: "
                       + QByteArray::number(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo;
        else
            resposta = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        enviaTudo(c, resposta);
        ::close(c);
    }
}

ServidorMudoTeste::ServidorMudoTeste()
{
    // No thread is needed: the system completes connections into the listen queue by itself, and
    // nobody takes them out.
    m_socket = escutaLoopback(m_porta);
}

ServidorMudoTeste::~ServidorMudoTeste()
{
    ::close(m_socket);
}

QString ServidorMudoTeste::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_porta);
}

} // namespace tavir::test

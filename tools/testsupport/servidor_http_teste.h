#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace tavir::test {

//! A small HTTP/1.0 server on the loopback address for tests (revocation lists and the like): it
//! answers GET with the bytes published under the path, 404 otherwise, from a thread of its own;
//! asked as a proxy, it answers for any host.
class ServidorHttpTeste
{
public:
    ServidorHttpTeste();
    ~ServidorHttpTeste();
    ServidorHttpTeste(const ServidorHttpTeste &) = delete;
    ServidorHttpTeste &operator=(const ServidorHttpTeste &) = delete;

    int porta() const noexcept { return m_porta; }
    //! "http://127.0.0.1:<porta>".
    QString base() const;
    //! Publishes (or replaces) the answer for `caminho` ("/x.crl").
    void publica(const QString &caminho, const QByteArray &corpo);
    //! While set, requests are read and counted but never answered: the connection is held until
    //! the client gives up.
    void silencia(bool mudo) { m_mudo = mudo; }
    //! GET requests received so far (answered or held).
    int pedidos() const noexcept { return m_pedidos.load(); }
    //! "http://host[:port]" of the last request made to it as a proxy; empty when none was.
    QString ultimoPedidoViaProxy() const;

private:
    void atende();

    int m_socket = -1;
    int m_porta = 0;
    std::atomic<bool> m_parar{false};
    std::atomic<bool> m_mudo{false};
    std::atomic<int> m_pedidos{0};
    mutable std::mutex m_mutex;
    std::map<QString, QByteArray> m_respostas;
    QString m_viaProxy;
    std::thread m_thread;
};

//! A listening loopback socket that never accepts nor answers: a connection to it is made by
//! the system, and the request then waits for ever.
class ServidorMudoTeste
{
public:
    ServidorMudoTeste();
    ~ServidorMudoTeste();
    ServidorMudoTeste(const ServidorMudoTeste &) = delete;
    ServidorMudoTeste &operator=(const ServidorMudoTeste &) = delete;
    QString base() const;

private:
    int m_socket = -1;
    int m_porta = 0;
};

} // namespace tavir::test

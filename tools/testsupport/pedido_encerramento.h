#pragma once

// A request to end the program made by a window test as the system makes it (SIGTERM to the test's
// own process), with the program's handlers taken for the test's life and the close the program
// runs once the running work has stopped counted.

#include "platform/processes/sinal_encerramento.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

namespace tavir::test {

class TPedidoEncerramentoTeste
{
public:
    TPedidoEncerramentoTeste()
    {
        TTrabalhoEmCurso::aoTerminar([this] { ++m_fechos; });
    }
    ~TPedidoEncerramentoTeste() { TTrabalhoEmCurso::aoTerminar({}); }
    TPedidoEncerramentoTeste(const TPedidoEncerramentoTeste &) = delete;
    TPedidoEncerramentoTeste &operator=(const TPedidoEncerramentoTeste &) = delete;

    //! Sends the request (once), noting whether long work was marked as running then.
    void pede()
    {
        if (m_pedido)
            return;
        m_pedido = true;
        m_emCurso = TTrabalhoEmCurso::algum();
        std::raise(SIGTERM);
    }
    bool pedido() const noexcept { return m_pedido; }
    //! The request came while the work was marked: the close waited for it.
    bool comTrabalhoEmCurso() const noexcept { return m_emCurso; }
    //! Turns the event loop until the close was called, for at most five seconds; how many times.
    int fechos()
    {
        QElapsedTimer espera;
        espera.start();
        while (m_fechos == 0 && espera.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return m_fechos;
    }

private:
    TSinalEncerramento m_sinal{[] {}};
    bool m_pedido = false, m_emCurso = false;
    int m_fechos = 0;
};

} // namespace tavir::test

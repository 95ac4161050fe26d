#include "platform/processes/sinal_encerramento.h"

#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

TEST(SinalEncerramento, SigtermBecomesACallInTheEventLoopAndTheDefaultComesBack)
{
    int pedidos = 0;
    {
        tavir::TSinalEncerramento sinal([&pedidos] { ++pedidos; });
        ASSERT_EQ(0, std::raise(SIGTERM));
        // The handler only notes it; the call waits for the event loop.
        EXPECT_EQ(0, pedidos);
        QElapsedTimer t;
        t.start();
        while (pedidos == 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(1, pedidos);
        // A second one while the first was being read is a second call.
        ASSERT_EQ(0, std::raise(SIGTERM));
        t.restart();
        while (pedidos == 1 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(2, pedidos);
        EXPECT_THROW(tavir::TSinalEncerramento outro([] {}), tavir::TavirError);
        // A library that set its own handler since gives the signal back.
        std::signal(SIGTERM, SIG_IGN);
        sinal.reinstala();
        ASSERT_EQ(0, std::raise(SIGTERM));
        t.restart();
        while (pedidos == 2 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(3, pedidos);
    }
    struct sigaction atual = {};
    ASSERT_EQ(0, ::sigaction(SIGTERM, nullptr, &atual));
    EXPECT_EQ(SIG_DFL, atual.sa_handler);
}

// Ctrl+C and a closed terminal are requests to end as SIGTERM is; a request that comes while work
// runs waits for its end, and the work's end calls the hook once.
TEST(SinalEncerramento, SigintESighupSaoPedidosEOTrabalhoEmCursoAdiaOFecho)
{
    int pedidos = 0, ganchos = 0;
    std::vector<bool> comTrabalho;
    {
        tavir::TSinalEncerramento sinal([&] {
            ++pedidos;
            comTrabalho.push_back(tavir::TTrabalhoEmCurso::algum());
        });
        tavir::TTrabalhoEmCurso::aoTerminar([&] { ++ganchos; });
        const auto espera = [](const std::function<bool()> &feito) {
            QElapsedTimer t;
            t.start();
            while (!feito() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        };
        for (const int s : {SIGINT, SIGHUP}) {
            const int antes = pedidos;
            ASSERT_EQ(0, std::raise(s));
            espera([&] { return pedidos > antes; });
            EXPECT_EQ(pedidos, antes + 1) << s;
        }
        EXPECT_TRUE(tavir::encerramentoPedido());
        EXPECT_EQ(ganchos, 0);
        {
            const tavir::TTrabalhoEmCurso trabalho;
            ASSERT_EQ(0, std::raise(SIGTERM));
            espera([&] { return pedidos == 3; });
            EXPECT_EQ(ganchos, 0);
        }
        espera([&] { return ganchos > 0; });
        EXPECT_EQ(ganchos, 1);
        tavir::TTrabalhoEmCurso::aoTerminar({});
    }
    EXPECT_EQ(comTrabalho, (std::vector<bool>{false, false, true}));
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction atual = {};
        ASSERT_EQ(0, ::sigaction(s, nullptr, &atual));
        EXPECT_EQ(SIG_DFL, atual.sa_handler) << s;
    }
}

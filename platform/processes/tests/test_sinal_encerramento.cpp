#include "platform/processes/sinal_encerramento.h"

#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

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

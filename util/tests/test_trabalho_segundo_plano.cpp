#include "util/trabalho_segundo_plano.h"

#include "platform/errors/errors.h"
#include "platform/processes/sinal_encerramento.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace {

// Work on the worker thread counts as running work for the request to end the program, as long
// as it runs and not after, also when it fails; the close it held up is called after it once.
TEST(TrabalhoSegundoPlano, ConstaComoTrabalhoEmCursoEnquantoCorre)
{
    int fechos = 0;
    tavir::TTrabalhoEmCurso::aoTerminar([&] { ++fechos; });
    std::atomic<bool> viuEmCurso{false};
    const auto espera = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    {
        // Noted by hand: the request the close waits for.
        const tavir::TSinalEncerramento sinal([] {});
        ASSERT_EQ(0, std::raise(SIGTERM));
        for (const bool falha : {false, true}) {
            SCOPED_TRACE(falha ? "com falha" : "sem falha");
            fechos = 0;
            viuEmCurso = false;
            bool falhou = false;
            try {
                tavir::executaEmSegundoPlano(QStringLiteral("Teste"), [&](tavir::TAcompanhamento &) {
                    viuEmCurso = true;
                    if (falha)
                        throw tavir::TavirError(QStringLiteral("falha do trabalho"));
                });
            } catch (const tavir::TavirError &) {
                falhou = true;
            }
            EXPECT_EQ(falhou, falha);
            EXPECT_TRUE(viuEmCurso);
            EXPECT_FALSE(tavir::TTrabalhoEmCurso::algum());
            espera();
            EXPECT_EQ(fechos, 1);
        }
    }
    tavir::TTrabalhoEmCurso::aoTerminar({});
}

// While it runs, the marker is there (read from the window's thread, where the request comes).
TEST(TrabalhoSegundoPlano, OMarcadorValeDuranteOTrabalho)
{
    std::atomic<bool> comecou{false}, pode{false};
    bool durante = false;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] {
        if (comecou && !pode) {
            durante = tavir::TTrabalhoEmCurso::algum();
            pode = true;
        }
    });
    t.start(5);
    tavir::executaEmSegundoPlano(QStringLiteral("Teste"), [&](tavir::TAcompanhamento &) {
        comecou = true;
        while (!pode)
            std::this_thread::yield();
    });
    EXPECT_TRUE(durante);
    EXPECT_FALSE(tavir::TTrabalhoEmCurso::algum());
}

} // namespace

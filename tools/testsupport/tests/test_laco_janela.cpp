// The gap meter sees a loop that turns freely as short gaps and a blocked thread as one long gap,
// the blocked time at the end of a measure included.

#include "tools/testsupport/laco_janela.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

void giraLaco(int pMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < pMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(MedidorDoLaco, LacoLivreTemIntervalosCurtos)
{
    MedidorDoLaco m;
    giraLaco(300);
    EXPECT_GE(m.voltas(), 5);
    EXPECT_LT(m.maiorIntervaloMs(), 200);
}

TEST(MedidorDoLaco, LinhaBloqueadaEhUmIntervaloLongo)
{
    MedidorDoLaco m;
    giraLaco(60);
    QThread::msleep(400);
    giraLaco(60);
    EXPECT_GE(m.maiorIntervaloMs(), 400);
    EXPECT_GE(m.maiorAtrasoMs(), 380);
    EXPECT_GE(m.imprime(QStringLiteral("bloqueio de teste")), 400);
}

TEST(MedidorDoLaco, BloqueioNoFimContaSemNovaVolta)
{
    MedidorDoLaco m;
    giraLaco(60);
    QThread::msleep(300);
    EXPECT_GE(m.maiorIntervaloMs(), 300);
}

} // namespace
} // namespace tavir::test

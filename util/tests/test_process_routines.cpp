/*
 * Checks running a program to its end and pausing the caller. executaEAguarda starts a program
 * with a list of arguments, serves the Qt event loop while it waits, and returns the exit code;
 * failures come back as exceptions whose type tells a failed start from an abnormal end. aguarda,
 * by contrast, holds the thread without serving events. The tests use ordinary Unix programs and
 * measure real time, so their bounds leave room for a slow machine.
 */
#include "util/process_routines.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavir;

TEST(ProcessRoutines, ReturnsTheExitCode)
{
    struct Row { const char *script; int code; };
    const Row rows[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(executaEAguarda(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(r.script)}), r.code);
    }
}

TEST(ProcessRoutines, AProgramThatOutlivesItsLimitIsKilled)
{
    QElapsedTimer clock;
    clock.start();
    try {
        // The limit is in milliseconds, while the message gives it in seconds with a decimal
        // comma: 300 becomes "0,3 segundos".
        executaEAguarda(QStringLiteral("sleep"), {QStringLiteral("30")}, 300);
        ADD_FAILURE() << "no error";
    } catch (const EProcessError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("sleep")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("0,3 segundos")));
    }
    // The lower bound shows that the limit was waited out; the upper one, far below the 30 seconds
    // asked of sleep, shows that the child was not left to finish.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 10000);
    // A limit of 0 is refused as out of range; it does not mean "no limit".
    EXPECT_THROW(executaEAguarda(QStringLiteral("sleep"), {QStringLiteral("1")}, 0), ERangeError);
}

TEST(ProcessRoutines, StartAndAbnormalEndAreReported)
{
    const QString missing = QStringLiteral("programa-que-nao-existe-tavir");
    try {
        executaEAguarda(missing);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(missing));
    }
    // The shell starts and then kills itself by signal, so there is no exit code to return. That
    // is EProcessError, whereas a program that cannot be started gives EInOutError.
    EXPECT_THROW(executaEAguarda(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}),
                 EProcessError);
}

TEST(ProcessRoutines, ArgumentsReachTheProgramAsTheyAre)
{
    // No shell sees the argument, so ";" and blanks stay part of one file name.
    const QString odd = test::tempDir() + QStringLiteral("/a b;touch pego");
    EXPECT_EQ(executaEAguarda(QStringLiteral("touch"), {odd}), 0);
    EXPECT_TRUE(QFileInfo::exists(odd));
    // Had a shell split the argument at ";", touch would have made "pego" in the working
    // directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pego")));
}

TEST(ProcessRoutines, EventsAreServedWhileWaiting)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    EXPECT_EQ(executaEAguarda(QStringLiteral("sleep"), {QStringLiteral("0.4")}), 0);
    // In 0.4 seconds a 20 ms timer can fire about 20 times; asking for 5 allows for a loaded
    // machine.
    EXPECT_GE(ticks, 5);
}

TEST(ProcessRoutines, AguardaBlocksForTheWholeTime)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(aguarda(120));
    EXPECT_GE(clock.elapsed(), 120);
    // A 5 ms timer falls due many times in 120 ms, so zero ticks proves that aguarda does not run
    // the event loop.
    EXPECT_EQ(ticks, 0);
}

/*
 * Runs an outside program to its end, or blocks for a given time. executaEAguarda checks the
 * limit, starts the process, polls it against a clock and turns each failure into an exception, so
 * a returned number is the program's own exit code.
 */
#include "util/process_routines.h"

#include "platform/errors/errors.h"
#include "platform/format/numbers.h"
#include "util/text_routines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace tavir {

int executaEAguarda(const QString &program, const QStringList &arguments, int limiteMs)
{
    if (limiteMs <= 0)
        throw ERangeError(QStringLiteral("Tempo limite inválido para executar o programa %1: %2 ms.")
                              .arg(program)
                              .arg(limiteMs));
    const QString name = tiraEspacos(program);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setProgram(name);
    process.setArguments(arguments);
    process.start();
    // Waits without a time limit for the start; the clock for limiteMs begins only after it.
    if (!process.waitForStarted(-1))
        throw EInOutError(QStringLiteral("Não foi possível executar o programa %1: %2").arg(name, process.errorString()));

    // Poll every 10 ms and serve the event loop in between, so the windows keep painting.
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(10)) {
        // waitForFinished also gives false when the process has already ended, for instance during
        // processEvents; without this check the loop would run on until the limit.
        if (process.state() == QProcess::NotRunning)
            break;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        if (clock.elapsed() >= limiteMs) {
            process.kill();
            // kill only asks for the end, so this waits until the process is really gone before
            // the QProcess is destroyed.
            process.waitForFinished(-1);
            throw EProcessError(QStringLiteral("O programa %1 não terminou em %2 segundos e foi encerrado.")
                                    .arg(name, format::formatGeneral(limiteMs / 1000.0L)));
        }
    }
    // The exit code has a meaning only after a normal exit, so a crash must be sorted out first.
    if (process.exitStatus() != QProcess::NormalExit)
        throw EProcessError(QStringLiteral("O programa %1 terminou de forma anormal.").arg(name));
    return process.exitCode();
}

bool aguarda(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
    return true;
}

} // namespace tavir

#pragma once

#include "platform/winmsg/signer_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

namespace tavir::test {

//! What a stub of the program's end of the link saw of one run of the real signer.
struct RodadaKeldor
{
    QList<qint64> pulsos;    //!< ms from the start, one per heartbeat
    QStringList respostas;   //!< every answer frame
    qint64 respostaMs = -1;  //!< when the first answer arrived
    qint64 fimMs = -1;       //!< when the process ended; -1: still running at the limit (then killed)
    int codigo = -1;
    QByteArray erros;        //!< the signer's standard error
};

//! Runs `programa` with `args` ("@" stands for the link's identifier) against a link server that
//! records the frames; `fechaNoPulso` closes the link at the first heartbeat, as a program that
//! gave up would.
inline RodadaKeldor rodaKeldor(const QString &programa, QStringList args, const QProcessEnvironment &ambiente,
                               int limiteMs = 20000, bool fechaNoPulso = false)
{
    RodadaKeldor r;
    winmsg::LinkServer link;
    const QString token = link.open();
    for (QString &a : args)
        if (a == u"@")
            a = token;
    QElapsedTimer relogio;
    QEventLoop laco;
    QObject::connect(&link, &winmsg::LinkServer::heartbeat, &laco, [&] {
        r.pulsos << relogio.elapsed();
        if (fechaNoPulso)
            link.close();
    });
    QObject::connect(&link, &winmsg::LinkServer::answer, &laco, [&](const QString &texto) {
        if (r.respostaMs < 0)
            r.respostaMs = relogio.elapsed();
        r.respostas << texto;
    });
    QProcess p;
    QProcessEnvironment env = ambiente;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QObject::connect(&p, &QProcess::finished, &laco, [&](int codigo) {
        r.fimMs = relogio.elapsed();
        r.codigo = codigo;
        laco.quit();
    });
    relogio.start();
    p.start(programa, args);
    if (!p.waitForStarted(10000))
        return r;
    link.acceptOnly(p.processId());
    QTimer::singleShot(limiteMs, &laco, &QEventLoop::quit);
    laco.exec();
    link.drain();
    QCoreApplication::processEvents();
    link.drain();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        r.fimMs = -1;
    }
    r.erros = p.readAllStandardError();
    return r;
}

} // namespace tavir::test

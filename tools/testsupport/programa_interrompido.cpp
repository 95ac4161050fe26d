/*
 * Frames a child program that gets killed midway: the first function starts the data module and
 * hands it to the caller's body, and the second is what a body calls at the step where it is to be
 * killed.
 */
#include "tools/testsupport/programa_interrompido.h"

#include "database/datamodules/dm.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace tavir::test {

int executaProgramaInterrompido(int argc, char **argv, qsizetype pArgumentos,
                                const std::function<int(TDM &, const QStringList &)> &pCorpo)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != pArgumentos)
        return 2;
    TPastasPrograma pastas;
    pastas.instalacao = args[1];
    pastas.dados = args[2];
    pastas.pastaTrava = args[3];
    try {
        TDMControleBaseDados controle;
        TDM dm(controle, pastas);
        // Set before DataModuleCreate so that a question asked while starting already finds its
        // answer.
        dm.OnPergunta = [](const QString &) { return true; };
        if (!dm.DataModuleCreate())
            return 1;
        return pCorpo(dm, args);
    } catch (const TavirError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}

void avisaEEsperaSerMorto(const QString &pAviso)
{
    std::printf("%s\n", pAviso.toUtf8().constData());
    // Output to a pipe is held in a buffer, so without the flush a reader would not see the line
    // while this process sleeps.
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

} // namespace tavir::test

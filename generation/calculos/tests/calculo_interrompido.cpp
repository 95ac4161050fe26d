// Starts the main data module over the given folders, opens the period and runs its automatic
// calculations; when the first derived record is about to be stored (the clean-up already done)
// it prints "calculando" and waits there until it is killed.
// Arguments: installation folder, data folder, lock folder, period.

#include "generation/calculos/motor_geracao.h"
#include "generation/calculos/prepara_automaticos.h"
#include "generation/tests/periodo_aberto.h"
#include "platform/errors/errors.h"
#include "rules/interface_registro.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <cstdio>

using namespace tavir;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    try {
        test::TPeriodoFilho filho(args);
        if (!filho.abre(args[4].toInt()))
            return 1;
        TPreparaAutomaticos runner(filho.dm());
        runner.PreparaMotor = [](TcaMotorGeracao &motor) {
            motor.AntesDeImportar = [](TInterfaceRegistro &ir) {
                if (ir.IdRegistro().endsWith(QLatin1String("001")))
                    return;
                std::printf("calculando\n");
                std::fflush(stdout);
                for (;;)
                    QThread::sleep(1);
            };
        };
        runner.executaCalculosAutomaticos(true, false, false);
        return 3;
    } catch (const TavirError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}

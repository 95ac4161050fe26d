// Starts the main data module over the given folders and backs a period up into a folder with the
// archives' clock at 17/12/2026 10:30:15; as the given entry starts, the entries before it are
// already in the partial archive: it prints "copiando <entry>" and waits there until it is killed.
// Arguments: installation folder, data folder, lock folder, period, fiscal period (MMYYYY),
// target folder, entry to wait at.

#include "database/datamodules/dm.h"
#include "maintenance/copia_seguranca.h"
#include "tools/testsupport/programa_interrompido.h"

#include <cstdio>

using namespace tavir;

int main(int argc, char **argv)
{
    return test::executaProgramaInterrompido(argc, argv, 8, [](TDM &dm, const QStringList &args) {
        TDMCopiaSeguranca copia(dm);
        copia.Relogio = [] { return QDateTime(QDate(2026, 12, 17), QTime(10, 30, 15)); };
        copia.AoIniciarEntrada = [&](const QString &pEntrada) {
            if (pEntrada == args[7])
                test::avisaEEsperaSerMorto(QStringLiteral("copiando ") + pEntrada);
        };
        QString nome, msg;
        const bool ok = copia.CriarCopia(args[4].toInt(), args[5], args[6], nome, msg, true);
        std::fprintf(stderr, "%s %s\n", ok ? "copiado" : "falhou", msg.toLocal8Bit().constData());
        return 3;
    });
}

// Starts the main data module over the given folders and backs a period up into a folder with the
// archives' clock at 17/12/2026 10:30:15; as the given entry starts, the entries before it are
// already in the partial archive: it prints "copiando <entry>" and waits there until it is killed.
// Arguments: installation folder, data folder, lock folder, period, fiscal period (MMYYYY),
// target folder, entry to wait at.

#include "database/datamodules/dm.h"
#include "maintenance/copia_seguranca.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <cstdio>

using namespace tavir;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8)
        return 2;
    TPastasPrograma pastas;
    pastas.instalacao = args[1];
    pastas.dados = args[2];
    pastas.pastaTrava = args[3];
    pastas.nomePrograma = QStringLiteral("TAVIR");
    try {
        TDMControleBaseDados controle;
        TDM dm(controle, pastas);
        dm.OnPergunta = [](const QString &) { return true; };
        if (!dm.DataModuleCreate())
            return 1;
        TDMCopiaSeguranca copia(dm);
        copia.Relogio = [] { return QDateTime(QDate(2026, 12, 17), QTime(10, 30, 15)); };
        copia.AoIniciarEntrada = [&](const QString &pEntrada) {
            if (pEntrada != args[7])
                return;
            std::printf("copiando %s\n", pEntrada.toUtf8().constData());
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        };
        QString nome, msg;
        const bool ok = copia.CriarCopia(args[4].toInt(), args[5], args[6], nome, msg, true);
        std::fprintf(stderr, "%s %s\n", ok ? "copiado" : "falhou", msg.toLocal8Bit().constData());
        return 3;
    } catch (const TavirError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}

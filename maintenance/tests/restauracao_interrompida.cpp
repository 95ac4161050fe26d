// Starts the main data module over the given folders and restores the archive over the period
// it replaces; once the period's rows are written and the completing transaction is open, it
// prints "gravando <number>" and waits there until it is killed.
// Arguments: installation folder, data folder, lock folder, the archive.

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_controle_base_dados.h"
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
    if (args.size() != 5)
        return 2;
    TPastasPrograma pastas;
    pastas.instalacao = args[1];
    pastas.dados = args[2];
    pastas.pastaTrava = args[3];
    try {
        TDMControleBaseDados controle;
        TDM dm(controle, pastas);
        dm.OnPergunta = [](const QString &) { return true; };
        if (!dm.DataModuleCreate())
            return 1;
        TDMCopiaSeguranca copia(dm);
        copia.AoGravarTabela = [&](const QString &pTabela) {
            if (pTabela != QLatin1String("CONTRIBUINTE"))
                return;
            std::printf("gravando %d\n", copia.CodMovimentoNovo);
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        };
        QString msg;
        const int r = copia.RestaurarCopia(args[4], msg, true, true, false, false);
        std::fprintf(stderr, "%d %s\n", r, msg.toLocal8Bit().constData());
        return 3;
    } catch (const TavirError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}

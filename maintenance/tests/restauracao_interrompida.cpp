// Starts the main data module over the given folders and restores the archive over the period
// it replaces; once the period's rows are written and the completing transaction is open, it
// prints "gravando <number>" and waits there until it is killed.
// Arguments: installation folder, data folder, lock folder, the archive.

#include "database/datamodules/dm.h"
#include "maintenance/copia_seguranca.h"
#include "tools/testsupport/programa_interrompido.h"

#include <cstdio>

using namespace tavir;

int main(int argc, char **argv)
{
    return test::executaProgramaInterrompido(argc, argv, 5, [](TDM &dm, const QStringList &args) {
        TDMCopiaSeguranca copia(dm);
        copia.AoGravarTabela = [&](const QString &pTabela) {
            if (pTabela == QLatin1String("CONTRIBUINTE"))
                test::avisaEEsperaSerMorto(QStringLiteral("gravando %1").arg(copia.CodMovimentoNovo));
        };
        QString msg;
        const int r = copia.RestaurarCopia(args[4], msg, true, true, false, false);
        std::fprintf(stderr, "%d %s\n", r, msg.toLocal8Bit().constData());
        return 3;
    });
}

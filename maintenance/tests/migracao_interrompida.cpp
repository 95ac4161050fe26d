// A migration run that stops for good in the middle of its steps, for the test that kills it:
// arguments the installation folder, the data folder, the older folder and a file it writes once
// the temporary database holds the first rows.

#include "database/datamodules/dm.h"
#include "maintenance/migracao_zet.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 5)
        return 2;
    tavir::TPastasPrograma pastas;
    pastas.instalacao = a[1];
    pastas.dados = a[2];
    tavir::TMigracaoZET m(pastas, {});
    m.Ambiente.ProcessoEmExecucao = [](const QString &) { return false; };
    m.Ambiente.AntesDoPasso = [&](const QString &p) {
        if (p != QLatin1String("MigraIdentificacao"))
            return;
        QFile f(a[4]);
        if (f.open(QIODevice::WriteOnly))
            f.write("parado");
        f.close();
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    if (!m.CarregaDados(a[3]))
        return 3;
    m.Migrar();
    return 4;
}

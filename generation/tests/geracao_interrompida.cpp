// Starts the main data module over the given folders, opens the period and writes blocks 0 and 9
// into the file; after the given number of lines it prints "gerando" and waits there until it
// is killed. With a record id as seventh argument it writes the whole period instead and waits
// at the first line of that record.
// Arguments: installation folder, data folder, lock folder, period, file, lines [, record id].

#include "generation/gerador_arquivo.h"
#include "generation/gerador_periodo.h"
#include "generation/tests/periodo_aberto.h"
#include "generation/uv_bloco.h"
#include "periods/matriz_obrigatoriedade.h"
#include "rules/interface_registro.h"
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
    if (args.size() != 7 && args.size() != 8)
        return 2;
    const QString idEspera = args.size() == 8 ? args[7] : QString();
    try {
        test::TPeriodoFilho filho(args);
        if (!filho.abre(args[4].toInt()))
            return 1;
        TDM &dm = filho.dm();
        TMatrizObrigatoriedade &matriz = filho.matriz();
        const int limite = args[6].toInt();
        int linhas = 0;
        matriz.OnGerarRegistro = [&](TInterfaceRegistro *ir, bool &) {
            if (++linhas < limite || (!idEspera.isEmpty() && ir->IdRegistro() != idEspera))
                return;
            std::printf("gerando\n");
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        };
        if (idEspera.isEmpty())
            gerarArquivoBlocos(dm, args[5], {&TuvBloco0::classe(), &TuvBloco9::classe()});
        else
            gerarArquivoPeriodoCompleto(dm, args[5]);
        return 3;
    } catch (const TavirError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}

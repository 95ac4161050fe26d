// Starts the main data module over the given folders, opens the period and posts its pending
// documents; when the run's progress reaches the given position (its transaction holding what it
// wrote so far) it prints "gravando <position>" and waits there until it is killed.
// Arguments: installation folder, data folder, lock folder, period, "mantendo" or "sobrescrevendo",
// position to wait at.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "documents/gravacao_pendentes.h"
#include "platform/dataset/client_data_set.h"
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
    if (args.size() != 7)
        return 2;
    TPastasPrograma pastas;
    pastas.instalacao = args[1];
    pastas.dados = args[2];
    pastas.pastaTrava = args[3];
    pastas.nomePrograma = QStringLiteral("TAVIR");
    const int movimento = args[4].toInt();
    const bool mantem = args[5] == QLatin1String("mantendo");
    const int parada = args[6].toInt();
    try {
        TDMControleBaseDados controle;
        TDM dm(controle, pastas);
        dm.OnPergunta = [](const QString &) { return true; };
        if (!dm.DataModuleCreate())
            return 1;
        // The identification is read whole, as the tests' data module reads it.
        if (TClientDataSet *ident = dm.FindClientDataSet(QStringLiteral("cdsIdentificacao")))
            ident->setCommandText(QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
        dm.ContextoAplicacao()->DadosMovimento().atualizaDados(movimento);
        dm.ContextoAplicacao()->DadosIdentificacao().atualizaDados(movimento);
        if (dm.MovimentoAberto() != movimento)
            return 1;
        const documents::TResultadoGravacao r = documents::GravaLancamentosPendentes(dm, mantem, [&](int pPosicao, int) {
            if (pPosicao != parada)
                return;
            std::printf("gravando %d\n", pPosicao);
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        });
        std::fprintf(stderr, "%s\n", r.Sucesso ? "the run ended before its stop" : r.Erro.toLocal8Bit().constData());
        return 3;
    } catch (const TavirError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}

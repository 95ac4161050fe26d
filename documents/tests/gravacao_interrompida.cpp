// Starts the main data module over the given folders, opens the period and posts its pending
// documents; when the run's progress reaches the given position (its transaction holding what it
// wrote so far) it prints "gravando <position>" and waits there until it is killed.
// Arguments: installation folder, data folder, lock folder, period, "mantendo" or "sobrescrevendo",
// position to wait at.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "documents/gravacao_pendentes.h"
#include "platform/dataset/client_data_set.h"
#include "tools/testsupport/programa_interrompido.h"

#include <cstdio>

using namespace tavir;

int main(int argc, char **argv)
{
    return test::executaProgramaInterrompido(argc, argv, 7, [](TDM &dm, const QStringList &args) {
        const int movimento = args[4].toInt();
        const bool mantem = args[5] == QLatin1String("mantendo");
        const int parada = args[6].toInt();
        // The identification is read whole, as the tests' data module reads it.
        if (TClientDataSet *ident = dm.FindClientDataSet(QStringLiteral("cdsIdentificacao")))
            ident->setCommandText(QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
        dm.ContextoAplicacao()->DadosMovimento().atualizaDados(movimento);
        dm.ContextoAplicacao()->DadosIdentificacao().atualizaDados(movimento);
        if (dm.MovimentoAberto() != movimento)
            return 1;
        const documents::TResultadoGravacao r = documents::GravaLancamentosPendentes(dm, mantem, [&](int pPosicao, int) {
            if (pPosicao == parada)
                test::avisaEEsperaSerMorto(QStringLiteral("gravando %1").arg(pPosicao));
        });
        std::fprintf(stderr, "%s\n", r.Sucesso ? "the run ended before its stop" : r.Erro.toLocal8Bit().constData());
        return 3;
    });
}

// Starts the main data module over the given folders, opens the period and writes blocks 0 and 9
// into the file; after the given number of lines it prints "gerando" and waits there until it
// is killed. With a record id as seventh argument it writes the whole period instead and waits
// at the first line of that record.
// Arguments: installation folder, data folder, lock folder, period, file, lines [, record id].

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "generation/gerador_arquivo.h"
#include "generation/gerador_periodo.h"
#include "generation/util_validacao.h"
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
        TDMConsulta consulta(dm);
        TUtilValidacao::RegistrarContextoAplicacao(dm.ContextoAplicacao());
        dm.ContextoAplicacao()->DadosMovimento().atualizaDados(args[4].toInt());
        TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
        matriz.carregaRegistrosObrigatoriedade(*dm.Contexto());
        matriz.setObrigatoriedadeValidacaoMovimento(QStringLiteral("D"));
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

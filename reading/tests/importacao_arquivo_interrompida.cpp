// Starts the main data module over the given folders and imports a record file; once the import
// has committed its first blocks and holds more in an open transaction, it prints
// "importando <period>" and waits there until it is killed.
// Arguments: installation folder, data folder, lock folder, record file, record id to wait at.

#include "database/datamodules/dm.h"
#include "platform/errors/errors.h"
#include "reading/importacao_arquivo.h"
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
    if (args.size() != 6)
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
        TOpcoesImportacaoArquivo opcoes;
        opcoes.Arquivo = args[4];
        opcoes.AntesDeImportar = [&](const TInterfaceRegistro &r, qint64) {
            if (r.IdRegistro() != args[5])
                return;
            std::printf("importando %d\n", dm.MovimentoAberto());
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        };
        const TResultadoImportacaoArquivo r = TImportacaoArquivo(dm).Executa(opcoes);
        std::fprintf(stderr, "%s\n%s\n", r.Erro.toLocal8Bit().constData(), r.Criticas.join(QLatin1Char('\n')).toLocal8Bit().constData());
        return 3;
    } catch (const TavirError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}

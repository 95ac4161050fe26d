// Starts the main data module over the given folders and imports a record file; once the import
// has committed its first blocks and holds more in an open transaction, it prints
// "importando <period>" and waits there until it is killed.
// Arguments: installation folder, data folder, lock folder, record file, record id to wait at
// (or "concluindo": once the new period has taken the old one's place, before its derived values).

#include "database/datamodules/dm.h"
#include "reading/importacao_arquivo.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/programa_interrompido.h"

#include <cstdio>

using namespace tavir;

int main(int argc, char **argv)
{
    return test::executaProgramaInterrompido(argc, argv, 6, [](TDM &dm, const QStringList &args) {
        TOpcoesImportacaoArquivo opcoes;
        opcoes.Arquivo = args[4];
        opcoes.AntesDeImportar = [&](const TInterfaceRegistro &r, qint64) {
            if (r.IdRegistro() == args[5])
                test::avisaEEsperaSerMorto(QStringLiteral("importando %1").arg(dm.MovimentoAberto()));
        };
        opcoes.Progresso = [&](const QString &texto) {
            if (args[5] == QLatin1String("concluindo") && texto == QLatin1String("Concluindo o movimento..."))
                test::avisaEEsperaSerMorto(QStringLiteral("importando %1").arg(dm.MovimentoAberto()));
        };
        const TResultadoImportacaoArquivo r = TImportacaoArquivo(dm).Executa(opcoes);
        std::fprintf(stderr, "%s\n%s\n", r.Erro.toLocal8Bit().constData(), r.Criticas.join(QLatin1Char('\n')).toLocal8Bit().constData());
        return 3;
    });
}

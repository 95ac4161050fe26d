// TAVIR: starts the main data module over the user's database and, until the main window exists,
// reports what started.

#include "database/datamodules/dm.h"
#include "layout/contexto_zet.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void escreve(const QString &texto)
{
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%s\n", t.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("TAVIR"));

    tavir::TDMControleBaseDados controle;
    tavir::TDM dm(controle);
    dm.OnMensagem = [](tavir::TTipoMensagem tipo, const QString &texto) {
        switch (tipo) {
        case tavir::TTipoMensagem::Erro:
            escreve(QStringLiteral("Erro: ") + texto);
            break;
        case tavir::TTipoMensagem::Aviso:
            escreve(QStringLiteral("Aviso: ") + texto);
            break;
        default:
            escreve(texto);
            break;
        }
    };
    // Without a window there is nobody to ask: a missing database is created.
    dm.OnPergunta = [](const QString &) { return true; };

    // A refused start has already said why; its exit code tells a calling script it did not start.
    if (!dm.DataModuleCreate())
        return 1;

    tavir::TTabelaVersaoDados &versao = controle.ControleBaseDados.ControleCriacao().TabelaVersaoDados();
    const QString esquema = tavir::TScriptSQL::textoVersao(versao.Versao(), versao.ReleaseVersao());
    const tavir::TPastasPrograma &pastas = dm.Pastas();
    std::printf("TAVIR iniciado.\n");
    std::printf("  Pasta do programa: %s\n", pastas.instalacao.toLocal8Bit().constData());
    std::printf("  Pasta de dados: %s\n", pastas.dados.toLocal8Bit().constData());
    std::printf("  Base de dados: %s (versão %s)\n",
                controle.ControleBaseDados.DadosConexao().caminhoLocal().toLocal8Bit().constData(),
                esquema.toLocal8Bit().constData());
    std::printf("  Regras de validação: %s (versão %s)\n", dm.DiretorioRegras.toLocal8Bit().constData(),
                dm.Contexto()->VersaoXML.toLocal8Bit().constData());
    std::printf("  Tabelas do leiaute: %d conjuntos de dados\n", int(dm.DataSetsLeiaute().size()));
    std::printf("A janela principal ainda não foi construída; o TAVIR termina aqui.\n");
    return 0;
}

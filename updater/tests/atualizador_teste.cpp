// The updater without a window, for tests: prints each message as "mensagem: <text>" and ends
// with 0 (updated), 1 (nothing to do) or 2 (failed); given a step, it kills itself there.

#include "updater/atualizacao_tavir.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "uso: atualizador_teste <programa> <pasta de instalação> <pasta de dados> [<passo>]\n");
        return 64;
    }
    tavir::TOpcoesAtualizacao opcoes;
    opcoes.programa = QString::fromLocal8Bit(argv[1]);
    opcoes.pastaInstalacao = QString::fromLocal8Bit(argv[2]);
    opcoes.pastaDados = QString::fromLocal8Bit(argv[3]);
    opcoes.espera.esperas = 3;
    opcoes.espera.intervaloMs = 100;
    opcoes.mensagem = [](const QString &texto) {
        std::printf("mensagem: %s\n", texto.toUtf8().constData());
        std::fflush(stdout);
    };
    const char *abortar = argc > 4 ? argv[4] : nullptr;
    opcoes.aoPasso = [abortar](const char *passo) {
        if (abortar && std::strcmp(passo, abortar) == 0)
            std::raise(SIGKILL);
    };
    switch (tavir::TAtualizacaoTAVIR(opcoes).executa()) {
    case tavir::TResultadoAtualizacao::Atualizada:
        return 0;
    case tavir::TResultadoAtualizacao::Nada:
        return 1;
    case tavir::TResultadoAtualizacao::Falhou:
        break;
    }
    return 2;
}

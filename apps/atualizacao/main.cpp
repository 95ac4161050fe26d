// AtualizacaoTAVIR: finishes an update of TAVIR. Its window's timer replaces the executable in
// its own folder by the package TAVIR left in the data folder, starts TAVIR again and ends.
// "--captura-tela ARQUIVO" also saves a picture of the window once it is shown. Asked to end
// (SIGTERM, SIGINT, SIGHUP) before the replacement began, it ends with code 1 and changes nothing;
// once begun, the replacement finishes in order first.

#include "platform/paths/app_paths.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/ui/aplicacao.h"
#include "platform/ui/traduz_recursos.h"
#include "updater/ui/frm_atualiza_tavir.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    tavir::instalaSinaisEncerramento();
    QString captura;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--captura-tela") == 0)
            captura = QString::fromLocal8Bit(argv[i + 1]);

    tavir::TAplicacao app(argc, argv);
    app.setApplicationName(QStringLiteral("AtualizacaoTAVIR"));
    app.setQuitOnLastWindowClosed(false);
    // Qt's own texts and dates in Portuguese, then the program's texts for the platform's.
    tavir::carregaTraducaoQt();
    tavir::traduzRecursos();

    tavir::TOpcoesAtualizacao opcoes;
    opcoes.pastaInstalacao = tavir::AppPaths::installDir();
    opcoes.pastaDados = tavir::AppPaths::userDataDir();
    tavir::TFrmAtualizaTAVIR frm(opcoes);
    int rc = 0;
    const tavir::TSinalEncerramento sinal([&frm, &rc] {
        if (frm.Timer1->isActive()) {
            frm.Timer1->stop();
            std::fprintf(stderr, "A atualização do TAVIR foi interrompida antes de começar: o sistema pediu o encerramento.\n");
            rc = 1;
            QCoreApplication::exit(1);
        }
    });
    if (!captura.isEmpty())
        QTimer::singleShot(300, &frm, [&frm, &captura, &rc] {
            if (!frm.grab().save(captura)) {
                std::fprintf(stderr, "Não foi possível gravar a imagem da janela em %s\n", captura.toLocal8Bit().constData());
                rc = 1;
            }
        });
    frm.show();
    const int saida = app.exec();
    return rc ? rc : saida;
}

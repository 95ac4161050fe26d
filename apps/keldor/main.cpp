// KELDOR, the signer: started by TAVIR with four arguments (mode, link identifier, request file,
// the request's check text), it runs the one request and answers TAVIR over the link. Asked to end
// (SIGTERM, SIGINT, SIGHUP), the box it shows gives way as a cancel, the request ends in order and
// the program ends with code 1.

#include "platform/processes/sinal_encerramento.h"
#include "platform/ui/aplicacao.h"
#include "platform/ui/traduz_recursos.h"
#include "signer/ui/frm_assinador_zet.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    tavir::instalaSinaisEncerramento();
    tavir::TAplicacao app(argc, argv);
    app.setApplicationName(QStringLiteral("keldor"));
    app.setApplicationDisplayName(QStringLiteral("Assinador"));
    app.setQuitOnLastWindowClosed(false);
    // Qt's own texts and dates in Portuguese, then the program's texts for the platform's.
    tavir::carregaTraducaoQt();
    tavir::traduzRecursos();
    QStringList argumentos = QCoreApplication::arguments();
    argumentos.removeFirst();
    tavir::TfrmAssinadorZET frm(argumentos);
    const tavir::TSinalEncerramento sinal([] {
        // The box of the request gives way as a cancel would.
        if (QWidget *caixa = QApplication::activeModalWidget())
            caixa->close();
    });
    const int rc = frm.Executar();
    return tavir::encerramentoPedido() ? 1 : rc;
}

// KELDOR, the signer: started by TAVIR with four arguments (mode, link identifier, request file,
// the request's check text), it runs the one request and answers TAVIR over the link.

#include "platform/ui/aplicacao.h"
#include "platform/ui/traduz_recursos.h"
#include "signer/ui/frm_assinador_zet.h"

int main(int argc, char **argv)
{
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
    return frm.Executar();
}

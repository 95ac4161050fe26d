// Runs the transmission of period 1 of a prepared fixture folder, as the program would, for the
// test that kills it after the server accepted the capsule:
//   transmissao_interrompida <fixture folder>

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "media/assinador.h"
#include "media/ger_midia.h"
#include "platform/errors/errors.h"
#include "webservices/transmissao.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    using namespace tavir;
    const QString raiz = QString::fromLocal8Bit(argv[1]);
    TdmGerMidia::setConfiguracaoAssinador([](TdmAssinador &a) {
        a.setIntervaloEspera(250);
        a.setProgramaAssinador(QStringLiteral(TAVIR_ASSINADOR_FALSO));
    });
    TPastasPrograma pastas;
    pastas.instalacao = raiz + QStringLiteral("/instalacao");
    pastas.dados = raiz + QStringLiteral("/dados");
    pastas.pastaTrava = raiz + QStringLiteral("/trava");
    TDMControleBaseDados controle;
    TDM dm(controle, pastas);
    dm.OnPergunta = [](const QString &) { return true; };
    if (!dm.DataModuleCreate())
        return 3;
    TDMConsultasPesquisa consultas(dm);
    TTransmissao t(dm, consultas);
    try {
        t.RealizarTransmissao(1);
    } catch (const TavirError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

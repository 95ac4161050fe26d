// Builds one capsule and is killed by the test while it does: arguments media folder, record
// text, application certificate. It says "inicio" on its standard output before it starts.

#include "media/assinador.h"
#include "media/ger_midia.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    tavir::TdmGerMidia::setConfiguracaoAssinador([](tavir::TdmAssinador &a) {
        a.setIntervaloEspera(250);
        a.setProgramaAssinador(QStringLiteral(TAVIR_ASSINADOR_FALSO));
    });
    std::puts("inicio");
    std::fflush(stdout);
    try {
        QString capsula, crc, protocolo, recibo;
        QDateTime quando;
        tavir::TdmGerMidia::gerarMidia(QStringLiteral("TAVIR"), QStringLiteral("1"), QStringLiteral("0"),
                                       QStringLiteral("1"), QStringLiteral("C"), args[1], QString(), args[3], args[2],
                                       QString(), QStringLiteral("CAPSULA"), QStringLiteral("zet"), capsula, crc,
                                       protocolo, recibo, quando, {}, QStringLiteral("N"));
    } catch (const tavir::TavirError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

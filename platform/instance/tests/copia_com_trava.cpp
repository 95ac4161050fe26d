// Takes the guard named by the first argument in the folder of the second, prints "pronto" (or
// "recusado") and waits until it is killed.

#include "platform/instance/app_copies.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    tavir::TAppCopies guarda(args[1], args[2]);
    const bool ok = guarda.adquirir();
    std::printf("%s\n", ok ? "pronto" : "recusado");
    std::fflush(stdout);
    if (!ok)
        return 1;
    for (;;)
        pause();
}

// Writes a plain INI file enciphered, in the form the program reads its enciphered settings.
//   cifra_ini <INI em claro> <INI cifrado>

#include "platform/errors/errors.h"
#include "util/cripto_ini_file.h"
#include "util/ini_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "uso: cifra_ini <INI em claro> <INI cifrado>\n");
        return 2;
    }
    try {
        const tavir::TIniFile claro(args[1]);
        QFile::remove(args[2]);
        tavir::TCriptoIniFile cifrado(args[2]);
        cifrado.SetStrings(claro.GetStrings());
        cifrado.UpdateFile();
    } catch (const tavir::TavirError &e) {
        std::fprintf(stderr, "cifra_ini: %s\n", e.what());
        return 1;
    }
    return 0;
}

/*
 * Locates the program's settings file and takes the PKCS#11 module path from it, building a new
 * reader on each call.
 */
#include "signer/configuracao_certificados.h"

#include "platform/certstore/pkcs11_token.h"
#include "platform/paths/app_paths.h"
#include "util/ini_file.h"

namespace tavir {

QString TConfiguracaoCertificados::arquivoConfiguracoes()
{
    return AppPaths::programDir() + QLatin1Char('/') + AppPaths::programName() + QStringLiteral(".ini");
}

QString TConfiguracaoCertificados::ModuloPKCS11()
{
    const TIniFile ini(arquivoConfiguracoes());
    // A missing key gives the empty default and trimming empties a blank value, so one test covers
    // both.
    const QString modulo = ini.ReadString(QStringLiteral("Certificados"), QStringLiteral("ModuloPKCS11"), QString()).trimmed();
    return modulo.isEmpty() ? Pkcs11Token::defaultModulePath() : modulo;
}

} // namespace tavir

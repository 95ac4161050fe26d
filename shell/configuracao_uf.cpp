/*
 * Reads the CONFIG_UF version from the enciphered config_uf.ini by deciphering the text, splitting
 * it into lines and parsing those lines as an ini file held in memory.
 */
#include "shell/configuracao_uf.h"

#include "database/datamodules/dm.h"
#include "platform/errors/errors.h"
#include "util/mem_ini_file.h"
#include "util/string_cipher.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tavir {

QString versaoConfiguracaoUF(const TPastasPrograma &pPastas)
{
    const QString arquivo = pPastas.leitura(QStringLiteral("config_uf.ini"));
    if (!QFileInfo::exists(arquivo))
        throw EInOutError(QStringLiteral("Arquivo \"config_uf.ini\" não existe,  reinstale o TAVIR!"), arquivo);
    // Read only: the installation's copy is never written back.
    static const QRegularExpression quebra(QStringLiteral("\r\n|\n|\r"));
    MemIniFile ini;
    // CRLF stands first in the pattern, so a Windows line ending counts as one break and leaves no
    // empty line.
    ini.SetStrings(lerArquivoDecifrado(arquivo).split(quebra));
    return ini.ReadString(QStringLiteral("VERSAO"), QStringLiteral("CONFIG_UF"), QString());
}

} // namespace tavir

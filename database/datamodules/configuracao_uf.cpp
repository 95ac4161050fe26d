#include "database/datamodules/configuracao_uf.h"

#include "database/datamodules/dm.h"
#include "platform/errors/errors.h"
#include "util/mem_ini_file.h"
#include "util/string_cipher.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tavir {

namespace {

// Read afresh each time: the update may replace the file while the program runs.
void leConfiguracao(const TPastasPrograma &pPastas, MemIniFile &pIni)
{
    const QString arquivo = pPastas.leitura(QStringLiteral("config_uf.ini"));
    if (!QFileInfo::exists(arquivo))
        throw EInOutError(QStringLiteral("Arquivo \"config_uf.ini\" não existe,  reinstale o TAVIR!"), arquivo);
    // Read only: the installation's copy is never written back.
    static const QRegularExpression quebra(QStringLiteral("\r\n|\n|\r"));
    pIni.SetStrings(lerArquivoDecifrado(arquivo).split(quebra));
}

} // namespace

QString versaoConfiguracaoUF(const TPastasPrograma &pPastas)
{
    MemIniFile ini;
    leConfiguracao(pPastas, ini);
    return ini.ReadString(QStringLiteral("VERSAO"), QStringLiteral("CONFIG_UF"), QString());
}

QString mecanismoIdentificacaoGNRE(const TPastasPrograma &pPastas, const QString &pUF)
{
    MemIniFile ini;
    leConfiguracao(pPastas, ini);
    const QString valor = ini.ReadString(pUF.trimmed().toUpper(), QStringLiteral("MECANISMO_IDENTIFICACAO_GNRE"), QStringLiteral("N"));
    return valor.left(1).toUpper();
}

QString mecanismoIdentificacao(const TPastasPrograma &pPastas, const QString &pUF, const QString &pPadrao)
{
    MemIniFile ini;
    leConfiguracao(pPastas, ini);
    const QString valor = ini.ReadString(pUF.trimmed().toUpper(), QStringLiteral("MECANISMO_IDENTIFICACAO"), pPadrao);
    return valor.isEmpty() ? pPadrao : valor.left(1).toUpper();
}

} // namespace tavir

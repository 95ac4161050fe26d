/*
 * Answers single questions about the state settings from config_uf.ini, at the path the program's
 * folders give for reading. The state code is trimmed and upper-cased to match the section names,
 * and nothing is kept here between calls. Most answers are fields of a TConfiguracaoUF; the others
 * are read directly by section and key.
 */
#include "database/datamodules/configuracao_uf.h"

#include "database/datamodules/dm.h"
#include "webservices/configuracao_uf.h"

namespace tavir {

namespace {

const QString kArquivo = QStringLiteral("config_uf.ini");

// Sections are the state codes in upper case.
std::unique_ptr<TConfiguracaoUF> configuracao(const TPastasPrograma &pPastas, const QString &pUF)
{
    return TConfiguracaoUF::ObterConfiguracaoUf(pUF.trimmed().toUpper(), pPastas.leitura(kArquivo));
}

} // namespace

QString versaoConfiguracaoUF(const TPastasPrograma &pPastas)
{
    return configuracao(pPastas, QString())->Versao;
}

QString mecanismoIdentificacaoGNRE(const TPastasPrograma &pPastas, const QString &pUF)
{
    return configuracao(pPastas, pUF)->MecanismoIdentificacaoGNRE;
}

QString mecanismoIdentificacao(const TPastasPrograma &pPastas, const QString &pUF, const QString &pPadrao)
{
    // The settings object fills in "N" itself, which could not be told from a stored "N", so any
    // other default needs the direct read.
    if (pPadrao == QLatin1String("N"))
        return configuracao(pPastas, pUF)->MecanismoIdentificacao;
    // Another default than the settings' own "N".
    return lerChaveConfiguracaoUF(pPastas.leitura(kArquivo), pUF.trimmed().toUpper(), QStringLiteral("MECANISMO_IDENTIFICACAO"), pPadrao)
        .left(1)
        .toUpper();
}

QString mecanismoTransmissao(const TPastasPrograma &pPastas, const QString &pUF)
{
    return configuracao(pPastas, pUF)->MecanismoTransmissao;
}

QString sitioAdministracaoTributaria(const TPastasPrograma &pPastas)
{
    return lerChaveConfiguracaoUF(pPastas.leitura(kArquivo), QStringLiteral("GERAL"), QStringLiteral("SITIO_ADMINISTRACAO_TRIBUTARIA"), QString())
        .trimmed();
}

} // namespace tavir

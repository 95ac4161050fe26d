/*
 * Deciphers the settings file into memory and picks one state's values out of it, the state's code
 * being the section name. Both public ways in, the single key and the whole settings object, load
 * through le and treat an empty value like a missing key. Nothing is kept between calls, so each
 * one reads and deciphers the file again.
 */
#include "webservices/configuracao_uf.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "util/mem_ini_file.h"
#include "util/string_cipher.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tavir {

namespace {

const QString kArquivo = QStringLiteral("config_uf.ini");

// A key present with an empty value reads as absent.
QString texto(const MemIniFile &ini, const QString &secao, const char *chave, const QString &padrao = QString())
{
    const QString valor = ini.ReadString(secao, QLatin1String(chave), QString());
    return valor.isEmpty() ? padrao : valor;
}

// The default is applied before the cut and the upper-casing, so a stored "normal" and a default
// "N" both give "N".
QString mecanismo(const MemIniFile &ini, const QString &secao, const char *chave, const char *padrao)
{
    return texto(ini, secao, chave, QLatin1String(padrao)).left(1).toUpper();
}

// Read only: deciphered into memory, never written back over the installation's copy.
void le(const QString &pArquivo, MemIniFile &ini)
{
    // The message names the fixed file name even when another copy was asked for; the path
    // actually tried travels as the exception's second argument.
    if (!QFileInfo(pArquivo).isFile())
        throw EInOutError(QStringLiteral("Arquivo \"%1\" não existe,  reinstale o TAVIR!").arg(kArquivo), pArquivo);
    // "\r\n" has to come first among the alternatives, otherwise each Windows line end would count
    // as two breaks and add an empty line.
    static const QRegularExpression quebra(QStringLiteral("\r\n|\n|\r"));
    ini.SetStrings(lerArquivoDecifrado(pArquivo).split(quebra));
}

} // namespace

QString lerChaveConfiguracaoUF(const QString &pArquivo, const QString &pSecao, const QString &pChave, const QString &pPadrao)
{
    MemIniFile ini;
    le(pArquivo, ini);
    const QString valor = ini.ReadString(pSecao, pChave, QString());
    return valor.isEmpty() ? pPadrao : valor;
}

std::unique_ptr<TConfiguracaoUF> TConfiguracaoUF::ObterConfiguracaoUf(const QString &pUf)
{
    // The path is resolved on each call, so a copy that appears in the data folder later is picked
    // up by the next one.
    return ObterConfiguracaoUf(pUf, AppPaths::readPath(kArquivo));
}

std::unique_ptr<TConfiguracaoUF> TConfiguracaoUF::ObterConfiguracaoUf(const QString &pUf, const QString &pArquivo)
{
    MemIniFile ini;
    // Loaded before pUf is looked at, so a missing file raises even when no state is given.
    le(pArquivo, ini);

    auto c = std::make_unique<TConfiguracaoUF>();
    // The trimming serves this test only; the section is looked up with pUf exactly as passed.
    if (!pUf.trimmed().isEmpty()) {
        const QString &s = pUf;
        c->Uf = pUf;
        // The fallbacks differ from key to key ("N", "W", "L", "F"), so a state's section needs to
        // list just what departs from them.
        c->MecanismoIdentificacao = mecanismo(ini, s, "MECANISMO_IDENTIFICACAO", "N");
        c->MecanismoIdentificacaoGNRE = mecanismo(ini, s, "MECANISMO_IDENTIFICACAO_GNRE", "N");
        c->PermitirEditarGNRE = mecanismo(ini, s, "PERMITIR_EDITAR_GNRE", "N");
        c->MecanismoTransmissao = mecanismo(ini, s, "MECANISMO_TRANSMISSAO", "W");
        c->MecanismoIdentificacaoConsultarCadastro = mecanismo(ini, s, "MECANISMO_IDENTIFICACAO_CONSULTAR_CADASTRO", "L");
        c->MecanismoObterDadosContribuinte = mecanismo(ini, s, "MECANISMO_OBTERDADOSCONTRIBUINTE", "N");
        c->MecanismoVerificaVersao = mecanismo(ini, s, "MECANISMO_VERIFICA_VERSAO", "F");
        // The key's name does not follow the member's here; existing files depend on the spelling
        // in the string.
        c->PermitirGNREOrigem = mecanismo(ini, s, "MECANISMO_PERMITIRGNREORIGEM", "N");
        c->WebServiceWSDL = texto(ini, s, "WEBSERVICE_WSDL");
        c->WebServiceURL = texto(ini, s, "WEBSERVICE_URL");
        c->WebServiceSVC = texto(ini, s, "WEBSERVICE_SVC");
        c->WebServicePRT = texto(ini, s, "WEBSERVICE_PRT");
        c->WebServiceNSFAULT = texto(ini, s, "WEBSERVICE_NSFAULT");
        c->WebServiceNSEXCEPTION = texto(ini, s, "WEBSERVICE_NSEXCEPTION");
        c->WebServiceSoapAction = texto(ini, s, "WEBSERVICE_SOAPACTION");
        c->WebServiceAtualizacao = texto(ini, s, "WEBSERVICE_ATUALIZACAO");
        c->FtpHost = texto(ini, s, "FTP_HOST");
        c->FtpDirR = texto(ini, s, "FTP_DIRR");
        c->FtpLogin = texto(ini, s, "FTP_LOGIN");
        c->FtpSenha = texto(ini, s, "FTP_SENHA");
        // Port 0 stands for a key that is absent.
        c->FtpPorta = ini.ReadInteger(s, QStringLiteral("FTP_PORTA"), 0);
        // Unlike the mechanism members this one is not upper-cased, so code that compares it must
        // expect the letter as the file has it.
        c->FtpSeguro = texto(ini, s, "FTP_SEGURO", QStringLiteral("N")).left(1);
        // Passive mode is on unless the file says otherwise, and only an upper-case "S" counts as
        // yes. Without a state this line is not reached and the member stays false.
        c->FtpPassivo = texto(ini, s, "FTP_PASSIVO", QStringLiteral("S")).trimmed() == QLatin1String("S");
    }
    // These two belong to the whole file, not to a state, and are therefore filled even when pUf
    // is empty.
    c->Versao = ini.ReadString(QStringLiteral("VERSAO"), QStringLiteral("CONFIG_UF"), QString());
    c->UrlDownloadGNRE = ini.ReadString(QStringLiteral("GNRE"), QStringLiteral("URLDOWNLOAD"), QString());
    return c;
}

} // namespace tavir

#pragma once

#include <QString>

#include <memory>

namespace tavir {

class TInterfaceTransmissor;

//! One state's settings, read from the enciphered config_uf.ini each time they are asked for
//! (an update may replace the file while the program runs). Mechanism members hold one upper-case
//! character; a key that is absent, or present but empty, takes its default.
class TConfiguracaoUF
{
public:
    //! The settings of pUf from config_uf.ini as AppPaths::readPath finds it (the data folder's
    //! copy wins). Raises EInOutError "Arquivo "config_uf.ini" não existe,  reinstale o TAVIR!"
    //! when there is none. An empty (trimmed) pUf leaves every per-state member empty.
    static std::unique_ptr<TConfiguracaoUF> ObterConfiguracaoUf(const QString &pUf);
    //! The same from a given copy of the file.
    static std::unique_ptr<TConfiguracaoUF> ObterConfiguracaoUf(const QString &pUf, const QString &pArquivo);
    //! A transmitter interface for the state: its service coordinates and the proxy settings
    //! (TConfiguracoesProxy). Raises EConvertError when the proxy is on and its port is not a number.
    static std::unique_ptr<TInterfaceTransmissor> ObterConfigIntefaceTransmisssao(const TConfiguracaoUF &pConfiguracaoUF);

    QString Uf;
    QString Versao;
    QString UrlDownloadGNRE;
    QString MecanismoIdentificacao;
    QString MecanismoIdentificacaoGNRE;
    QString PermitirEditarGNRE;
    QString MecanismoTransmissao;
    QString MecanismoIdentificacaoConsultarCadastro;
    QString MecanismoObterDadosContribuinte;
    QString MecanismoVerificaVersao;
    QString PermitirGNREOrigem;
    QString WebServiceWSDL;
    QString WebServiceURL;
    QString WebServiceSVC;
    QString WebServicePRT;
    QString WebServiceNSFAULT;
    QString WebServiceNSEXCEPTION;
    QString WebServiceSoapAction;
    QString WebServiceAtualizacao;
    QString FtpHost;
    QString FtpDirR;
    QString FtpLogin;
    QString FtpSenha;
    int FtpPorta = 0;
    //! "E" explicit TLS, "I" implicit, anything else none; the first character as written.
    QString FtpSeguro;
    bool FtpPassivo = false;
};

//! One key of a copy of config_uf.ini, pPadrao when the key is absent or empty. Raises EInOutError
//! as ObterConfiguracaoUf.
QString lerChaveConfiguracaoUF(const QString &pArquivo, const QString &pSecao, const QString &pChave, const QString &pPadrao);

} // namespace tavir

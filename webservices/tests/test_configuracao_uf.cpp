/*
 * Writes a config_uf.ini into the test data folder and checks what TConfiguracaoUF makes of it for
 * a state with every key, with empty keys, with hardly any and with no section at all. The same
 * text serves the case of a blank state code, and a second copy shows that a later call reads the
 * file afresh. The last test turns to the program's proxy settings, which live in another ini
 * file, and saves and loads them through TConfiguracoesProxy. Each test first writes or removes
 * the file it depends on, so none needs another to run before it.
 */
#include "webservices/configuracao_uf.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/print_qt.h"
#include "transmissor_teste.h"
#include "util/ini_file.h"
#include "webservices/configuracoes_proxy.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;
using namespace tavir::test;

namespace {

// DV's mechanisms are mostly lower case and one is a whole word, so the expected values show the
// conversion: "login" must come out as "L". BA tells an empty key from an absent one, and SP has a
// single key of its own. VERSAO and GNRE belong to no state and are shared by all.
const QByteArray kConfig =
    "[VERSAO]\r\nCONFIG_UF=2.07\r\n[GNRE]\r\nURLDOWNLOAD=https://gnre.exemplo/guia\r\n"
    "[DV]\r\nMECANISMO_IDENTIFICACAO=login\r\nMECANISMO_IDENTIFICACAO_GNRE=c\r\nPERMITIR_EDITAR_GNRE=s\r\n"
    "MECANISMO_TRANSMISSAO=t\r\nMECANISMO_IDENTIFICACAO_CONSULTAR_CADASTRO=c\r\nMECANISMO_OBTERDADOSCONTRIBUINTE=S\r\n"
    "MECANISMO_VERIFICA_VERSAO=w\r\nMECANISMO_PERMITIRGNREORIGEM=s\r\nWEBSERVICE_WSDL=https://ws.dv.exemplo/ws?wsdl\r\n"
    "WEBSERVICE_URL=https://ws.dv.exemplo/ws\r\nWEBSERVICE_SVC=ServicoTAVIR\r\nWEBSERVICE_PRT=PortaTAVIR\r\n"
    "WEBSERVICE_NSFAULT=urn:falha\r\nWEBSERVICE_NSEXCEPTION=urn:excecao\r\nWEBSERVICE_SOAPACTION=urn:acao\r\n"
    "WEBSERVICE_ATUALIZACAO=https://ws.dv.exemplo/versoes\r\nFTP_HOST=ftp.dv.exemplo\r\nFTP_DIRR=/versoes\r\n"
    "FTP_LOGIN=anonimo\r\nFTP_SENHA=segredo\r\nFTP_PORTA=2121\r\nFTP_SEGURO=e\r\nFTP_PASSIVO= S \r\n"
    "[BA]\r\nFTP_PASSIVO=s\r\nFTP_SEGURO=\r\nMECANISMO_TRANSMISSAO=\r\nMECANISMO_IDENTIFICACAO=\r\nFTP_PORTA=\r\n"
    "[SP]\r\nWEBSERVICE_URL=https://ws.sp.exemplo/ws\r\n";

} // namespace

// Loads four states from one file and checks them against a table with a column for each, so a
// default that leaked from one state into another would show up as a wrong cell.
TEST(ConfiguracaoUF, CadaMembroDaSuaChaveOuDoSeuPadrao)
{
    gravaConfigUf(kConfig);
    const auto dv = TConfiguracaoUF::ObterConfiguracaoUf(s("DV"));
    const auto ba = TConfiguracaoUF::ObterConfiguracaoUf(s("BA"));
    const auto sp = TConfiguracaoUF::ObterConfiguracaoUf(s("SP"));
    // A state without a section: the defaults, an empty service description.
    const auto am = TConfiguracaoUF::ObterConfiguracaoUf(s("AM"));

    struct Caso
    {
        const char *membro;
        // A pointer to member lets one loop read a different QString field for each row. Fields of
        // other types, FtpPorta and FtpPassivo, cannot go in the table and are checked after it.
        QString TConfiguracaoUF::*campo;
        const char *dv, *ba, *sp, *am;
    };
    // DV has every key (mechanisms upper-cased, FtpSeguro as written); BA keys present but empty
    // (they take their defaults); SP and AM none of the mechanism keys.
    const Caso casos[] = {
        {"Uf", &TConfiguracaoUF::Uf, "DV", "BA", "SP", "AM"},
        {"Versao", &TConfiguracaoUF::Versao, "2.07", "2.07", "2.07", "2.07"},
        {"UrlDownloadGNRE", &TConfiguracaoUF::UrlDownloadGNRE, "https://gnre.exemplo/guia", "https://gnre.exemplo/guia",
         "https://gnre.exemplo/guia", "https://gnre.exemplo/guia"},
        {"MecanismoIdentificacao", &TConfiguracaoUF::MecanismoIdentificacao, "L", "N", "N", "N"},
        {"MecanismoIdentificacaoGNRE", &TConfiguracaoUF::MecanismoIdentificacaoGNRE, "C", "N", "N", "N"},
        {"PermitirEditarGNRE", &TConfiguracaoUF::PermitirEditarGNRE, "S", "N", "N", "N"},
        {"MecanismoTransmissao", &TConfiguracaoUF::MecanismoTransmissao, "T", "W", "W", "W"},
        {"MecanismoIdentificacaoConsultarCadastro", &TConfiguracaoUF::MecanismoIdentificacaoConsultarCadastro, "C", "L", "L", "L"},
        {"MecanismoObterDadosContribuinte", &TConfiguracaoUF::MecanismoObterDadosContribuinte, "S", "N", "N", "N"},
        {"MecanismoVerificaVersao", &TConfiguracaoUF::MecanismoVerificaVersao, "W", "F", "F", "F"},
        {"PermitirGNREOrigem", &TConfiguracaoUF::PermitirGNREOrigem, "S", "N", "N", "N"},
        {"WebServiceWSDL", &TConfiguracaoUF::WebServiceWSDL, "https://ws.dv.exemplo/ws?wsdl", "", "", ""},
        {"WebServiceURL", &TConfiguracaoUF::WebServiceURL, "https://ws.dv.exemplo/ws", "", "https://ws.sp.exemplo/ws", ""},
        {"WebServiceSVC", &TConfiguracaoUF::WebServiceSVC, "ServicoTAVIR", "", "", ""},
        {"WebServicePRT", &TConfiguracaoUF::WebServicePRT, "PortaTAVIR", "", "", ""},
        {"WebServiceNSFAULT", &TConfiguracaoUF::WebServiceNSFAULT, "urn:falha", "", "", ""},
        {"WebServiceNSEXCEPTION", &TConfiguracaoUF::WebServiceNSEXCEPTION, "urn:excecao", "", "", ""},
        {"WebServiceSoapAction", &TConfiguracaoUF::WebServiceSoapAction, "urn:acao", "", "", ""},
        {"WebServiceAtualizacao", &TConfiguracaoUF::WebServiceAtualizacao, "https://ws.dv.exemplo/versoes", "", "", ""},
        {"FtpHost", &TConfiguracaoUF::FtpHost, "ftp.dv.exemplo", "", "", ""},
        {"FtpDirR", &TConfiguracaoUF::FtpDirR, "/versoes", "", "", ""},
        {"FtpLogin", &TConfiguracaoUF::FtpLogin, "anonimo", "", "", ""},
        {"FtpSenha", &TConfiguracaoUF::FtpSenha, "segredo", "", "", ""},
        {"FtpSeguro", &TConfiguracaoUF::FtpSeguro, "e", "N", "N", "N"},
    };
    for (const Caso &c : casos) {
        EXPECT_EQ((*dv).*c.campo, s(c.dv)) << c.membro;
        EXPECT_EQ((*ba).*c.campo, s(c.ba)) << c.membro;
        EXPECT_EQ((*sp).*c.campo, s(c.sp)) << c.membro;
        EXPECT_EQ((*am).*c.campo, s(c.am)) << c.membro;
    }
    // The port is a number: "2121" becomes 2121, while BA's empty key and AM's absent one both
    // give 0.
    EXPECT_EQ(dv->FtpPorta, 2121);
    EXPECT_EQ(ba->FtpPorta, 0);
    EXPECT_EQ(am->FtpPorta, 0);
    // " S " is passive once trimmed; a lower-case s is not; absent is passive.
    EXPECT_TRUE(dv->FtpPassivo);
    EXPECT_FALSE(ba->FtpPassivo);
    EXPECT_TRUE(am->FtpPassivo);
}

// Without a state the mechanisms are left empty instead of taking their defaults:
// MecanismoTransmissao is "" and not "W". FtpPassivo is false here, although a named state without
// the key gets true.
TEST(ConfiguracaoUF, SemUfSoAVersaoEOEnderecoDaGuia)
{
    gravaConfigUf(kConfig);
    // Two blanks count as no state, and Uf comes back empty, not as the blanks given.
    for (const char *uf : {"", "  "}) {
        const auto c = TConfiguracaoUF::ObterConfiguracaoUf(s(uf));
        EXPECT_EQ(c->Versao, s("2.07"));
        EXPECT_EQ(c->UrlDownloadGNRE, s("https://gnre.exemplo/guia"));
        EXPECT_TRUE(c->Uf.isEmpty());
        EXPECT_TRUE(c->MecanismoTransmissao.isEmpty());
        EXPECT_TRUE(c->FtpSeguro.isEmpty());
        EXPECT_FALSE(c->FtpPassivo);
    }
}

TEST(ConfiguracaoUF, LidaDeNovoACadaVezSemRegravarOArquivo)
{
    gravaConfigUf(kConfig);
    const QString arquivo = pastaDados() + s("/config_uf.ini");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Closing the file after this read makes the later open start at the beginning, so the second
    // readAll covers the whole file again.
    const QByteArray antes = f.readAll();
    f.close();
    EXPECT_EQ(TConfiguracaoUF::ObterConfiguracaoUf(s("DV"))->MecanismoTransmissao, s("T"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), antes);
    f.close();
    // An update's new copy is read by the next call.
    gravaConfigUf("[DV]\r\nMECANISMO_TRANSMISSAO=N\r\n");
    EXPECT_EQ(TConfiguracaoUF::ObterConfiguracaoUf(s("DV"))->MecanismoTransmissao, s("N"));
}

TEST(ConfiguracaoUF, ArquivoAusente)
{
    // Another test may have left the file behind, and the error depends on its absence.
    QFile::remove(pastaDados() + s("/config_uf.ini"));
    try {
        TConfiguracaoUF::ObterConfiguracaoUf(s("DV"));
        ADD_FAILURE() << "sem erro";
    } catch (const EInOutError &e) {
        // The whole message is compared, including the two blanks after the comma.
        EXPECT_EQ(e.message(), s("Arquivo \"config_uf.ini\" não existe,  reinstale o TAVIR!"));
    }
}

// Covers the save and load of a password with line breaks, then the completion of a section that
// has only two of its five keys.
TEST(ProxyDoPrograma, SenhaComCrLfEChavesQueFaltavam)
{
    const QString ini = TConfiguracoesProxy::arquivoConfiguracoes();
    QFile::remove(ini);
    // A password with CR LF survives a save and a load.
    TConfiguracoesProxy p;
    // Holds a CR LF pair, a lone CR and a final LF; normalising line ends or trimming would change
    // it.
    p.setSenha(s("um\r\ndois\rtrês\n"));
    TConfiguracoesProxy::SalvarConfiguracoes(p);
    EXPECT_EQ(TConfiguracoesProxy::ObterConfiguracoes()->Senha(), s("um\r\ndois\rtrês\n"));

    // A section with some keys keeps them and gains the missing ones.
    QFile::remove(ini);
    // This object is still alive when the settings are loaded, so its two writes must reach the
    // file at once for the load to see them.
    TIniFile parcial(ini);
    parcial.WriteString(s("Proxy"), s("Servidor"), s("proxy.local"));
    parcial.WriteString(s("Proxy"), s("UtilizarServidorProxy"), s("s"));
    const auto lida = TConfiguracoesProxy::ObterConfiguracoes();
    EXPECT_TRUE(lida->UtilizarServidorProxy());
    EXPECT_EQ(lida->Servidor(), s("proxy.local"));
    // A new reader, made after the load, looks at what the load itself wrote: the keys not set
    // above must now exist, and the server must not have been replaced by a default.
    TIniFile depois(ini);
    for (const char *chave : {"UtilizarServidorProxy", "Servidor", "Porta", "Usuario", "Senha"})
        EXPECT_TRUE(depois.ValueExists(s("Proxy"), s(chave))) << chave;
    EXPECT_EQ(depois.ReadString(s("Proxy"), s("Servidor"), QString()), s("proxy.local"));
}

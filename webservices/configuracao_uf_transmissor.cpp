/*
 * Turns stored settings into a transmitter ready for one state. The user's proxy settings are read
 * from their file and reduced to a TConfigProxy, which is set on the new interface together with
 * the library's path and the state's service coordinates. The proxy is read anew for each
 * interface, so a changed setting takes effect with the next one.
 */
#include "webservices/configuracao_uf.h"

#include "platform/format/numbers.h"
#include "webservices/configuracoes_proxy.h"
#include "webservices/interface_transmissor.h"

// The state settings' side that needs the proxy and the outside library; apart from the reading
// of config_uf.ini, which the data modules use too.

namespace tavir {

TConfigProxy configProxyUsuario()
{
    const std::unique_ptr<TConfiguracoesProxy> proxy = TConfiguracoesProxy::ObterConfiguracoes();
    TConfigProxy config;
    // With the proxy off the default-made config is returned and the stored port is not even
    // converted, so a bad port matters only while the proxy is on.
    if (proxy->UtilizarServidorProxy()) {
        config.Servidor = proxy->Servidor();
        config.Porta = format::strToInt(proxy->Porta());
        // Senha() deciphers on each call, so its result is held for the test and the assignment.
        const QString senha = proxy->Senha();
        // User and password go together or not at all; a password that cannot be recovered comes
        // back empty and leaves the proxy without credentials.
        if (!proxy->Usuario().isEmpty() && !senha.isEmpty()) {
            config.Usuario = proxy->Usuario();
            config.Senha = senha;
        }
    }
    return config;
}

std::unique_ptr<TInterfaceTransmissor> TConfiguracaoUF::ObterConfigIntefaceTransmisssao(const TConfiguracaoUF &pConfiguracaoUF)
{
    auto interface = std::make_unique<TInterfaceTransmissor>();
    const TConfigProxy config = configProxyUsuario();
    interface->setConfigProxy(config);
    interface->PathDLL = TInterfaceTransmissor::caminhoBiblioteca();
    interface->ConfigUFs().addConfigUF(pConfiguracaoUF.Uf, pConfiguracaoUF.WebServiceWSDL, pConfiguracaoUF.WebServiceURL,
                                       pConfiguracaoUF.WebServiceSVC, pConfiguracaoUF.WebServicePRT,
                                       pConfiguracaoUF.WebServiceNSFAULT, pConfiguracaoUF.WebServiceNSEXCEPTION,
                                       pConfiguracaoUF.WebServiceSoapAction);
    return interface;
}

} // namespace tavir

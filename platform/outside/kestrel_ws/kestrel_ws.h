#pragma once

// libKestrelWS: our transmission library, loaded by the program for each call of a state's web
// service. Seven exports, "_" + operation:
//   _autorizarTransmissaoDocumento _transmitirDocumento _consultarDadosCadastrais _obterVersoesTAVIR
//   _identificar _obterPerfil _confirmarRecepcaoDocumento
// each taking thirteen zero-terminated UTF-16 texts, in this order: wsdl, url, svc, prt, nsFault,
// nsException, soapAction, proxy host, proxy port (decimal, empty for none), proxy user, proxy
// password, header XML, message XML; and returning the reply as a zero-terminated UTF-16 text that
// stays valid until the next call or until the library is released. Calls are made one at a time.
//
// The request is a SOAP 1.1 envelope of our own, posted over HTTPS to `url` with the header
// SOAPAction: "<soapAction>" and Content-Type text/xml; charset=utf-8:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">
//     <soap:Body>
//       <OPERACAO>                       (the operation's name, without the "_")
//         <cabecalhoXML>header XML, escaped as text</cabecalhoXML>
//         <mensagemXML>message XML, escaped as text</mensagemXML>
//       </OPERACAO>
//     </soap:Body>
//   </soap:Envelope>
//
// The answer expected is an envelope whose Body holds one element (conventionally
// OPERACAOResponse) whose first child element holds the result as text; that text is returned as
// it came. A soap:Fault in the Body is a failure. wsdl, svc, prt, nsFault and nsException are
// accepted and not used: the envelope does not depend on a service description.
//
// Every failure is inside the reply, never an exception or a null:
//   <corpo><retorno><cod>99x</cod><msg>Portuguese text</msg></retorno></corpo>
// with the codes below. The three operations no caller of the program uses (identificar,
// obterPerfil, confirmarRecepcaoDocumento) answer such a reply with code 998 and send nothing.
//
// The library's own settings are read from ServicosExternos.ini (platform/outside/outside_settings.h).

namespace kestrel {

enum CodigoFalha : int {
    SemEndereco = 990,      // no service address
    NaoHttps = 991,         // the address is not https
    Conexao = 992,          // no connection, refused, dropped, proxy refused
    VerificacaoTls = 993,   // TLS: unknown CA, wrong host name, handshake refused, client certificate
    TempoEsgotado = 994,    // connection, low-speed or total time-out
    StatusHttp = 995,       // an HTTP status other than 200
    FalhaSoap = 996,        // a SOAP fault
    RespostaMalformada = 997, // the reply is not the expected envelope
    OperacaoIndisponivel = 998, // an operation this library does not offer
};

} // namespace kestrel

#pragma once

// libKestrelGNRE: our GNRE library, loaded by the program for each call of the GNRE service. Two
// exports, _processar (send a batch) and _consultar (ask for a batch's result), each taking seven
// zero-terminated UTF-16 texts: the data version, the message XML, the environment, the proxy
// host, the proxy port (decimal, empty for none), the proxy user and the proxy password; each
// returns the reply as a zero-terminated UTF-16 text valid until the next call or until the
// library is released. Calls are made one at a time.
//
// The request is a SOAP 1.1 envelope posted over HTTPS to the address [GNRE] Endereco of
// ServicosExternos.ini (platform/outside/outside_settings.h), with SOAPAction "<operation>" and
// Content-Type text/xml; charset=utf-8:
//
//   <soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">
//     <soap:Body>
//       <processar>                      (or consultar)
//         <versaoDados>1.00</versaoDados>
//         <ambiente>P</ambiente>
//         <mensagemXML>message XML, escaped as text</mensagemXML>
//       </processar>
//     </soap:Body>
//   </soap:Envelope>
//
// The answer's Body holds the service's reply element (for example ns1:TRetLote_GNRE), directly
// or inside an element whose name ends in "Response"; that element is returned as XML text with
// its names as they came (the "ns1:" prefix kept) and the namespaces in scope declared on it. An
// element holding only text is returned as that text. A soap:Fault is a failure.
//
// Every failure is a reply of its own, never an exception or a null:
//   <corpo><retorno><cod>99x</cod><msg>Portuguese text</msg></retorno></corpo>
// with the codes of kestrel_ws.h (990 no address, 991 not https, 992 connection, 993 TLS, 994
// time-out, 995 HTTP status, 996 SOAP fault, 997 malformed reply).

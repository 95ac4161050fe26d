#pragma once

#include <QString>

namespace tavir {

//! The log of the web-service calls, "webservices.log" in the data folder (mode 0600), keeping
//! the latest kChamadasRegistradas calls: time, operation, state, address, header, message and
//! reply, with passwords masked and file contents replaced by their length.
constexpr int kChamadasRegistradas = 50;

//! The log's path.
QString arquivoRegistroMensagens();

//! The text as it may be logged: the contents of every element whose name holds "senha" or
//! "password" (any case, also escaped inside another text) become "****"; the contents of
//! "arquivoBase64" become "[n caracteres]".
QString mascaraMensagem(const QString &pTexto);

//! Appends one call; a log that cannot be written never fails the call.
void registraChamadaWebService(const QString &pOperacao, const QString &pUF, const QString &pUrl,
                               const QString &pCabecalho, const QString &pMensagem, const QString &pResposta);

} // namespace tavir

/*
 * Turns a libcurl result code into a Portuguese clause with no capital or full stop, ready to be
 * set into a longer sentence. Codes that mean the same to a user share one text, and a code
 * without a case of its own gets a general text with its number.
 */
#pragma once

#include <QString>

#include <curl/curl.h>

namespace tavir {

//! The Portuguese reason shown to the user for a failed libcurl transfer; libcurl's own English
//! text goes to the log only.
inline QString motivoFalhaCurl(CURLcode pCodigo)
{
    switch (pCodigo) {
    case CURLE_OK:
        // Success gives an empty text, so an empty result means there is no failure to show.
        return QString();
    case CURLE_GOT_NOTHING:
        return QStringLiteral("o servidor encerrou a conexão sem responder");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("não foi possível conectar ao servidor (o servidor não aceitou a conexão)");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("o endereço do servidor não foi encontrado");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("o endereço do proxy não foi encontrado");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("o tempo de espera pela resposta do servidor se esgotou");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("o endereço do servidor é inválido");
    // CURLE_SSL_CACERT is an alias of this code in current libcurl, so a case for it would be a
    // duplicate label. The group also takes in an unreadable local CA file, where the server may
    // not be at fault.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return QStringLiteral("o certificado do servidor não pôde ser verificado");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("falha ao estabelecer a conexão segura (TLS) com o servidor");
    case CURLE_SSL_CERTPROBLEM:
        return QStringLiteral("o certificado do cliente não pôde ser usado");
    case CURLE_SEND_ERROR:
        return QStringLiteral("falha ao enviar os dados ao servidor");
    case CURLE_RECV_ERROR:
        return QStringLiteral("falha ao receber os dados do servidor");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("a resposta do servidor chegou incompleta");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("usuário ou senha recusados pelo servidor");
    case CURLE_REMOTE_FILE_NOT_FOUND:
    // For FTP, libcurl gives this code when it cannot change to the remote folder, so a file in a
    // missing folder ends here too.
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("o arquivo não foi encontrado no servidor");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("o servidor redirecionou o pedido vezes demais");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("falha ao gravar os dados recebidos");
    // libcurl gives this code when a callback, such as the progress one, asks it to stop.
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("transferência cancelada pelo usuário");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("memória insuficiente para a transferência");
    default:
        // For example CURLE_FTP_WEIRD_SERVER_REPLY, which has no case above, ends in "(código 8)".
        return QStringLiteral("falha de comunicação com o servidor (código %1)").arg(int(pCodigo));
    }
}

} // namespace tavir

// The reasons an HTTPS exchange gives the user for a failed transfer: Portuguese texts for
// libcurl's failures, never libcurl's English ones.

#include "platform/outside/https_client.h"
#include "platform/outside/motivo_curl.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// The failures a user meets on the road, each with its Portuguese reason.
TEST(MotivoCurl, FalhasEmPortugues)
{
    const struct
    {
        CURLcode codigo;
        const char *motivo;
    } casos[] = {
        {CURLE_GOT_NOTHING, "o servidor encerrou a conexão sem responder"},
        {CURLE_COULDNT_CONNECT, "não foi possível conectar ao servidor (o servidor não aceitou a conexão)"},
        {CURLE_COULDNT_RESOLVE_HOST, "o endereço do servidor não foi encontrado"},
        {CURLE_OPERATION_TIMEDOUT, "o tempo de espera pela resposta do servidor se esgotou"},
        {CURLE_PEER_FAILED_VERIFICATION, "o certificado do servidor não pôde ser verificado"},
        {CURLE_SSL_CONNECT_ERROR, "falha ao estabelecer a conexão segura (TLS) com o servidor"},
        {CURLE_RECV_ERROR, "falha ao receber os dados do servidor"},
        {CURLE_FTP_WEIRD_PASV_REPLY, "falha de comunicação com o servidor (código 13)"},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(motivoFalhaCurl(c.codigo), QString::fromUtf8(c.motivo)) << curl_easy_strerror(c.codigo);
        // libcurl's own text stays out of what the user reads.
        EXPECT_FALSE(motivoFalhaCurl(c.codigo).contains(QString::fromUtf8(curl_easy_strerror(c.codigo)), Qt::CaseInsensitive));
    }
    EXPECT_TRUE(motivoFalhaCurl(CURLE_OK).isEmpty());
}

// A server that does not listen: the exchange's reason is the Portuguese one, not "Couldn't
// connect to server".
TEST(MotivoCurl, ServidorQueNaoAceitaAConexao)
{
    quint16 porta = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        porta = s.serverPort();
    }
    HttpsRequest pedido;
    pedido.url = QStringLiteral("https://127.0.0.1:%1/ws").arg(porta);
    pedido.body = "<x/>";
    pedido.transport.connectTimeout = 5;
    const HttpsResult r = postHttps(pedido);
    EXPECT_EQ(r.failure, HttpsResult::Failure::Connection);
    EXPECT_EQ(r.detail, QStringLiteral("não foi possível conectar ao servidor (o servidor não aceitou a conexão)"));
    EXPECT_FALSE(r.detail.contains(QStringLiteral("Couldn't"))) << r.detail.toStdString();
}

} // namespace
} // namespace tavir

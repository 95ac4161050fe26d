/*
 * Carries out one HTTPS exchange with libcurl's easy interface and sorts its outcome into an
 * HttpsResult. postHttps and getHttps both go through exchange, which refuses a non-https address
 * first, sets the options on a fresh handle, performs the transfer and classifies the code. During
 * the transfer libcurl calls receive, sendPart and progressPart with bare pointers into the result
 * and the request, so both must stay in place until it returns. An HTTP error status is not a
 * failure here: it comes back in status, with the body.
 */
#include "platform/outside/https_client.h"

#include "platform/outside/motivo_curl.h"

#include <QLoggingCategory>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcHttps, TAVIR_LOG_CATEGORY)

void initialiseOnce()
{
    static std::once_flag once;
    // The first caller runs the global set-up while concurrent callers wait for it, so no handle
    // is made before libcurl is ready.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t receive(char *data, size_t size, size_t count, void *user)
{
    // Returning a count other than the one given would make libcurl end the transfer with a write
    // error. After a failure the body may hold the part that had arrived.
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
    return size * count;
}

// Wipes a password's bytes before the buffer is freed.
struct WipedBytes
{
    QByteArray bytes;
    explicit WipedBytes(const QString &text) : bytes(text.toUtf8()) {}
    ~WipedBytes() { bytes.fill('\0'); }
    const char *get() const { return bytes.constData(); }
};

// Owns the easy handle and the header list. libcurl keeps only a pointer to the list, so the list
// has to live until the transfer is over.
struct CurlHandle
{
    CURL *curl = curl_easy_init();
    curl_slist *headers = nullptr;
    ~CurlHandle()
    {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

HttpsResult::Failure failureOf(CURLcode code, const char *message)
{
    // The connect, low-speed and total limits all end in CURLE_OPERATION_TIMEDOUT, so Timeout does
    // not tell which one ran out.
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpsResult::Failure::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return HttpsResult::Failure::Tls;
    case CURLE_SSL_CERTPROBLEM:
        return HttpsResult::Failure::ClientCertificate;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        // A TLS 1.3 server refuses a missing client certificate only after the handshake, with
        // an alert read or written where the exchange was expected.
        if (message && QByteArray(message).contains("alert"))
            return HttpsResult::Failure::Tls;
        return HttpsResult::Failure::Connection;
    default:
        return HttpsResult::Failure::Connection;
    }
}

// The next part of a body made while it is sent.
size_t sendPart(char *buffer, size_t size, size_t count, void *source)
{
    // The source may write less than the size * count bytes offered. 0 ends the body, and libcurl
    // expects bodySize bytes in all by then.
    const auto &f = *static_cast<const std::function<size_t(char *, size_t)> *>(source);
    return f(buffer, size * count);
}

// The request's progress hook: a non-zero return aborts the transfer.
int progressPart(void *hook, curl_off_t receiveTotal, curl_off_t received, curl_off_t sendTotal, curl_off_t sent)
{
    const auto &f = *static_cast<const std::function<bool(qint64, qint64, qint64, qint64)> *>(hook);
    // libcurl gives totals before counts and download before upload; the hook takes sent,
    // sendTotal, received, receiveTotal, so the values are reordered here.
    return f(qint64(sent), qint64(sendTotal), qint64(received), qint64(receiveTotal)) ? 0 : 1;
}

} // namespace

long HttpsRequest::totalTimeout() const
{
    // A rate of zero or less counts as 1, which avoids a division by zero. The extra second makes
    // up for the remainder the division drops: with the defaults a body of 1,638,400 bytes gets 60
    // + 100 + 1 = 161 seconds.
    const long rate = transport.bytesPerSecond > 0 ? transport.bytesPerSecond : 1;
    return transport.totalTimeoutBase + long((bodySource ? bodySize : body.size()) / rate) + 1;
}

namespace {

HttpsResult exchange(const HttpsRequest &request, bool get)
{
    HttpsResult result;
    const QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
        result.failure = HttpsResult::Failure::NotHttps;
        result.detail = request.url;
        return result;
    }
    initialiseOnce();
    CurlHandle h;
    if (!h.curl) {
        result.failure = HttpsResult::Failure::Connection;
        result.detail = QStringLiteral("libcurl indisponível");
        return result;
    }
    CURL *c = h.curl;
    char errors[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toEncoded();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.maxRedirects);
    // Keeps libcurl from using signals for its time-outs, which do not go well with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const HttpsTransport &t = request.transport;
    const QByteArray caFile = t.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());

    const QByteArray p12 = t.clientPkcs12.toLocal8Bit();
    const WipedBytes p12Password(t.clientPkcs12Password);
    if (!p12.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "P12");
        curl_easy_setopt(c, CURLOPT_SSLCERT, p12.constData());
        curl_easy_setopt(c, CURLOPT_KEYPASSWD, p12Password.get());
    }

    // An explicit empty proxy keeps the environment's proxy variables out.
    const QByteArray proxyHost = request.proxyHost.trimmed().toUtf8();
    const WipedBytes proxyUser(request.proxyUser);
    const WipedBytes proxyPassword(request.proxyPassword);
    curl_easy_setopt(c, CURLOPT_PROXY, proxyHost.constData());
    if (!proxyHost.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (request.proxyPort > 0)
            curl_easy_setopt(c, CURLOPT_PROXYPORT, long(request.proxyPort));
        if (!request.proxyUser.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.get());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.get());
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
        }
    }

    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, t.connectTimeout);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, t.lowSpeedLimit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, t.lowSpeedTime);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, request.totalTimeout());

    h.headers = curl_slist_append(h.headers, QByteArray("Content-Type: " + request.contentType).constData());
    // An empty value removes the header. libcurl could otherwise add "Expect: 100-continue" to a
    // larger post and wait for the server's go-ahead before sending the body.
    h.headers = curl_slist_append(h.headers, "Expect:");
    for (const auto &[name, value] : request.headers)
        h.headers = curl_slist_append(h.headers, QByteArray(name + ": " + value).constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);
    if (get) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (request.bodySource) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, sendPart);
        curl_easy_setopt(c, CURLOPT_READDATA, &request.bodySource);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodySize));
    } else {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl does not copy these bytes, so request.body must stay unchanged until the
        // transfer ends. The explicit size lets the body hold zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.body);
    if (request.progress) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressPart);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &request.progress);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(c);
    // Read whatever the code, since a status may have arrived before the transfer broke off.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    // Tested before failureOf, which would count a cancelled transfer as a connection failure.
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.failure = HttpsResult::Failure::Cancelled;
        result.detail = QStringLiteral("Transferência cancelada pelo usuário.");
    } else if (code != CURLE_OK) {
        result.failure = failureOf(code, errors);
        // The user reads the reason in Portuguese; libcurl's own text goes to the log.
        result.detail = motivoFalhaCurl(code);
        qCWarning(lcHttps).noquote() << "falha na troca com" << url.toDisplayString(QUrl::RemoveUserInfo) << ":"
                                     << QString::fromUtf8(errors[0] ? errors : curl_easy_strerror(code));
    }
    return result;
}

} // namespace

HttpsResult postHttps(const HttpsRequest &request)
{
    return exchange(request, false);
}

// The total time-out still counts the size of a body set in the request, though none of it is
// sent.
HttpsResult getHttps(const HttpsRequest &request)
{
    return exchange(request, true);
}

} // namespace tavir

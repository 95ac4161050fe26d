#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace tavir {

//! How the connection is made and verified, and how long it may take.
struct HttpsTransport
{
    //! Trust anchors in PEM; empty means the system's trust store.
    QString caFile;
    //! The client certificate and key as PKCS#12, offered when the server asks for one.
    QString clientPkcs12;
    QString clientPkcs12Password;
    //! Seconds to establish the connection (TCP, proxy and TLS).
    long connectTimeout = 20;
    //! Below this many bytes per second for lowSpeedTime seconds the transfer is given up.
    long lowSpeedLimit = 256;
    long lowSpeedTime = 30;
    //! The total time allowed: this base plus one second per bytesPerSecond bytes of the body.
    long totalTimeoutBase = 60;
    long bytesPerSecond = 16384;
};

//! How one HTTPS exchange is to be made.
struct HttpsRequest
{
    QString url;
    QByteArray body;
    //! A body made while it is sent, in place of `body` when set: it fills the buffer with at
    //! most the given bytes and returns how many it wrote (0 at the end); bodySize is its length.
    std::function<size_t(char *buffer, size_t max)> bodySource;
    qint64 bodySize = 0;
    QByteArray contentType = QByteArrayLiteral("text/xml; charset=utf-8");
    //! Further request headers (name, value).
    QList<QPair<QByteArray, QByteArray>> headers;

    //! The proxy: empty host means none (the environment's proxy variables are ignored too).
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;

    HttpsTransport transport;

    //! Redirects followed (https only) before the answer is taken; 0 follows none.
    long maxRedirects = 0;

    //! Told the bytes sent and received so far (and the totals, 0 while unknown) several times a
    //! second; returning false gives the exchange up at once (Failure::Cancelled).
    std::function<bool(qint64 sent, qint64 sendTotal, qint64 received, qint64 receiveTotal)> progress;

    //! The total time-out the request gets, in seconds.
    long totalTimeout() const;
};

//! What came of it.
struct HttpsResult
{
    enum class Failure { None, NotHttps, Connection, Tls, ClientCertificate, Timeout, Cancelled };
    Failure failure = Failure::None;
    //! The HTTP status (0 when no answer arrived).
    long status = 0;
    QByteArray body;
    //! Why it failed, in Portuguese for the user (libcurl's own text goes to the log).
    QString detail;
};

//! Posts a request over HTTPS only (TLS 1.2 or newer, the peer's certificate and host name
//! verified), through libcurl; redirects are not followed. Passwords go to libcurl's own options,
//! never into an address, and nothing of the exchange is written anywhere.
HttpsResult postHttps(const HttpsRequest &request);

//! Fetches the address with GET under the same rules (the body is not sent); redirects are
//! followed up to maxRedirects, to https addresses only.
HttpsResult getHttps(const HttpsRequest &request);

} // namespace tavir

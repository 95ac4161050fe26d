#pragma once

#include "platform/certstore/certificate.h"

#include <QDateTime>
#include <QString>

#include <openssl/types.h>

#include <memory>

namespace tavir {

//! The proxy the caller's settings name; an empty host means a direct connection.
struct ProxySettings
{
    QString host;
    int port = 0;
    QString user;
    QString password;
};

//! A verified certificate revocation list (owned).
struct CrlDeleter { void operator()(X509_CRL *crl) const; };
using CrlPtr = std::unique_ptr<X509_CRL, CrlDeleter>;

//! Fetches revocation lists from their distribution point over HTTP(S) with libcurl and keeps
//! them in a private cache folder (mode 0700) until their next update. A list is used only when
//! its signature verifies with the issuer's key, it names that issuer, and it is current.
class CrlFetcher
{
public:
    enum class Outcome {
        Ok,           //!< a current list, verified
        FetchFailed,  //!< no answer, time-out, HTTP error, too large, refused scheme
        Unusable,     //!< an answer that is no verified, current list of this issuer
    };

    struct Result
    {
        Outcome outcome = Outcome::FetchFailed;
        CrlPtr crl;
        QString detail;  //!< for logs
    };

    //! `cacheFolder` empty means "lcr" in the user's cache folder (AppPaths::userCacheDir).
    explicit CrlFetcher(QString cacheFolder = {});

    static QString defaultCacheFolder();

    //! Seconds for the whole transfer (TimeoutDownloadCRL); the connection gets at most that too.
    void setTimeoutSeconds(int seconds) { m_timeout = seconds; }
    int timeoutSeconds() const noexcept { return m_timeout; }
    void setConnectTimeoutSeconds(int seconds) { m_connectTimeout = seconds; }
    //! Largest list accepted, in bytes.
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    void setProxy(const ProxySettings &proxy) { m_proxy = proxy; }
    //! When the list must be current (default: now).
    void setCheckTime(const QDateTime &when) { m_checkTime = when; }

    //! The list at `url` issued by `issuer`, from the cache when a current copy is there.
    Result fetch(const QString &url, const Certificate &issuer) const;

    //! The list at `url` fetched afresh (the cache is neither read nor written); when it is a
    //! verified, current list of `issuer`, its bytes as received are saved to `file` (mode 0600,
    //! replaced whole). `file` is left untouched on any other outcome.
    Result download(const QString &url, const Certificate &issuer, const QString &file) const;

    //! Whether `crl` is a current list signed by and naming `issuer`; the reason in `why`.
    bool accept(X509_CRL *crl, const Certificate &issuer, QString *why) const;

private:
    //! The transfer and the checks of the answer; its bytes in `body`.
    Result transfer(const QString &url, const Certificate &issuer, QByteArray &body) const;
    QString cacheFile(const QString &url) const;
    QString ensureCacheFolder() const;

    QString m_cacheFolder;
    int m_timeout = 15;
    int m_connectTimeout = 10;
    qint64 m_maxBytes = 64 * 1024 * 1024;
    ProxySettings m_proxy;
    QDateTime m_checkTime;
};

} // namespace tavir

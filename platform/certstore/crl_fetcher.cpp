/*
 * Obtains revocation lists from a disk cache or over HTTP(S) and hands out only those that accept
 * has passed. fetch tries the cached copy first, checks it anew, and otherwise goes through
 * transfer and stores the received bytes. download skips the cache and writes the bytes to a file
 * the caller names. transfer does the libcurl work for both and reports failure through Result,
 * while download throws when its file cannot be written. Limits, proxy and check time are read at
 * each call, so they must be set beforehand.
 */
#include "platform/certstore/crl_fetcher.h"

#include "platform/outside/motivo_curl.h"

#include "platform/certstore/openssl_setup.h"
#include "platform/paths/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <mutex>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcCrl, TAVIR_LOG_CATEGORY)

struct Download
{
    QByteArray body;
    qint64 max = 0;
    // Lets transfer tell the size limit from other failures, since libcurl only sees an aborted
    // write.
    bool tooLarge = false;
};

// Checks the size before appending, so body never grows past max. Example: with max 100 and 90
// bytes held, 10 more are taken (100), but 20 more (110) end the transfer, because returning less
// than n is an error to libcurl.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *d = static_cast<Download *>(user);
    const size_t n = size * count;
    if (qint64(d->body.size()) + qint64(n) > d->max) {
        d->tooLarge = true;
        return 0;  // aborts the transfer
    }
    d->body.append(data, qsizetype(n));
    return n;
}

// Accepts PEM or DER, as distribution points and the cache may hold either. Returns null when the
// bytes are no list; otherwise the caller owns the result.
X509_CRL *parseCrl(const QByteArray &bytes)
{
    if (bytes.contains("-----BEGIN X509 CRL")) {
        BIO *bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
        X509_CRL *crl = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        return crl;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    return d2i_X509_CRL(nullptr, &p, long(bytes.size()));
}

// An absent or unreadable time gives an invalid QDateTime, which accept refuses. struct tm counts
// years from 1900 and months from 0: tm_year 125 with tm_mon 0 is January 2025.
QDateTime asn1ToUtc(const ASN1_TIME *t)
{
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

} // namespace

void CrlDeleter::operator()(X509_CRL *crl) const
{
    X509_CRL_free(crl);
}

CrlFetcher::CrlFetcher(QString cacheFolder)
    : m_cacheFolder(cacheFolder.isEmpty() ? defaultCacheFolder() : std::move(cacheFolder))
{
}

QString CrlFetcher::defaultCacheFolder()
{
    return AppPaths::userCacheDir() + QStringLiteral("/lcr");
}

// An empty result means there is no usable cache; fetch then returns its list without storing it.
QString CrlFetcher::ensureCacheFolder() const
{
    try {
        return AppPaths::ensurePrivateDir(m_cacheFolder);
    } catch (const TavirError &e) {
        qCWarning(lcCrl) << e.message();  // the list is used, only not kept
        return {};
    }
}

// The hash turns any address into a flat name of 40 hex digits without slashes. The issuer is not
// part of the name, so a cached file must still pass accept for the issuer at hand.
QString CrlFetcher::cacheFile(const QString &url) const
{
    return m_cacheFolder + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex())
           + QStringLiteral(".crl");
}

// The issuer's name is compared before the signature, and the dates come last. why may be null and
// is written only on refusal.
bool CrlFetcher::accept(X509_CRL *crl, const Certificate &issuer, QString *why) const
{
    auto reject = [&](const char *reason) {
        if (why)
            *why = QString::fromUtf8(reason);
        takeOpenSslErrors();
        return false;
    };
    if (!crl)
        return reject("a resposta não é uma lista de revogação");
    if (X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_subject_name(issuer.x509())) != 0)
        return reject("a lista é de outro emissor");
    EVP_PKEY *key = X509_get0_pubkey(issuer.x509());
    // The name alone proves nothing, since anyone can write it into a list; the signature ties the
    // list to the issuer's key.
    if (!key || X509_CRL_verify(crl, key) != 1)
        return reject("a assinatura da lista não confere com o emissor");
    const QDateTime now = m_checkTime.isValid() ? m_checkTime.toUTC() : QDateTime::currentDateTimeUtc();
    const QDateTime thisUpdate = asn1ToUtc(X509_CRL_get0_lastUpdate(crl));
    const QDateTime nextUpdate = asn1ToUtc(X509_CRL_get0_nextUpdate(crl));
    // Both ends are included: a list is accepted at the very second of thisUpdate and of
    // nextUpdate.
    if (!thisUpdate.isValid() || thisUpdate > now)
        return reject("a lista ainda não vale");
    // A list without nextUpdate is refused too; a cached copy of it would otherwise never run out.
    if (!nextUpdate.isValid() || nextUpdate < now)
        return reject("a lista está vencida");
    return true;
}

CrlFetcher::Result CrlFetcher::fetch(const QString &url, const Certificate &issuer) const
{
    ensureOpenSslProviders();
    Result result;
    const QString cached = cacheFile(url);
    if (QFile f(cached); f.open(QIODevice::ReadOnly)) {
        CrlPtr crl(parseCrl(f.readAll()));
        // An expired, damaged or foreign copy is not an error: control falls through to a new
        // transfer, whose result replaces the file.
        if (crl && accept(crl.get(), issuer, nullptr)) {
            result.outcome = Outcome::Ok;
            result.crl = std::move(crl);
            return result;
        }
        takeOpenSslErrors();
    }

    QByteArray body;
    result = transfer(url, issuer, body);
    if (result.outcome != Outcome::Ok)
        return result;
    if (!ensureCacheFolder().isEmpty()) {
        // Failing to store is ignored, as the list itself is already verified. QSaveFile swaps the
        // file in at commit, so a reader finds the old or the new content, never half of one.
        QSaveFile out(cached);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(body);
            out.commit();
        }
    }
    return result;
}

CrlFetcher::Result CrlFetcher::download(const QString &url, const Certificate &issuer, const QString &file) const
{
    ensureOpenSslProviders();
    QByteArray body;
    Result result = transfer(url, issuer, body);
    if (result.outcome != Outcome::Ok)
        return result;
    QSaveFile out(file);
    // Permissions are narrowed before the first byte is written. If a step fails, the rest is
    // skipped and nothing is committed, so an existing file keeps its content.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(body) != body.size() || !out.commit())
        throw ECertStoreError(QStringLiteral("Não foi possível gravar a lista de revogação em %1.").arg(file),
                              out.errorString());
    return result;
}

CrlFetcher::Result CrlFetcher::transfer(const QString &url, const Certificate &issuer, QByteArray &body) const
{
    Result result;
    static std::once_flag once;
    // libcurl's global set-up must precede the first handle and happen once, even when several
    // threads fetch at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.detail = QStringLiteral("libcurl não iniciou");
        return result;
    }
    Download d;
    d.max = m_maxBytes;
    const QByteArray u = url.toUtf8();
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server cannot send the transfer on to, say,
    // a file address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Makes a status of 400 or above a failure, so an error page is not taken for an answer and
    // parsed as a list.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // At least 1, because libcurl reads 0 as no limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(std::max(1, m_timeout)));
    // The smaller limit wins: 10 for connecting and 15 in all give 10, while 5 in all gives 5.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::max(1, std::min(m_connectTimeout, m_timeout))));
    // Stops early when the server announces its size; collect enforces the limit on what really
    // arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const QByteArray proxyHost = m_proxy.host.toUtf8();
    const QByteArray proxyUser = m_proxy.user.toUtf8();
    const QByteArray proxyPassword = m_proxy.password.toUtf8();
    // Only the caller's proxy: none means a direct connection, whatever the environment says.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyHost.constData());
    if (!proxyHost.isEmpty()) {
        // Port 0 leaves the choice to the host text or to libcurl's default.
        if (m_proxy.port > 0)
            curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(m_proxy.port));
        if (!proxyUser.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        result.detail = d.tooLarge ? QStringLiteral("lista maior que o limite") : motivoFalhaCurl(rc);
        // libcurl may leave the buffer empty, hence the general text for the code as a fallback.
        qCInfo(lcCrl) << "falha ao baixar a lista de revogação" << url << QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
        return result;
    }
    CrlPtr crl(parseCrl(d.body));
    QString why;
    if (!accept(crl.get(), issuer, &why)) {
        result.outcome = Outcome::Unusable;
        result.detail = why;
        qCInfo(lcCrl) << "lista de revogação recusada" << url << why;
        return result;
    }
    result.outcome = Outcome::Ok;
    result.crl = std::move(crl);
    // Filled only here, after accept, so fetch and download cannot store bytes that were refused.
    body = std::move(d.body);
    return result;
}

} // namespace tavir

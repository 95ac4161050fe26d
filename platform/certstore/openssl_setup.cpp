/*
 * Loads OpenSSL's providers once per process and turns its per-thread error queue into text. The
 * result of that one load is kept, so when the default provider fails every later call throws
 * again without a new try.
 */
#include "platform/certstore/openssl_setup.h"

#include <QLoggingCategory>

#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

namespace tavir {

namespace {
Q_LOGGING_CATEGORY(lcCert, TAVIR_LOG_CATEGORY)
}

void ensureOpenSslProviders()
{
    static std::once_flag once;
    static bool defaultLoaded = false;
    // Loading any provider by hand turns off OpenSSL's automatic use of the default one, so both
    // are loaded explicitly.
    std::call_once(once, [] {
        defaultLoaded = OSSL_PROVIDER_load(nullptr, "default") != nullptr;
        if (!OSSL_PROVIDER_load(nullptr, "legacy"))
            qCWarning(lcCert) << "provedor legado do OpenSSL indisponível:" << takeOpenSslErrors();
    });
    if (!defaultLoaded)
        throw ECertStoreError(QStringLiteral("Não foi possível iniciar a biblioteca criptográfica (OpenSSL)."));
}

QString takeOpenSslErrors()
{
    QString text;
    char buf[256];
    // ERR_get_error removes the oldest entry on each call, so the loop ends with the queue empty;
    // two errors come out as "first; second".
    while (const unsigned long e = ERR_get_error()) {
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.isEmpty())
            text += QLatin1String("; ");
        text += QString::fromUtf8(buf);
    }
    return text;
}

} // namespace tavir

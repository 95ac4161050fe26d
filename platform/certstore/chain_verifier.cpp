/*
 * Builds the certificate chain of an end entity with OpenSSL and describes every position by a sum
 * of status flags rather than one pass or fail. ChainVerifier::verify gathers the candidates,
 * calls runVerify once to find the chain and, when revocation is wanted, fetches the lists for
 * that chain and calls it again with them. collectStatus is the callback of both runs: it notes
 * errors by depth in a Run and lets OpenSSL go on. verify then turns the flags of the last run
 * into positions and adds the date and key usage checks itself.
 */
#include "platform/certstore/chain_verifier.h"

#include "platform/certstore/openssl_setup.h"
#include "platform/paths/app_paths.h"

#include <QDir>
#include <QLoggingCategory>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <map>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcChain, TAVIR_LOG_CATEGORY)

struct Run
{
    // Depth 0 is the end entity, the numbering of the built chain, so flags[i] belongs to
    // chain[i].
    std::map<int, quint32> flags;       // by depth
    // Filled by verify before the second run, since only the fetching step knows why a list is
    // missing.
    std::map<int, bool> revocationMarked;  // depths whose list state is already known
};

// Turns a verification error into flags for the certificate at its depth. It returns 1 in every
// case, which makes OpenSSL continue, so one run can gather several errors; a 0 would end it at
// the first. The verdict therefore lies in the flags, not in the return value of X509_verify_cert.
int collectStatus(int ok, X509_STORE_CTX *ctx)
{
    if (ok)
        return 1;
    auto *run = static_cast<Run *>(X509_STORE_CTX_get_app_data(ctx));
    const int err = X509_STORE_CTX_get_error(ctx);
    const int depth = X509_STORE_CTX_get_error_depth(ctx);
    // Validity dates are checked afterwards, both ends included (OpenSSL takes the last second
    // for expired).
    if (err == X509_V_ERR_CERT_HAS_EXPIRED || err == X509_V_ERR_CERT_NOT_YET_VALID)
        return 1;
    if (err == X509_V_ERR_UNABLE_TO_GET_CRL) {
        // The lists were fetched beforehand: a position without one is already marked, and a
        // self-signed top has no issuer to revoke it.
        X509 *cert = X509_STORE_CTX_get_current_cert(ctx);
        // Example: a failed download has already set OfflineRevocation (16777216) at this depth;
        // returning here keeps RevocationUnknown (64) from being added to it. A depth that was
        // never marked reads as false.
        if (run->revocationMarked[depth] || (cert && X509_check_issued(cert, cert) == X509_V_OK))
            return 1;
    }
    const quint32 s = ChainVerifier::statusOf(err);
    if (s == 0)
        qCInfo(lcChain) << "erro de verificação sem status próprio:" << X509_verify_cert_error_string(err);
    // An error that statusOf does not know counts as NotSignatureValid, so it cannot leave the
    // position at 0. Flags add up: UntrustedRoot (32) and RevocationUnknown (64) at one depth give
    // 96.
    run->flags[depth] |= s ? s : ChainStatus::NotSignatureValid;
    return 1;
}

using StackPtr = std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)>;

// Drops one reference per certificate along with the stack, so whoever pushes a certificate must
// raise its count first.
void freeStack(STACK_OF(X509) *s) { sk_X509_pop_free(s, X509_free); }

// A null crls means no revocation check, while an empty stack still turns it on and makes OpenSSL
// report the missing lists. The caller keeps ownership of crls and run, and both must outlive the
// call.
QList<CertificateRef> runVerify(const TrustAnchors &anchors, const QList<CertificateRef> &candidates, X509 *leaf,
                                const ChainOptions &options, STACK_OF(X509_CRL) *crls, Run &run)
{
    X509_STORE *store = X509_STORE_new();
    // Only the anchors go into the store, which is what makes them trusted. Candidates go into the
    // untrusted stack and merely help to find issuers.
    for (const CertificateRef &r : anchors.roots())
        X509_STORE_add_cert(store, r->x509());
    StackPtr untrusted(sk_X509_new_null(), freeStack);
    for (const CertificateRef &c : candidates) {
        // The stack gives up a reference when freed; without this one it would take the reference
        // the Certificate owns.
        X509_up_ref(c->x509());
        sk_X509_push(untrusted.get(), c->x509());
    }
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leaf, untrusted.get());
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx);
    // OpenSSL normally skips the signature of a self-signed top; this flag has it checked as well.
    unsigned long flags = X509_V_FLAG_CHECK_SS_SIGNATURE;
    if (crls) {
        // CRL_CHECK alone covers just the end entity; CRL_CHECK_ALL extends it to the whole chain
        // and has no effect without the first flag.
        flags |= X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL;
        X509_STORE_CTX_set0_crls(ctx, crls);
    }
    X509_VERIFY_PARAM_set_flags(param, flags);
    const QDateTime at = options.at.isValid() ? options.at : QDateTime::currentDateTimeUtc();
    // The fixed time also decides whether the revocation lists are current, so a check for a past
    // moment judges them at that moment.
    X509_VERIFY_PARAM_set_time(param, time_t(at.toSecsSinceEpoch()));
    X509_STORE_CTX_set_verify_cb(ctx, collectStatus);
    // The callback and its Run must be in place before X509_verify_cert, which calls collectStatus
    // while it works.
    X509_STORE_CTX_set_app_data(ctx, &run);
    X509_verify_cert(ctx);
    QList<CertificateRef> chain;
    // get0 lends the chain, which goes away with the context; fromX509 takes a new reference to
    // each certificate, so the result outlives it.
    if (STACK_OF(X509) *built = X509_STORE_CTX_get0_chain(ctx)) {
        for (int i = 0; i < sk_X509_num(built); ++i)
            chain.append(Certificate::fromX509(sk_X509_value(built, i)));
    }
    // OpenSSL can fail before it has built anything. The leaf then stands alone, as verify relies
    // on a first position being there.
    if (chain.isEmpty())
        chain.append(Certificate::fromX509(leaf));
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    takeOpenSslErrors();
    return chain;
}

// A file that raises an error is logged and skipped, so one bad file does not hide the others.
// Sorting by name keeps the order of candidates stable between calls.
QList<CertificateRef> loadFolder(const QString &folder)
{
    QList<CertificateRef> certs;
    if (folder.isEmpty())
        return certs;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        try {
            certs.append(Certificate::loadAll(dir.filePath(name)));
        } catch (const TavirError &e) {
            qCInfo(lcChain) << e.message();
        }
    }
    return certs;
}

} // namespace

// anchors must not be null: verify and anchors() dereference it unchecked.
ChainVerifier::ChainVerifier(std::shared_ptr<const TrustAnchors> anchors, QString intermediatesFolder, QString crlCacheFolder)
    : m_anchors(std::move(anchors)), m_intermediates(std::move(intermediatesFolder)), m_crlCache(std::move(crlCacheFolder))
{
    ensureOpenSslProviders();
}

std::shared_ptr<ChainVerifier> ChainVerifier::installed()
{
    // No cache folder is passed, so CrlFetcher falls back to its default one.
    return std::make_shared<ChainVerifier>(std::make_shared<TrustAnchors>(TrustAnchors::installedFolder()),
                                           userIntermediatesFolder());
}

QString ChainVerifier::userCertificatesFolder()
{
    return AppPaths::resolve(QStringLiteral("Certificados"));
}

QString ChainVerifier::userIntermediatesFolder()
{
    return AppPaths::resolve(QStringLiteral("Certificados/Intermediarias"));
}

// Adds to what earlier calls gave; nothing is replaced and duplicates are kept.
void ChainVerifier::addCandidates(const QList<CertificateRef> &certs)
{
    m_extra.append(certs);
}

QList<CertificateRef> ChainVerifier::candidates() const
{
    // The folder is read again on each call, so a file added to it counts from the next verify on.
    QList<CertificateRef> all = loadFolder(m_intermediates);
    all.append(m_extra);
    return all;
}

// Returns 0 both for X509_V_OK and for an error without a flag of its own; a caller that must tell
// them apart has to look at the error code, as collectStatus does by running only on failures.
quint32 ChainVerifier::statusOf(int verifyError)
{
    switch (verifyError) {
    case X509_V_OK: return 0;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return ChainStatus::NotTimeValid;
    case X509_V_ERR_CERT_REVOKED:
        return ChainStatus::Revoked;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
        return ChainStatus::NotSignatureValid;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
    case X509_V_ERR_KEYUSAGE_NO_DIGITAL_SIGNATURE:
        return ChainStatus::NotValidForUsage;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return ChainStatus::UntrustedRoot;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
    case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
        return ChainStatus::RevocationUnknown;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_INVALID_NON_CA:
    case X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED:
        return ChainStatus::InvalidBasicConstraints;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return ChainStatus::PartialChain;
    default: break;
    }
    return 0;
}

QList<ChainPosition> ChainVerifier::verify(const CertificateRef &cert, const ChainOptions &options) const
{
    const QList<CertificateRef> cands = candidates();
    Run first;
    // This run comes first because the lists to fetch depend on the chain: each certificate names
    // its list, and the next position is the issuer that must have signed it.
    QList<CertificateRef> chain = runVerify(*m_anchors, cands, cert->x509(), options, nullptr, first);
    Run *final = &first;

    Run second;
    if (options.checkRevocation) {
        CrlFetcher fetcher(m_crlCache);
        fetcher.setTimeoutSeconds(options.crlTimeoutSeconds);
        fetcher.setProxy(m_proxy);
        if (options.at.isValid())
            fetcher.setCheckTime(options.at);
        STACK_OF(X509_CRL) *crls = sk_X509_CRL_new_null();
        for (int i = 0; i < chain.size(); ++i) {
            const Certificate &c = *chain[i];
            const bool top = i + 1 == chain.size();
            // A self-issued top has no issuer above it that could revoke it, so it gets no mark.
            if (top && c.isSelfIssued())
                break;
            quint32 mark = 0;
            if (top) {
                mark = ChainStatus::RevocationUnknown;  // no issuer to ask
            } else {
                const QStringList urls = c.crlDistributionPoints();
                QString url;
                // Takes the first http or https address, the two schemes CrlFetcher lets libcurl
                // use; an ldap address is passed over.
                for (const QString &u : urls)
                    if (u.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                        || u.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
                        url = u;
                        break;
                    }
                if (url.isEmpty()) {
                    mark = ChainStatus::RevocationUnknown;
                } else {
                    // Index i + 1 exists here because the top was handled above.
                    CrlFetcher::Result r = fetcher.fetch(url, *chain[i + 1]);
                    if (r.outcome == CrlFetcher::Outcome::Ok)
                        sk_X509_CRL_push(crls, r.crl.release());
                    else
                        mark = r.outcome == CrlFetcher::Outcome::FetchFailed ? ChainStatus::OfflineRevocation
                                                                             : ChainStatus::RevocationUnknown;
                }
            }
            if (mark) {
                // Set before the second run, whose callback adds its own flags to these. Example:
                // the top of an incomplete chain gets 64 here, and PartialChain (65536) from the
                // run makes it 65600.
                second.flags[i] |= mark;
                second.revocationMarked[i] = true;
            }
        }
        // The store context takes the lists for the run only; they are freed with the stack.
        chain = runVerify(*m_anchors, cands, cert->x509(), options, crls, second);
        sk_X509_CRL_pop_free(crls, X509_CRL_free);
        final = &second;
    }

    // Cut to whole seconds, the precision of certificate dates. With an end of 12:00:00, a clock
    // at 12:00:00.500 becomes 12:00:00 and still counts as valid.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(
        (options.at.isValid() ? options.at : QDateTime::currentDateTimeUtc()).toSecsSinceEpoch(), Qt::UTC);
    QList<ChainPosition> positions;
    for (int i = 0; i < chain.size(); ++i) {
        ChainPosition p;
        p.certificate = chain[i];
        p.status = final->flags[i];
        if (at < p.certificate->validFrom() || at > p.certificate->validTo())
            p.status |= ChainStatus::NotTimeValid;
        positions.append(p);
    }
    // An end entity whose key usage allows no signature is not valid for signing.
    const Certificate &leaf = *positions.first().certificate;
    // A certificate without the extension is not restricted and passes. Example: key and data
    // encipherment, 0x20 | 0x10 = 0x30, share no bit with 0x80 | 0x40 = 0xC0, so the position gets
    // NotValidForUsage.
    if (leaf.hasKeyUsage() && !leaf.isCA()
        && (leaf.keyUsage() & (Certificate::DigitalSignature | Certificate::NonRepudiation)) == 0)
        positions.first().status |= ChainStatus::NotValidForUsage;
    return positions;
}

} // namespace tavir

/*
 * Reads the trusted roots and the accepted key identifiers from one folder, once, in the
 * constructor. Later changes to the folder are not seen by an existing object. Bad entries are
 * logged and dropped one at a time, so the rest of the folder still counts.
 */
#include "platform/certstore/trust_anchors.h"

#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace tavir {

namespace {
Q_LOGGING_CATEGORY(lcTrust, TAVIR_LOG_CATEGORY)
}

QString TrustAnchors::installedFolder()
{
    return AppPaths::installDir() + QStringLiteral("/Confianca");
}

QString TrustAnchors::configFileName()
{
    return QStringLiteral("hierarquias.conf");
}

TrustAnchors::TrustAnchors(const QString &folder)
    : m_folder(folder)
{
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.cer"), QStringLiteral("*.crt"), QStringLiteral("*.pem"),
                                             QStringLiteral("*.der"), QStringLiteral("*.CER"), QStringLiteral("*.CRT")},
                                            QDir::Files, QDir::Name);
    for (const QString &name : files) {
        // The try sits inside the loop so that a file that cannot be loaded costs only itself.
        try {
            for (const CertificateRef &c : Certificate::loadAll(dir.filePath(name))) {
                // All three must hold. An intermediate authority left in the folder is logged and
                // does not become an anchor.
                if (c->isSelfIssued() && c->isCA() && c->isSelfSigned())
                    m_roots.append(c);
                else
                    qCWarning(lcTrust) << "certificado que não é raiz ignorado em" << dir.filePath(name);
            }
        } catch (const TavirError &e) {
            qCWarning(lcTrust) << e.message();
        }
    }
    QFile conf(dir.filePath(configFileName()));
    // A missing file logs nothing and leaves the identifier list empty.
    if (conf.open(QIODevice::ReadOnly)) {
        static const QRegularExpression hex(QStringLiteral("^[0-9A-F]+$"));
        const QList<QByteArray> lines = conf.readAll().split('\n');
        for (const QByteArray &raw : lines) {
            QString line = QString::fromLatin1(raw);
            const qsizetype hash = line.indexOf(QLatin1Char('#'));
            if (hash >= 0)
                line.truncate(hash);
            // Trimming also removes the carriage return of a Windows line ending. "A1B2 # raiz" is
            // cut to "A1B2 " and stored as "A1B2"; "a1b2" or "A1 B2" fails the pattern and is
            // logged.
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            if (hex.match(line).hasMatch())
                m_keyIds.append(line);
            else
                qCWarning(lcTrust) << "linha inválida em" << conf.fileName() << ":" << line;
        }
    }
}

// Looks at the roots alone; the accepted key identifiers play no part in the answer.
bool TrustAnchors::isAnchor(const Certificate &cert) const
{
    for (const CertificateRef &r : m_roots)
        if (r->sameAs(cert))
            return true;
    return false;
}

} // namespace tavir

#pragma once

#include "platform/certstore/certificate.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavir {

//! The trust anchors: the root certificates of one folder (the installation's "Confianca", read
//! only) and the key identifiers of the accepted hierarchies, one a line in its "hierarquias.conf"
//! ("#" starts a comment). Nothing else is ever trusted: certificates from PKCS#12 files, tokens
//! or the user's intermediates folder only help to build a chain.
class TrustAnchors
{
public:
    //! The anchors of `folder`; raises nothing: an unreadable file is skipped and logged.
    explicit TrustAnchors(const QString &folder);
    //! The installation's "Confianca" folder.
    static QString installedFolder();

    const QString &folder() const noexcept { return m_folder; }
    //! Self-signed certification-authority certificates of the folder (.cer, .crt, .pem, .der).
    const QList<CertificateRef> &roots() const noexcept { return m_roots; }
    //! Accepted key identifiers, upper-case hexadecimal, as the configuration lists them.
    const QStringList &acceptedKeyIds() const noexcept { return m_keyIds; }
    bool isAnchor(const Certificate &cert) const;

    //! "hierarquias.conf".
    static QString configFileName();

private:
    QString m_folder;
    QList<CertificateRef> m_roots;
    QStringList m_keyIds;
};

} // namespace tavir

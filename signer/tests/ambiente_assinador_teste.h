#pragma once

#include "platform/certstore/chain_verifier.h"
#include "platform/certstore/tests/certificados_teste.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace tavir::test {

//! A test installation for the signer's checks: "Confianca" with root A and the trust
//! configuration (root A's key identifier and the last 40 characters of root C's), the user's
//! intermediates folder with intA, intN, intB and intD (intA2 left out), and root B and root C as
//! candidates from a certificate file. Each test gets folders of its own.
struct AmbienteAssinador
{
    QString base;
    QString confianca;
    QString intermediarias;
    std::shared_ptr<ChainVerifier> verificador;

    AmbienteAssinador()
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        QString nome = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('_') + QString::fromLatin1(info->name());
        base = tempDir() + QStringLiteral("/instalacao_") + nome.replace(QLatin1Char('/'), QLatin1Char('_'));
        confianca = base + QStringLiteral("/Confianca");
        intermediarias = base + QStringLiteral("/Certificados/Intermediarias");
        QDir().mkpath(confianca);
        QDir().mkpath(intermediarias);
        const PkiTeste &pki = *ambientePki().pki;
        QFile::copy(pki.certificado(QStringLiteral("raizA")), confianca + QStringLiteral("/raizA.pem"));
        const QString kidA = QString::fromLatin1(certificadoDaPki(QStringLiteral("raizA"))->subjectKeyId().toHex().toUpper());
        const QString kidC = QString::fromLatin1(certificadoDaPki(QStringLiteral("raizC"))->subjectKeyId().toHex().toUpper());
        QFile conf(confianca + QStringLiteral("/hierarquias.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(("# raizes de teste\n" + kidA + "\n" + kidC.right(40) + "\n").toLatin1());
        conf.close();
        for (const char *i : {"intA", "intN", "intB", "intD"})
            QFile::copy(pki.certificado(QLatin1String(i)), intermediarias + QStringLiteral("/%1.pem").arg(QLatin1String(i)));
        verificador = std::make_shared<ChainVerifier>(std::make_shared<TrustAnchors>(confianca), intermediarias,
                                                      base + QStringLiteral("/cache"));
        verificador->addCandidates({certificadoDaPki(QStringLiteral("raizB")), certificadoDaPki(QStringLiteral("raizC"))});
    }

    //! Forgets the revocation lists fetched so far (a test that changes a published list).
    void esvaziaCache() const { QDir(base + QStringLiteral("/cache")).removeRecursively(); }

    //! SHA-256 of every file below `pasta`, by relative path: the folder's exact content.
    static QMap<QString, QByteArray> conteudo(const QString &pasta)
    {
        QMap<QString, QByteArray> m;
        QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            QFile arq(f);
            if (arq.open(QIODevice::ReadOnly))
                m.insert(QDir(pasta).relativeFilePath(f), QCryptographicHash::hash(arq.readAll(), QCryptographicHash::Sha256));
        }
        return m;
    }
};

} // namespace tavir::test

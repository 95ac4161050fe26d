/*
 * Builds a software PKCS#11 token for tests by running softhsm2-util and openssl, then writing the
 * resulting key and certificate into the token. Its configuration must exist and be exported
 * before the token is initialised. The checks are fatal gtest assertions, which leave only this
 * helper, so a caller that must stop as well has to wrap the call in ASSERT_NO_FATAL_FAILURE.
 */
#pragma once

#include "platform/certstore/tests/certificados_teste.h"
#include "signer/tests/arquivos_teste.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/token_pkcs11_teste.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <libp11.h>
#include <openssl/pem.h>

#include <cstdio>

namespace tavir::test {

inline constexpr char kModuloSoftHsm[] = "/usr/lib/softhsm/libsofthsm2.so";
inline constexpr char kPin[] = "482913";

//! A SoftHSM2 token made in `pasta` (SOFTHSM2_CONF points at it) holding an RSA holder "Titular do
//! Token A3" issued by intA, its key only inside the token.
inline void preparaToken(const QString &pasta)
{
    const PkiTeste &pki = *ambientePki().pki;
    QDir().mkpath(pasta + QStringLiteral("/tokens"));
    const QString conf = pasta + QStringLiteral("/softhsm2.conf");
    grava(conf, "directories.tokendir = " + QFile::encodeName(pasta) + "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    // Set for the whole process and left set on return: the child tool inherits it and so does a
    // module loaded later in this process.
    qputenv("SOFTHSM2_CONF", QFile::encodeName(conf));
    QProcess init;
    init.start(QStringLiteral("softhsm2-util"), {QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"),
                                                 QStringLiteral("Token Assinador"), QStringLiteral("--so-pin"), QStringLiteral("10203040"),
                                                 QStringLiteral("--pin"), QLatin1String(kPin)});
    // waitForFinished is also false when the tool could not be started, so a missing softhsm2-util
    // fails here.
    ASSERT_TRUE(init.waitForFinished(30000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();

    const QString chave = pasta + QStringLiteral("/token.key"), pedido = pasta + QStringLiteral("/token.csr"),
                  cert = pasta + QStringLiteral("/token.pem"), ext = pasta + QStringLiteral("/token.ext");
    chaveRsaGuardada(QStringLiteral("token_assinador"), chave);
    PkiTeste::openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), chave, QStringLiteral("-subj"),
                             QStringLiteral("/CN=Titular do Token A3"), QStringLiteral("-out"), pedido});
    // Extensions come from this file at signing time; the request carries only the subject and
    // public key.
    grava(ext, "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
                     "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
    PkiTeste::openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), pedido, QStringLiteral("-CA"),
                             pki.certificado(QStringLiteral("intA")), QStringLiteral("-CAkey"), pki.chave(QStringLiteral("intA")),
                             QStringLiteral("-set_serial"), QStringLiteral("777"), QStringLiteral("-days"), QStringLiteral("30"),
                             QStringLiteral("-extfile"), ext, QStringLiteral("-out"), cert});

    ASSERT_NO_FATAL_FAILURE(gravaNoToken(QLatin1String(kModuloSoftHsm), kPin, chave, cert, QByteArray("\x51\x02", 2)));
    // Comes after gravaNoToken, which is given this path.
    QFile::remove(chave);
}

} // namespace tavir::test

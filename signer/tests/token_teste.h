#pragma once

#include "platform/certstore/tests/certificados_teste.h"
#include "signer/tests/arquivos_teste.h"
#include "tools/testsupport/pki_teste.h"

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
    qputenv("SOFTHSM2_CONF", QFile::encodeName(conf));
    QProcess init;
    init.start(QStringLiteral("softhsm2-util"), {QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"),
                                                 QStringLiteral("Token Assinador"), QStringLiteral("--so-pin"), QStringLiteral("10203040"),
                                                 QStringLiteral("--pin"), QLatin1String(kPin)});
    ASSERT_TRUE(init.waitForFinished(30000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();

    const QString chave = pasta + QStringLiteral("/token.key"), pedido = pasta + QStringLiteral("/token.csr"),
                  cert = pasta + QStringLiteral("/token.pem"), ext = pasta + QStringLiteral("/token.ext");
    PkiTeste::openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"), chave});
    PkiTeste::openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), chave, QStringLiteral("-subj"),
                             QStringLiteral("/CN=Titular do Token A3"), QStringLiteral("-out"), pedido});
    grava(ext, "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
                     "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
    PkiTeste::openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), pedido, QStringLiteral("-CA"),
                             pki.certificado(QStringLiteral("intA")), QStringLiteral("-CAkey"), pki.chave(QStringLiteral("intA")),
                             QStringLiteral("-set_serial"), QStringLiteral("777"), QStringLiteral("-days"), QStringLiteral("30"),
                             QStringLiteral("-extfile"), ext, QStringLiteral("-out"), cert});

    PKCS11_CTX *ctx = PKCS11_CTX_new();
    ASSERT_EQ(PKCS11_CTX_load(ctx, kModuloSoftHsm), 0);
    PKCS11_SLOT *listaSlots = nullptr;
    unsigned int n = 0;
    ASSERT_EQ(PKCS11_enumerate_slots(ctx, &listaSlots, &n), 0);
    PKCS11_SLOT *slot = PKCS11_find_token(ctx, listaSlots, n);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(PKCS11_open_session(slot, 1), 0);
    ASSERT_EQ(PKCS11_login(slot, 0, kPin), 0);
    FILE *fk = fopen(QFile::encodeName(chave).constData(), "r");
    EVP_PKEY *pkey = PEM_read_PrivateKey(fk, nullptr, nullptr, nullptr);
    fclose(fk);
    FILE *fc = fopen(QFile::encodeName(cert).constData(), "r");
    X509 *x = PEM_read_X509(fc, nullptr, nullptr, nullptr);
    fclose(fc);
    unsigned char id[] = {0x51, 0x02};
    char rotulo[] = "titular";
    ASSERT_EQ(PKCS11_store_private_key(slot->token, pkey, rotulo, id, sizeof id), 0);
    ASSERT_EQ(PKCS11_store_certificate(slot->token, x, rotulo, id, sizeof id, nullptr), 0);
    EVP_PKEY_free(pkey);
    X509_free(x);
    PKCS11_logout(slot);
    PKCS11_release_all_slots(ctx, listaSlots, n);
    PKCS11_CTX_unload(ctx);
    PKCS11_CTX_free(ctx);
    QFile::remove(chave);
}

} // namespace tavir::test

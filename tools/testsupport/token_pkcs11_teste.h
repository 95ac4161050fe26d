#pragma once

// Writes a key and its certificate into a token made at test time (SoftHSM2): what the tests of
// the token, of the signer and of the road share. The caller links libp11.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <libp11.h>
#include <openssl/pem.h>

#include <cstdio>

namespace tavir::test {

//! The key (PEM file pChave) and its certificate (PEM file pCert) stored, both labelled "titular"
//! with id pId, on the first token of module pModulo with a token, logged in with pPin.
inline void gravaNoToken(const QString &pModulo, const char *pPin, const QString &pChave, const QString &pCert, QByteArray pId)
{
    PKCS11_CTX *ctx = PKCS11_CTX_new();
    ASSERT_EQ(PKCS11_CTX_load(ctx, QFile::encodeName(pModulo).constData()), 0);
    PKCS11_SLOT *listaSlots = nullptr;
    unsigned int n = 0;
    ASSERT_EQ(PKCS11_enumerate_slots(ctx, &listaSlots, &n), 0);
    PKCS11_SLOT *slot = PKCS11_find_token(ctx, listaSlots, n);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(PKCS11_open_session(slot, 1), 0);
    ASSERT_EQ(PKCS11_login(slot, 0, pPin), 0);
    FILE *fk = fopen(QFile::encodeName(pChave).constData(), "r");
    ASSERT_NE(fk, nullptr);
    EVP_PKEY *pkey = PEM_read_PrivateKey(fk, nullptr, nullptr, nullptr);
    fclose(fk);
    FILE *fc = fopen(QFile::encodeName(pCert).constData(), "r");
    ASSERT_NE(fc, nullptr);
    X509 *x = PEM_read_X509(fc, nullptr, nullptr, nullptr);
    fclose(fc);
    auto *id = reinterpret_cast<unsigned char *>(pId.data());
    char rotulo[] = "titular";
    ASSERT_EQ(PKCS11_store_private_key(slot->token, pkey, rotulo, id, size_t(pId.size())), 0);
    ASSERT_EQ(PKCS11_store_certificate(slot->token, x, rotulo, id, size_t(pId.size()), nullptr), 0);
    EVP_PKEY_free(pkey);
    X509_free(x);
    PKCS11_logout(slot);
    PKCS11_release_all_slots(ctx, listaSlots, n);
    PKCS11_CTX_unload(ctx);
    PKCS11_CTX_free(ctx);
}

} // namespace tavir::test

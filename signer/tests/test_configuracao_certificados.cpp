/*
 * Checks how the path of the PKCS#11 module is resolved: a value in the settings file wins, while
 * a missing file or a blank value falls back to the default module path.
 */
#include "signer/configuracao_certificados.h"

#include "platform/certstore/pkcs11_token.h"
#include "tools/testsupport/print_qt.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;

TEST(ConfiguracaoCertificados, ModuloDosTokensVemDaConfiguracaoOuEOProxyDoP11Kit)
{
    QFile::remove(TConfiguracaoCertificados::arquivoConfiguracoes());
    EXPECT_EQ(TConfiguracaoCertificados::ModuloPKCS11(), Pkcs11Token::defaultModulePath());

    QFile ini(TConfiguracaoCertificados::arquivoConfiguracoes());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // A value made of one space counts as not set.
    ini.write("[Certificados]\r\nModuloPKCS11= \r\n");
    ini.close();
    EXPECT_EQ(TConfiguracaoCertificados::ModuloPKCS11(), Pkcs11Token::defaultModulePath());

    // WriteOnly truncates the file, so the blank entry is gone before the new one is written.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Certificados]\r\nModuloPKCS11=/usr/lib/softhsm/libsofthsm2.so\r\n");
    ini.close();
    EXPECT_EQ(TConfiguracaoCertificados::ModuloPKCS11(), QStringLiteral("/usr/lib/softhsm/libsofthsm2.so"));
}

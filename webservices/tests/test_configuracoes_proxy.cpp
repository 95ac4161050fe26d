#include "webservices/configuracoes_proxy.h"

#include "tools/testsupport/print_qt.h"
#include "util/ini_file.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

QString ini() { return TConfiguracoesProxy::arquivoConfiguracoes(); }

} // namespace

TEST(ConfiguracoesProxy, InstalacaoNovaGanhaASecaoComAsCincoChaves)
{
    QFile::remove(ini());
    const auto config = TConfiguracoesProxy::ObterConfiguracoes();
    EXPECT_FALSE(config->UtilizarServidorProxy());
    EXPECT_EQ(config->Servidor(), QString());
    EXPECT_EQ(config->Senha(), QString());
    TIniFile lido(ini());
    EXPECT_EQ(lido.ReadString(QStringLiteral("Proxy"), QStringLiteral("UtilizarServidorProxy"), QStringLiteral("?")), QStringLiteral("N"));
    for (const char16_t *chave : {u"Servidor", u"Porta", u"Usuario", u"Senha"})
        EXPECT_TRUE(lido.ValueExists(QStringLiteral("Proxy"), QString::fromUtf16(chave))) << QString::fromUtf16(chave).toStdString();
}

TEST(ConfiguracoesProxy, ChavesGravadasELidasComASenhaCifrada)
{
    QFile::remove(ini());
    // Among them passwords whose enciphered text begins with a control character or holds line
    // breaks: the settings file would trim or split them.
    const QString senhas[] = {QStringLiteral("s3gr3do"), QStringLiteral("linha\num\r\ndois"), QStringLiteral(" espaços "),
                              QStringLiteral("çãõ€"), QString()};
    for (const QString &senha : senhas) {
        TConfiguracoesProxy config;
        config.setUtilizarServidorProxy(true);
        config.setServidor(QStringLiteral("proxy.escritorio"));
        config.setPorta(QStringLiteral("3128"));
        config.setUsuario(QStringLiteral("contador"));
        config.setSenha(senha);
        TConfiguracoesProxy::SalvarConfiguracoes(config);

        const auto lida = TConfiguracoesProxy::ObterConfiguracoes();
        EXPECT_TRUE(lida->UtilizarServidorProxy());
        EXPECT_EQ(lida->Servidor(), QStringLiteral("proxy.escritorio"));
        EXPECT_EQ(lida->Porta(), QStringLiteral("3128"));
        EXPECT_EQ(lida->Usuario(), QStringLiteral("contador"));
        EXPECT_EQ(lida->Senha(), senha);
        const QString gravada = TIniFile(ini()).ReadString(QStringLiteral("Proxy"), QStringLiteral("Senha"), QString());
        EXPECT_EQ(gravada.isEmpty(), senha.isEmpty());
        if (!senha.isEmpty()) {
            EXPECT_NE(gravada, senha);
            EXPECT_FALSE(gravada.contains(QLatin1Char('\n')) || gravada.contains(QLatin1Char('\r')));
        }
    }

    // A flag written in lower case by hand still reads as on.
    TIniFile manual(ini());
    manual.WriteString(QStringLiteral("Proxy"), QStringLiteral("UtilizarServidorProxy"), QStringLiteral("s"));
    EXPECT_TRUE(TConfiguracoesProxy::ObterConfiguracoes()->UtilizarServidorProxy());
}

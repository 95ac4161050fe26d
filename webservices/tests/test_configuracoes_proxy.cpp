/*
 * Saves proxy settings with TConfiguracoesProxy, loads them again and reads the ini file directly
 * to see how they were stored. The direct reads matter for the password, which must come back
 * unchanged from a load yet never stand in the file as typed. A password in the older stored form
 * is converted by the first load, so a load can write as well as read. All tests share the one
 * settings file, and each begins by removing it.
 */
#include "webservices/configuracoes_proxy.h"

#include "tools/testsupport/print_qt.h"
#include "util/ini_file.h"
#include "util/protecao_dados.h"
#include "util/string_cipher.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Asked for on each use, so the tests follow the path that the settings class itself uses.
QString ini() { return TConfiguracoesProxy::arquivoConfiguracoes(); }

} // namespace

// A load with no file must return usable defaults and also write the section.
TEST(ConfiguracoesProxy, InstalacaoNovaGanhaASecaoComAsCincoChaves)
{
    QFile::remove(ini());
    const auto config = TConfiguracoesProxy::ObterConfiguracoes();
    EXPECT_FALSE(config->UtilizarServidorProxy());
    EXPECT_EQ(config->Servidor(), QString());
    EXPECT_EQ(config->Senha(), QString());
    TIniFile lido(ini());
    // The "?" default would show a missing key, which a default of "N" would hide.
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
        // Holds both ways: an empty password leaves an empty key, and any other must leave
        // something.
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

namespace {

// The password as an earlier version stored it: enciphered with the built-in phrase, its line
// breaks written "<br/>" and its other control characters and outer blanks "<#n/>".
QString formaAntiga(const QString &pSenha)
{
    const QString cifrada = cifraTexto(pSenha);
    QString escrita;
    for (qsizetype i = 0; i < cifrada.size(); ++i) {
        const QChar c = cifrada.at(i);
        // A line feed, code 10, is caught here first; a carriage return goes on to the next branch
        // and becomes "<#13/>". A blank at either end becomes "<#32/>", while one in the middle is
        // kept.
        if (c == u'\n')
            escrita += QStringLiteral("<br/>");
        else if (c.unicode() < 0x20 || (c == u' ' && (i == 0 || i == cifrada.size() - 1)))
            escrita += QStringLiteral("<#%1/>").arg(int(c.unicode()));
        else
            escrita += c;
    }
    return escrita;
}

} // namespace

TEST(ConfiguracoesProxy, ASenhaFicaProtegidaPelaChaveDoUsuarioNumArquivoSoDele)
{
    QFile::remove(ini());
    TConfiguracoesProxy config;
    config.setSenha(QStringLiteral("s3gr3do"));
    TConfiguracoesProxy::SalvarConfiguracoes(config);
    const QString gravada = TIniFile(ini()).ReadString(QStringLiteral("Proxy"), QStringLiteral("Senha"), QString());
    EXPECT_TRUE(protecao::protegido(gravada)) << gravada.toStdString();
    // The built-in phrase no longer opens it.
    EXPECT_NE(decifraTexto(gravada), QStringLiteral("s3gr3do"));
    // An exact match: a single group or other permission fails it. Qt reports the current user's
    // rights beside the owner's, hence both pairs of flags.
    EXPECT_EQ(QFile::permissions(ini()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// The first load must return the password and rewrite its key in the protected form; the second
// must read that form.
TEST(ConfiguracoesProxy, ASenhaDaFormaAntigaELidaUmaVezEGravadaProtegida)
{
    for (const QString &senha : {QStringLiteral("s3gr3do"), QStringLiteral("linha\num\r\ndois"), QStringLiteral(" espaços ")}) {
        SCOPED_TRACE(senha.toStdString());
        QFile::remove(ini());
        {
            // The inner block ends this writer before the settings are loaded.
            TIniFile antigo(ini());
            antigo.WriteString(QStringLiteral("Proxy"), QStringLiteral("UtilizarServidorProxy"), QStringLiteral("S"));
            antigo.WriteString(QStringLiteral("Proxy"), QStringLiteral("Senha"), formaAntiga(senha));
        }
        EXPECT_EQ(TConfiguracoesProxy::ObterConfiguracoes()->Senha(), senha);
        const QString gravada = TIniFile(ini()).ReadString(QStringLiteral("Proxy"), QStringLiteral("Senha"), QString());
        EXPECT_TRUE(protecao::protegido(gravada)) << gravada.toStdString();
        EXPECT_EQ(TConfiguracoesProxy::ObterConfiguracoes()->Senha(), senha);
        // Rewriting the password must leave the other keys as they were.
        EXPECT_TRUE(TConfiguracoesProxy::ObterConfiguracoes()->UtilizarServidorProxy());
    }
}

/*
 * Checks the log of web service calls: passwords are masked and file contents reduced to their
 * length, and the log file keeps a limited number of recent calls and is closed to other users.
 */
#include "webservices/registro_mensagens.h"

#include "tools/testsupport/print_qt.h"
#include "transmissor_teste.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;
using namespace tavir::test;

TEST(RegistroMensagens, SenhasMascaradasEArquivosPeloTamanho)
{
    // Names match whatever their case, prefix or suffix, also inside escaped XML. QUJDRA== is
    // replaced by its length, 8, while the word senha as plain content is left alone.
    const std::pair<const char *, const char *> casos[] = {
        {"<login><usuario>u</usuario><senha>x1</senha></login>", "<login><usuario>u</usuario><senha>****</senha></login>"},
        {"<SENHA>x</SENHA><Password a=\"1\">y\nz</Password>", "<SENHA>****</SENHA><Password a=\"1\">****</Password>"},
        {"<ns:senhaUf>x</ns:senhaUf>", "<ns:senhaUf>****</ns:senhaUf>"},
        {"<return>&lt;senha&gt;oculta&lt;/senha&gt;</return>", "<return>&lt;senha&gt;****&lt;/senha&gt;</return>"},
        {"<arquivoBase64>QUJDRA==</arquivoBase64>", "<arquivoBase64>[8 caracteres]</arquivoBase64>"},
        {"<senha/><nome>senha</nome>", "<senha/><nome>senha</nome>"},
    };
    for (const auto &[entrada, saida] : casos)
        EXPECT_EQ(mascaraMensagem(s(entrada)), s(saida)) << entrada;
}

TEST(RegistroMensagens, GuardaSoAsUltimasChamadas)
{
    QFile::remove(arquivoRegistroMensagens());
    // Five calls beyond the limit push out calls 1 to 5, so 6 is the oldest one left. The message
    // holds a line that starts with ====, which must not upset the count. Addresses are searched
    // with their line end, so that 5 does not match 50.
    for (int i = 1; i <= kChamadasRegistradas + 5; ++i)
        registraChamadaWebService(s("transmitirDocumento"), s("DV"), s("https://ws/%1").arg(i), s("<c/>"), s("<m>\n==== não</m>"),
                                  s("<r/>"));
    QFile f(arquivoRegistroMensagens());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(f.readAll());
    EXPECT_EQ(texto.count(s("Endereço: ")), kChamadasRegistradas);
    EXPECT_FALSE(texto.contains(s("https://ws/5\n")));
    EXPECT_TRUE(texto.contains(s("https://ws/6\n")));
    EXPECT_TRUE(texto.contains(s("https://ws/%1\n").arg(kChamadasRegistradas + 5)));
    EXPECT_EQ(QFile::permissions(arquivoRegistroMensagens()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

/*
 * Tests loading a file as text, saving text to a file and hashing a file, first on good input and
 * then on empty and absent files. Text is stored as Windows-1252, and two optional events surround
 * a load: the first may shorten or stop it, the second reports its size. Failures arrive as typed
 * exceptions whose messages carry the path after a carriage return.
 */
#include "signer/carrega_dados.h"

#include "signer/tests/arquivos_teste.h"

#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::grava;

TEST(CarregaDados, TextoAnsiEEventos)
{
    const QString pasta = test::pastaDoTeste("carrega");
    const QString arquivo = pasta + QStringLiteral("/doc.txt");
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so it tells
    // the two decoders apart.
    grava(arquivo, "A\xe7\xe3o fiscal: S\xe3o Paulo \x80 5");
    TCarregaDados c;
    QStringList eventos;
    // The size is given in bytes and by reference. It is 26 here, one byte per character; the same
    // text in UTF-8 would take 31.
    c.AntesDeCarregarParaMem = [&](const QString &, qint64 &t, bool &) { eventos << QStringLiteral("antes %1").arg(t); };
    c.DepoisDeCarregarParaMem = [&](const QString &, qint64 &t) { eventos << QStringLiteral("depois %1").arg(t); };
    EXPECT_EQ(c.CarregaArquivoParaMemoria(arquivo), QString::fromUtf8("Ação fiscal: São Paulo € 5"));
    EXPECT_EQ(eventos, QStringList({QStringLiteral("antes 26"), QStringLiteral("depois 26")}));

    // An event that stops the load leaves the text empty and skips the after-event.
    eventos.clear();
    c.AntesDeCarregarParaMem = [&](const QString &, qint64 &, bool &continua) { continua = false; };
    // Starts with old text to prove that a stopped load clears the caller's string instead of
    // leaving it as it was.
    QString dados = QStringLiteral("antigo");
    c.CarregaArquivoParaMemoria(arquivo, dados);
    EXPECT_EQ(dados, QString());
    EXPECT_TRUE(eventos.isEmpty());
    // A smaller size reads only so many bytes.
    c.AntesDeCarregarParaMem = [&](const QString &, qint64 &t, bool &) { t = 4; };
    // Four bytes give four whole characters, since Windows-1252 has no multi-byte sequences to
    // cut.
    EXPECT_EQ(c.CarregaArquivoParaMemoria(arquivo), QString::fromUtf8("Ação"));

    // Text to file, in Windows-1252, replacing it whole.
    c.CarregaDadosParaArquivo(arquivo, QString::fromUtf8("Não"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Three bytes in all: nothing of the earlier 26 may remain behind the shorter text.
    EXPECT_EQ(f.readAll(), QByteArray("N\xe3o"));
}

TEST(CarregaDados, ArquivosAusentesOuVazios)
{
    const QString pasta = test::pastaDoTeste("carrega");
    const QString vazio = pasta + QStringLiteral("/vazio.txt"), ausente = pasta + QStringLiteral("/ausente.txt");
    grava(vazio, {});
    const TCarregaDados c;
    try {
        c.CarregaArquivoParaMemoria(vazio);
        FAIL() << "arquivo vazio carregado";
    } catch (const EImpossivelCarregarArquivoVazioParaMemoriaException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("O arquivo \r") + vazio + QStringLiteral("\r está vazio."));
    }
    try {
        c.CarregaArquivoParaMemoria(ausente);
        FAIL() << "arquivo ausente carregado";
    } catch (const EArquivoDeOrigemNaoExiste &e) {
        EXPECT_EQ(e.message(), QStringLiteral("O arquivo \r") + ausente + QStringLiteral("\r não existe."));
    }
    try {
        // Empty text is refused before the file is opened for writing, which the check for its
        // absence below confirms.
        c.CarregaDadosParaArquivo(ausente, QString());
        FAIL() << "texto vazio gravado";
    } catch (const EImpossivelCarregarDadoVazioParaArquivoException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não existem dados para serem armazenados no arquivo:\r") + ausente);
    }
    EXPECT_FALSE(QFile::exists(ausente));

    // The digest of an empty file is that of empty input.
    QString hash;
    // Unlike a load, hashing accepts an empty file; an absent one still throws.
    c.CarregaHashArquivoParaMemoria(vazio, THashlAgorithm::haMD5, hash);
    EXPECT_EQ(hash, QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    c.CarregaHashArquivoParaMemoria(vazio, THashlAgorithm::haSHA512, hash);
    EXPECT_TRUE(hash.startsWith(QStringLiteral("CF83E1357EEFB8BDF1542850D66D8007"))) << hash.toStdString();
    EXPECT_THROW(c.CarregaHashArquivoParaMemoria(ausente, THashlAgorithm::haMD5, hash), EArquivoDeOrigemNaoExiste);
}

/*
 * Checks the XML body that TDocumentoTransmissao builds around a Base64 capsule. capsula writes a
 * known file and points the document at it; GeraXMLDocumentoEnvio turns that file into text, which
 * is compared with a recorded body, picked apart by a regular expression and checked with base64
 * and md5sum run through executa, so encoding and digest are judged by programs outside the code
 * under test. Other tests cover a large file, a missing file and the state just after
 * construction.
 */
#include "webservices/documento_transmissao.h"

#include "media/arquivo_gerado.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "webservices/tests/golden_mensagens.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::s;

namespace {

//! A capsule of n deterministic bytes in its own folder; the holder points at it.
void capsula(TDocumentoTransmissao &pDoc, qint64 pBytes)
{
    const QString pasta = test::tempDir() + s("/MidiaTAVIR_%1/").arg(pBytes);
    QDir().mkpath(pasta);
    QByteArray dados(pBytes, Qt::Uninitialized);
    // 37 is odd, so the pattern runs through all 256 byte values before repeating: it starts 11,
    // 48, 85, and index 256 is back at 11.
    for (qint64 i = 0; i < pBytes; ++i)
        dados[i] = char((i * 37 + 11) & 0xFF);
    QFile f(pasta + s("MG_201405.tavir"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(dados), pBytes);
    f.close();
    pDoc.ArquivoGerado->setLocalGeracao(pasta);
    pDoc.ArquivoGerado->setNomeCapsula(s("MG_201405"));
    pDoc.ArquivoGerado->setExtensaoCapsula(s("tavir"));
    pDoc.RetornoAutorizacaoXML->protTransmissao = s("201406100815000001");
}

//! What an outside tool prints for the input.
QByteArray executa(const QString &pPrograma, const QStringList &pArgumentos, const QByteArray &pEntrada)
{
    QProcess p;
    p.start(pPrograma, pArgumentos);
    p.write(pEntrada);
    // Closing the input sends end of file; base64 and md5sum read until then and would otherwise
    // keep waitForFinished blocked until its timeout.
    p.closeWriteChannel();
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << pPrograma.toStdString();
    return p.readAllStandardOutput();
}

TEST(DocumentoTransmissao, CorposIguaisAosGravadosEConferidosPorBase64EMd5sum)
{
    // 57 bytes are 19 groups of three and encode to exactly 76 characters, one full line; the 58th
    // byte opens a second line of 4 characters, and 0 bytes gives an empty element.
    for (qint64 tamanho : {0, 57, 58}) {
        SCOPED_TRACE(tamanho);
        TDocumentoTransmissao doc;
        capsula(doc, tamanho);
        const QString corpo = doc.GeraXMLDocumentoEnvio();
        EXPECT_TRUE(test::igualAoGolden(s("transmissao_%1.xml").arg(tamanho), corpo));

        static const QRegularExpression forma(
            s("^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\r\n<corpo><protTransmissao>201406100815000001"
              "</protTransmissao>(?:<arquivoBase64/>|<arquivoBase64>([^<]*)</arquivoBase64>)"
              "<md5Arquivo>([0-9A-F]{32})</md5Arquivo></corpo>\r\n$"));
        const QRegularExpressionMatch m = forma.match(corpo);
        ASSERT_TRUE(m.hasMatch()) << corpo.toStdString();
        // With the empty element group 1 captures nothing; split still returns one empty string,
        // so last() is valid and the count is 1.
        const QStringList linhas = m.captured(1).split(s("\r\n"));
        for (qsizetype i = 0; i + 1 < linhas.size(); ++i)
            EXPECT_EQ(linhas.at(i).size(), 76);
        EXPECT_LE(linhas.last().size(), 76);
        EXPECT_EQ(linhas.size(), tamanho <= 57 ? 1 : 2);

        QFile f(doc.caminhoCapsula());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // base64 -d accepts bare line feeds but not carriage returns, hence the rejoining with \n.
        EXPECT_EQ(executa(s("base64"), {s("-d")}, linhas.join(QLatin1Char('\n')).toLatin1() + '\n'), bytes);
        const QByteArray soma = executa(s("md5sum"), {}, bytes).left(32).toUpper();
        EXPECT_EQ(m.captured(2).toLatin1(), soma);
    }
}

// A capsule larger than one read block: the lines stay whole across the blocks.
TEST(DocumentoTransmissao, CapsulaDeVariosBlocos)
{
    TDocumentoTransmissao doc;
    // Two stretches of 57 * 4096 bytes fill 8192 lines; the extra 100 bytes add one full line and
    // one of 43 bytes, so 8194 lines are expected.
    const qint64 tamanho = 57 * 4096 * 2 + 100;
    capsula(doc, tamanho);
    const QString corpo = doc.GeraXMLDocumentoEnvio();
    const qsizetype a = corpo.indexOf(s("<arquivoBase64>")) + 15;
    const qsizetype b = corpo.indexOf(s("</arquivoBase64>"));
    const QStringList linhas = corpo.mid(a, b - a).split(s("\r\n"));
    EXPECT_EQ(linhas.size(), (tamanho + 56) / 57);
    for (qsizetype i = 0; i + 1 < linhas.size(); ++i)
        ASSERT_EQ(linhas.at(i).size(), 76) << i;
    QFile f(doc.caminhoCapsula());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray::fromBase64(linhas.join(QString()).toLatin1()), f.readAll());
    // The body is the one copy: its storage was sized once for the whole text.
    EXPECT_LE(corpo.capacity() - corpo.size(), 128);
}

TEST(DocumentoTransmissao, CapsulaAusenteFalhaComOErroDeArquivo)
{
    TDocumentoTransmissao doc;
    doc.ArquivoGerado->setLocalGeracao(test::tempDir() + s("/nao_existe/"));
    doc.ArquivoGerado->setNomeCapsula(s("MG_201405"));
    doc.ArquivoGerado->setExtensaoCapsula(s("tavir"));
    try {
        doc.GeraXMLDocumentoEnvio();
        ADD_FAILURE() << "no failure";
    } catch (const EInOutError &e) {
        // Only the start is compared, so the text after the path may vary.
        EXPECT_TRUE(e.message().startsWith(s("Não foi possível abrir o arquivo ") + doc.caminhoCapsula()))
            << e.message().toStdString();
    }
}

TEST(DocumentoTransmissao, CriaSuasMensagensENaoTemConfiguracao)
{
    TDocumentoTransmissao doc;
    ASSERT_TRUE(doc.ArquivoGerado && doc.CabecalhoXML && doc.DadosAutorizacaoXML && doc.RetornoAutorizacaoXML &&
                doc.RetornoTransmissaoXML);
    EXPECT_EQ(doc.ConfiguracaoUF, nullptr);
    EXPECT_EQ(doc.CabecalhoXML->tpAmb, s("P"));
    EXPECT_TRUE(doc.DadosAutorizacaoXML->login && doc.DadosAutorizacaoXML->app && doc.DadosAutorizacaoXML->documento);
}

} // namespace

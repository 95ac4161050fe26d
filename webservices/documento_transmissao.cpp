/*
 * Builds the text that carries a capsule file to the web service. The file is read in blocks, and
 * each block feeds the MD5 digest and is turned into Base64 lines appended straight to the result,
 * so the raw file is never held whole in memory. The digest closes the document because it is
 * known only after the last block. The generated-file record has to be filled in first, since the
 * capsule's path comes from it.
 */
#include "webservices/documento_transmissao.h"

#include "media/arquivo_gerado.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/errors/errors.h"

#include <QCryptographicHash>
#include <QFile>

namespace tavir {

namespace {

//! Bytes read at a time: whole Base64 lines of 57 bytes each, so only the last block ends a line
//! early.
constexpr qint64 kBytesPorLinha = 57;
// 57 bytes make 57 / 3 * 4 = 76 Base64 characters, exactly one line.
constexpr qint64 kColunas = 76;
// A multiple of 57, and so of 3: each full block encodes without "=" padding and ends on a line
// boundary. Another size would put padding or short lines in the middle of the text.
constexpr qint64 kBloco = kBytesPorLinha * 4096;

//! Reads up to pMaximo bytes, fewer only at the end of the file.
qint64 leBloco(QFile &pArquivo, char *pDestino, qint64 pMaximo)
{
    qint64 lidos = 0;
    // A single read may deliver less than was asked for, so it is repeated until the block is
    // full. The caller relies on this, taking a short block as the end of the file.
    while (lidos < pMaximo) {
        const qint64 n = pArquivo.read(pDestino + lidos, pMaximo - lidos);
        if (n < 0)
            throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(pArquivo.fileName(), pArquivo.errorString()));
        if (n == 0)
            break;
        lidos += n;
    }
    return lidos;
}

} // namespace

TDocumentoTransmissao::TDocumentoTransmissao()
    : ArquivoGerado(std::make_unique<TArquivoGerado>(QString(), QString(), QString(), QString(), QString(),
                                                     TObrigatoriedadeValidacao::ovAll)),
      CabecalhoXML(std::make_unique<TCabecalhoXML>()), DadosAutorizacaoXML(std::make_unique<TDadosAutorizacaoXML>()),
      RetornoAutorizacaoXML(std::make_unique<TRetornoAutorizacaoXML>()),
      RetornoTransmissaoXML(std::make_unique<TRetornoTransmissaoXML>())
{
}

// Defined here because the header only declares TArquivoGerado, and unique_ptr needs the complete
// type to delete it.
TDocumentoTransmissao::~TDocumentoTransmissao() = default;

QString TDocumentoTransmissao::caminhoCapsula() const
{
    // Nothing is put between folder and name, so LocalGeracao() has to end with its own separator.
    QString caminho = ArquivoGerado->LocalGeracao() + ArquivoGerado->NomeCapsula();
    if (!ArquivoGerado->ExtensaoCapsula().isEmpty())
        caminho += QLatin1Char('.') + ArquivoGerado->ExtensaoCapsula();
    return caminho;
}

QString TDocumentoTransmissao::GeraXMLDocumentoEnvio() const
{
    QFile capsula(caminhoCapsula());
    if (!capsula.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(capsula.fileName(), capsula.errorString()));

    // The body is put together by hand, so the protocol must be escaped here or a "<" or "&" in it
    // would break the XML.
    const QString protocolo = RetornoAutorizacaoXML->protTransmissao.toHtmlEscaped();
    const QString inicio = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<corpo><protTransmissao>") +
                           protocolo + QStringLiteral("</protTransmissao>");
    const QString fim = QStringLiteral("<md5Arquivo>%1</md5Arquivo></corpo>\r\n");

    // The size of the whole text, so that the Base64 lines go into it without a second copy.
    const qint64 tamanho = capsula.size();
    // Both divisions round up. A capsule of 58 bytes gives 60 / 3 * 4 = 80 characters, and (80 +
    // 75) / 76 = 2 lines.
    const qint64 base64 = (tamanho + 2) / 3 * 4;
    const qint64 linhas = (base64 + kColunas - 1) / kColunas;
    QString corpo;
    // Two characters are counted for each CR LF between lines, one break fewer than there are
    // lines; the 128 is room to spare.
    corpo.reserve(inicio.size() + base64 + 2 * (linhas > 0 ? linhas - 1 : 0) + fim.size() + 128);
    corpo += inicio;
    corpo += base64 == 0 ? QStringLiteral("<arquivoBase64/>") : QStringLiteral("<arquivoBase64>");

    QCryptographicHash md5(QCryptographicHash::Md5);
    QByteArray bloco(kBloco, Qt::Uninitialized);
    bool primeiraLinha = true;
    for (;;) {
        const qint64 n = leBloco(capsula, bloco.data(), kBloco);
        if (n == 0)
            break;
        // Wraps the buffer without copying it, so it is valid only until the next leBloco
        // overwrites bloco; digest and encoding are both done by then.
        const QByteArray lidos = QByteArray::fromRawData(bloco.constData(), qsizetype(n));
        md5.addData(lidos);
        const QByteArray texto = lidos.toBase64();
        for (qint64 p = 0; p < texto.size(); p += kColunas) {
            // The break goes before each line but the first of the whole text, which joins the
            // blocks correctly and leaves none after the last line.
            if (!primeiraLinha)
                corpo += QLatin1String("\r\n");
            primeiraLinha = false;
            corpo += QLatin1String(texto.constData() + p, qMin<qint64>(kColunas, texto.size() - p));
        }
        // A short block is the last one. A file that fills its blocks exactly ends through the n
        // == 0 test on the next turn.
        if (n < kBloco)
            break;
    }
    if (base64 > 0)
        corpo += QLatin1String("</arquivoBase64>");
    // The digest covers the capsule's raw bytes, not their Base64 text.
    corpo += fim.arg(QString::fromLatin1(md5.result().toHex().toUpper()));
    return corpo;
}

} // namespace tavir

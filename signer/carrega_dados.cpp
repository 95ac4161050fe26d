/*
 * Moves whole files into text and text into files through Windows-1252, and computes file digests.
 * Loading and saving follow one path: check the input, ask the optional "Antes" hook, transfer,
 * then tell the optional "Depois" hook. The size variable is shared by both hooks of a transfer,
 * so the second one sees what the first one left in it. Digests use no hooks.
 */
#include "signer/carrega_dados.h"

#include "platform/text/win1252.h"
#include "util/string_cipher.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavir {

EArquivoDeOrigemNaoExiste::EArquivoDeOrigemNaoExiste(const QString &caminho)
    : TavirError(QStringLiteral("O arquivo \r") + caminho + QStringLiteral("\r") + QStringLiteral(" não existe."))
{
}

EImpossivelCarregarArquivoVazioParaMemoriaException::EImpossivelCarregarArquivoVazioParaMemoriaException(const QString &caminho)
    : TavirError(QStringLiteral("O arquivo \r") + caminho + QStringLiteral("\r") + QStringLiteral(" está vazio."))
{
}

EImpossivelCarregarDadoVazioParaArquivoException::EImpossivelCarregarDadoVazioParaArquivoException(const QString &caminho)
    : TavirError(QStringLiteral("Não existem dados para serem armazenados no arquivo:\r") + caminho)
{
}

void TCarregaDados::CarregaArquivoParaMemoria(const QString &CaminhoArquivo, QString &Dados) const
{
    const QFileInfo info(CaminhoArquivo);
    // A folder fails this test too, and is reported as a missing file.
    if (!info.isFile())
        throw EArquivoDeOrigemNaoExiste(CaminhoArquivo);
    qint64 tamanho = info.size();
    if (tamanho == 0)
        throw EImpossivelCarregarArquivoVazioParaMemoriaException(CaminhoArquivo);
    bool continua = true;
    // The hook gets `tamanho` by reference and thereby sets how much is read: with 100 left in it
    // for a file of 1000 bytes, only the first 100 are loaded.
    if (AntesDeCarregarParaMem)
        AntesDeCarregarParaMem(CaminhoArquivo, tamanho, continua);
    // Cleared before the veto is looked at, so a skipped load returns an empty text and not the
    // caller's old one.
    Dados.clear();
    if (!continua)
        return;
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1.").arg(CaminhoArquivo), f.errorString());
    // A negative size set by the hook becomes 0 and yields an empty text; a size beyond the end of
    // the file reads what there is.
    const QByteArray bytes = f.read(qMax<qint64>(0, tamanho));
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1.").arg(CaminhoArquivo), f.errorString());
    Dados = text::fromWin1252(bytes);
    if (DepoisDeCarregarParaMem)
        DepoisDeCarregarParaMem(CaminhoArquivo, tamanho);
}

QString TCarregaDados::CarregaArquivoParaMemoria(const QString &CaminhoArquivo) const
{
    QString dados;
    CarregaArquivoParaMemoria(CaminhoArquivo, dados);
    return dados;
}

void TCarregaDados::CarregaHashArquivoParaMemoria(const QString &CaminhoArquivo, THashlAgorithm HashAlgorithm,
                                                  QString &RetornoHash, bool) const
{
    // Checked here so that a missing file raises the same error as a load does; unlike a load, an
    // empty file is accepted.
    if (!QFileInfo(CaminhoArquivo).isFile())
        throw EArquivoDeOrigemNaoExiste(CaminhoArquivo);
    // The enum's numeric value selects the algorithm: 0 for MD5, 1 for SHA-512. Renumbering the
    // enum would change the digest computed.
    RetornoHash = calculaHashArquivo(int(HashAlgorithm), CaminhoArquivo);
}

void TCarregaDados::CarregaDadosParaArquivo(const QString &CaminhoArquivo, const QString &Dados) const
{
    if (Dados.isEmpty())
        throw EImpossivelCarregarDadoVazioParaArquivoException(CaminhoArquivo);
    // Counted in characters, before the conversion to bytes. This number goes to the hooks only;
    // the write below takes the whole text.
    qint64 tamanho = Dados.size();
    bool continua = true;
    if (AntesDeCarregarParaArq)
        AntesDeCarregarParaArq(CaminhoArquivo, tamanho, continua);
    // A veto leaves the target file untouched, and the "Depois" hook is not called.
    if (!continua)
        return;
    const QByteArray bytes = text::toWin1252(Dados);
    QSaveFile out(CaminhoArquivo);
    // QSaveFile writes to a temporary file and puts it in place at `commit`, so a failure at any
    // of these three steps leaves an existing target as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(CaminhoArquivo), out.errorString());
    if (DepoisDeCarregarParaArq)
        DepoisDeCarregarParaArq(CaminhoArquivo, tamanho);
}

} // namespace tavir

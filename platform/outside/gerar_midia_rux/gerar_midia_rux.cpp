// libGerarMidiaRUX: our RUX media library. The medium it writes is a zip archive whose one entry,
// "<capsule name>.tavir", is the capsule as it was given, enciphered with the traditional PKWARE
// cipher under the software key (argument 14). The other texts are accepted as the program passes
// them; the medium does not depend on them.

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "platform/zip/zip_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstring>
#include <exception>

namespace {

constexpr std::int32_t kFalha = 1;
constexpr std::int32_t kGerada = 0;

QString texto(const char *p)
{
    return p ? tavir::text::fromWin1252(QByteArrayView(p, qsizetype(std::strlen(p)))) : QString();
}

void escreveMensagem(char *pBuffer, std::int32_t pTamanho, const QString &pMensagem)
{
    if (!pBuffer || pTamanho <= 0)
        return;
    const QByteArray b = tavir::text::toWin1252(pMensagem);
    const qsizetype n = std::min<qsizetype>(b.size(), qsizetype(pTamanho) - 1);
    std::memcpy(pBuffer, b.constData(), std::size_t(n));
    pBuffer[n] = '\0';
}

//! The one capsule of an input list "<path>,zip,1;".
QString capsulaDaLista(const QString &pLista)
{
    static const QString sufixo = QStringLiteral(",zip,1;");
    if (!pLista.endsWith(sufixo, Qt::CaseInsensitive) || pLista.size() == sufixo.size())
        throw tavir::TavirError(QStringLiteral("Lista de entrada inválida: ") + pLista);
    return pLista.left(pLista.size() - sufixo.size());
}

std::int32_t gera(const char *pEntrada, const char *pSaida, const char *pChave, char *pMensagem, std::int32_t pTamanho)
{
    const QString capsula = capsulaDaLista(texto(pEntrada));
    const QString saida = texto(pSaida);
    const QString chave = texto(pChave);
    const QFileInfo origem(capsula);
    if (!origem.isAbsolute() || !origem.isFile()) {
        escreveMensagem(pMensagem, pTamanho, QStringLiteral("Cápsula TAVIR não encontrada: ") + capsula);
        return kFalha;
    }
    if (saida.isEmpty() || !QDir::isAbsolutePath(saida) || !QFileInfo(QFileInfo(saida).absolutePath()).isDir()) {
        escreveMensagem(pMensagem, pTamanho, QStringLiteral("Pasta da mídia RUX inexistente: ") + saida);
        return kFalha;
    }
    if (chave.isEmpty()) {
        escreveMensagem(pMensagem, pTamanho, QStringLiteral("Chave do software não informada."));
        return kFalha;
    }
    tavir::zip::ZipWriter midia(saida);
    midia.setPassword(chave);
    midia.addFile(capsula, origem.completeBaseName() + QStringLiteral(".tavir"));
    midia.close();
    escreveMensagem(pMensagem, pTamanho, QString());
    return kGerada;
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t
GerarMidiaRuxEx(const char *pEntrada, const char *pSaida, const char *, const char *, const char *, const char *,
                const char *, const char *, const char *, const char *, const char *, const char *, const char *,
                const char *pChaveSoftware, char *pMensagem, std::int32_t pTamanhoMensagem)
{
    // Nothing may leave the library but its result and its message.
    try {
        return gera(pEntrada, pSaida, pChaveSoftware, pMensagem, pTamanhoMensagem);
    } catch (const tavir::TavirError &e) {
        escreveMensagem(pMensagem, pTamanhoMensagem, e.message());
    } catch (const std::exception &e) {
        escreveMensagem(pMensagem, pTamanhoMensagem, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        escreveMensagem(pMensagem, pTamanhoMensagem, QStringLiteral("Falha desconhecida na geração da mídia RUX."));
    }
    return kFalha;
}

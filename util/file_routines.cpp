#include "util/file_routines.h"

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"

#include <QFile>
#include <QSaveFile>

namespace tavir {

QString lerArquivoTexto(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(fileName, file.errorString()));
    return text::fromWin1252(bytes);
}

void gravaArquivoTexto(const QString &text, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = text::toWin1252(text);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(fileName, file.errorString()));
}

} // namespace tavir

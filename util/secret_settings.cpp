/*
 * Looks up one named value in a text file of name=value lines in the program's folder. The file is
 * read again at each call and nothing is cached, so an edit counts from the next lookup on. A
 * missing file or name gives the default, while a file that exists but cannot be read raises
 * EInOutError and so is not mistaken for an unset value.
 */
#include "util/secret_settings.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace tavir {

namespace {
Q_LOGGING_CATEGORY(lcSecrets, TAVIR_LOG_CATEGORY)
}

QString secretSettingsFile()
{
    return AppPaths::programDir() + QStringLiteral("/segredos.conf");
}

QString secretSetting(const QString &name, const QString &defaultValue)
{
    const QString path = secretSettingsFile();
    QFile file(path);
    if (!file.exists())
        return defaultValue;
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2").arg(path, file.errorString()));
    const QFileDevice::Permissions othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Wide permissions lead to a warning only; the lookup goes on.
    if (file.permissions() & othersMay)
        qCWarning(lcSecrets).noquote() << "O arquivo" << path << "pode ser lido por outros usuários; use o modo 0600.";
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2").arg(path, file.errorString()));
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Names must match exactly, case included, and the first match wins. Only the name is
        // trimmed: "nome = a b" gives " a b" with its leading blank. A line that starts with the
        // equals sign has no name and is passed over.
        if (eq > 0 && line.left(eq).trimmed() == name)
            return line.mid(eq + 1).toString(); // the value as written: a pass phrase may hold blanks
    }
    return defaultValue;
}

} // namespace tavir

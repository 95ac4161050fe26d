/*
 * Loads an INI file into the sections kept by the base class and writes the whole text back. The
 * constructor decodes the bytes and hands the lines to SetStrings; UpdateFile takes the opposite
 * way, from iniText. Only the parsed contents are kept, so comment lines of the old file are gone
 * after the first write.
 */
#include "util/ini_file.h"

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavir {

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    // A missing file leaves the settings empty and is no error; the first write creates it.
    if (!QFileInfo::exists(fileName))
        return;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(fileName, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll gives back what it got before a failure, so only the error state tells a cut read
    // from a full one.
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(fileName, f.errorString()));
    QString texto = text::fromWin1252(bytes);
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    SetStrings(texto.split(QLatin1Char('\n')));
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    MemIniFile::WriteString(section, ident, value);
    UpdateFile();
}

void TIniFile::UpdateFile()
{
    QSaveFile f(m_fileName);
    // The settings are the user's data: readable by the user alone (0600), as the database is.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(text::toWin1252(iniText())) < 0 || !f.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(m_fileName, f.errorString()));
}

} // namespace tavir

/*
 * Reads the local database login from an INI file, falling back to built-in values for entries
 * that are absent.
 */
#include "database/local_database_credentials.h"

#include "platform/paths/app_paths.h"

#include <QSettings>

namespace tavir {

namespace {
const QString kUsuarioPadrao = QStringLiteral("sysdba");
const QString kSenhaPadrao = QStringLiteral("plumbvine");
} // namespace

QString LocalDatabaseCredentials::settingsFile()
{
    return AppPaths::resolve(QStringLiteral("BaseDados.ini"));
}

LocalDatabaseCredentials LocalDatabaseCredentials::load()
{
    QSettings ini(settingsFile(), QSettings::IniFormat);
    LocalDatabaseCredentials c;
    // The default stands in only for a missing key; an entry that is present but empty yields an
    // empty text.
    c.userName = ini.value(QStringLiteral("Local/Usuario"), kUsuarioPadrao).toString();
    c.password = ini.value(QStringLiteral("Local/Senha"), kSenhaPadrao).toString();
    return c;
}

} // namespace tavir

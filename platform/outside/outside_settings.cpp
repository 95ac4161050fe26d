/*
 * Reads the ini file over the defaults already in the transport, so a missing file or key leaves
 * the default standing. Connection and GNRE values come from whichever copy readPath() gives, the
 * client certificate only from the data folder's copy. A certificate refused for its file's
 * permissions is reported in error, with the values read before it still in place.
 */
#include "platform/outside/outside_settings.h"

#include "platform/paths/app_paths.h"

#include <QFileInfo>
#include <QSettings>

namespace tavir {

namespace {

// QSettings splits a value at its commas; the text is wanted whole.
QString text(const QSettings &ini, const QString &key)
{
    // An unquoted value a,b arrives as the list "a", "b" and is joined to "a,b" again.
    const QVariant v = ini.value(key);
    return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
}

// Zero is accepted as a value; a missing key, "abc" or "-5" gives the fallback.
long number(const QSettings &ini, const char *key, long fallback)
{
    bool ok = false;
    const long value = text(ini, QLatin1String(key)).trimmed().toLong(&ok);
    return ok && value >= 0 ? value : fallback;
}

} // namespace

OutsideSettings OutsideSettings::read()
{
    OutsideSettings settings;
    HttpsTransport &s = settings.transport;
    const QString file = AppPaths::readPath(fileName());
    if (!QFileInfo::exists(file))
        return settings;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Conexao"));
    s.caFile = text(ini, QStringLiteral("ArquivoCA")).trimmed();
    s.connectTimeout = number(ini, "TempoConexao", s.connectTimeout);
    s.lowSpeedLimit = number(ini, "VelocidadeMinima", s.lowSpeedLimit);
    s.lowSpeedTime = number(ini, "TempoVelocidadeMinima", s.lowSpeedTime);
    s.totalTimeoutBase = number(ini, "TempoTotal", s.totalTimeoutBase);
    s.bytesPerSecond = number(ini, "BytesPorSegundo", s.bytesPerSecond);
    ini.endGroup();
    // The key carries its section, so it must be read after endGroup(); inside the group it would
    // be looked up under Conexao.
    settings.gnreUrl = text(ini, QStringLiteral("GNRE/Endereco")).trimmed();

    // The client certificate is the user's own: only the data folder's copy names it.
    const QString userCopy = AppPaths::userDataDir() + QLatin1Char('/') + fileName();
    // Canonical paths make two spellings or links of one file equal. When the data folder has no
    // copy its canonical path is empty, which differs from that of the existing file.
    if (QFileInfo(file).canonicalFilePath() != QFileInfo(userCopy).canonicalFilePath())
        return settings;
    ini.beginGroup(QStringLiteral("CertificadoCliente"));
    const QString p12 = text(ini, QStringLiteral("Arquivo")).trimmed();
    if (p12.isEmpty())
        return settings;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One bit is enough to refuse: mode 0640 fails by ReadGroup.
    if (QFileInfo(file).permissions() & others) {
        settings.error = QStringLiteral("O arquivo %1 nomeia um certificado do cliente e deve ser legível só pelo usuário (permissão 0600).")
                      .arg(fileName());
        return settings;
    }
    s.clientPkcs12 = p12;
    // Not trimmed, since spaces may belong to a password.
    s.clientPkcs12Password = text(ini, QStringLiteral("Senha"));
    return settings;
}

} // namespace tavir

/*
 * Derives the program's folders from two roots: the user's data folder, read from the environment
 * at each call, and the installation folder, named at start or taken from the executable. Reads
 * look in the first root and then in the second, while paths for writing are built on the first
 * alone. Folders that must be private all pass through ensurePrivateDir, which raises EInOutError,
 * and makeFolder turns that into false. The named installation folder is the one piece of shared
 * state and has no lock, so it must be set before other threads ask for paths.
 */
#include "platform/paths/app_paths.h"

#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tavir {

namespace {

QString executablePath()
{
    // Qt knows the file path only once an application object exists; before that the kernel's link
    // to the running executable is resolved instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The installation folder this start named; empty: the executable's.
QString g_installDir;

QString subDir(const char *name)
{
    return AppPaths::programDir() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

QString AppPaths::programDir()
{
    return userDataDir();
}

QString AppPaths::installDir()
{
    if (!g_installDir.isEmpty())
        return g_installDir;
    return QFileInfo(executablePath()).absolutePath();
}

QString AppPaths::defineInstallDir(const QString &dir)
{
    // The old value is handed back so that a caller can restore it; it is empty when none was
    // named, and passing that empty value in again selects the executable's folder.
    QString before = g_installDir;
    g_installDir = dir.isEmpty() ? QString() : QDir::cleanPath(normalizeSeparators(dir));
    return before;
}

QString AppPaths::userDataDir()
{
    const QByteArray home = qgetenv("TAVIR_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QFile::decodeName(home));
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and the default under the home folder is used. Unlike
    // TAVIR_HOME, which is the data folder itself, this one gets "/tavir" added.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(xdg)))
        return QDir::cleanPath(QFile::decodeName(xdg) + QStringLiteral("/tavir"));
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share/tavir"));
}

QString AppPaths::readPath(const QString &relative)
{
    QString rel = normalizeSeparators(relative);
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    const QString copia = QDir::cleanPath(userDataDir() + QLatin1Char('/') + rel);
    // Existence alone decides, even for an empty file. The installation path below is returned
    // unchecked, so a file missing from both places shows only when the caller opens it.
    if (QFileInfo::exists(copia))
        return copia;
    return QDir::cleanPath(installDir() + QLatin1Char('/') + rel);
}

QString AppPaths::normalizeSeparators(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString AppPaths::resolve(const QString &relative)
{
    QString rel = normalizeSeparators(relative);
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    // "\temp\db\" has become "temp/db/" here, and cleaning drops the last slash: <program
    // folder>/temp/db.
    return rel.isEmpty() ? programDir() : QDir::cleanPath(programDir() + QLatin1Char('/') + rel);
}

QString AppPaths::rulesDir() { return subDir("RegrasValidacao"); }
QString AppPaths::dataDir() { return subDir("Dados"); }
QString AppPaths::tempDir() { return subDir("Temp"); }
QString AppPaths::backupDir() { return subDir("Backup"); }

QString AppPaths::programName()
{
    // Only the last suffix goes: "tavir.bin" gives "tavir", "a.b.c" gives "a.b".
    return QFileInfo(executablePath()).completeBaseName();
}

QString AppPaths::applicationName()
{
    return QStringLiteral("TAVIR");
}

QString AppPaths::signerName()
{
    return QStringLiteral(TAVIR_NOME_ASSINADOR);
}

QString AppPaths::userCacheDir()
{
    const QByteArray home = qgetenv("TAVIR_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QFile::decodeName(home) + QStringLiteral("/cache"));
    const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(xdg)))
        return QDir::cleanPath(QFile::decodeName(xdg) + QStringLiteral("/tavir"));
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.cache/tavir"));
}

QString AppPaths::ensurePrivateDir(const QString &path)
{
    // The parents get ordinary modes. A failure here is not tested, because the mkdir below then
    // fails too and raises. The path must not end in "/", or its last folder would count as a
    // parent.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // The mode is given at creation, so the folder is never open to others even briefly. One that
    // already exists goes on to the checks below.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // Never follow a link someone else planted there; the folder must be ours alone.
    if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        throw EInOutError(QStringLiteral("A pasta %1 não pertence a este usuário.").arg(path));
    // Reached only for a real folder of this user, so an older one left at 0755 is tightened here.
    if ((st.st_mode & 0777) != 0700 && chmod(native.constData(), 0700) != 0)
        throw EInOutError(QStringLiteral("Não foi possível proteger a pasta %1.").arg(path));
    return path;
}

bool AppPaths::makeFolder(const QString &path)
{
    // Both sides are made absolute and cleaned, so "Temp/" and "Temp" compare equal.
    if (QDir::cleanPath(QFileInfo(path).absoluteFilePath()) != QDir::cleanPath(QFileInfo(tempDir()).absoluteFilePath()))
        return QDir().mkpath(path);
    try {
        // Cleaning first matters: with a trailing "/", Temp itself would be made as a parent, with
        // an ordinary mode.
        ensurePrivateDir(QDir::cleanPath(path));
        return true;
    } catch (const EInOutError &) {
        return false;
    }
}

QString AppPaths::privateScratchDir()
{
    return ensurePrivateDir(QDir::tempPath() + QStringLiteral("/tavir-") + QString::number(getuid()));
}

QString AppPaths::runtimeDir()
{
    // stat follows links, so a session folder reached through one is accepted; the "tavir" folder
    // inside it is still checked without following. An unset variable arrives as an empty path and
    // fails the first test.
    const auto nosso = [](const QString &pasta) {
        struct stat st {};
        return !pasta.isEmpty() && QDir::isAbsolutePath(pasta) && ::stat(QFile::encodeName(pasta).constData(), &st) == 0
               && S_ISDIR(st.st_mode) && st.st_uid == getuid();
    };
    const QString xdg = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    // Once a base is chosen there is no second try: if its folder cannot be made private, the
    // error goes to the caller.
    if (nosso(xdg))
        return ensurePrivateDir(QDir::cleanPath(xdg) + QStringLiteral("/tavir"));
    const QString sistema = QStringLiteral("/run/user/") + QString::number(getuid());
    if (nosso(sistema))
        return ensurePrivateDir(sistema + QStringLiteral("/tavir"));
    // No session folder (su, cron, a container): a folder of ours in the system's shared memory,
    // so that the engine's mapped files never sit on a disk that can fill.
    const QString nome = QStringLiteral("/tavir-run-") + QString::number(getuid());
    if (emMemoria(QStringLiteral("/dev/shm")))
        return ensurePrivateDir(QStringLiteral("/dev/shm") + nome);
    return ensurePrivateDir(QStringLiteral("/tmp") + nome);
}

bool AppPaths::emMemoria(const QString &pasta)
{
    struct statfs fs {};
    struct stat st {};
    const QByteArray nativo = QFile::encodeName(pasta);
    if (::stat(nativo.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || ::statfs(nativo.constData(), &fs) != 0)
        return false;
    // The type is that of the file system holding the folder, so /dev/shm counts only where it is
    // really mounted in memory.
    return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

} // namespace tavir

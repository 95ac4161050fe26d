#include "platform/firebird/fb_environment.h"

#include "platform/firebird/firebird_conf.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <firebird/Interface.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavir {

namespace {

struct Folders
{
    QString config;
    QString lock;
    QString temp;
};

Folders &folders()
{
    static Folders f;
    return f;
}

std::once_flag &configured()
{
    static std::once_flag flag;
    return flag;
}

// A folder that only this user can enter; an existing one must be ours and not a link.
void makePrivateDir(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        throw EInOutError(QStringLiteral("A pasta %1 não pertence a este usuário.").arg(path));
    if ((st.st_mode & 0777) != 0700 && chmod(native.constData(), 0700) != 0)
        throw EInOutError(QStringLiteral("Não foi possível proteger a pasta %1.").arg(path));
}

void writeIfDifferent(const QString &path, const QByteArray &content)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return;
    current.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path));
}

// The engine's installed root (firebird.msg, intl/, plugins/): beside the client library as
// Debian lays it out, else where the build found it.
QString engineRoot()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void *>(&Firebird::fb_get_master_interface), &info) != 0 && info.dli_fname) {
        const QString libDir = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
        const QString candidate = libDir + QStringLiteral("/firebird/3.0");
        if (QFileInfo::exists(candidate + QStringLiteral("/firebird.msg")))
            return candidate;
    }
    const QString built = QString::fromUtf8(fb_internal::kFirebirdMessageDir);
    if (!built.isEmpty() && QFileInfo::exists(built + QStringLiteral("/firebird.msg")))
        return built;
    return {};
}

// The character-set module in <base>/intl. fbintl.conf names it $(root)/intl/fbintl and the
// engine refuses a module whose real path differs from that name, so a link will not do: it
// gets a copy, renewed whenever the installed one changes.
void provideIntlModule(const QString &base, const QString &root)
{
    const QString dir = base + QStringLiteral("/intl");
    if (QFileInfo(dir).isSymLink())
        QFile::remove(dir);
    makePrivateDir(dir);
    const QString name = QStringLiteral("/libfbintl.so");
    const QFileInfo source(root + QStringLiteral("/intl") + name);
    const QFileInfo copy(dir + name);
    if (!source.exists())
        return;
    if (copy.exists() && !copy.isSymLink() && copy.size() == source.size()
        && copy.lastModified() == source.lastModified())
        return;
    const QString partial = dir + name + QStringLiteral(".%1.part").arg(getpid());
    QFile::remove(partial);
    if (!QFile::copy(source.canonicalFilePath(), partial))
        throw EInOutError(QStringLiteral("Não foi possível copiar %1.").arg(source.filePath()));
    QFile out(partial);
    if (!out.open(QIODevice::ReadWrite) || !out.setFileTime(source.lastModified(), QFileDevice::FileModificationTime))
        throw EInOutError(QStringLiteral("Não foi possível preparar %1.").arg(partial));
    out.close();
    QFile::remove(copy.filePath());
    if (!QFile::rename(partial, copy.filePath()))
        throw EInOutError(QStringLiteral("Não foi possível preparar %1.").arg(copy.filePath()));
}

// The data folder's device and inode: one key for every path that reaches it (links, bind mounts).
QString chaveDaPastaDeDados()
{
    const QString dados = AppPaths::userDataDir();
    QDir().mkpath(dados);
    struct stat st {};
    if (::stat(QFile::encodeName(dados).constData(), &st) != 0)
        throw EInOutError(QStringLiteral("Não foi possível usar a pasta de dados %1: %2").arg(dados, motivoSistema()));
    return QStringLiteral("%1-%2").arg(qulonglong(st.st_dev), 0, 16).arg(qulonglong(st.st_ino), 0, 16);
}

// Every program that uses a lock folder holds this file with a shared lock for its whole run;
// a folder whose marker nobody holds belongs to no running program.
const char *const kMarcaEmUso = "/em-uso";

// Whether some process holds a lock (flock or a record lock) on a file of the folder, the engine's
// own files of an older run included.
bool pastaTravada(const QString &pasta)
{
    const QByteArray nativo = QFile::encodeName(pasta);
    DIR *d = ::opendir(nativo.constData());
    if (!d)
        return false;
    bool travada = false;
    while (const dirent *e = ::readdir(d)) {
        if ((e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            || std::strcmp(e->d_name, kMarcaEmUso + 1) == 0)
            continue;
        const int fd = ::openat(::dirfd(d), e->d_name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
                travada = true;
            else
                ::flock(fd, LOCK_UN);
            if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
                travada = true;
        }
        ::close(fd);
        if (travada)
            break;
    }
    ::closedir(d);
    return travada;
}

// Holds this run's lock folder: the marker open with a shared lock until the process ends. A
// folder that a cleaner removed between its creation and the lock is made again.
void seguraPastaDeTravas(const QString &pasta)
{
    static int marca = -1;
    if (marca >= 0)
        return;
    for (int tentativa = 0; tentativa < 5; ++tentativa) {
        AppPaths::ensurePrivateDir(pasta);
        const QByteArray nome = QFile::encodeName(pasta + QLatin1String(kMarcaEmUso));
        const int fd = ::open(nome.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            throw EInOutError(QStringLiteral("Não foi possível usar a pasta %1: %2").arg(pasta, motivoSistema()));
        struct stat aberto {}, noCaminho {};
        if (::flock(fd, LOCK_SH) == 0 && ::fstat(fd, &aberto) == 0 && ::stat(nome.constData(), &noCaminho) == 0
            && aberto.st_ino == noCaminho.st_ino && aberto.st_dev == noCaminho.st_dev) {
            marca = fd;
            return;
        }
        ::close(fd);
    }
    throw EInOutError(QStringLiteral("Não foi possível usar a pasta %1.").arg(pasta));
}

} // namespace

int FbEnvironment::removeUnusedLockDirs(const QString &pRaiz, const QString &pPropria)
{
    int removidas = 0;
    const QDir raiz(pRaiz);
    for (const QString &nome : raiz.entryList({QStringLiteral("trava-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString pasta = raiz.filePath(nome);
        if (QFileInfo(pasta).isSymLink() || QDir::cleanPath(pasta) == QDir::cleanPath(pPropria))
            continue;
        // The marker taken exclusively keeps a program that starts now from taking the folder
        // while it goes; one that does finds its marker gone and makes the folder again.
        const int fd = ::open(QFile::encodeName(pasta + QLatin1String(kMarcaEmUso)).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (!pastaTravada(pasta)) {
            const QString aRemover = raiz.filePath(QStringLiteral(".removendo-%1-").arg(getpid()) + nome);
            if (QDir().rename(pasta, aRemover) && QDir(aRemover).removeRecursively())
                ++removidas;
        }
        if (fd >= 0)
            ::close(fd);
    }
    return removidas;
}

namespace {

void setEnv(const char *name, const QString &value)
{
    setenv(name, QFile::encodeName(value).constData(), 1);
}

void doConfigure()
{
    // The engine's root folder is a private one of this user: our firebird.conf (or a copy of
    // the program folder's), the character-set module and the temporary folder. Plug-ins stay where Debian installed them; that path is built into the library.
    const QString base = AppPaths::privateScratchDir() + QStringLiteral("/firebird");
    makePrivateDir(base);
    Folders f;
    f.config = base;
    // One lock table per data folder, shared by every program that opens its databases whatever
    // its temporary folder; kept in memory-backed storage, since the engine maps its files and a
    // page that a full data disk cannot back would end the program with a bus error.
    const QString travas = AppPaths::runtimeDir();
    f.lock = travas + QStringLiteral("/trava-") + chaveDaPastaDeDados();
    seguraPastaDeTravas(f.lock);
    // The folders of data folders that no running program uses any more.
    FbEnvironment::removeUnusedLockDirs(travas, f.lock);
    f.temp = base + QStringLiteral("/tmp");
    makePrivateDir(f.temp);

    QByteArray conf(fb_internal::kBuiltInFirebirdConf);
    QFile programConf(AppPaths::programDir() + QStringLiteral("/firebird.conf"));
    if (programConf.exists()) {
        if (!programConf.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1.").arg(programConf.fileName()));
        conf = programConf.readAll();
    }
    writeIfDifferent(base + QStringLiteral("/firebird.conf"), conf);

    const QString root = engineRoot();
    if (!root.isEmpty()) {
        provideIntlModule(base, root);
        setEnv("FIREBIRD_MSG", root);
    }
    setEnv("FIREBIRD", f.config);
    setEnv("FIREBIRD_LOCK", f.lock);
    setEnv("FIREBIRD_TMP", f.temp);
    folders() = f;
}

// 1 on, 0 off, -1 not yet read from TAVIR_ESCRITA_FORCADA.
std::atomic<int> forcedWritesOn{-1};

} // namespace

bool FbEnvironment::forcedWrites() noexcept
{
    int on = forcedWritesOn.load();
    if (on < 0) {
        const char *setting = std::getenv("TAVIR_ESCRITA_FORCADA");
        on = setting && std::strcmp(setting, "0") == 0 ? 0 : 1;
        forcedWritesOn.store(on);
    }
    return on == 1;
}

void FbEnvironment::setForcedWrites(bool on) noexcept
{
    forcedWritesOn.store(on ? 1 : 0);
}

void FbEnvironment::configure()
{
    std::call_once(configured(), doConfigure);
}

Firebird::IMaster *FbEnvironment::master()
{
    configure();
    static Firebird::IMaster *const m = Firebird::fb_get_master_interface();
    return m;
}

QString FbEnvironment::configDir()
{
    configure();
    return folders().config;
}

QString FbEnvironment::lockDir()
{
    configure();
    return folders().lock;
}

QString FbEnvironment::tempDir()
{
    configure();
    return folders().temp;
}

QString FbEnvironment::builtInConfig()
{
    return QString::fromUtf8(fb_internal::kBuiltInFirebirdConf);
}

} // namespace tavir

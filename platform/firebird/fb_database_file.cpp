/*
 * Copies, renames and locks whole database files so that a new name appears only with its complete
 * contents. Data goes to a new file, is synced, takes its final name by a rename, and the folder
 * is then synced so the name survives a crash. System failures that matter to the caller are
 * raised as EInOutError, while a name already taken or a lock still held is an ordinary return
 * value. FbExclusiveFile holds one descriptor, and with it the lock, for its whole life.
 */
#include "platform/firebird/fb_database_file.h"

#include "platform/errors/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavir {

namespace {

// removeStaleTemporaries parses what follows this tag, so it must change together with
// temporarySibling.
const QString kTemporaryTag = QStringLiteral(".provisorio.");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void raiseIo(const QString &what, const QString &path, int error)
{
    throw EInOutError(QStringLiteral("%1 \"%2\": %3").arg(what, path, systemError(error)), path);
}

// Returns a negative value with errno set on failure. O_CLOEXEC keeps the descriptor from passing
// to programs this process starts.
int openNative(const QString &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A rename is durable once the folder that holds both names is on the disk.
void syncFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = openNative(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        raiseIo(QStringLiteral("Não foi possível abrir a pasta"), folder, errno);
    const int rc = ::fsync(fd);
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    // EINVAL means the file system cannot sync a folder, which is not counted as a failure.
    if (rc != 0 && error != EINVAL)
        raiseIo(QStringLiteral("Não foi possível gravar a pasta"), folder, error);
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take only part of the data: 4096 of 10000 bytes leaves 5904 for the next
        // round.
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool processRuns(qint64 pid)
{
    // kill gives zero and negative numbers a special meaning, such as a process group, so they
    // never reach it.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // belongs to someone else.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Copies the open file `in` to `destination`, which must not exist, with `mode` and durable.
// A failed copy leaves no destination file.
void copyFile(int in, const QString &source, const QString &destination, mode_t mode,
              const std::function<void()> &afterBlock)
{
    // O_EXCL ensures the file is one made here, so the removals on failure below cannot delete
    // somebody else's.
    const int out = openNative(destination, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (out < 0)
        raiseIo(QStringLiteral("Não foi possível criar o arquivo"), destination, errno);
    const auto fail = [&](const QString &what, const QString &path, int error) {
        ::close(out);
        fb_file::removeFile(destination);
        raiseIo(what, path, error);
    };
    std::vector<char> block(std::size_t(1) << 20);
    off_t offset = 0;
    for (;;) {
        // pread leaves the descriptor's own position alone, so the same open file can be copied
        // again from the start.
        const ssize_t n = ::pread(in, block.data(), block.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Não foi possível ler o arquivo"), source, errno);
        }
        if (n == 0)
            break;
        if (!writeAll(out, block.data(), std::size_t(n)))
            fail(QStringLiteral("Não foi possível gravar o arquivo"), destination, errno);
        offset += n;
        if (afterBlock) {
            // The callback can stop the copy by raising; its exception goes on unchanged once the
            // partial file is gone.
            try {
                afterBlock();
            } catch (...) {
                ::close(out);
                fb_file::removeFile(destination);
                throw;
            }
        }
    }
    // The mode given to open is narrowed by the umask, so it is set again here.
    if (::fchmod(out, mode) != 0 || ::fsync(out) != 0)
        fail(QStringLiteral("Não foi possível gravar o arquivo"), destination, errno);
    // This failure does not go through fail, which would close the descriptor a second time.
    if (::close(out) != 0) {
        const int error = errno;
        fb_file::removeFile(destination);
        raiseIo(QStringLiteral("Não foi possível gravar o arquivo"), destination, error);
    }
}

} // namespace

namespace fb_file {

QString temporarySibling(const QString &database)
{
    // The process number and the counter keep names apart between processes and threads: "a.fdb"
    // in process 1234 first gives "a.fdb.provisorio.1234.1". Being in the same folder lets a plain
    // rename put it in place.
    static std::atomic<int> counter{0};
    return database + kTemporaryTag + QString::number(::getpid()) + QLatin1Char('.') + QString::number(++counter);
}

void removeStaleTemporaries(const QString &database)
{
    const QFileInfo info(database);
    const QString prefix = info.fileName() + kTemporaryTag;
    const QDir folder = info.absoluteDir();
    const QStringList entries = folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        const QStringList parts = entry.mid(prefix.size()).split(QLatin1Char('.'));
        bool ok = false;
        // "1234.1" splits in two and yields 1234; a name of another shape leaves ok false and is
        // not touched.
        const qint64 pid = parts.size() == 2 ? parts.front().toLongLong(&ok) : 0;
        // A temporary of a process that still runs may be in use by it; ours are gone by now.
        if (ok && (pid == ::getpid() || !processRuns(pid)))
            removeFile(folder.filePath(entry));
    }
}

bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The kernel checks for the name and renames in one step, so no other process can create the
    // target in between.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return false;
        if (errno != EINVAL && errno != ENOSYS)
            raiseIo(QStringLiteral("Não foi possível renomear o arquivo"), from, errno);
        // A file system without the flag: a hard link refuses an existing name just the same.
        if (::link(source.constData(), target.constData()) != 0) {
            if (errno == EEXIST)
                return false;
            raiseIo(QStringLiteral("Não foi possível renomear o arquivo"), from, errno);
        }
        ::unlink(source.constData());
    }
    // An error raised here comes after the rename has already taken effect.
    syncFolderOf(to);
    return true;
}

void replace(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        raiseIo(QStringLiteral("Não foi possível substituir o arquivo"), to, errno);
    syncFolderOf(to);
}

// Failures, a missing file included, are ignored, so cleanup paths can call it without hiding the
// original error.
void removeFile(const QString &path) noexcept
{
    ::unlink(QFile::encodeName(path).constData());
}

// Returns false, leaving the existing file as it was, when the database name is already taken.
// Calls for the same database in one process must not overlap, since the sweep also deletes this
// process's own temporaries.
bool copyInPlace(const QString &source, const QString &database)
{
    removeStaleTemporaries(database);
    const int in = openNative(source, O_RDONLY);
    if (in < 0)
        raiseIo(QStringLiteral("Não foi possível abrir o arquivo"), source, errno);
    const QString temporary = temporarySibling(database);
    try {
        copyFile(in, source, temporary, S_IRUSR | S_IWUSR, {});
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    try {
        if (renameNoReplace(temporary, database))
            return true;
    } catch (...) {
        removeFile(temporary);
        throw;
    }
    removeFile(temporary);
    return false;
}

} // namespace fb_file

// Returns null when the lock is still held after the wait. With waitMs 50 it tries at 0, 20, 40
// and 60 ms, then gives up; with 0 it tries once.
std::unique_ptr<FbExclusiveFile> FbExclusiveFile::acquire(const QString &database, int waitMs)
{
    const int fd = openNative(database, O_RDONLY);
    if (fd < 0)
        raiseIo(QStringLiteral("Não foi possível abrir o arquivo"), database, errno);
    // The engine keeps a shared lock on the file while any attachment has the database open.
    for (int waited = 0;; waited += 20) {
        // The new object takes over the descriptor.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return std::unique_ptr<FbExclusiveFile>(new FbExclusiveFile(database, fd));
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || waited >= waitMs) {
            ::close(fd);
            if (error == EWOULDBLOCK || error == EINTR)
                return nullptr;
            raiseIo(QStringLiteral("Não foi possível reservar o arquivo"), database, error);
        }
        QThread::msleep(20);
    }
}

// Closing the descriptor also gives up the lock.
FbExclusiveFile::~FbExclusiveFile()
{
    ::close(m_fd);
}

void FbExclusiveFile::sync() const
{
    // fsync flushes the file itself, including what was written through other descriptors, so a
    // read-only one is enough.
    if (::fsync(m_fd) != 0)
        raiseIo(QStringLiteral("Não foi possível gravar o arquivo"), m_path, errno);
}

void FbExclusiveFile::copyTo(const QString &destination, const std::function<void()> &afterBlock) const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        raiseIo(QStringLiteral("Não foi possível ler o arquivo"), m_path, errno);
    // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640.
    copyFile(m_fd, m_path, destination, st.st_mode & 07777, afterBlock);
}

} // namespace tavir

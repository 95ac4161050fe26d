#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tavir {

//! The file of a local database, for the work the engine does not do itself: building a database
//! under a temporary name beside its final one and putting it in place only when complete.
//! Every temporary is "<file>.provisorio.<pid>.<n>" in the database's own folder, so the rename
//! that puts it in place is atomic and a temporary is never taken for a database.
namespace fb_file {

//! A new temporary name beside the database, unique in this process and among processes.
QString temporarySibling(const QString &database);
//! Removes the temporaries of the database left by processes that no longer run.
void removeStaleTemporaries(const QString &database);
//! Renames `from` to `to` unless `to` exists; false (and nothing renamed) when it does. The
//! rename is made durable. Raises EInOutError on any other failure.
bool renameNoReplace(const QString &from, const QString &to);
//! Renames `from` over `to` in one atomic step and makes it durable; raises EInOutError.
void replace(const QString &from, const QString &to);
//! Removes a file; a missing one is no error.
void removeFile(const QString &path) noexcept;
//! Puts a durable copy of `source`, readable and writable by the owner only, in place as
//! `database` once complete; false (and nothing changed) when `database` exists by then. A
//! failed copy leaves no temporary behind. Raises EInOutError.
bool copyInPlace(const QString &source, const QString &database);

} // namespace fb_file

//! Exclusive use of a local database file: while held, no attachment of any process has the file
//! open and none can open it (the engine holds a shared lock on the file of each open database).
class FbExclusiveFile
{
public:
    //! The exclusive use of the file, waiting up to `waitMs` for attachments that are closing;
    //! null when an attachment still holds it. Raises EInOutError when the file cannot be opened.
    static std::unique_ptr<FbExclusiveFile> acquire(const QString &database, int waitMs);
    //! Releases the file.
    ~FbExclusiveFile();
    FbExclusiveFile(const FbExclusiveFile &) = delete;
    FbExclusiveFile &operator=(const FbExclusiveFile &) = delete;

    //! Copies the file to `destination` (which must not exist) with the same permissions and
    //! makes the copy durable; `afterBlock` is called after each block written. A failed copy
    //! leaves no destination file. Raises EInOutError.
    void copyTo(const QString &destination, const std::function<void()> &afterBlock = {}) const;
    //! Writes what the system still buffers of the file to the disk.
    void sync() const;

private:
    FbExclusiveFile(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    QString m_path;
    int m_fd;
};

} // namespace tavir

#pragma once

#include "platform/errors/errors.h"

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Zip archives over libzip. Writing puts the given files in the given order under bare names, with
// the time of an injectable clock, so that the same files always give the same bytes. Reading checks
// every entry of an archive before anything is read: names that could leave the target folder,
// links, duplicates and sizes beyond the limits refuse the whole archive.

namespace tavir::zip {

//! An archive that cannot be written, read or trusted; the message names the archive.
class EZipError : public TavirError
{
public:
    using TavirError::TavirError;
};

//! Limits on what an archive may unpack to.
struct ZipLimits
{
    qint64 maxEntries = 10000;
    qint64 maxEntrySize = qint64(2) << 30;
    qint64 maxTotalSize = qint64(8) << 30;
    //! Largest uncompressed/compressed ratio of an entry larger than ratioFloor bytes.
    qint64 maxRatio = 200;
    qint64 ratioFloor = qint64(1) << 20;

    //! The limits of group "Zip" (MaxEntradas, MaxTamanhoEntrada, MaxTamanhoTotal,
    //! MaxTaxaCompressao, TamanhoMinimoTaxa); a missing or non-positive key keeps its default.
    static ZipLimits fromSettings(QSettings &settings);
};

//! Gives the modification time stored for every entry written.
using Clock = std::function<QDateTime()>;

//! Gives an entry's bytes while the archive is written. Entries are written in the order they
//! were added, each read once from its start to its end.
class ZipStream
{
public:
    virtual ~ZipStream() = default;
    //! Called before the first read.
    virtual void open() = 0;
    //! Puts up to `max` of the next bytes at `data` and returns how many; 0 at the end. May
    //! raise: the archive is then not written and close() raises with that message.
    virtual qint64 read(char *data, qint64 max) = 0;
    //! Called after the last read, also after a failure.
    virtual void close() {}
    //! How many bytes the stream gives, when known before it is read (negative: not known). A
    //! known size keeps 64-bit size fields out of the entry's headers.
    virtual qint64 size() const { return -1; }
};

class ZipWriter
{
public:
    //! An archive that close() writes at `archivePath`; the clock defaults to the current time.
    explicit ZipWriter(QString archivePath, Clock clock = {});
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    //! Entries are enciphered with the traditional PKWARE cipher under this password (Windows-1252
    //! bytes); an empty password writes them plain.
    void setPassword(const QString &password);
    //! The deflate level of the entries, 1 (fastest) to 9 (smallest); libzip's own (the
    //! smallest) until set.
    void setCompressionLevel(int level);
    //! Adds the file as the next entry, under its own name or under `entryName`, a bare name.
    void addFile(const QString &sourcePath, const QString &entryName = {});
    //! Adds an entry whose bytes the stream gives while close() writes the archive.
    void addStream(const QString &entryName, std::unique_ptr<ZipStream> stream);
    //! Writes the archive; an existing file stays whole until the new one is complete. On failure
    //! nothing is left at the path and EZipError is raised.
    void close();

private:
    struct Item
    {
        QString source;
        QString name;
        std::shared_ptr<ZipStream> stream;
    };
    void checkName(const QString &name) const;
    QString m_path;
    Clock m_clock;
    QByteArray m_password;
    int m_level = 0;
    std::vector<Item> m_items;
};

class ZipReader;

//! One entry of an archive read in parts as it inflates, with the checks readEntry makes: the
//! bytes are counted against the declared size as they come and the entry's checksum is checked
//! at its end. Used by one thread at a time, while its archive is open.
class ZipEntryReader
{
public:
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader &) = delete;
    ZipEntryReader &operator=(const ZipEntryReader &) = delete;

    //! Puts up to `max` of the next bytes at `data` and returns how many; 0 at the end, once the
    //! whole entry came as declared. Raises EZipError for a damaged entry or a wrong password.
    qint64 read(char *data, qint64 max);
    //! The entry's bare name and its size as declared.
    const QString &name() const noexcept { return m_name; }
    qint64 size() const noexcept { return m_size; }
    //! The bytes read so far.
    qint64 position() const noexcept { return m_read; }

private:
    friend class ZipReader;
    ZipEntryReader() = default;
    [[noreturn]] void fail(const QString &what) const;

    struct File;
    std::unique_ptr<File> m_file;
    QString m_path;
    QString m_name;
    qint64 m_size = 0;
    qint64 m_read = 0;
    bool m_encrypted = false;
    bool m_ended = false;
};

class ZipReader
{
public:
    //! Maps an entry's bare name to the name its file gets in the target folder.
    using NameMap = std::function<QString(const QString &entryName)>;

    //! Opens the archive and checks all its entries; raises EZipError for a missing file, a file
    //! that is not a zip archive, and any entry that breaks the rules or the limits.
    explicit ZipReader(QString archivePath, ZipLimits limits = {});
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    //! The password of enciphered entries (Windows-1252 bytes).
    void setPassword(const QString &password);
    //! The bare names of the file entries, in archive order.
    QStringList entryNames() const;
    //! Every entry's name as stored, folders and folder parts included, in archive order.
    QStringList entryPaths() const { return m_paths; }
    //! The bytes of one entry, its name compared without regard to case.
    QByteArray readEntry(const QString &name);
    //! True when the archive holds the entry, its name compared without regard to case.
    bool hasEntry(const QString &name) const;
    //! The entry's size as declared (negative when there is no such entry).
    qint64 entrySize(const QString &name) const;
    //! One entry to read in parts (see ZipEntryReader); raises EZipError when it is missing or
    //! cannot be opened. The archive must stay open while it is read.
    std::unique_ptr<ZipEntryReader> openEntry(const QString &name);
    //! Unpacks the entries whose names match one of the masks ("*" and "?" wildcards, case
    //! ignored; none = all) into the folder, under `map`'s names when given. The files are written
    //! into a private folder first and moved into place only when all are whole; existing files
    //! of those names are replaced. Returns the paths written.
    QStringList extractTo(const QString &folder, const QStringList &masks = {}, const NameMap &map = {});

private:
    struct Entry;
    struct Handle;
    qint64 copyEntry(const Entry &entry, const std::function<void(const char *, qint64)> &sink);
    std::unique_ptr<ZipEntryReader> open(const Entry &entry);
    [[noreturn]] void fail(const QString &what) const;

    QString m_path;
    ZipLimits m_limits;
    QByteArray m_password;
    std::unique_ptr<Handle> m_zip;
    std::vector<Entry> m_entries;
    QStringList m_paths;
};

} // namespace tavir::zip

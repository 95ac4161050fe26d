/*
 * Describes the file system that holds a path: kind, sizes, label, format and whether its folder
 * can be written to. Setting the path runs the query at once, and the answers stay in the object's
 * fields until the next run. A query that stops early leaves the object marked invalid.
 */
#include "util/check_drive.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <unistd.h>

namespace tavir {

namespace {

QString driveType(const QByteArray &fileSystem)
{
    // Names must match exactly; one that is in no list, such as squashfs, ends as "Unknown".
    static const QByteArrayList ram{"tmpfs", "ramfs"};
    static const QByteArrayList optical{"iso9660", "udf"};
    static const QByteArrayList network{"nfs", "nfs4", "cifs", "smb3",      "smbfs",          "sshfs", "fuse.sshfs",
                                        "9p",  "afs",  "ceph", "glusterfs", "fuse.glusterfs", "davfs", "fuse.davfs2"};
    static const QByteArrayList fixed{"ext2",    "ext3",  "ext4",     "xfs",     "btrfs",  "zfs",
                                      "f2fs",    "jfs",   "reiserfs", "overlay", "ntfs",   "ntfs3",
                                      "fuseblk", "exfat", "vfat",     "msdos",   "hfsplus"};
    if (ram.contains(fileSystem))
        return QStringLiteral("RAM");
    if (optical.contains(fileSystem))
        return QStringLiteral("CDROM");
    if (network.contains(fileSystem))
        return QStringLiteral("Network");
    if (fixed.contains(fileSystem))
        return QStringLiteral("Fixed");
    return QStringLiteral("Unknown");
}

//! The permission bits of the folder allow this user to write into it (root included: a folder
//! marked read-only is not written to by the program).
bool permitsWriting(const QFileInfo &folder)
{
    const QFile::Permissions p = folder.permissions();
    // Only the first class that matches decides, as in the system's own check: an owner without
    // the write bit is refused even if others have it.
    if (folder.ownerId() == ::geteuid())
        return p.testFlag(QFileDevice::WriteOwner);
    if (folder.groupId() == ::getegid())
        return p.testFlag(QFileDevice::WriteGroup);
    // Root passes the system's permission checks, so the probe file alone would call a read-only
    // folder writable; the owner's bit stands in for it.
    return p.testFlag(QFileDevice::WriteOther) || (::geteuid() == 0 && p.testFlag(QFileDevice::WriteOwner));
}

} // namespace

TCheckDrive::TCheckDrive(QObject *owner) : QObject(owner)
{
}

void TCheckDrive::setDrive(const QString &path)
{
    m_drive = path;
    Execute();
}

bool TCheckDrive::Execute()
{
    // Everything is reset first so that an early return does not leave values of the previous
    // path; -1 means a size is not known.
    m_valid = false;
    m_size = m_free = -1;
    m_label.clear();
    m_serial.clear();
    m_format.clear();
    m_protected = false;
    m_type = QStringLiteral("NoDrive");

    const QFileInfo info(m_drive);
    if (m_drive.isEmpty() || !info.exists())
        return false;
    const QStorageInfo storage(m_drive);
    if (!storage.isValid() || !storage.isReady()) {
        m_type = QStringLiteral("Unknown");
        return false;
    }
    m_type = driveType(storage.fileSystemType());
    m_size = storage.bytesTotal();
    if (m_size < 0)
        return false;
    m_free = storage.bytesAvailable();
    if (m_free < 0)
        return false;
    m_label = storage.name();
    m_format = QString::fromLatin1(storage.fileSystemType()).left(20);

    // Probe writing in the folder itself (the folder of a file path).
    const QFileInfo folder(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    if (storage.isReadOnly() || !permitsWriting(folder)) {
        m_protected = true;
    } else {
        // The probe catches refusals the permission bits do not show. The file is removed when the
        // object goes out of scope.
        QTemporaryFile probe(folder.absoluteFilePath() + QStringLiteral("/#XXXXXX.@"));
        m_protected = !probe.open();
    }
    // A write-protected drive still counts as valid; only missing, unready or unmeasurable ones do
    // not.
    m_valid = true;
    return true;
}

} // namespace tavir

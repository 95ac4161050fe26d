#pragma once

#include <QObject>
#include <QString>

// The drive check of the media code over the mount that holds a path: its size, free space, kind,
// label, file system and whether it can be written. It never raises; ValidDrive tells.

namespace tavir {

class TCheckDrive : public QObject
{
    Q_OBJECT
public:
    explicit TCheckDrive(QObject *owner = nullptr);

    //! The path whose mount is checked ("/" on creation).
    const QString &Drive() const { return m_drive; }
    //! Sets the path and runs Execute.
    void setDrive(const QString &path);

    //! Reads the mount of Drive; returns the new ValidDrive.
    bool Execute();

    //! The last Execute could read size and free space.
    bool ValidDrive() const { return m_valid; }
    //! Size in bytes, -1 when unknown.
    qint64 SizeBytes() const { return m_size; }
    //! Free bytes available to this user, -1 when unknown.
    qint64 FreeBytes() const { return m_free; }
    //! "Unknown", "NoDrive", "Floppy", "Fixed", "Network", "CDROM" or "RAM", from the file system.
    const QString &DriveType() const { return m_type; }
    //! The volume label, when the file system has one.
    const QString &VolumeLabel() const { return m_label; }
    //! The volume serial number; empty where the system gives none.
    const QString &SerialNo() const { return m_serial; }
    //! The file system's name (at most 20 characters).
    const QString &DiskFormat() const { return m_format; }
    //! The folder cannot be written: a read-only mount, a folder whose permissions forbid writing,
    //! or a probe file that cannot be created.
    bool isProtected() const { return m_protected; }

private:
    QString m_drive = QStringLiteral("/");
    bool m_valid = false;
    qint64 m_size = -1;
    qint64 m_free = -1;
    QString m_type;
    QString m_label;
    QString m_serial;
    QString m_format;
    bool m_protected = false;
};

} // namespace tavir

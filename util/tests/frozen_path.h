#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a folder's entries impossible to add, delete or rename while it lives: the immutable
// flag for root (whom permissions do not stop), a read-only mode for anyone else.
class FrozenPath
{
public:
    explicit FrozenPath(const QString &path) : m_path(QFile::encodeName(path))
    {
        if (geteuid() == 0)
            m_frozen = m_immutable = setImmutable(true);
        else
            m_frozen = chmod(m_path.constData(), 0500) == 0;
    }
    ~FrozenPath() { release(); }
    FrozenPath(const FrozenPath &) = delete;
    FrozenPath &operator=(const FrozenPath &) = delete;

    //! False when this system offers no way to freeze the path (the test is then skipped).
    bool frozen() const { return m_frozen; }

    void release()
    {
        if (!m_frozen)
            return;
        if (m_immutable)
            setImmutable(false);
        else
            chmod(m_path.constData(), 0700);
        m_frozen = false;
    }

private:
    bool setImmutable(bool on)
    {
        const int fd = open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return ok;
    }

    QByteArray m_path;
    bool m_frozen = false;
    bool m_immutable = false;
};

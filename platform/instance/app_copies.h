#pragma once

#include <QString>

namespace tavir {

//! The single-instance guard: a named lock that one running copy holds for its whole life. The
//! lock is an exclusive advisory lock on a file in the folder it guards (the program puts it beside
//! its database), so the system releases it when the holder ends in any way (a crashed or killed
//! copy leaves nothing that blocks the next start).
class TAppCopies
{
public:
    //! A guard over the name; `pasta` is the folder of the lock file (the private scratch folder
    //! when empty, which ties the guard to the temporary folder: callers give a folder).
    explicit TAppCopies(const QString &nome, const QString &pasta = {});
    //! Releases the lock when held.
    ~TAppCopies();
    TAppCopies(const TAppCopies &) = delete;
    TAppCopies &operator=(const TAppCopies &) = delete;

    //! Takes the lock. False when another copy holds it; true when it is held now, and also when
    //! the lock could not be made at all (start-up goes on).
    bool adquirir();
    //! True while this guard holds the lock.
    bool Ativo() const noexcept { return m_fd >= 0; }
    //! The lock file.
    const QString &arquivo() const noexcept { return m_arquivo; }

private:
    QString m_arquivo;
    QString m_pasta;
    int m_fd = -1;
};

} // namespace tavir

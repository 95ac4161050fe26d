#pragma once

#include <QString>

namespace Firebird {
class IMaster;
}

namespace tavir {

//! The process-wide set-up of the embedded engine: its configuration (embedded provider only,
//! shared file access between the user's processes), the lock folder of the data folder and the
//! user's private temporary folders. Everything in platform/firebird reaches the engine through master(), which sets it up once.
class FbEnvironment
{
public:
    //! Sets the engine's folders in the environment, once per process, before the engine starts;
    //! raises EInOutError when a private folder cannot be made.
    static void configure();
    //! The engine's master interface, after configure().
    static Firebird::IMaster *master();

    //! The engine's private root folder; its firebird.conf is a copy of the program folder's
    //! when the program folder has one, else the built-in configuration.
    static QString configDir();
    //! The private folder of the engine's lock files (mode 0700): one per data folder (by its
    //! device and inode), in the user's runtime folder.
    static QString lockDir();
    //! Removes the lock folders ("trava-*") under pRaiz, other than pPropria, that no running
    //! program holds (neither its marker nor a file of the engine locked); the number removed.
    static int removeUnusedLockDirs(const QString &pRaiz, const QString &pPropria);
    //! The private folder of the engine's sort and temporary files (mode 0700).
    static QString tempDir();
    //! The text of the built-in firebird.conf.
    static QString builtInConfig();

    //! Whether the databases this process creates have forced writes (every page on the disk
    //! before a commit returns); on unless turned off here or by TAVIR_ESCRITA_FORCADA=0 in the
    //! environment. The test programs turn it off for themselves and the programs they start:
    //! their databases are thrown away and need no durability.
    static bool forcedWrites() noexcept;
    static void setForcedWrites(bool on) noexcept;
};

} // namespace tavir

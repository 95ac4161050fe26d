#pragma once

#include <QString>

namespace tavir {

//! Where the program's files are. The installation folder is the executable's folder (read-only
//! once installed); the data folder is the user's own writable folder, TAVIR_HOME when that is
//! set, else $XDG_DATA_HOME/tavir (~/.local/share/tavir). The program folder is the data folder:
//! everything the program writes goes there. Every folder the program keeps beside the executable
//! resolves through here, spelled one way, with "/" separators.
class AppPaths
{
public:
    //! The program folder, without a trailing "/": the data folder.
    static QString programDir();
    //! The installation folder, without a trailing "/": the one this start named through
    //! defineInstallDir, else the executable's folder.
    static QString installDir();
    //! Names the installation folder of this start (the program's data module names the one its
    //! folders hold); empty: the executable's folder again. Returns the one named before. Set on the
    //! window's thread before any worker reads a path.
    static QString defineInstallDir(const QString &dir);
    //! The data folder, without a trailing "/".
    static QString userDataDir();
    //! A file the program only reads: the data folder's copy when there is one (an update installed
    //! a newer one), otherwise the installation folder's.
    static QString readPath(const QString &relative);
    //! A path below the program folder; "\" in `relative` is read as "/".
    static QString resolve(const QString &relative);

    //! "RegrasValidacao": the layout context and its rules.
    static QString rulesDir();
    //! "Dados": data files shipped with the program.
    static QString dataDir();
    //! "Temp": files an operation writes and deletes again.
    static QString tempDir();
    //! "Backup": the backup archives.
    static QString backupDir();

    //! A private scratch folder of this user (mode 0700), in place of the fixed shared scratch
    //! folders; created on first use. Raises EInOutError when it cannot be made safe.
    static QString privateScratchDir();

    //! The user's runtime folder of this program (mode 0700), for files that live while the
    //! system runs and never on a data disk: "tavir" in $XDG_RUNTIME_DIR when that is an absolute
    //! folder of this user, else in /run/user/<uid>, else /dev/shm/tavir-run-<uid> (memory-backed
    //! storage), and only where that is missing /tmp/tavir-run-<uid> (never the temporary folder
    //! the environment names). Created on first use.
    static QString runtimeDir();
    //! Makes the folder and those above it; the data folder's "Temp" (where a taxpayer's files and
    //! the signer's certificates pass) is made private (mode 0700) as it is made. False on failure.
    static bool makeFolder(const QString &path);
    //! Whether a folder lives in memory (tmpfs, ramfs) rather than on a disk.
    static bool emMemoria(const QString &pasta);

    //! The user's cache folder, without a trailing "/": "cache" in TAVIR_HOME when that is set,
    //! else $XDG_CACHE_HOME/tavir (~/.cache/tavir). Not created here.
    static QString userCacheDir();
    //! Makes `path` a folder of this user alone (mode 0700), its parents as needed; raises
    //! EInOutError when it cannot be made safe (another owner, a link in its place).
    static QString ensurePrivateDir(const QString &path);

    //! The name of the executable without folder and suffix ("tavir").
    static QString programName();
    //! The application's fixed name, "TAVIR", which names its data files (the database and the
    //! settings beside it) whatever the executable is called.
    static QString applicationName();
    //! The signer's file name as the build installs it ("keldor").
    static QString signerName();

    //! Replaces every "\" by "/".
    static QString normalizeSeparators(QString path);
};

} // namespace tavir

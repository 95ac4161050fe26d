#pragma once

#include <QString>

namespace tavir {

//! Where the program's files are. The program folder is the executable's folder, or the folder in
//! TAVIR_HOME when that is set; every folder the program keeps beside the executable resolves
//! through here, spelled one way, with "/" separators.
class AppPaths
{
public:
    //! The program folder, without a trailing "/".
    static QString programDir();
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

    //! The name of the executable without folder and suffix ("tavir"), used to name the
    //! database file and the settings beside it.
    static QString programName();

    //! Replaces every "\" by "/".
    static QString normalizeSeparators(QString path);
};

} // namespace tavir

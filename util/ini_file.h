#pragma once

#include "util/mem_ini_file.h"

#include <QString>

// A plain INI file on disk (Windows-1252 text, no checksum), read when opened and written back
// at every change, as the system's profile functions do.

namespace tavir {

class TIniFile : public MemIniFile
{
public:
    //! Reads the file when it exists; raises EInOutError when it exists but cannot be read.
    explicit TIniFile(const QString &fileName);

    //! The file name given at creation.
    const QString &FileName() const noexcept { return m_fileName; }
    //! Sets the entry and writes the file; raises EInOutError when it cannot be written (the
    //! old file stays whole).
    void WriteString(const QString &section, const QString &ident, const QString &value);
    //! Writes the file; raises EInOutError when it cannot be written.
    void UpdateFile();

private:
    QString m_fileName;
};

} // namespace tavir

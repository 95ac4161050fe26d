#pragma once

#include "util/mem_ini_file.h"

#include <QString>
#include <QStringConverter>

// An INI file kept in memory and stored on disk enciphered with the program's text cipher
// (string_cipher.h): the file holds the cipher bytes of the canonical INI text and nothing else.
// Reader and writer of a request compare getCrcIni to know that the file arrived untouched.

namespace tavir {

class TCriptoIniFile : public MemIniFile
{
public:
    //! Loads the deciphered file when the name is not empty and the file exists; otherwise the
    //! contents are empty. Raises EInOutError when the file exists but cannot be read.
    explicit TCriptoIniFile(const QString &fileName);
    //! The same; the encoding is not used (the file is always Windows-1252 cipher bytes).
    TCriptoIniFile(const QString &fileName, QStringConverter::Encoding encoding);
    //! Writes the file (UpdateFile). A failure there is shown to the user, not thrown.
    ~TCriptoIniFile() override;
    TCriptoIniFile(const TCriptoIniFile &) = delete;
    TCriptoIniFile &operator=(const TCriptoIniFile &) = delete;

    //! The file name given at creation.
    const QString &FileName() const { return m_fileName; }
    //! Writes the enciphered INI text over the file; the old file stays whole until the new one
    //! is complete. Raises EInOutError when the file cannot be written.
    void UpdateFile();
    //! The MD5 digest (32 upper-case hexadecimal digits) of the INI text UpdateFile writes.
    QString getCrcIni() const;

private:
    QString m_fileName;
};

} // namespace tavir

#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// An INI file held in memory: sections of name=value entries, names compared without regard to
// case, sections and entries kept in the order they were added. It reads lines and writes its
// canonical text; keeping it on disk is the business of the classes built on it.

namespace tavir {

class MemIniFile
{
public:
    MemIniFile() = default;
    virtual ~MemIniFile() = default;
    MemIniFile(const MemIniFile &) = default;
    MemIniFile &operator=(const MemIniFile &) = default;

    //! The value of the entry, or `defaultValue` when the section or entry is missing.
    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    //! Sets the entry, adding the section and the entry at their ends when missing.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    //! The entry as an integer (decimal, or hexadecimal after "0x" or "$"), else `defaultValue`.
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    //! Writes the integer in decimal.
    void WriteInteger(const QString &section, const QString &ident, int value);
    //! The entry read as an integer: 0 false, anything else true; `defaultValue` when no integer.
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    //! Writes "1" or "0".
    void WriteBool(const QString &section, const QString &ident, bool value);

    //! The section names in order.
    QStringList ReadSections() const;
    //! The entry names of a section in order.
    QStringList ReadSection(const QString &section) const;
    //! The name=value lines of a section in order.
    QStringList ReadSectionValues(const QString &section) const;
    //! True when the section exists.
    bool SectionExists(const QString &section) const;
    //! True when the entry exists.
    bool ValueExists(const QString &section, const QString &ident) const;
    //! Removes a section and its entries.
    void EraseSection(const QString &section);
    //! Removes one entry.
    void DeleteKey(const QString &section, const QString &ident);
    //! Removes everything.
    void Clear();

    //! Replaces the contents by the parsed lines: "[name]" opens a section, name=value lines are
    //! entries, blank lines and lines starting with ";" are skipped; names and values are trimmed.
    void SetStrings(const QStringList &lines);
    //! The canonical lines: each section as "[name]", its entries, then one empty line.
    QStringList GetStrings() const;
    //! The canonical lines, each ending with CR LF.
    QString iniText() const;

private:
    struct Entry
    {
        QString name;
        QString value;
        bool plain = false; // a line without "=", kept as it was
    };
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
    };

    const Section *findSection(const QString &section) const;
    Section *findSection(const QString &section);
    static const Entry *findEntry(const Section &s, const QString &ident);

    std::vector<Section> m_sections;
};

} // namespace tavir

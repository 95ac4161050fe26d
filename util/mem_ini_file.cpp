/*
 * Parses INI lines into an ordered list of sections with ordered entries and answers lookups by
 * linear scans. SetStrings builds the list, and GetStrings and iniText turn it back into lines.
 * The typed readers and writers go through ReadString and WriteString, so a value is held as text
 * only. A line without an equals sign stays as a plain entry, which comes back in the output but
 * is passed over by lookups by name.
 */
#include "util/mem_ini_file.h"

#include "platform/format/numbers.h"

#include <algorithm>

namespace tavir {

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Trims every control character and blank at both ends, as INI readers traditionally do.
QString trimControls(QStringView s)
{
    // The range is half open: a text of blanks alone ends with begin equal to end and gives an
    // empty string.
    qsizetype begin = 0, end = s.size();
    while (begin < end && s[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 0x20)
        --end;
    return s.mid(begin, end - begin).toString();
}

} // namespace

const MemIniFile::Section *MemIniFile::findSection(const QString &section) const
{
    for (const Section &s : m_sections)
        if (sameName(s.name, section))
            return &s;
    return nullptr;
}

MemIniFile::Section *MemIniFile::findSection(const QString &section)
{
    // std::as_const picks the const overload, without which this call would recurse forever.
    // Casting the const away again is sound because this object is not const.
    return const_cast<Section *>(std::as_const(*this).findSection(section));
}

const MemIniFile::Entry *MemIniFile::findEntry(const Section &s, const QString &ident)
{
    // The first match wins, so when a file repeats a name in one section, the later entries are
    // listed but not found here.
    for (const Entry &e : s.entries)
        if (!e.plain && sameName(e.name, ident))
            return &e;
    return nullptr;
}

QString MemIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    const Section *s = findSection(section);
    const Entry *e = s ? findEntry(*s, ident) : nullptr;
    return e ? e->value : defaultValue;
}

void MemIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    Section *s = findSection(section);
    if (!s) {
        // The pointer is taken after push_back because growth may move the sections; no section
        // pointer may be kept across an insertion.
        m_sections.push_back(Section{section, {}});
        s = &m_sections.back();
    }
    // An existing entry keeps its place and the spelling of its name; only the value changes.
    if (auto *e = const_cast<Entry *>(findEntry(*s, ident)))
        e->value = value;
    else
        s->entries.push_back(Entry{ident, value, false});
}

int MemIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    // A missing entry is read as an empty text, which is no integer and so ends in defaultValue
    // like any other unreadable number.
    return format::strToIntDef(ReadString(section, ident, QString()), defaultValue);
}

void MemIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool MemIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    // The default travels through as 1 or 0. The text "5" gives true, while "true" is no integer
    // and gives defaultValue.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void MemIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList MemIniFile::ReadSections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out << s.name;
    return out;
}

QStringList MemIniFile::ReadSection(const QString &section) const
{
    QStringList out;
    // An unknown section gives the same empty list as a section without entries; SectionExists
    // tells them apart.
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (!e.plain)
                out << e.name;
    return out;
}

QStringList MemIniFile::ReadSectionValues(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            out << (e.plain ? e.value : e.name + QLatin1Char('=') + e.value);
    return out;
}

bool MemIniFile::SectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool MemIniFile::ValueExists(const QString &section, const QString &ident) const
{
    const Section *s = findSection(section);
    return s && findEntry(*s, ident);
}

void MemIniFile::EraseSection(const QString &section)
{
    std::erase_if(m_sections, [&](const Section &s) { return sameName(s.name, section); });
}

void MemIniFile::DeleteKey(const QString &section, const QString &ident)
{
    if (Section *s = findSection(section)) {
        // Removes the first match only; if the name is repeated, the next one becomes the entry
        // that findEntry returns.
        const auto it = std::find_if(s->entries.begin(), s->entries.end(),
                                     [&](const Entry &e) { return !e.plain && sameName(e.name, ident); });
        if (it != s->entries.end())
            s->entries.erase(it);
    }
}

void MemIniFile::Clear()
{
    m_sections.clear();
}

void MemIniFile::SetStrings(const QStringList &lines)
{
    m_sections.clear();
    // Points into m_sections and is set again at each header, since adding a section may move the
    // others. Nothing is added to that vector between two headers.
    Section *current = nullptr;
    for (const QString &raw : lines) {
        const QString line = trimControls(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A section named twice keeps one place, the first.
            const QString name = trimControls(QStringView(line).mid(1, line.size() - 2));
            current = findSection(name);
            if (!current) {
                m_sections.push_back(Section{name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        if (!current)
            continue; // entries before the first section belong to none
        // The first equals sign splits the line: "a = b=c" gives the name "a" and the value "b=c".
        // A line "=x" becomes an entry with an empty name, not a plain one.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0)
            current->entries.push_back(Entry{trimControls(QStringView(line).left(eq)), trimControls(QStringView(line).mid(eq + 1)), false});
        else
            current->entries.push_back(Entry{QString(), line, true});
    }
}

QStringList MemIniFile::GetStrings() const
{
    QStringList out;
    for (const Section &s : m_sections) {
        out << QLatin1Char('[') + s.name + QLatin1Char(']');
        // The lookup by name finds this same section, because SetStrings and WriteString add a
        // section only when no other has its name.
        out << ReadSectionValues(s.name);
        // SetStrings drops empty lines, so these separators do not pile up over repeated loads and
        // saves.
        out << QString();
    }
    return out;
}

QString MemIniFile::iniText() const
{
    QString text;
    for (const QString &line : GetStrings())
        text += line + QLatin1String("\r\n");
    return text;
}

} // namespace tavir

/*
 * Maps special characters to a pair of group number and position, and back. The manager asks its
 * four groups in turn; each group searches a fixed table after folding the character to its
 * capital through the manager's static conversion. Both cases therefore share one pair, and the
 * way back yields the form in the table, so a caller that needs the lower case must remember it
 * and convert afterwards.
 */
#include "util/gerente_caracteres_especiais.h"

namespace tavir {

namespace {

// The position in a table is the character's order, so moving or inserting an entry changes the
// results of Ord and Char for those behind it.
constexpr char16_t kGrupo1[] = {
    0x0009, 0x0021, 0x0022, 0x0024, 0x0026, 0x0027, 0x002A, 0x002B, 0x003A, 0x003B, 0x003D, 0x003F,
    0x005B, 0x005C, 0x005D, 0x005F, 0x007B, 0x007C, 0x007D, 0x0178, 0x00BF, 0x00C0, 0x00C1, 0x00C2,
    0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00F7,
};
constexpr char16_t kGrupo2[] = {
    0x0023, 0x003C, 0x003E, 0x005E, 0x0060, 0x007E, 0x20AC, 0x201A, 0x0192, 0x02C6, 0x2030, 0x2039,
    0x0152, 0x2018, 0x2019, 0x201C, 0x201D, 0x2013, 0x2014, 0x2122, 0x203A, 0x00A1, 0x00A2, 0x00A3,
    0x00A5, 0x00A6, 0x00A7, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1,
    0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00C6,
};
constexpr char16_t kGrupo3[] = {
    0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x000B, 0x000C, 0x000E, 0x000F,
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, 0x0018, 0x0019, 0x001A, 0x001B,
    0x007F, 0x0081, 0x201E, 0x2026, 0x008D, 0x008F, 0x0090, 0x2022, 0x02DC, 0x0161, 0x009D, 0x017E,
    0x00A0, 0x00A4, 0x00A8, 0x00B7, 0x00B8, 0x00D0, 0x00D7, 0x00D8, 0x00DF, 0x00F0, 0x00FE, 0x001C,
};
constexpr char16_t kGrupo4[] = {0x001D, 0x001E, 0x001F};

// Char accepts orders 0 to 47, which matches these 48 entries.
static_assert(std::size(kGrupo1) == 48 && std::size(kGrupo2) == 48 && std::size(kGrupo3) == 48);

// Lower-case letter and its capital; the thorn runs the other way round.
struct CasePair
{
    char16_t lower;
    char16_t upper;
};
// Group 3 holds 0x00FE and not 0x00DE, so the reversed last pair is what lets Ord find both. Plain
// a-z are not listed and pass through the conversions unchanged.
constexpr CasePair kCasePairs[] = {
    {0x00FF, 0x0178}, {0x00E0, 0x00C0}, {0x00E1, 0x00C1}, {0x00E2, 0x00C2}, {0x00E3, 0x00C3},
    {0x00E4, 0x00C4}, {0x00E5, 0x00C5}, {0x00E7, 0x00C7}, {0x00E8, 0x00C8}, {0x00E9, 0x00C9},
    {0x00EA, 0x00CA}, {0x00EB, 0x00CB}, {0x00EC, 0x00CC}, {0x00ED, 0x00CD}, {0x00EE, 0x00CE},
    {0x00EF, 0x00CF}, {0x00F1, 0x00D1}, {0x00F2, 0x00D2}, {0x00F3, 0x00D3}, {0x00F4, 0x00D4},
    {0x00F5, 0x00D5}, {0x00F6, 0x00D6}, {0x00F9, 0x00D9}, {0x00FA, 0x00DA}, {0x00FB, 0x00DB},
    {0x00FC, 0x00DC}, {0x00FD, 0x00DD}, {0x0153, 0x0152}, {0x00E6, 0x00C6}, {0x017E, 0x017D},
    {0x00F8, 0x00D8}, {0x00DE, 0x00FE},
};
static_assert(std::size(kCasePairs) == 32);

// The tables have no closing null, so the length must be passed. They are static, which keeps a
// view valid after its group is gone.
QStringView view(const char16_t *chars, size_t size)
{
    return QStringView(chars, static_cast<qsizetype>(size));
}

} // namespace

int TGrupoGeral::Ord(QChar caractere) const
{
    // 0x00E0 is folded to 0x00C0 and found at 21 in group 1; a character that is not in the table
    // gives -1.
    return static_cast<int>(Caracteres().indexOf(TGerenteCaracteresEspeciais::ConvertParaMaiusculo(caractere)));
}

QChar TGrupoGeral::Char(int ordem) const
{
    const QStringView chars = Caracteres();
    // The size test matters for group 4, which has three entries: order 3 is below 47 but past its
    // end.
    if (ordem < 0 || ordem > 47 || ordem >= chars.size())
        return QChar(u'\0');
    return chars[ordem];
}

QStringView TGrupo1::Caracteres() const { return view(kGrupo1, std::size(kGrupo1)); }
QStringView TGrupo2::Caracteres() const { return view(kGrupo2, std::size(kGrupo2)); }
QStringView TGrupo3::Caracteres() const { return view(kGrupo3, std::size(kGrupo3)); }
QStringView TGrupo4::Caracteres() const { return view(kGrupo4, std::size(kGrupo4)); }

// The order here defines the group numbers: index 0 is group 1.
TGerenteCaracteresEspeciais::TGerenteCaracteresEspeciais()
    : m_grupos{std::make_unique<TGrupo1>(), std::make_unique<TGrupo2>(), std::make_unique<TGrupo3>(), std::make_unique<TGrupo4>()}
{
}

int TGerenteCaracteresEspeciais::GrupoQuePertence(QChar caractere) const
{
    // Returns the 1-based number of the first group that has the character, or -1, as for a plain
    // "a".
    for (int g = 0; g < NumeroDeGrupos; ++g)
        if (m_grupos[g]->Ord(caractere) != -1)
            return g + 1;
    return -1;
}

int TGerenteCaracteresEspeciais::Ord(QChar caractere) const
{
    const int g = GrupoQuePertence(caractere);
    return g < 0 ? -1 : m_grupos[g - 1]->Ord(caractere);
}

QChar TGerenteCaracteresEspeciais::Char(int grupoQuePertence, int ordem) const
{
    // No table contains U+0000, so a null result can only mean that the group or the order was out
    // of range.
    if (grupoQuePertence < 1 || grupoQuePertence > NumeroDeGrupos)
        return QChar(u'\0');
    return m_grupos[grupoQuePertence - 1]->Char(ordem);
}

QChar TGerenteCaracteresEspeciais::ConvertParaMaiusculo(QChar caractere)
{
    for (const CasePair &p : kCasePairs)
        if (p.lower == caractere.unicode())
            return QChar(p.upper);
    return caractere;
}

QChar TGerenteCaracteresEspeciais::ConvertParaMinusculo(QChar caractere)
{
    // Reads the pairs backwards, so 0x00C0 gives 0x00E0; a character without a pair comes back as
    // it is.
    for (const CasePair &p : kCasePairs)
        if (p.upper == caractere.unicode())
            return QChar(p.lower);
    return caractere;
}

} // namespace tavir

/*
 * Rewrites text into an alphabet of 51 characters and back. Parse either reduces the text to plain
 * upper-case characters, losing case and accents, or first records repetitions, case and accents
 * with marker characters and then reduces it. Unparse undoes the recorded steps in the reverse
 * order, since each encoder also works over what the earlier one wrote. Characters with no
 * encoding give way to a near equivalent or a blank, so even the preserving mode does not bring
 * back every text unchanged.
 */
#include "util/data_parser.h"

#include <QHash>

#include <algorithm>

namespace tavir {

namespace {

// The position in this list is the base-51 digit that TCompactador packs, so moving or inserting
// an entry changes the meaning of text already packed.
constexpr char16_t kVirtual[] = {
    0x0000, 0x000A, 0x000D, u' ', u'%', u'(', u')', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'@',
    u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M',
    u'N', u'O', u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z',
    0x2020, 0x2021, 0x0160,
};
static_assert(std::size(kVirtual) == 51);

// 48 puts the highest count at index 47, "Z", so the last three entries of the alphabet never
// serve as a count.
constexpr int kRunLimit = 48; // the longest repetition one marker holds

constexpr char16_t kUpperLetters[] = {
    0x017D, 0x0178, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6,
    0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00D8, 0x00FE, 0x0152,
};
constexpr char16_t kLowerLetters[] = {
    0x0161, 0x017E, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9,
    0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00DE, 0x00FF, 0x0153,
};

template <size_t N>
bool contains(const char16_t (&list)[N], QChar c)
{
    return std::find(std::begin(list), std::end(list), c.unicode()) != std::end(list);
}

bool isUpperLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || contains(kUpperLetters, c);
}

bool isLowerLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || contains(kLowerLetters, c);
}

// The plain replacement of the characters outside the virtual alphabet.
struct Replacement
{
    char16_t to;
    const char16_t *from; // ranges as pairs first, last; ends with 0
};

const QHash<char16_t, char16_t> &replacements()
{
    // Built once, on the first call. The lists are static because the entries of the last array
    // keep pointers to them.
    static const QHash<char16_t, char16_t> table = [] {
        static constexpr char16_t blank[] = {0x0001, 0x0009, 0x000B, 0x000C, 0x000E, 0x001F, 0x0021, 0x0023,
                                             0x002B, 0x002B, 0x003D, 0x003D, 0x005E, 0x0060, 0x007F, 0x007F,
                                             0x0081, 0x0081, 0x2030, 0x2030, 0x008D, 0x008D, 0x008F, 0x0090,
                                             0x2018, 0x2019, 0x201C, 0x201D, 0x02DC, 0x02DC, 0x2122, 0x2122,
                                             0x009D, 0x009D, 0x00A0, 0x00A0, 0x00A4, 0x00A6, 0x00A8, 0x00A8,
                                             0x00AB, 0x00AB, 0x00AD, 0x00AD, 0x00AF, 0x00AF, 0x00B1, 0x00B1,
                                             0x00B4, 0x00B4, 0x00B6, 0x00B6, 0x00BC, 0x00BE, 0x00F7, 0x00F8, 0};
        static constexpr char16_t s[] = {0x0024, 0x0024, 0x0160, 0x0161, 0x00A7, 0x00A7, 0};
        static constexpr char16_t e[] = {0x0026, 0x0026, 0x20AC, 0x20AC, 0x0152, 0x0153, 0x00A3, 0x00A3, 0x00C6, 0x00C6,
                                         0x00C8, 0x00CB, 0x00E6, 0x00E6, 0x00E8, 0x00EB, 0};
        static constexpr char16_t dash[] = {0x0027, 0x0027, 0x002A, 0x002A, 0x003A, 0x003A, 0x007C, 0x007C, 0x007E, 0x007E,
                                            0x02C6, 0x02C6, 0x2022, 0x2022, 0x2013, 0x2014, 0x00AC, 0x00AC, 0x00B7, 0x00B7, 0};
        static constexpr char16_t comma[] = {0x003B, 0x003B, 0x201A, 0x201A, 0x201E, 0x201E, 0x00B8, 0x00B8, 0};
        static constexpr char16_t open[] = {0x003C, 0x003C, 0x005B, 0x005B, 0x007B, 0x007B, 0x2039, 0x2039, 0};
        static constexpr char16_t close[] = {0x003E, 0x003E, 0x005D, 0x005D, 0x007D, 0x007D, 0x203A, 0x203A, 0x00BB, 0x00BB, 0};
        static constexpr char16_t dot[] = {0x003F, 0x003F, 0x2026, 0x2026, 0};
        static constexpr char16_t slash[] = {0x005C, 0x005C, 0};
        static constexpr char16_t a[] = {0x00AA, 0x00AA, 0x00C0, 0x00C5, 0x00E0, 0x00E5, 0};
        static constexpr char16_t b[] = {0x00DF, 0x00DF, 0};
        static constexpr char16_t c[] = {0x00A2, 0x00A2, 0x00A9, 0x00A9, 0x00C7, 0x00C7, 0x00E7, 0x00E7, 0};
        static constexpr char16_t d[] = {0x00D0, 0x00D0, 0};
        static constexpr char16_t f[] = {0x0192, 0x0192, 0};
        static constexpr char16_t i[] = {0x00A1, 0x00A1, 0x00CC, 0x00CF, 0x00EC, 0x00EF, 0};
        static constexpr char16_t n[] = {0x00D1, 0x00D1, 0x00F1, 0x00F1, 0};
        static constexpr char16_t o[] = {0x00D2, 0x00D6, 0x00F0, 0x00F0, 0x00F2, 0x00F6, 0};
        static constexpr char16_t p[] = {0x00DE, 0x00DE, 0x00FE, 0x00FE, 0};
        static constexpr char16_t r[] = {0x00AE, 0x00AE, 0};
        static constexpr char16_t u[] = {0x00B5, 0x00B5, 0x00D9, 0x00DC, 0x00F9, 0x00FC, 0};
        static constexpr char16_t x[] = {0x00D7, 0x00D7, 0};
        static constexpr char16_t y[] = {0x0178, 0x0178, 0x00DD, 0x00DD, 0x00FD, 0x00FD, 0x00FF, 0x00FF, 0};
        static constexpr char16_t z[] = {0x017D, 0x017E, 0};
        static constexpr char16_t zero[] = {0x00B0, 0x00B0, 0x00BA, 0x00BA, 0x00D8, 0x00D8, 0};
        static constexpr char16_t one[] = {0x00B9, 0x00B9, 0};
        static constexpr char16_t two[] = {0x00B2, 0x00B2, 0};
        static constexpr char16_t three[] = {0x00B3, 0x00B3, 0};
        static constexpr Replacement all[] = {
            {u' ', blank}, {u'S', s}, {u'E', e}, {u'-', dash}, {u',', comma}, {u'(', open}, {u')', close},
            {u'.', dot}, {u'/', slash}, {u'A', a}, {u'B', b}, {u'C', c}, {u'D', d}, {u'F', f}, {u'I', i},
            {u'N', n}, {u'O', o}, {u'P', p}, {u'R', r}, {u'U', u}, {u'X', x}, {u'Y', y}, {u'Z', z},
            {u'0', zero}, {u'1', one}, {u'2', two}, {u'3', three},
        };
        QHash<char16_t, char16_t> t;
        // A list is walked in pairs until the 0, so code 0 cannot be listed, and no range may end
        // at 0xFFFF, where ch would wrap and never pass it.
        for (const Replacement &rep : all)
            for (const char16_t *range = rep.from; *range; range += 2)
                for (char16_t ch = range[0]; ch <= range[1]; ++ch)
                    t.insert(ch, rep.to);
        return t;
    }();
    return table;
}

} // namespace

TDataParser::TDataParser() : m_gerente(std::make_unique<TGerenteCaracteresEspeciais>()) {}

QChar TDataParser::CharAsciiVirtual(int orderOfTheChar)
{
    // 0x0001 lies outside the alphabet, so an index out of range gives a character for which
    // OrdAsciiVirtual returns -1.
    if (orderOfTheChar < 0 || orderOfTheChar >= static_cast<int>(std::size(kVirtual)))
        return QChar(0x0001);
    return QChar(kVirtual[orderOfTheChar]);
}

int TDataParser::OrdAsciiVirtual(QChar charToGetOrder)
{
    const auto *it = std::find(std::begin(kVirtual), std::end(kVirtual), charToGetOrder.unicode());
    return it == std::end(kVirtual) ? -1 : static_cast<int>(it - std::begin(kVirtual));
}

QString TDataParser::Parse(const QString &input, bool preservarTexto) const
{
    if (!preservarTexto)
        return plainCharacters(input, false);
    QString text = input;
    // Markers already present in the input are replaced first; Unparse would otherwise read them
    // as instructions.
    for (QChar &c : text)
        if (c == CharEstadoAcentuar() || c == CharEstadoCapitalizar() || c == CharEstadoRepetir())
            c = CharSubstituicao();
    // The order matters. Repetitions go first, while a repeated accented letter is still one
    // character. Case is marked before accents, because letters used as accent codes must not take
    // part in it. The reduction to upper case comes last, once the case is recorded.
    text = replaceRepetitions(text);
    text = markCase(text);
    text = encodeGroups(text);
    return plainCharacters(text, true);
}

QString TDataParser::Unparse(const QString &input) const
{
    // Accent codes are resolved first, since lowering a code letter would take it out of the
    // alphabet. Case markers go next, because one may stand inside the group of repetition marker,
    // count and character that expandRepetitions needs side by side.
    return expandRepetitions(restoreCase(decodeGroups(input)));
}

QString TDataParser::replaceRepetitions(const QString &text) const
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        const QChar x = text[i];
        qsizetype run = 1;
        while (i + run < text.size() && text[i + run] == x)
            ++run;
        i += run;
        // A marker group takes three characters, so only runs of four or more get shorter. Four
        // "-" give the marker, a blank (index 3) and "-"; fifty give the marker, "Z" for 48 and
        // "-", then two plain "-".
        while (run >= 4) {
            const qsizetype taken = std::min<qsizetype>(run, kRunLimit);
            out += CharEstadoRepetir();
            // From 23 repetitions on the count can itself be a letter ("A" is index 22), which
            // markCase then treats like any other letter.
            out += CharAsciiVirtual(static_cast<int>(taken - 1));
            out += x;
            run -= taken;
        }
        out += QString(run, x);
    }
    return out;
}

QString TDataParser::markCase(const QString &text) const
{
    qsizetype first = 0;
    while (first < text.size() && !isUpperLetter(text[first]) && !isLowerLetter(text[first]))
        ++first;
    // Without letters no prefix is written, and restoreCase then returns the text as it is.
    if (first == text.size())
        return text;
    const bool firstUpper = isUpperLetter(text[first]);
    bool upper = firstUpper;
    QString out = text.left(first + 1);
    for (qsizetype k = first + 1; k < text.size(); ++k) {
        const QChar c = text[k];
        if ((upper && isLowerLetter(c)) || (!upper && isUpperLetter(c))) {
            out += CharEstadoCapitalizar();
            upper = !upper;
        }
        out += c;
    }
    // The prefix tells the case of the first letter, one marker for lower and two for upper; each
    // later marker flips it. With ^ as the marker, "Ab1c" becomes "^^A^b1c", since the digit
    // leaves the state alone.
    return QString(firstUpper ? 2 : 1, CharEstadoCapitalizar()) + out;
}

QString TDataParser::encodeGroups(const QString &text) const
{
    QString out;
    for (const QChar c : text) {
        const int g = m_gerente->GrupoQuePertence(c);
        if (g > 0) {
            // The number of markers gives the group, and the character after them gives the place
            // in it as an alphabet index.
            out += QString(g, CharEstadoAcentuar());
            out += CharAsciiVirtual(m_gerente->Ord(c));
        } else {
            out += c;
        }
    }
    return out;
}

QString TDataParser::plainCharacters(const QString &text, bool keepMarkers) const
{
    QString out = text;
    const auto &table = replacements();
    // The length never changes: "a" to "z" are raised, the table is tried, and what is still
    // outside the alphabet is blanked. "$" gives "S" and U+00E7 gives "C".
    for (QChar &c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 0x20);
        // Markers skip the table and the alphabet test, so neither can replace them; without
        // keepMarkers they count as ordinary characters.
        if (keepMarkers && (c == CharEstadoAcentuar() || c == CharEstadoCapitalizar() || c == CharEstadoRepetir()))
            continue;
        const auto it = table.constFind(c.unicode());
        if (it != table.constEnd())
            c = QChar(it.value());
        // A character the codec has no place for goes as a blank.
        if (OrdAsciiVirtual(c) < 0)
            c = CharSubstituicao();
    }
    return out;
}

QString TDataParser::decodeGroups(const QString &text) const
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != CharEstadoAcentuar()) {
            out += text[i++];
            continue;
        }
        int g = 0;
        // Counting stops at NumeroDeGrupos, so a further marker is taken as the code character.
        while (i < text.size() && g < TGerenteCaracteresEspeciais::NumeroDeGrupos && text[i] == CharEstadoAcentuar()) {
            ++g;
            ++i;
        }
        if (i == text.size())
            break; // markers cut off at the end stand for nothing
        out += m_gerente->Char(g, OrdAsciiVirtual(text[i++]));
    }
    return out;
}

QString TDataParser::restoreCase(const QString &text) const
{
    const qsizetype first = text.indexOf(CharEstadoCapitalizar());
    if (first < 0)
        return text;
    QString out = text.left(first);
    qsizetype i = first + 1;
    bool upper = false;
    // In text from Parse, two markers in a row occur only as the upper-case prefix, because
    // markCase writes a letter after each later marker.
    if (i < text.size() && text[i] == CharEstadoCapitalizar()) {
        upper = true;
        ++i;
    }
    for (; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == CharEstadoCapitalizar()) {
            upper = !upper;
            continue;
        }
        // The letters A to Z arrive in upper case, so only lower-case stretches need work: "^^A^B"
        // gives "Ab".
        if (!upper) {
            c = TGerenteCaracteresEspeciais::ConvertParaMinusculo(c);
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 0x20);
        }
        out += c;
    }
    return out;
}

QString TDataParser::expandRepetitions(const QString &text) const
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        // A marker with fewer than two characters after it is copied as it is. A count character
        // outside the alphabet has index -1, which makes 0 copies, and the three characters are
        // still consumed.
        if (text[i] == CharEstadoRepetir() && i + 2 < text.size()) {
            const int count = OrdAsciiVirtual(text[i + 1]) + 1;
            out += QString(count, text[i + 2]);
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace tavir

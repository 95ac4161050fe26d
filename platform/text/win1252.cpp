#include "platform/text/win1252.h"

#include <array>

namespace tavir::text {

namespace {

// Bytes 80..9F; the undefined ones map to the C1 control of the same code.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char16_t win1252ToUnicode(unsigned char byte) noexcept
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

int unicodeToWin1252(char16_t ch) noexcept
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

QString fromWin1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(win1252ToUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

void assignFromWin1252(QString &dest, QByteArrayView bytes)
{
    // One table for the 256 bytes keeps the per-byte work of the record readers to a load.
    static const auto table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = win1252ToUnicode(static_cast<unsigned char>(b));
        return t;
    }();
    dest.resize(bytes.size());
    char16_t *dst = reinterpret_cast<char16_t *>(dest.data());
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = table[src[i]];
}

QByteArray toWin1252(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append('?');
            ++i;
            continue;
        }
        const int b = unicodeToWin1252(ch);
        out.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

bool isWin1252(QStringView text) noexcept
{
    for (QChar c : text)
        if (unicodeToWin1252(c.unicode()) < 0)
            return false;
    return true;
}

QByteArray lowBytes(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(text[i].unicode() & 0xFF);
    return out;
}

} // namespace tavir::text

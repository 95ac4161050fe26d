/*
 * Converts between Windows-1252 bytes and UTF-16 text around one table, kHigh, for 80..9F; outside
 * that range a byte equals its code point. fromWin1252 decodes byte by byte into a new string,
 * while assignFromWin1252 reaches the same text by widening in bulk into the caller's string and
 * then correcting the bytes the table covers. Encoding runs through appendWin1252, which toWin1252
 * calls on an empty array. lowBytes stands apart: it truncates code units and consults no table.
 */
#include "platform/text/win1252.h"
#include "platform/text/no_lugar.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    // The table is searched backwards, from character to index: U+2013 sits at index 22, giving
    // 0x96. U+0081 is found too, but U+0080 is not, since byte 80 is the euro sign.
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

// bytes must not view dest's own storage, which is resized and overwritten while bytes is still
// being read.
void assignFromWin1252(QString &dest, QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    // The record readers call this for every field of every line.
    char16_t *dst = redimensionaNoLugar(dest, n);
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    // Every byte but 80..9F is its own code point: widen them all, then mend those few, if any.
    // Short texts (most fields) are widened by two overlapping loads, never reading past the end.
    bool altos = false;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    // As signed bytes 00..7F are 0..127 and A0..FF are -96..-1: only 80..9F are below -96.
    const __m128i limite = _mm_set1_epi8(static_cast<char>(0xA0));
    if (n >= 16) {
        __m128i marcas = zero;
        qsizetype i = 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i + 8), _mm_unpackhi_epi8(v, zero));
            marcas = _mm_or_si128(marcas, _mm_cmplt_epi8(v, limite));
        }
        // The tail is covered by stepping back to the last 16 bytes: with n = 20, j = 4 and
        // characters 4..15 are written twice with the same values. This holds only because mending
        // has not started.
        if (i < n) {
            const qsizetype j = n - 16;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + j));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + j), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + j + 8), _mm_unpackhi_epi8(v, zero));
            marcas = _mm_or_si128(marcas, _mm_cmplt_epi8(v, limite));
        }
        altos = _mm_movemask_epi8(marcas) != 0;
    } else if (n >= 8) {
        // The upper 8 lanes of each load are 0: no mark.
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src));
        // With n = 11 the loads cover bytes 0..7 and 3..10.
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + n - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + n - 8), _mm_unpacklo_epi8(b, zero));
        altos = _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(a, limite), _mm_cmplt_epi8(b, limite))) != 0;
    } else if (n >= 4) {
        quint32 a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)), zero));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + n - 4),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero));
        // Bit 7 is also set for A0..FF, so this may ask for a mending pass that changes nothing.
        altos = ((a | b) & 0x80808080u) != 0;
    } else
#endif
    {
        // Any byte from 80 up sends the text to the mending pass, which looks closer.
        unsigned char ou = 0;
        for (qsizetype i = 0; i < n; ++i) {
            dst[i] = src[i];
            ou |= src[i];
        }
        altos = ou >= 0x80;
    }
    // Reads src, not dst, so it must follow all the widening, which would overwrite the mended
    // characters.
    if (altos)
        for (qsizetype i = 0; i < n; ++i)
            if (src[i] >= 0x80 && src[i] <= 0x9F)
                dst[i] = kHigh[src[i] - 0x80];
}

void appendWin1252(QByteArray &dest, QStringView text)
{
    const qsizetype inicio = dest.size();
    // One byte per code unit is the upper bound; a surrogate pair uses less, and the last resize
    // trims the excess.
    dest.resize(inicio + text.size());
    char *p = dest.data() + inicio;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch < 0x80) {
            *p++ = static_cast<char>(ch);
            continue;
        }
        // A lone surrogate fails this test and becomes "?" below, through the -1.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            *p++ = '?';
            ++i;
            continue;
        }
        const int b = unicodeToWin1252(ch);
        *p++ = b < 0 ? '?' : static_cast<char>(b);
    }
    dest.resize(p - dest.constData());
}

QByteArray toWin1252(QStringView text)
{
    QByteArray out;
    appendWin1252(out, text);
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
    // U+20AC gives AC here, where toWin1252 gives 80.
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(text[i].unicode() & 0xFF);
    return out;
}

} // namespace tavir::text

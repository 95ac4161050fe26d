#pragma once

#include <QStringView>

#include <bit>
#include <cstring>

namespace tavir {

//! Spreads a 64-bit value so that every bit of the result depends on every bit of it (the
//! finalizer of MurmurHash3).
inline quint64 espalha64(quint64 x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ULL;
    x ^= x >> 33;
    return x;
}

//! A 64-bit hash of a text's UTF-16 units, eight bytes at a time, for the tables of one run (it
//! agrees with nothing stored).
inline quint64 hashTexto(QStringView pTexto)
{
    __extension__ typedef unsigned __int128 u128;
    const auto mistura = [](quint64 a, quint64 b) {
        const u128 r = static_cast<u128>(a) * b;
        return static_cast<quint64>(r) ^ static_cast<quint64>(r >> 64);
    };
    const auto *p = reinterpret_cast<const unsigned char *>(pTexto.data());
    size_t n = static_cast<size_t>(pTexto.size()) * sizeof(char16_t);
    quint64 h = 0x9E3779B97F4A7C15ULL ^ n;
    for (; n >= 8; n -= 8, p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = mistura(h ^ w, 0xA0761D6478BD642FULL);
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, n);
        h = mistura(h ^ w, 0xE7037ED1A0B428DBULL);
    }
    return mistura(h, 0x8EBC6AF09C88C6E3ULL);
}

//! hashTexto of the text whose characters are the values of the n bytes at p (Latin-1), read
//! from the bytes without that text.
inline quint64 hashTextoLatin1(const unsigned char *p, size_t n)
{
    __extension__ typedef unsigned __int128 u128;
    const auto mistura = [](quint64 a, quint64 b) {
        const u128 r = static_cast<u128>(a) * b;
        return static_cast<quint64>(r) ^ static_cast<quint64>(r >> 64);
    };
    // Four characters are the eight bytes hashTexto reads at a time: each byte spread to the low
    // byte of its unit (little-endian units).
    static_assert(std::endian::native == std::endian::little);
    const auto espalha = [](quint64 x) {
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
        return (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
    };
    const auto palavra = [espalha](const unsigned char *q, size_t k) {
        quint32 x = 0;
        if (k == 4)
            std::memcpy(&x, q, 4);
        else
            for (size_t i = 0; i < k; ++i)
                x |= quint32(q[i]) << (8 * i);
        return espalha(x);
    };
    quint64 h = 0x9E3779B97F4A7C15ULL ^ (n * sizeof(char16_t));
    for (; n >= 4; n -= 4, p += 4)
        h = mistura(h ^ palavra(p, 4), 0xA0761D6478BD642FULL);
    if (n > 0)
        h = mistura(h ^ palavra(p, n), 0xE7037ED1A0B428DBULL);
    return mistura(h, 0x8EBC6AF09C88C6E3ULL);
}

//! The 0 to 8 bytes at p as one word, the first in the lowest byte, the bytes past n zero; read by
//! two loads that overlap, never past the last byte.
[[gnu::always_inline]] inline quint64 palavraCurta(const unsigned char *p, qsizetype n)
{
    static_assert(std::endian::native == std::endian::little);
    if (n >= 4) {
        quint32 a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return a | (quint64(b) << (8 * (n - 4)));
    }
    if (n >= 2) {
        quint16 a, b;
        std::memcpy(&a, p, 2);
        std::memcpy(&b, p + n - 2, 2);
        return a | (quint64(b) << (8 * (n - 2)));
    }
    return n == 1 ? p[0] : 0;
}

//! The bytes a buffer that field values point into keeps readable past its end (zeros), so that
//! palavraComFolga may read a whole word at any field in it.
constexpr qsizetype kFolgaPalavra = 8;

//! palavraCurta(p, n) of 0 to 8 bytes followed by readable memory up to p + 8 (a buffer with
//! kFolgaPalavra bytes past its end): one load, masked by the count, with no branch on it.
[[gnu::always_inline]] inline quint64 palavraComFolga(const unsigned char *p, qsizetype n)
{
    static_assert(std::endian::native == std::endian::little);
    static constexpr quint64 kMascaras[9] = {0,
                                             0xFFULL,
                                             0xFFFFULL,
                                             0xFFFFFFULL,
                                             0xFFFFFFFFULL,
                                             0xFFFFFFFFFFULL,
                                             0xFFFFFFFFFFFFULL,
                                             0xFFFFFFFFFFFFFFULL,
                                             ~0ULL};
    quint64 w;
    std::memcpy(&w, p, 8);
    return w & kMascaras[static_cast<size_t>(n)];
}

//! palavraComFolga when the bytes are those of a field value (ComFolga), else palavraCurta.
template <bool ComFolga>
[[gnu::always_inline]] inline quint64 palavraAte8(const unsigned char *p, qsizetype n)
{
    if constexpr (ComFolga)
        return palavraComFolga(p, n);
    else
        return palavraCurta(p, n);
}

} // namespace tavir

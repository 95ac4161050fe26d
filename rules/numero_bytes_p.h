#pragma once

// The reading of a number from the Windows-1252 bytes of a field, written in place where it is
// called (the run-time field reads it on every line): converteNumeroDosBytes is this routine.

#include "rules/hash_texto.h"
#include "rules/potencia_dez_p.h"

#include <QByteArrayView>

#include <bit>
#include <cstdint>
#include <cstring>

namespace tavir::internal {

//! The digits over std::pow(10.0L, pCasas), for a rounding mode the table does not keep.
[[gnu::noinline, gnu::cold]] long double divideForaDaTabela(std::uint64_t pDigitos, int pCasas);
//! converteNumero of n bytes at p: the reading of numbers of 0 or more than 8 bytes, out of line,
//! where no value in the x87 registers then has to be stored around a call.
[[gnu::noinline]] long double numeroLongoDosBytes(const char *p, qsizetype n, int &position, bool &pQualquerModo);

namespace numero {

constexpr std::uint64_t kCadaByte = 0x0101010101010101ULL;

// The index of the first byte of w that is no digit ('0' to '9'), 8 when all are. A byte from 3A
// to B9 (hex) gets its top bit from the addition, one below 30 or from B0 up from the
// subtraction; what either carries goes only to the bytes after it, which do not count.
inline int primeiroNaoDigito(std::uint64_t w)
{
    const std::uint64_t naoDigitos = ((w + 0x46 * kCadaByte) | (w - 0x30 * kCadaByte)) & (0x80 * kCadaByte);
    return naoDigitos == 0 ? 8 : std::countr_zero(naoDigitos) / 8;
}

// The number written by the first k (0 to 8) bytes of w, all digits, the first the most
// significant: the digits are moved to the top of the word (zeros in front) and combined in
// pairs, fours and eights by three multiplications.
inline std::uint64_t valorDosDigitos(std::uint64_t w, int k)
{
    if (k == 0)
        return 0;
    std::uint64_t x = (w - 0x30 * kCadaByte) << (8 * (8 - k));
    x = x * 10 + (x >> 8);
    constexpr std::uint64_t kPares = 0x000000FF000000FFULL;
    return (((x & kPares) * (100 + (1000000ULL << 32))) + (((x >> 16) & kPares) * (1 + (10000ULL << 32)))) >> 32;
}

// What the reading of 1 to 8 bytes finds: the digits as one integer and how many of them follow
// the mark.
struct LeituraCurta
{
    std::uint64_t digitos;
    int casas;
};

// leNumero of 1 to 8 bytes, read as one word: the digits in front, then, after a mark, the rest
// closed up over the mark and read as more digits. Integers only: the caller turns them into the
// number in one place, so that the result is not stored and read back on the way out.
[[gnu::always_inline]] inline LeituraCurta leituraCurta(std::uint64_t v, qsizetype n, int &position, bool &pQualquerModo)
{
    const int k = primeiroNaoDigito(v); // the bytes past n are zero, so k <= n
    if (k < n) {
        const unsigned c = static_cast<unsigned>(v >> (8 * k)) & 0xFF;
        if (c == u',' || c == u'.') {
            const std::uint64_t frente = (std::uint64_t(1) << (8 * k)) - 1;
            const std::uint64_t semMarca = (v & frente) | ((v >> 8) & ~frente);
            const int lidos = primeiroNaoDigito(semMarca); // again at most n - 1: the top byte is zero
            const qsizetype i = lidos + 1;
            position = i == n ? 0 : static_cast<int>(i + 1);
            pQualquerModo = lidos == k;
            return {valorDosDigitos(semMarca, lidos), lidos - k};
        }
    }
    position = k == n ? 0 : static_cast<int>(k + 1);
    pQualquerModo = true;
    return {valorDosDigitos(v, k), 0};
}

} // namespace numero

//! numeroDosBytes of 1 to 8 bytes given as palavraCurta(bytes, n).
[[gnu::always_inline]] inline long double numeroDaPalavra(std::uint64_t pPalavra, qsizetype n, int &position,
                                                          bool &pQualquerModo, int pModo)
{
    // The table first: its first use may call, and no number is in the registers yet.
    const TabelaPotencias &tabela = tabelaPotencias();
    const numero::LeituraCurta l = numero::leituraCurta(pPalavra, n, position, pQualquerModo);
    // At most 7 decimals: always a power the table keeps, in the modes it keeps.
    size_t linha = 0;
    while (linha < 4 && pModo != kModosDaTabela[linha])
        ++linha;
    if (l.casas != 0 && linha == 4) [[unlikely]]
        return divideForaDaTabela(l.digitos, l.casas);
    // Fewer than 10^8: read as a signed integer, which the conversion takes as it is.
    const long double m = static_cast<long double>(static_cast<std::int64_t>(l.digitos));
    return l.casas == 0 ? m : m / tabela[linha][static_cast<size_t>(l.casas)];
}

//! converteNumeroDosBytes(pBytes, position, pQualquerModo, pModo).
[[gnu::always_inline]] inline long double numeroDosBytes(QByteArrayView pBytes, int &position, bool &pQualquerModo,
                                                         int pModo)
{
    const qsizetype n = pBytes.size();
    if (n <= 0 || n > 8) [[unlikely]]
        return numeroLongoDosBytes(pBytes.data(), n, position, pQualquerModo);
    return numeroDaPalavra(palavraCurta(reinterpret_cast<const unsigned char *>(pBytes.data()), n), n, position,
                           pQualquerModo, pModo);
}

} // namespace tavir::internal

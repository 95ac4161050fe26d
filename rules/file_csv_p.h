#pragma once

// The line split of TFileTextCSV, for the readers that hand the fields to a sink of their own.

#include "platform/text/win1252.h"
#include "rules/file_csv.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavir {

namespace internal {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

inline QChar charDoByte(char b) { return QChar(text::win1252ToUnicode(static_cast<unsigned char>(b))); }

} // namespace internal

template <class Armazena>
qsizetype TFileTextCSV::separaCampos(qsizetype q, Armazena &pArmazena)
{
    using internal::kCR;
    using internal::kLF;
    const char *d = fBufferBytes.constData();
    const qsizetype fim = fTamBuf;
    const char sep = fSepByte;
    // The field count and the start of the field are kept here while the block is scanned.
    int n = fFieldCount;
    qsizetype ini = fBufwIni;
    // Below this count a field goes straight to the sink: the id has been read, no field is cut
    // by the block, the line has not failed and the sink takes the next position unchecked.
    auto limiteDireto = [&]() -> int {
        if (n == 0 || fTemParcial || fFalhaLinha)
            return 0;
        return std::min(fMaxFields, pArmazena.prontoAte());
    };
    int limite = limiteDireto();
    auto campo = [&](qsizetype p) __attribute__((always_inline)) {
        if (n < limite) [[likely]] {
            fFieldCount = ++n;
            if (!pArmazena(n, d + ini, p - ini))
                limite = 0;
        } else {
            const bool entrega = fimCampo(ini, p);
            n = fFieldCount;
            limite = limiteDireto();
            // A position past what the sink takes has no field to hold it: dropped.
            if (entrega && n <= limite && !pArmazena(n, d + ini, p - ini))
                limite = 0;
        }
        ini = p + 1;
    };
    // The first byte of the line no record file may carry, with its field's position.
    auto nota = [&](qsizetype p) __attribute__((noinline, cold)) {
        const auto b = static_cast<unsigned char>(d[p]);
        if (fByteProibido < 0 && byteProibido(b)) {
            fByteProibido = b;
            fCampoByteProibido = n + 1;
        }
    };
#ifdef __SSE2__
    // Sixteen bytes at a time: one mask of the separators, the control bytes (the breaks among
    // them) and the bytes 0x7F to 0x9D, taken bit by bit.
    const __m128i s = _mm_set1_epi8(sep);
    const __m128i controle = _mm_set1_epi8(0x1F);
    const __m128i inicioFaixa = _mm_set1_epi8(static_cast<char>(0x7F));
    const __m128i larguraFaixa = _mm_set1_epi8(0x9D - 0x7F);
    for (; q + 16 <= fim; q += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + q));
        const __m128i baixo = _mm_cmpeq_epi8(_mm_min_epu8(v, controle), v);
        const __m128i t = _mm_sub_epi8(v, inicioFaixa);
        const __m128i faixa = _mm_cmpeq_epi8(_mm_min_epu8(t, larguraFaixa), t);
        auto separadores = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, s)));
        const auto outros = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(baixo, faixa)));
        // Most blocks of sixteen hold separators only: none of their bytes is read again.
        if (outros == 0) [[likely]] {
            for (; separadores; separadores &= separadores - 1)
                campo(q + __builtin_ctz(separadores));
            continue;
        }
        auto m = separadores | outros;
        while (m) {
            const qsizetype p = q + __builtin_ctz(m);
            const char c = d[p];
            if (separadores & (m & -m)) {
                campo(p);
            } else if (c == kCR || c == kLF) {
                fBufwIni = ini;
                return p;
            } else {
                nota(p);
            }
            m &= m - 1;
        }
    }
#endif
    // A byte of a field is seldom a control one: one test against the separator and one against
    // 31 settle most bytes.
    for (; q < fim; ++q) {
        const char c = d[q];
        const auto b = static_cast<unsigned char>(c);
        if (c == sep) {
            campo(q);
        } else if (b < 0x20) {
            if (c == kCR || c == kLF) {
                fBufwIni = ini;
                return q;
            }
            nota(q);
        } else if (b >= 0x7F && b <= 0x9D) {
            nota(q);
        }
    }
    fBufwIni = ini;
    return fim;
}

template <class Armazena>
void TFileTextCSV::splitLineCom(Armazena &&pArmazena)
{
    using internal::charDoByte;
    fTemParcial = false;
    const char primeiro = fBufferBytes.constData()[fBufP];
    if (primeiro == internal::kCR || primeiro == internal::kLF) {
        fRegSize = 0;
        consomeQuebra();
        return;
    }
    fFirstCharLine = charDoByte(primeiro);
    qint64 tamAnteriores = 0; // bytes of the line in the blocks already left
    char ultimoAnterior = 0;  // the last of those bytes
    qsizetype inicio = fBufP; // where the line's bytes start in this block
    if (primeiro == fSepByte)
        ++fBufP;
    fBufwIni = fBufP;

    for (;;) {
        const qsizetype quebra = separaCampos(fBufP, pArmazena);
        const char *d = fBufferBytes.constData();
        if (quebra < fTamBuf) {
            fBufP = quebra;
            fRegSize = tamAnteriores + (quebra - inicio);
            FLastCharLine = charDoByte(quebra > inicio ? d[quebra - 1] : ultimoAnterior);
            consomeQuebra();
            break;
        }
        if (fTamBuf > inicio) {
            tamAnteriores += fTamBuf - inicio;
            ultimoAnterior = d[fTamBuf - 1];
        }
        fBufP = fTamBuf;
        // Past the longest line the rest is only looked through for its break: the line fails
        // and its cut field is let go, so memory stays flat whatever its length.
        if (tamAnteriores > TamanhoMaximoLinha && !fFalhaLinha) {
            fFalhaLinha = std::make_exception_ptr(ELinhaMuitoLonga(TamanhoMaximoLinha));
            fTemParcial = false;
            QByteArray().swap(fPartialFieldValue);
        }
        // The text after the last separator is not a field: at the end of the file it is dropped.
        bool fimDoArquivo = fUltimoBlocoLido;
        if (!fimDoArquivo) {
            if (!fFalhaLinha) {
                if (!fTemParcial)
                    fPartialFieldValue.clear();
                fPartialFieldValue.append(d + fBufwIni, fBufP - fBufwIni);
                fTemParcial = true;
            }
            fimDoArquivo = !proximoBloco();
            inicio = 0;
        }
        if (fimDoArquivo) {
            fRegSize = tamAnteriores;
            FLastCharLine = charDoByte(ultimoAnterior);
            break;
        }
    }
    fTemParcial = false;
}

} // namespace tavir

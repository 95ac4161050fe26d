#pragma once

// The line split of TFileTextCSV, for the readers that hand the fields to a sink of their own.

#include "platform/text/win1252.h"
#include "rules/file_csv.h"

#include <algorithm>

namespace tavir {

namespace internal {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

// Only the bytes 0x80 to 0x9F are not their own code point.
inline QChar charDoByte(char b)
{
    const auto u = static_cast<unsigned char>(b);
    return QChar((u & 0xE0) == 0x80 ? text::win1252ToUnicode(u) : char16_t{u});
}

} // namespace internal

template <class Armazena>
qsizetype TFileTextCSV::separaCampos(qsizetype q, Armazena &pArmazena)
{
    using internal::kCR;
    using internal::kLF;
    const char *d = fBufferBytes.constData();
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
    // (Given the count, not a reference to it, so that the count stays in a register.)
    auto nota = [this](char c, int pCampos) __attribute__((noinline, cold)) {
        const auto b = static_cast<unsigned char>(c);
        if (fByteProibido < 0 && byteProibido(b)) {
            fByteProibido = b;
            fCampoByteProibido = pCampos + 1;
        }
    };
    // The bytes the split stops at, marked when the block was read: most are separators, and the
    // block's end reads as a break.
    const quint64 *marcas = fMarcas.get();
    qsizetype base = q & ~qsizetype{63};
    quint64 m = marcas[q >> 6] & (~quint64{0} << (q & 63));
    for (;;) {
        while (m == 0) {
            base += 64;
            m = marcas[base >> 6];
        }
        const qsizetype p = base + __builtin_ctzll(m);
        m &= m - 1;
        const char c = d[p];
        if (c == sep) [[likely]] {
            campo(p);
        } else if (c == kCR || c == kLF) {
            fBufwIni = ini;
            return p;
        } else {
            nota(c, n);
        }
    }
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

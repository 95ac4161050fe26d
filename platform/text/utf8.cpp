#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace tavir::text {

void DetectorUtf8::alimenta(QByteArrayView pBytes) noexcept
{
    if (m_estado != Estado::Indeciso || pBytes.isEmpty()) {
        m_lidos += pBytes.size();
        return;
    }
    const auto *const inicio = reinterpret_cast<const unsigned char *>(pBytes.data());
    const auto *const fim = inicio + pBytes.size();
    // The byte-order mark, however the first blocks are cut.
    static constexpr unsigned char kMarca[3] = {0xEF, 0xBB, 0xBF};
    if (m_lidos == 0 && pBytes.size() >= 3 && std::memcmp(inicio, kMarca, 3) == 0) {
        m_primeiro = 0;
        m_estado = Estado::Utf8;
        m_lidos += pBytes.size();
        return;
    }
    const unsigned char *p = inicio;
    while (p < fim) {
        if (m_pendentes > 0) {
            const unsigned char c = *p++;
            if (c < m_min || c > m_max) {
                m_invalido = true;
                break;
            }
            m_min = 0x80;
            m_max = 0xBF;
            if (--m_pendentes == 0)
                ++m_sequencias;
            continue;
        }
        // Plain text eight bytes at a time.
        while (fim - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == fim)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            m_pendentes = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            m_pendentes = 2;
            m_min = c == 0xE0 ? 0xA0 : 0x80; // no overlong form
            m_max = c == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            m_pendentes = 3;
            m_min = c == 0xF0 ? 0x90 : 0x80;
            m_max = c == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            m_invalido = true;
            break;
        }
        if (m_primeiro < 0)
            m_primeiro = m_lidos + (p - inicio);
        ++p;
    }
    m_lidos += pBytes.size();
    // The first block with a whole sequence (or a byte that begins none) decides; a sequence the
    // block's end cuts in two waits for the next block.
    if (m_invalido)
        m_estado = Estado::Outro;
    else if (m_sequencias > 0)
        m_estado = Estado::Utf8;
}

} // namespace tavir::text

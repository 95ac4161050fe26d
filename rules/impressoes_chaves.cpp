#include "rules/impressoes_chaves.h"

#include <cstring>

namespace tavir {

namespace {

// 64 x 64 -> 128 multiplication folded to 64 bits.
inline quint64 mistura(quint64 a, quint64 b)
{
    __extension__ typedef unsigned __int128 u128;
    const u128 r = static_cast<u128>(a) * b;
    return static_cast<quint64>(r) ^ static_cast<quint64>(r >> 64);
}

inline quint64 final64(quint64 x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ULL;
    x ^= x >> 33;
    return x;
}

} // namespace

TImpressoesChaves::Impressao TImpressoesChaves::impressao(QStringView pTexto)
{
    // Two independent lanes over the UTF-16 units, eight bytes at a time, then the length.
    const auto *p = reinterpret_cast<const unsigned char *>(pTexto.data());
    size_t n = static_cast<size_t>(pTexto.size()) * sizeof(char16_t);
    quint64 a = 0x9E3779B97F4A7C15ULL ^ n, b = 0xD1B54A32D192ED03ULL ^ (n * 0x100000001B3ULL);
    while (n >= 8) {
        quint64 w = 0;
        std::memcpy(&w, p, 8);
        a = mistura(a ^ w, 0xA0761D6478BD642FULL);
        b = mistura(b ^ w, 0xE7037ED1A0B428DBULL) + w;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, n);
        a = mistura(a ^ w, 0x8EBC6AF09C88C6E3ULL);
        b = mistura(b ^ w, 0x589965CC75374CC3ULL) + w;
    }
    Impressao r;
    r.a = final64(a);
    r.b = final64(b ^ (a >> 17)) | 1; // never 0
    return r;
}

qsizetype TImpressoesChaves::procura(const Impressao &pImpressao) const
{
    const size_t mascara = m_slots.size() - 1;
    size_t i = static_cast<size_t>(pImpressao.a) & mascara;
    while (m_slots[i].b != 0 && (m_slots[i].a != pImpressao.a || m_slots[i].b != pImpressao.b))
        i = (i + 1) & mascara;
    return static_cast<qsizetype>(i);
}

bool TImpressoesChaves::contem(QStringView pTexto) const
{
    if (m_slots.empty())
        return false;
    return m_slots[static_cast<size_t>(procura(impressao(pTexto)))].b != 0;
}

void TImpressoesChaves::insere(QStringView pTexto)
{
    // Kept at most 7/8 full, so that a search always ends on a free slot.
    if ((m_qtd + 1) * 8 > static_cast<qsizetype>(m_slots.size()) * 7)
        cresce();
    const Impressao imp = impressao(pTexto);
    Impressao &slot = m_slots[static_cast<size_t>(procura(imp))];
    if (slot.b == 0) {
        slot = imp;
        ++m_qtd;
    }
}

void TImpressoesChaves::cresce()
{
    std::vector<Impressao> antigos = std::move(m_slots);
    m_slots.assign(antigos.empty() ? 64 : antigos.size() * 2, Impressao{});
    for (const Impressao &imp : antigos)
        if (imp.b != 0)
            m_slots[static_cast<size_t>(procura(imp))] = imp;
}

void TImpressoesChaves::clear()
{
    std::vector<Impressao>().swap(m_slots);
    m_qtd = 0;
}

} // namespace tavir

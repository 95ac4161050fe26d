#include "rules/impressoes_chaves.h"

#include "rules/hash_texto.h"

#include <algorithm>
#include <cstring>

namespace tavir {

namespace {

__extension__ typedef unsigned __int128 u128;

// 64 x 64 -> 128 multiplication folded to 64 bits.
inline quint64 mistura(quint64 a, quint64 b)
{
    const u128 r = static_cast<u128>(a) * b;
    return static_cast<quint64>(r) ^ static_cast<quint64>(r >> 64);
}

constexpr quint32 kTamanhoInicial = 16;
// Texts in one table before they are spread over 256 (a table of about 110 kB).
constexpr qsizetype kLimiarFatias = 8192;

} // namespace

TImpressoesChaves::TImpressoesChaves() = default;
TImpressoesChaves::~TImpressoesChaves() = default;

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
    const quint64 fa = espalha64(a);
    Impressao r;
    r.a0 = static_cast<quint32>(fa);
    r.a1 = static_cast<quint32>(fa >> 32);
    r.b = static_cast<quint32>(espalha64(b ^ (a >> 17))) | 1; // never 0
    return r;
}

TImpressoesChaves::Fatia &TImpressoesChaves::fatiaDe(const Impressao &pImpressao) const
{
    // The top bits choose the table, the bits below them the slot.
    return m_fatias[m_bits == 0 ? 0 : pImpressao.a1 >> (32 - m_bits)];
}

quint32 TImpressoesChaves::procura(const Fatia &pFatia, const Impressao &pImpressao) const
{
    // A slot anywhere in a table of any size: the high half of (bits below the table's) x size.
    const quint64 bits = pImpressao.a() << m_bits;
    quint32 i = static_cast<quint32>((static_cast<u128>(bits) * pFatia.tamanho) >> 64);
    const Impressao *s = pFatia.celulas.get();
    while (s[i].b != 0 && (s[i].a0 != pImpressao.a0 || s[i].a1 != pImpressao.a1 || s[i].b != pImpressao.b))
        if (++i == pFatia.tamanho)
            i = 0;
    return i;
}

bool TImpressoesChaves::contem(QStringView pTexto) const
{
    if (!m_fatias)
        return false;
    const Impressao imp = impressao(pTexto);
    const Fatia &f = fatiaDe(imp);
    return f.tamanho != 0 && f.celulas[procura(f, imp)].b != 0;
}

void TImpressoesChaves::insere(QStringView pTexto) { insereNova(pTexto); }

bool TImpressoesChaves::insereNova(QStringView pTexto)
{
    if (!m_fatias)
        m_fatias = std::make_unique<Fatia[]>(1);
    else if (m_bits == 0 && m_qtd >= kLimiarFatias)
        reparte();
    const Impressao imp = impressao(pTexto);
    Fatia &f = fatiaDe(imp);
    // Kept at most 7/8 full, so that a search always ends on a free slot.
    if ((quint64(f.qtd) + 1) * 8 > quint64(f.tamanho) * 7)
        cresce(f, f.tamanho == 0 ? kTamanhoInicial : f.tamanho + f.tamanho / (m_bits == 0 ? 2 : 8));
    Impressao &slot = f.celulas[procura(f, imp)];
    if (slot.b != 0)
        return false;
    slot = imp;
    ++f.qtd;
    ++m_qtd;
    return true;
}

void TImpressoesChaves::cresce(Fatia &pFatia, quint32 pTamanho) const
{
    Fatia nova;
    nova.celulas = std::make_unique<Impressao[]>(pTamanho);
    nova.tamanho = pTamanho;
    nova.qtd = pFatia.qtd;
    for (quint32 i = 0; i < pFatia.tamanho; ++i)
        if (pFatia.celulas[i].b != 0)
            nova.celulas[procura(nova, pFatia.celulas[i])] = pFatia.celulas[i];
    pFatia = std::move(nova);
}

void TImpressoesChaves::reparte()
{
    // From one table to 256, each sized for its share at three quarters full.
    Fatia unica = std::move(m_fatias[0]);
    const auto n = size_t(1) << kBitsFatias;
    m_fatias = std::make_unique<Fatia[]>(n);
    m_bits = kBitsFatias;
    const quint32 tamanho = std::max<quint32>(kTamanhoInicial, static_cast<quint32>(m_qtd / qsizetype(n) * 4 / 3));
    for (size_t i = 0; i < n; ++i) {
        m_fatias[i].celulas = std::make_unique<Impressao[]>(tamanho);
        m_fatias[i].tamanho = tamanho;
    }
    for (quint32 i = 0; i < unica.tamanho; ++i) {
        const Impressao &imp = unica.celulas[i];
        if (imp.b == 0)
            continue;
        Fatia &f = fatiaDe(imp);
        if ((quint64(f.qtd) + 1) * 8 > quint64(f.tamanho) * 7)
            cresce(f, f.tamanho + f.tamanho / 8);
        f.celulas[procura(f, imp)] = imp;
        ++f.qtd;
    }
}

qsizetype TImpressoesChaves::bytes() const
{
    qsizetype n = 0;
    for (size_t i = 0; m_fatias && i < (size_t(1) << m_bits); ++i)
        n += static_cast<qsizetype>(m_fatias[i].tamanho) * static_cast<qsizetype>(sizeof(Impressao));
    return n;
}

void TImpressoesChaves::clear()
{
    m_qtd = 0;
    if (m_fatias && m_bits == 0) {
        Fatia &f = m_fatias[0];
        std::fill_n(f.celulas.get(), f.tamanho, Impressao{});
        f.qtd = 0;
        return;
    }
    m_fatias.reset();
    m_bits = 0;
}

} // namespace tavir

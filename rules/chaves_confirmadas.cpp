#include "rules/chaves_confirmadas.h"

#include "rules/hash_texto.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tavir {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr quint32 kTamanhoInicial = 16;
// Texts in the one table before they are spread over 1024 lists (a table of about 190 kB).
constexpr qsizetype kLimiarFatias = 8192;
constexpr quint64 kMascaraLocal = TChavesConfirmadas::kMaxLocal;

// At most 7/8 full, so that a search always ends on a free slot.
inline bool cheia(quint64 pQtd, quint64 pTamanho) { return (pQtd + 1) * 8 > pTamanho * 7; }

} // namespace

TChavesConfirmadas::TChavesConfirmadas(FuncaoHash pHash) : m_hash(pHash) {}
TChavesConfirmadas::~TChavesConfirmadas() = default;

quint64 TChavesConfirmadas::hash(QStringView pTexto)
{
    // Sixteen bytes a multiplication: the two words of each, one mixed with the hash so far; the
    // last 1 to 16 bytes read as two words that may overlap (the length is in the seed).
    const auto mistura = [](quint64 a, quint64 b) {
        const u128 r = static_cast<u128>(a) * b;
        return static_cast<quint64>(r) ^ static_cast<quint64>(r >> 64);
    };
    const auto palavra8 = [](const unsigned char *q) {
        quint64 w;
        std::memcpy(&w, q, 8);
        return w;
    };
    const auto *p = reinterpret_cast<const unsigned char *>(pTexto.data());
    size_t n = static_cast<size_t>(pTexto.size()) * sizeof(char16_t);
    quint64 h = 0x9E3779B97F4A7C15ULL ^ (n * 0xD6E8FEB86659FD93ULL);
    for (; n > 16; n -= 16, p += 16)
        h = mistura(palavra8(p) ^ 0xA0761D6478BD642FULL, palavra8(p + 8) ^ h);
    quint64 a = 0, b = 0;
    if (n > 8) {
        a = palavra8(p);
        b = palavra8(p + n - 8);
    } else {
        a = palavraCurta(p, static_cast<qsizetype>(n));
    }
    h = mistura(a ^ 0xE7037ED1A0B428DBULL, b ^ h);
    // Every bit of the result depends on every unit.
    return mistura(h ^ 0x8EBC6AF09C88C6E3ULL, 0x589965CC75374CC3ULL);
}

quint64 TChavesConfirmadas::parteDe(quint64 pHash)
{
    // The bits below the 8 that choose the table; never 0.
    const quint64 p = (pHash >> (64 - kBitsFatias - kBitsParte)) & ((quint64(1) << kBitsParte) - 1);
    return p == 0 ? 1 : p;
}

bool TChavesConfirmadas::procuraInteira(quint64 pHash, QStringView pTexto, Confirmacao &pConfirma,
                                        quint32 &pLivre) const
{
    quint32 i = static_cast<quint32>((static_cast<u128>(pHash) * m_tamInteiras) >> 64);
    for (;;) {
        const Inteira &s = m_inteiras[i];
        if (s.h == 0) {
            pLivre = i;
            return false;
        }
        if (s.h == pHash && pConfirma.mesmoTexto(s.local, pTexto))
            return true;
        if (++i == m_tamInteiras)
            i = 0;
    }
}

bool TChavesConfirmadas::procuraFatia(const Fatia &pFatia, quint64 pParte, QStringView pTexto, Confirmacao &pConfirma,
                                      quint32 &pPosicao)
{
    // The first item of this hash part or above: from where an even spread of the parts puts it.
    const quint64 *c = pFatia.data();
    const size_t n = pFatia.size();
    const quint64 alvo = pParte << 38;
    size_t i = n == 0 ? 0 : std::min<size_t>(n - 1, static_cast<size_t>((pParte * n) >> kBitsParte));
    if (i < n && c[i] < alvo)
        while (i < n && c[i] < alvo)
            ++i;
    else
        while (i > 0 && c[i - 1] >= alvo)
            --i;
    pPosicao = static_cast<quint32>(i);
    for (; i < n && (c[i] >> 38) == pParte; ++i)
        if (pConfirma.mesmoTexto(c[i] & kMascaraLocal, pTexto))
            return true;
    return false;
}

bool TChavesConfirmadas::procura(quint64 pHash, QStringView pTexto, Confirmacao &pConfirma, quint32 &pLivre) const
{
    if (m_fatias) {
        if (procuraFatia(m_fatias[pHash >> (64 - kBitsFatias)], parteDe(pHash), pTexto, pConfirma, pLivre))
            return true;
    } else if (m_tamInteiras != 0 && procuraInteira(pHash, pTexto, pConfirma, pLivre)) {
        return true;
    }
    return m_alem && m_alem->contains(pTexto.toString());
}

bool TChavesConfirmadas::contem(QStringView pTexto, Confirmacao &pConfirma) const
{
    quint32 livre = 0;
    return procura((m_hash(pTexto) | 1), pTexto, pConfirma, livre);
}

bool TChavesConfirmadas::insereNova(QStringView pTexto, quint64 pLocal, Confirmacao &pConfirma)
{
    // Most texts: the one table, a place that fits, no text kept apart. The search is the one
    // procuraInteira makes, ending on the free slot filled here.
    if (!m_fatias && m_qtd < kLimiarFatias && pLocal <= kMaxLocal && !m_alem) [[likely]] {
        const quint64 h = (m_hash(pTexto) | 1);
        if (cheia(quint64(m_qtd), m_tamInteiras))
            cresceInteira(m_tamInteiras == 0 ? kTamanhoInicial : m_tamInteiras + m_tamInteiras / 2);
        Inteira *const tabela = m_inteiras.get();
        const quint32 tamanho = m_tamInteiras;
        quint32 i = static_cast<quint32>((static_cast<u128>(h) * tamanho) >> 64);
        for (;;) {
            Inteira &s = tabela[i];
            if (s.h == 0) {
                s = Inteira{h, pLocal};
                ++m_qtd;
                return true;
            }
            if (s.h == h && pConfirma.mesmoTexto(s.local, pTexto))
                return false;
            if (++i == tamanho)
                i = 0;
        }
    }
    if (!m_fatias && m_qtd >= kLimiarFatias)
        reparte();
    const quint64 h = (m_hash(pTexto) | 1);
    // Room in the one table first, so that the free slot the search ends on is the one to fill.
    Fatia *f = m_fatias ? &m_fatias[h >> (64 - kBitsFatias)] : nullptr;
    if (pLocal <= kMaxLocal && !f && cheia(quint64(m_qtd), m_tamInteiras))
        cresceInteira(m_tamInteiras == 0 ? kTamanhoInicial : m_tamInteiras + m_tamInteiras / 2);
    quint32 livre = 0;
    if (procura(h, pTexto, pConfirma, livre))
        return false;
    if (pLocal > kMaxLocal) {
        if (!m_alem)
            m_alem = std::make_unique<QSet<QString>>();
        m_alem->insert(pTexto.toString());
    } else if (f) {
        // In order, at the first item of its hash part or above; an eighth more room when full.
        if (f->size() == f->capacity())
            f->reserve(f->capacity() + std::max<size_t>(4, f->capacity() / 8));
        f->insert(f->begin() + livre, parteDe(h) << 38 | pLocal);
    } else {
        m_inteiras[livre] = Inteira{h, pLocal};
    }
    ++m_qtd;
    return true;
}

void TChavesConfirmadas::cresceInteira(quint32 pTamanho)
{
    auto novas = std::make_unique<Inteira[]>(pTamanho);
    for (quint32 k = 0; k < m_tamInteiras; ++k) {
        const Inteira &s = m_inteiras[k];
        if (s.h == 0)
            continue;
        quint32 i = static_cast<quint32>((static_cast<u128>(s.h) * pTamanho) >> 64);
        while (novas[i].h != 0)
            if (++i == pTamanho)
                i = 0;
        novas[i] = s;
    }
    m_inteiras = std::move(novas);
    m_tamInteiras = pTamanho;
}

void TChavesConfirmadas::reparte()
{
    // From one table to 1024 lists, each with room for its share and an eighth more.
    const auto n = size_t(1) << kBitsFatias;
    m_fatias = std::make_unique<Fatia[]>(n);
    const size_t parte = static_cast<size_t>(m_qtd) / n;
    for (size_t i = 0; i < n; ++i)
        m_fatias[i].reserve(parte + parte / 8 + 4);
    for (quint32 k = 0; k < m_tamInteiras; ++k) {
        const Inteira &s = m_inteiras[k];
        if (s.h != 0)
            m_fatias[s.h >> (64 - kBitsFatias)].push_back(parteDe(s.h) << 38 | s.local);
    }
    for (size_t i = 0; i < n; ++i)
        std::sort(m_fatias[i].begin(), m_fatias[i].end());
    m_inteiras.reset();
    m_tamInteiras = 0;
}

qsizetype TChavesConfirmadas::bytes() const
{
    qsizetype n = static_cast<qsizetype>(m_tamInteiras) * static_cast<qsizetype>(sizeof(Inteira));
    for (size_t i = 0; m_fatias && i < (size_t(1) << kBitsFatias); ++i)
        n += static_cast<qsizetype>(m_fatias[i].capacity()) * static_cast<qsizetype>(sizeof(quint64));
    return n;
}

void TChavesConfirmadas::clear()
{
    // Nothing inserted since the last clear: the table is already empty.
    if (m_qtd == 0)
        return;
    m_qtd = 0;
    m_alem.reset();
    if (!m_fatias) {
        // A free slot is all zero bytes.
        static_assert(std::is_trivially_copyable_v<Inteira>);
        std::memset(static_cast<void *>(m_inteiras.get()), 0, sizeof(Inteira) * m_tamInteiras);
        return;
    }
    m_fatias.reset();
}

} // namespace tavir

#include "rules/chaves_confirmadas.h"

#include "rules/hash_texto.h"

#include <algorithm>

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
    // hashTexto spread once more, so that every bit depends on every unit.
    return espalha64(hashTexto(pTexto));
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
    m_qtd = 0;
    m_alem.reset();
    if (!m_fatias) {
        std::fill_n(m_inteiras.get(), m_tamInteiras, Inteira{});
        return;
    }
    m_fatias.reset();
}

} // namespace tavir

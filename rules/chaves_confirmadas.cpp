#include "rules/chaves_confirmadas.h"

#include "rules/hash_texto.h"

#include <algorithm>

namespace tavir {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr quint32 kTamanhoInicial = 16;
// Texts in the one table before they are spread over 256 (a table of about 190 kB).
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
    quint64 x = hashTexto(pTexto);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ULL;
    x ^= x >> 33;
    return x;
}

quint64 TChavesConfirmadas::parteDe(quint64 pHash)
{
    // The bits below the 8 that choose the table; never 0.
    const quint64 p = (pHash >> (64 - kBitsFatias - kBitsParte)) & ((quint64(1) << kBitsParte) - 1);
    return p == 0 ? 1 : p;
}

quint32 TChavesConfirmadas::posicaoNaFatia(const Fatia &pFatia, quint64 pParte)
{
    return static_cast<quint32>((pParte * pFatia.tamanho) >> kBitsParte);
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

bool TChavesConfirmadas::procuraFatia(const Fatia &pFatia, quint64 pParte, QStringView pTexto,
                                      Confirmacao &pConfirma, quint32 &pLivre) const
{
    quint32 i = posicaoNaFatia(pFatia, pParte);
    const quint64 *c = pFatia.celulas.get();
    for (;;) {
        const quint64 s = c[i];
        if (s == 0) {
            pLivre = i;
            return false;
        }
        if ((s >> 38) == pParte && pConfirma.mesmoTexto(s & kMascaraLocal, pTexto))
            return true;
        if (++i == pFatia.tamanho)
            i = 0;
    }
}

bool TChavesConfirmadas::procura(quint64 pHash, QStringView pTexto, Confirmacao &pConfirma, quint32 &pLivre) const
{
    if (m_fatias) {
        const Fatia &f = m_fatias[pHash >> (64 - kBitsFatias)];
        if (f.tamanho != 0 && procuraFatia(f, parteDe(pHash), pTexto, pConfirma, pLivre))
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
    // Room first, so that the free slot the search ends on is the one to fill.
    Fatia *f = m_fatias ? &m_fatias[h >> (64 - kBitsFatias)] : nullptr;
    if (pLocal <= kMaxLocal) {
        if (f && cheia(f->qtd, f->tamanho))
            cresceFatia(*f, f->tamanho == 0 ? kTamanhoInicial : f->tamanho + f->tamanho / 8);
        else if (!f && cheia(quint64(m_qtd), m_tamInteiras))
            cresceInteira(m_tamInteiras == 0 ? kTamanhoInicial : m_tamInteiras + m_tamInteiras / 2);
    }
    quint32 livre = 0;
    if (procura(h, pTexto, pConfirma, livre))
        return false;
    if (pLocal > kMaxLocal) {
        if (!m_alem)
            m_alem = std::make_unique<QSet<QString>>();
        m_alem->insert(pTexto.toString());
    } else if (f) {
        f->celulas[livre] = parteDe(h) << 38 | pLocal;
        ++f->qtd;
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

void TChavesConfirmadas::cresceFatia(Fatia &pFatia, quint32 pTamanho)
{
    Fatia nova;
    nova.celulas = std::make_unique<quint64[]>(pTamanho);
    nova.tamanho = pTamanho;
    nova.qtd = pFatia.qtd;
    for (quint32 k = 0; k < pFatia.tamanho; ++k) {
        const quint64 s = pFatia.celulas[k];
        if (s == 0)
            continue;
        quint32 i = posicaoNaFatia(nova, s >> 38);
        while (nova.celulas[i] != 0)
            if (++i == pTamanho)
                i = 0;
        nova.celulas[i] = s;
    }
    pFatia = std::move(nova);
}

void TChavesConfirmadas::reparte()
{
    // From one table to 256, each sized for its share at three quarters full.
    const auto n = size_t(1) << kBitsFatias;
    m_fatias = std::make_unique<Fatia[]>(n);
    const quint32 tamanho = std::max<quint32>(kTamanhoInicial, static_cast<quint32>(m_qtd / qsizetype(n) * 4 / 3));
    for (size_t i = 0; i < n; ++i) {
        m_fatias[i].celulas = std::make_unique<quint64[]>(tamanho);
        m_fatias[i].tamanho = tamanho;
    }
    for (quint32 k = 0; k < m_tamInteiras; ++k) {
        const Inteira &s = m_inteiras[k];
        if (s.h == 0)
            continue;
        Fatia &f = m_fatias[s.h >> (64 - kBitsFatias)];
        if (cheia(f.qtd, f.tamanho))
            cresceFatia(f, f.tamanho + f.tamanho / 8);
        const quint64 parte = parteDe(s.h);
        quint32 i = posicaoNaFatia(f, parte);
        while (f.celulas[i] != 0)
            if (++i == f.tamanho)
                i = 0;
        f.celulas[i] = parte << 38 | s.local;
        ++f.qtd;
    }
    m_inteiras.reset();
    m_tamInteiras = 0;
}

qsizetype TChavesConfirmadas::bytes() const
{
    qsizetype n = static_cast<qsizetype>(m_tamInteiras) * static_cast<qsizetype>(sizeof(Inteira));
    for (size_t i = 0; m_fatias && i < (size_t(1) << kBitsFatias); ++i)
        n += static_cast<qsizetype>(m_fatias[i].tamanho) * static_cast<qsizetype>(sizeof(quint64));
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

#include "rules/chaves_confirmadas.h"

#include "rules/hash_texto.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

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

inline bool confirma(TChavesConfirmadas::Confirmacao &pConfirma, quint64 pLocal, QStringView pTexto)
{
    return pConfirma.mesmoTexto(pLocal, pTexto);
}

inline bool confirma(TChavesConfirmadas::Confirmacao &pConfirma, quint64 pLocal, QLatin1StringView pTexto)
{
    return pConfirma.mesmoTextoLatin1(pLocal, pTexto);
}

} // namespace

TChavesConfirmadas::TChavesConfirmadas(FuncaoHash pHash) : m_hash(pHash) {}
TChavesConfirmadas::~TChavesConfirmadas() = default;

namespace {

inline quint64 mistura(quint64 a, quint64 b)
{
    const u128 r = static_cast<u128>(a) * b;
    return static_cast<quint64>(r) ^ static_cast<quint64>(r >> 64);
}

inline quint64 palavra8(const unsigned char *q)
{
    quint64 w;
    std::memcpy(&w, q, 8);
    return w;
}

// The eight units at q, none above FF (hex), as eight bytes.
inline quint64 bytesDasUnidades(const char16_t *q)
{
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    return static_cast<quint64>(_mm_cvtsi128_si64(_mm_packus_epi16(v, v)));
#else
    quint64 w = 0;
    for (int i = 0; i < 8; ++i)
        w |= quint64(q[i]) << (8 * i);
    return w;
#endif
}

// The 0 to 8 units at q, none above FF (hex), as the bytes palavraCurta reads.
inline quint64 bytesDasUnidadesCurtas(const char16_t *q, size_t n)
{
    quint64 w = 0;
    for (size_t i = 0; i < n; ++i)
        w |= quint64(q[i]) << (8 * i);
    return w;
}

// Sixteen bytes a multiplication: the two words of each, one mixed with the hash so far; the last
// 1 to 16 bytes read as two words that may overlap (the length is in the seed). Palavra(i) is the
// word of the eight bytes from i, Curta(n) that of the first n (0 to 8).
template <class Palavra, class Curta>
inline quint64 hashDe16em16(size_t n, quint64 pSemente, Palavra pPalavra, Curta pCurta)
{
    quint64 h = pSemente ^ (n * 0xD6E8FEB86659FD93ULL);
    size_t i = 0;
    for (; n - i > 16; i += 16)
        h = mistura(pPalavra(i) ^ 0xA0761D6478BD642FULL, pPalavra(i + 8) ^ h);
    quint64 a = 0, b = 0;
    if (n - i > 8) {
        a = pPalavra(i);
        b = pPalavra(n - 8);
    } else {
        a = pCurta(i, n - i);
    }
    h = mistura(a ^ 0xE7037ED1A0B428DBULL, b ^ h);
    // Every bit of the result depends on every byte.
    return mistura(h ^ 0x8EBC6AF09C88C6E3ULL, 0x589965CC75374CC3ULL);
}

constexpr quint64 kSementeLatin1 = 0x9E3779B97F4A7C15ULL;
constexpr quint64 kSementeUnidades = 0x2545F4914F6CDD1DULL;

} // namespace

quint64 TChavesConfirmadas::hash(QStringView pTexto)
{
    // A text of Latin-1 characters is hashed by their bytes, as hashLatin1 reads them; any other
    // by its units' bytes.
    const char16_t *u = pTexto.utf16();
    const auto n = static_cast<size_t>(pTexto.size());
    char16_t todas = 0;
    for (size_t i = 0; i < n; ++i)
        todas |= u[i];
    if (todas <= 0xFF)
        return hashDe16em16(
            n, kSementeLatin1, [u](size_t i) { return bytesDasUnidades(u + i); },
            [u](size_t i, size_t k) { return bytesDasUnidadesCurtas(u + i, k); });
    const auto *p = reinterpret_cast<const unsigned char *>(u);
    return hashDe16em16(
        n * sizeof(char16_t), kSementeUnidades, [p](size_t i) { return palavra8(p + i); },
        [p](size_t i, size_t k) { return palavraCurta(p + i, static_cast<qsizetype>(k)); });
}

quint64 TChavesConfirmadas::hashLatin1(QLatin1StringView pTexto)
{
    const auto *p = reinterpret_cast<const unsigned char *>(pTexto.data());
    return hashDe16em16(
        static_cast<size_t>(pTexto.size()), kSementeLatin1, [p](size_t i) { return palavra8(p + i); },
        [p](size_t i, size_t k) { return palavraCurta(p + i, static_cast<qsizetype>(k)); });
}

template <class Texto>
quint64 TChavesConfirmadas::hashDe(Texto pTexto) const
{
    if constexpr (std::is_same_v<Texto, QLatin1StringView>) {
        // A test set's own hash reads units.
        if (m_hash != &TChavesConfirmadas::hash)
            return m_hash(QString(pTexto));
        return hashLatin1(pTexto);
    } else {
        return m_hash(pTexto);
    }
}

quint64 TChavesConfirmadas::parteDe(quint64 pHash)
{
    // The bits below the 8 that choose the table; never 0.
    const quint64 p = (pHash >> (64 - kBitsFatias - kBitsParte)) & ((quint64(1) << kBitsParte) - 1);
    return p == 0 ? 1 : p;
}

template <class Texto>
bool TChavesConfirmadas::procuraInteira(quint64 pHash, Texto pTexto, Confirmacao &pConfirma,
                                        quint32 &pLivre) const
{
    quint32 i = static_cast<quint32>((static_cast<u128>(pHash) * m_tamInteiras) >> 64);
    for (;;) {
        const Inteira &s = m_inteiras[i];
        if (s.h == 0) {
            pLivre = i;
            return false;
        }
        if (s.h == pHash && confirma(pConfirma, s.local, pTexto))
            return true;
        if (++i == m_tamInteiras)
            i = 0;
    }
}

template <class Texto>
bool TChavesConfirmadas::procuraFatia(const Fatia &pFatia, quint64 pParte, Texto pTexto, Confirmacao &pConfirma,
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
        if (confirma(pConfirma, c[i] & kMascaraLocal, pTexto))
            return true;
    return false;
}

template <class Texto>
bool TChavesConfirmadas::procura(quint64 pHash, Texto pTexto, Confirmacao &pConfirma, quint32 &pLivre) const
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
    return procura((hashDe(pTexto) | 1), pTexto, pConfirma, livre);
}

bool TChavesConfirmadas::contem(QLatin1StringView pTexto, Confirmacao &pConfirma) const
{
    quint32 livre = 0;
    return procura((hashDe(pTexto) | 1), pTexto, pConfirma, livre);
}

bool TChavesConfirmadas::insereNova(QStringView pTexto, quint64 pLocal, Confirmacao &pConfirma)
{
    return insere(pTexto, pLocal, pConfirma);
}

bool TChavesConfirmadas::insereNova(QLatin1StringView pTexto, quint64 pLocal, Confirmacao &pConfirma)
{
    return insere(pTexto, pLocal, pConfirma);
}

template <class Texto>
bool TChavesConfirmadas::insere(Texto pTexto, quint64 pLocal, Confirmacao &pConfirma)
{
    // Most texts: the one table, a place that fits, no text kept apart. The search is the one
    // procuraInteira makes, ending on the free slot filled here.
    if (!m_fatias && m_qtd < kLimiarFatias && pLocal <= kMaxLocal && !m_alem) [[likely]] {
        const quint64 h = (hashDe(pTexto) | 1);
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
            if (s.h == h && confirma(pConfirma, s.local, pTexto))
                return false;
            if (++i == tamanho)
                i = 0;
        }
    }
    if (!m_fatias && m_qtd >= kLimiarFatias)
        reparte();
    const quint64 h = (hashDe(pTexto) | 1);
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

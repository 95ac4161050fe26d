/*
 * Keeps records in key order as runs of entries, with a table of the position at which each run
 * starts. An insert finds its place by binary search, first over the runs and then inside one, and
 * splits a run that grows too long. Access by position goes through the start table, so a change
 * to a run must refresh the starts from that run on. No run is left empty, and both searches rely
 * on that.
 */
#include "records/base/colecao_zet_reg.h"

#include "records/base/zet_reg.h"

#include <algorithm>

namespace tavir {

TColecaoZetReg::TColecaoZetReg() = default;

// Defined here because the header only declares TZetReg, and freeing the entries needs the full
// type.
TColecaoZetReg::~TColecaoZetReg() = default;

// With keys A, C and D and chave C, igual gives the place of C; without it, the place of D. A run
// equal to m_blocos.size() means that no entry passes, so callers test it before reading one.
std::pair<size_t, size_t> TColecaoZetReg::limite(const QString &chave, bool igual) const
{
    auto depois = [&](const Entrada &e) { return igual ? !(e.chave < chave) : chave < e.chave; };
    // The first run whose last key passes; inside it, the first entry that does.
    size_t b = 0, fim = m_blocos.size();
    while (b < fim) {
        const size_t meio = b + (fim - b) / 2;
        if (depois(m_blocos[meio].back()))
            fim = meio;
        else
            b = meio + 1;
    }
    if (b == m_blocos.size())
        return {b, 0};
    const Bloco &bloco = m_blocos[b];
    const auto it = std::partition_point(bloco.begin(), bloco.end(), [&](const Entrada &e) { return !depois(e); });
    return {b, size_t(it - bloco.begin())};
}

std::pair<size_t, size_t> TColecaoZetReg::localiza(int Index) const
{
    // With starts 0, 512 and 700, Index 512 stops at 700 and gives run 1, offset 0. Index must lie
    // inside the list.
    const auto it = std::upper_bound(m_inicio.begin(), m_inicio.end(), Index);
    const size_t b = size_t(it - m_inicio.begin()) - 1;
    return {b, size_t(Index - m_inicio[b])};
}

void TColecaoZetReg::recalculaInicios(size_t aPartirDe)
{
    m_inicio.resize(m_blocos.size());
    for (size_t i = aPartirDe; i < m_blocos.size(); ++i)
        m_inicio[i] = i == 0 ? 0 : m_inicio[i - 1] + int(m_blocos[i - 1].size());
}

int TColecaoZetReg::insere(TZetReg *item)
{
    QString chave = item->ChaveComparacao();
    // Objects with an empty key skip the duplicate check, so several can stand together at the
    // front.
    if (!chave.isEmpty()) {
        const auto [b, i] = limite(chave, true);
        if (b < m_blocos.size() && m_blocos[b][i].chave == chave)
            throw EOperacaoInvalida(
                QStringLiteral("Não é possível adicionar este item, pois existe outro registro com a mesma chave (")
                + item->Key() + QStringLiteral(")."));
    }
    auto [b, i] = limite(chave, false);
    if (b == m_blocos.size()) {
        // After every object: at the end of the last run, or in a new one. The first run grows
        // with its objects, so that the many small lists of a block's documents stay small.
        if (m_blocos.empty())
            m_blocos.emplace_back();
        else if (m_blocos.back().size() >= kTamanhoBloco)
            m_blocos.emplace_back().reserve(kTamanhoBloco);
        b = m_blocos.size() - 1;
        i = m_blocos[b].size();
    }
    Bloco &bloco = m_blocos[b];
    bloco.insert(bloco.begin() + qsizetype(i), Entrada{std::move(chave), std::unique_ptr<TZetReg>(item)});
    if (bloco.size() > kTamanhoBloco) {
        // At 513 entries, 256 stay and the upper 257 move to a new run.
        Bloco metade(std::make_move_iterator(bloco.begin() + qsizetype(bloco.size() / 2)),
                     std::make_move_iterator(bloco.end()));
        bloco.resize(bloco.size() / 2);
        m_blocos.insert(m_blocos.begin() + qsizetype(b) + 1, std::move(metade));
    }
    ++m_quantidade;
    recalculaInicios(b);
    // This holds after a split too: an object at i = 300 is now at offset 44 of the next run,
    // which starts 256 later.
    return m_inicio[b] + int(i);
}

TZetReg *TColecaoZetReg::getItem(int Index) const
{
    if (Index < 0 || Index >= m_quantidade)
        return nullptr;
    const auto [b, i] = localiza(Index);
    return m_blocos[b][i].objeto.get();
}

int TColecaoZetReg::Del(int Index)
{
    if (Index < 0 || Index >= m_quantidade)
        return m_quantidade;
    const auto [b, i] = localiza(Index);
    Bloco &bloco = m_blocos[b];
    bloco.erase(bloco.begin() + qsizetype(i));
    if (bloco.empty())
        m_blocos.erase(m_blocos.begin() + qsizetype(b));
    --m_quantidade;
    // If the run was dropped, b is now the run that followed it.
    recalculaInicios(b);
    return m_quantidade;
}

int TColecaoZetReg::Find(const TZetReg &Item) const
{
    QString chave;
    // An item whose key cannot be built counts as not found.
    try {
        chave = Item.ChaveComparacao();
    } catch (...) {
        return -1;
    }
    const auto [b, i] = limite(chave, true);
    if (b < m_blocos.size() && m_blocos[b][i].chave == chave)
        return m_inicio[b] + int(i);
    return -1;
}

void TColecaoZetReg::Clear()
{
    m_blocos.clear();
    m_inicio.clear();
    m_quantidade = 0;
}

} // namespace tavir

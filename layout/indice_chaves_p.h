#pragma once

#include <QHash>
#include <QString>

namespace tavir::internal {

//! Position of the first item of a list under each key, rebuilt on demand after a key changed.
class IndiceChaves
{
public:
    //! Forgets the index; the next lookup rebuilds it.
    void invalida() { m_valido = false; }
    //! Records an item appended at `posicao` (the first item under a key keeps it).
    void adiciona(const QString &chave, int posicao)
    {
        if (m_valido && !m_hash.contains(chave))
            m_hash.insert(chave, posicao);
    }
    //! The first position under the key, or -1; `chaveDe(i)` gives the key of item i of `n`.
    template <class ChaveDe>
    int busca(const QString &chave, int n, ChaveDe chaveDe)
    {
        if (!m_valido) {
            m_hash.clear();
            m_hash.reserve(n);
            for (int i = n - 1; i >= 0; --i)
                m_hash.insert(chaveDe(i), i);
            m_valido = true;
        }
        return m_hash.value(chave, -1);
    }

private:
    QHash<QString, int> m_hash;
    bool m_valido = false;
};

} // namespace tavir::internal

#include <QHashFunctions>
#include <QStringView>

#include <unordered_map>

namespace tavir::internal {

//! Position of the first item of a list under each pair of keys (a record id and a field name or
//! position), found from the pair's hash without building a key text; rebuilt on demand after a
//! key changed.
class IndicePares
{
public:
    static size_t hash(QStringView a, QStringView b) { return qHashMulti(0, a, b); }
    static size_t hash(QStringView a, int b) { return qHashMulti(0, a, b); }

    //! Forgets the index; the next lookup rebuilds it.
    void invalida() { m_valido = false; }
    //! Records an item appended at `posicao` under the pair of hash `h`.
    void adiciona(size_t h, int posicao)
    {
        if (m_valido)
            m_hash.emplace(h, posicao);
    }
    //! The first position whose pair `igual(i)` confirms among those of hash `h`, or -1;
    //! `hashDe(i)` gives the hash of item i of `n`.
    template <class HashDe, class Igual>
    int busca(size_t h, int n, HashDe hashDe, Igual igual)
    {
        if (!m_valido) {
            m_hash.clear();
            m_hash.reserve(size_t(n));
            for (int i = 0; i < n; ++i)
                m_hash.emplace(hashDe(i), i);
            m_valido = true;
        }
        int primeiro = -1;
        const auto [inicio, fim] = m_hash.equal_range(h);
        for (auto it = inicio; it != fim; ++it)
            if ((primeiro < 0 || it->second < primeiro) && igual(it->second))
                primeiro = it->second;
        return primeiro;
    }

private:
    std::unordered_multimap<size_t, int> m_hash;
    bool m_valido = false;
};

} // namespace tavir::internal

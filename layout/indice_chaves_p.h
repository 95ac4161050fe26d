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

#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavir {

class TRegistrosZET;

//! The set of allowed consecutive record types, keys previous id + "@@" + current id, built from
//! the record hierarchy; the validator asks it for every line.
class TMatrizOrdemZET
{
public:
    //! Empties the set.
    void clear();
    //! Adds the pair; raises ELayoutError "Duplicates not allowed" for a pair already there.
    void adicionaPar(const QString &pAnterior, const QString &pAtual);
    //! clear, then every key of Source.
    void assign(const TMatrizOrdemZET &Source);
    //! Builds the set from the record definitions in layout order; raises ELayoutError for an
    //! undefined parent, a cyclic hierarchy or a repeated pair.
    void constroiMatriz(TRegistrosZET &pRegistros);
    //! True when pRegAtual may follow pRegAnterior (exact letter case).
    bool verificarOrdem(const QString &pRegAnterior, const QString &pRegAtual) const;
    //! Calls pFuncaoLog with each key, in the order they were added.
    void LogMatriz(const std::function<void(const QString &)> &pFuncaoLog) const;
    //! The number of keys.
    int Count() const { return static_cast<int>(m_ordem.size()); }
    //! The keys, in the order they were added.
    const QStringList &Chaves() const { return m_ordem; }

private:
    QSet<QString> m_pares;
    QStringList m_ordem;
};

} // namespace tavir

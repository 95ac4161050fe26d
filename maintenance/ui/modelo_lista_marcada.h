#pragma once

// The grids of the backup and restore windows: a list of rows held by value, the first column a
// check box over the row's mark.

#include <QAbstractTableModel>

#include <vector>

namespace tavir {

template <typename TLinha>
class TModeloListaMarcada : public QAbstractTableModel
{
public:
    //! pMarca is the row's mark, shown as the check box of column 0.
    TModeloListaMarcada(bool TLinha::*pMarca, int pColunas, QObject *pPai) : QAbstractTableModel(pPai), m_marca(pMarca), m_colunas(pColunas)
    {
    }

    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(Linhas.size()); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : m_colunas; }

    bool setData(const QModelIndex &i, const QVariant &v, int role) override
    {
        if (!i.isValid() || i.column() != 0 || role != Qt::CheckStateRole || i.row() >= int(Linhas.size()))
            return false;
        Linhas[size_t(i.row())].*m_marca = v.toInt() == Qt::Checked;
        mudou(i.row());
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &i) const override
    {
        // The box is drawn from the mark; the form toggles it on a click anywhere in the cell,
        // so the view's own toggle on the box would undo that click.
        (void)i;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    void troca(std::vector<TLinha> pLinhas)
    {
        beginResetModel();
        Linhas = std::move(pLinhas);
        endResetModel();
    }

    //! Some row is marked.
    bool algumMarcado() const
    {
        for (const TLinha &l : Linhas)
            if (l.*m_marca)
                return true;
        return false;
    }

    //! Tells the views that every column of row pLinha changed.
    void mudou(int pLinha) { emit dataChanged(index(pLinha, 0), index(pLinha, m_colunas - 1)); }

    std::vector<TLinha> Linhas;

private:
    bool TLinha::*m_marca;
    int m_colunas;
};

} // namespace tavir

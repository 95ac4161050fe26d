/*
 * Shows a dataset's model through an identity proxy and appends columns whose cells a callback
 * works out each time a view asks for them. Column numbers below colunasDados() go to the base
 * class; those from there up to columnCount() exist only in this proxy, so the index, flags, data
 * and header overrides first decide on which side a column lies. No computed text is stored: a
 * change in the data below is announced for the computed columns too, and views ask again.
 */
#include "platform/ui/colunas_calculadas.h"

#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/field.h"

namespace tavir {

TModeloColunasCalculadas::TModeloColunasCalculadas(TDataSetTableModel *pDados, QObject *pPai) : QIdentityProxyModel(pPai), m_dados(pDados)
{
    setSourceModel(pDados);
    // A change in a row's fields changes its computed columns too.
    connect(pDados, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &pDe, const QModelIndex &pAte) {
        // Whichever field changed, all computed columns of the rows are announced: with 5 fields
        // and 2 computed columns, a change in rows 3 to 4 also reports columns 5 to 6 of those
        // rows.
        if (!m_colunas.empty() && pDe.isValid() && pAte.isValid())
            emit dataChanged(index(pDe.row(), colunasDados()), index(pAte.row(), columnCount() - 1), {Qt::DisplayRole});
    });
}

void TModeloColunasCalculadas::adiciona(const QString &pNome, const QString &pTitulo, const QString &pCampo, TTexto pTexto)
{
    const int c = columnCount();
    // The new column goes last. columnCount() grows with the push_back, which must therefore stay
    // between the begin and end calls.
    beginInsertColumns({}, c, c);
    m_colunas.push_back({pNome, pTitulo, pCampo, std::move(pTexto)});
    endInsertColumns();
}

int TModeloColunasCalculadas::colunasDados() const { return m_dados ? m_dados->columnCount() : 0; }

bool TModeloColunasCalculadas::calculada(int pColuna) const { return pColuna >= colunasDados() && pColuna < columnCount(); }

// The position of the field's column, ignoring case, or -1 when the dataset model has no such
// field.
int TModeloColunasCalculadas::colunaDoCampo(const QString &pCampo) const
{
    for (int c = 0, n = colunasDados(); c < n; ++c)
        if (const TField *f = m_dados->fieldAt(c); f && f->FieldName().compare(pCampo, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int TModeloColunasCalculadas::rowCount(const QModelIndex &pPai) const
{
    return pPai.isValid() ? 0 : QIdentityProxyModel::rowCount(pPai);
}

bool TModeloColunasCalculadas::hasChildren(const QModelIndex &pPai) const
{
    return pPai.isValid() ? false : QIdentityProxyModel::hasChildren(pPai);
}

int TModeloColunasCalculadas::columnCount(const QModelIndex &pPai) const
{
    return pPai.isValid() ? 0 : colunasDados() + int(m_colunas.size());
}

QModelIndex TModeloColunasCalculadas::index(int pLinha, int pColuna, const QModelIndex &pPai) const
{
    if (!calculada(pColuna))
        return QIdentityProxyModel::index(pLinha, pColuna, pPai);
    // The base class would look for the column in the source model, which does not have it, so the
    // index is made here, for top-level rows in range only.
    return !pPai.isValid() && pLinha >= 0 && pLinha < rowCount() ? createIndex(pLinha, pColuna) : QModelIndex();
}

QModelIndex TModeloColunasCalculadas::sibling(int pLinha, int pColuna, const QModelIndex &pIndice) const
{
    // The base class steps within the source model and could not reach a computed column; index()
    // handles both kinds.
    return index(pLinha, pColuna, pIndice.parent());
}

QModelIndex TModeloColunasCalculadas::mapToSource(const QModelIndex &pIndice) const
{
    // A computed cell has no cell below it, so it maps to an invalid index.
    return pIndice.isValid() && calculada(pIndice.column()) ? QModelIndex() : QIdentityProxyModel::mapToSource(pIndice);
}

Qt::ItemFlags TModeloColunasCalculadas::flags(const QModelIndex &pIndice) const
{
    // Without the editable flag, views open no editor on a computed cell.
    if (pIndice.isValid() && calculada(pIndice.column()))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return QIdentityProxyModel::flags(pIndice);
}

QVariant TModeloColunasCalculadas::data(const QModelIndex &pIndice, int pPapel) const
{
    if (!pIndice.isValid() || !calculada(pIndice.column()))
        return QIdentityProxyModel::data(pIndice, pPapel);
    if (pPapel != Qt::DisplayRole && pPapel != TDataSetTableModel::ValorRole)
        return {};
    const TColuna &c = m_colunas[size_t(pIndice.column() - colunasDados())];
    // Looked up by name at each call, so the column follows its field if the fields change places.
    // With no such field, the callback gets an invalid value, the same as for a null.
    const int campo = colunaDoCampo(c.Campo);
    // Filters and comparisons take the text shown.
    return c.Texto(campo < 0 ? QVariant() : m_dados->index(pIndice.row(), campo).data(TDataSetTableModel::ValorRole));
}

QVariant TModeloColunasCalculadas::headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const
{
    if (pOrientacao != Qt::Horizontal)
        return QIdentityProxyModel::headerData(pSecao, pOrientacao, pPapel);
    // A field's column has no computed name, so NomeRole is answered here without asking the
    // source model.
    if (!calculada(pSecao))
        return pPapel == NomeRole ? QVariant() : QIdentityProxyModel::headerData(pSecao, pOrientacao, pPapel);
    // With 5 fields, section 6 is the computed column at position 1.
    const TColuna &c = m_colunas[size_t(pSecao - colunasDados())];
    if (pPapel == Qt::DisplayRole)
        return c.Titulo;
    if (pPapel == NomeRole)
        return c.Nome;
    return {};
}

} // namespace tavir

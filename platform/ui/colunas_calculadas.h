#pragma once

#include <QIdentityProxyModel>
#include <QString>

#include <functional>
#include <vector>

namespace tavir {

class TDataSetTableModel;

//! A dataset's grid model with columns computed from one of its fields appended after the
//! fields' own columns: a description beside a code, read only. A computed column names itself
//! (NomeRole across), so that a grid can place it among the columns it shows by name.
class TModeloColunasCalculadas : public QIdentityProxyModel
{
    Q_OBJECT
public:
    //! The name of a computed column, in headerData across (none for the fields' columns).
    static constexpr int NomeRole = Qt::UserRole + 40;
    //! The text of a computed cell from its field's value in the same row (as the dataset model
    //! gives it in ValorRole: null invalid, numbers as double, texts as text).
    using TTexto = std::function<QString(const QVariant &pValorCampo)>;

    explicit TModeloColunasCalculadas(TDataSetTableModel *pDados, QObject *pPai = nullptr);

    //! Appends a column named pNome, captioned pTitulo, computed from the field pCampo.
    void adiciona(const QString &pNome, const QString &pTitulo, const QString &pCampo, TTexto pTexto);
    //! The model of the dataset's fields below.
    TDataSetTableModel *dados() const noexcept { return m_dados; }

    int rowCount(const QModelIndex &pPai = {}) const override;
    bool hasChildren(const QModelIndex &pPai = {}) const override;
    int columnCount(const QModelIndex &pPai = {}) const override;
    QModelIndex index(int pLinha, int pColuna, const QModelIndex &pPai = {}) const override;
    QModelIndex sibling(int pLinha, int pColuna, const QModelIndex &pIndice) const override;
    QModelIndex mapToSource(const QModelIndex &pIndice) const override;
    Qt::ItemFlags flags(const QModelIndex &pIndice) const override;
    QVariant data(const QModelIndex &pIndice, int pPapel = Qt::DisplayRole) const override;
    QVariant headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel = Qt::DisplayRole) const override;

private:
    struct TColuna
    {
        QString Nome, Titulo, Campo;
        TTexto Texto;
    };
    int colunasDados() const;
    bool calculada(int pColuna) const;
    int colunaDoCampo(const QString &pCampo) const;

    TDataSetTableModel *m_dados;
    std::vector<TColuna> m_colunas;
};

} // namespace tavir

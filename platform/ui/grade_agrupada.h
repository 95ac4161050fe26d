#pragma once

#include "platform/ui/filtro_grade.h"

#include <QAbstractItemModel>
#include <QIdentityProxyModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTreeView;

namespace tavir {

// A grid whose rows are grouped by hidden columns, with the sums of its value columns in every
// group row and in a footer below it, over a table model (the dataset model, usually behind the
// grid's column filter).

//! The model below with the text of some columns given by a lookup: what the lookup shows for the
//! cell's value in place of the value. Values (ValorRole), and with them the filters, keep the
//! value.
class TModeloLookupGrade : public QIdentityProxyModel
{
    Q_OBJECT
public:
    //! The text shown for a cell: from its value and its own text.
    using TDescricao = std::function<QString(const QVariant &pValor, const QString &pTexto)>;

    explicit TModeloLookupGrade(QObject *pPai = nullptr);
    //! Gives a column its lookup; an empty one takes it away.
    void setLookup(int pColuna, TDescricao pDescricao);
    bool temLookup(int pColuna) const { return m_lookups.count(pColuna) > 0; }
    QVariant data(const QModelIndex &pIndice, int pPapel = Qt::DisplayRole) const override;

private:
    std::map<int, TDescricao> m_lookups;
};

//! The rows of a table model as a tree: one level per grouping column, groups in the order of
//! their values, the rows of a group in the order of the model below; group rows carry the sums
//! of the value columns of the rows below them. Rebuilt whenever the model below changes.
class TModeloAgrupado : public QAbstractItemModel
{
    Q_OBJECT
public:
    //! The sum of a value column (double) of a group row or, in headerData, of every row.
    static constexpr int SomaRole = Qt::UserRole + 20;

    explicit TModeloAgrupado(QObject *pPai = nullptr);
    ~TModeloAgrupado() override;

    void setFonte(QAbstractItemModel *pFonte);
    QAbstractItemModel *fonte() const noexcept { return m_fonte; }
    //! The grouping columns (of the model below), outermost first.
    void setColunasGrupo(const std::vector<int> &pColunas);
    const std::vector<int> &colunasGrupo() const noexcept { return m_grupos; }
    //! The value columns that are summed.
    void setColunasSoma(const std::vector<int> &pColunas);
    const std::vector<int> &colunasSoma() const noexcept { return m_somas; }
    //! The column whose cell of a group row shows the group's caption and value.
    void setColunaTexto(int pColuna);

    //! The sum of a value column over every row (the footer); 0 for a column not summed.
    double somaRodape(int pColuna) const;
    //! The sum of a value column over a group row's rows; 0 for a data row.
    double somaGrupo(const QModelIndex &pIndice, int pColuna) const;
    bool ehGrupo(const QModelIndex &pIndice) const;
    //! The row of the model below of a data row; -1 for a group row.
    int linhaFonte(const QModelIndex &pIndice) const;
    //! The number of data rows under a group row (all of them for the root).
    int linhasDados(const QModelIndex &pIndice = {}) const;
    //! The text of an amount as the sums show it (",0.00").
    static QString textoValor(double pValor);

    QModelIndex index(int pLinha, int pColuna, const QModelIndex &pPai = {}) const override;
    QModelIndex parent(const QModelIndex &pIndice) const override;
    int rowCount(const QModelIndex &pPai = {}) const override;
    int columnCount(const QModelIndex &pPai = {}) const override;
    QVariant data(const QModelIndex &pIndice, int pPapel = Qt::DisplayRole) const override;
    QVariant headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &pIndice) const override;

signals:
    //! The tree was built again (every group collapsed in the views).
    void reconstruido();

private:
    struct TNo;
    void reconstroi();
    void agrupa(TNo &pNo, size_t pNivel);
    double valor(int pLinha, int pColuna) const;
    TNo *no(const QModelIndex &pIndice) const;

    QAbstractItemModel *m_fonte = nullptr;
    std::vector<QMetaObject::Connection> m_ligacoes;
    std::vector<int> m_grupos, m_somas;
    int m_colunaTexto = -1;
    std::unique_ptr<TNo> m_raiz;
};

//! The footer of a grouped grid: the sums of the value columns under their columns.
class TRodapeGrade : public QWidget
{
    Q_OBJECT
public:
    TRodapeGrade(QTreeView &pArvore, TModeloAgrupado &pModelo, QWidget *pPai = nullptr);
    //! The text shown under a column (empty for a column not summed or hidden).
    QString texto(int pColuna) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *pEvento) override;

private:
    QTreeView &m_arvore;
    TModeloAgrupado &m_modelo;
};

//! The grouped grid: the column filter of the grids (filtro_grade.h) over the model given, the
//! grouping over the filter, the tree and its footer. A change of the column filter expands or
//! collapses every group, as the form says.
class TGradeAgrupada : public QWidget
{
    Q_OBJECT
public:
    enum class TAoFiltrar { Expandir, Recolher };

    explicit TGradeAgrupada(QWidget *pPai = nullptr);

    QTreeView *Arvore = nullptr;
    TRodapeGrade *Rodape = nullptr;
    TModeloLookupGrade *Lookups = nullptr;
    TModeloFiltroGrade *Filtro = nullptr;
    TModeloAgrupado *Modelo = nullptr;

    //! The model shown (a dataset model, usually); its columns are the grid's.
    void setFonte(QAbstractItemModel *pFonte);
    QAbstractItemModel *fonte() const noexcept { return m_fonte; }
    //! The column of a field when the model is a dataset model; -1 otherwise or when missing.
    int colunaDoCampo(const QString &pCampo) const;
    //! Groups by those fields, outermost first, and hides their columns.
    void agrupaPor(const QStringList &pCampos);
    //! Sums those fields in the group rows and the footer (fields missing are left out).
    void somaCampos(const QStringList &pCampos);
    //! The column of a field shows what the lookup gives for its value (the grid's own filter
    //! lists those texts and keeps filtering by the value).
    void setLookupCampo(const QString &pCampo, TModeloLookupGrade::TDescricao pDescricao);
    //! Opens the filter list of a column under its header (what pressing its mark does).
    TListaFiltroGrade *abreListaFiltro(int pColuna);
    //! Shows or hides the column of a field.
    void mostraCampo(const QString &pCampo, bool pVisivel);
    bool campoVisivel(const QString &pCampo) const;
    void setAoFiltrar(TAoFiltrar p) { m_aoFiltrar = p; }
    TAoFiltrar aoFiltrar() const noexcept { return m_aoFiltrar; }

    void expandeTudo();
    void recolheTudo();
    //! Whether every group row is expanded (true without groups).
    bool tudoExpandido() const;
    //! Whether every group row is collapsed.
    bool tudoRecolhido() const;

    //! The captions of the visible columns, in order.
    QStringList cabecalhos() const;
    //! The rows as the grid lists them with every group expanded: a group row gives its caption
    //! in its text column and its sums, a data row its cells; the footer's sums last. Visible
    //! columns only.
    std::vector<QStringList> linhasExportacao() const;

signals:
    void filtroAplicado();

private:
    void ajustaColunas();
    void percorre(const QModelIndex &pPai, const std::function<void(const QModelIndex &)> &pFaz) const;

    QAbstractItemModel *m_fonte = nullptr;
    TAoFiltrar m_aoFiltrar = TAoFiltrar::Expandir;
    bool m_expandido = false;
};

} // namespace tavir

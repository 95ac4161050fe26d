/*
 * Shows a child tab's rows as a tree grouped by some of their fields, in place of the tab's plain
 * grid. Rows pass from the Dados model through the Lookups and Filtro proxies into the grouped
 * Modelo, so a row number must be mapped through each layer in turn. Selection runs both ways
 * between tree and dataset, with m_seguindo breaking the loop. Each rebuild of the tree applies
 * the columns, the current row and the width again.
 */
#include "forms/entry/grade_filho_agrupada.h"

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"
#include "platform/dataset/data_set_table_model.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>

namespace tavir {

namespace {

// Null counts as not editing, so callers need not test the dataset first.
bool emEdicaoGrade(const TDataSet *ds) { return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert); }

} // namespace

void rotulaColunas(QAbstractItemModel *pModelo, const QList<TColunaGrade> &pColunas)
{
    if (TDataSetTableModel *m = modeloDoDataSet(pModelo))
        for (const TColunaGrade &c : pColunas)
            m->setFieldCaption(c.campo, c.rotulo);
}

void mostraColunasRotuladas(QTableView *pGrade, const QList<TColunaGrade> &pColunas)
{
    if (!pGrade || !pGrade->model())
        return;
    // The captions go to the dataset model and the visibility and order to the view, so both steps
    // are needed.
    rotulaColunas(pGrade->model(), pColunas);
    QStringList campos;
    for (const TColunaGrade &c : pColunas)
        campos << c.campo;
    TPadraoLancamento::mostraColunas(pGrade, campos);
}

TGradeFilhoAgrupada::TGradeFilhoAgrupada(TRecursosItensObs &pItens, int pItem, const QStringList &pGrupos,
                                         const QList<TColunaGrade> &pColunas)
    : TGradeAgrupada(pItens.TshItem[size_t(pItem)]), m_grupos(pGrupos), m_colunas(pColunas)
{
    QTableView *plana = pItens.DbgTableItensView[size_t(pItem)];
    QWidget *aba = pItens.TshItem[size_t(pItem)];
    setObjectName(plana->objectName() + QStringLiteral("Agrupada"));
    // The tree goes right after the plain grid, which keeps its place in the layout though hidden.
    // A tab without a box layout gets no insertion.
    if (auto *caixa = qobject_cast<QBoxLayout *>(aba->layout()))
        caixa->insertWidget(caixa->indexOf(plana) + 1, this, 1);
    plana->hide();
    // Groups only: the grid sums nothing.
    Rodape->hide();
    Dados = new TDataSetTableModel(&pItens.dtsItem[size_t(pItem)], this);
    rotulaColunas(Dados, m_colunas);
    setFonte(Dados);
    aplicaColunas();
    // A rebuild replaces the tree's rows, so the columns come first, then the current row, and
    // last the width, measured on the final content.
    connect(Modelo, &TModeloAgrupado::reconstruido, this, [this] {
        aplicaColunas();
        segueDataSet();
        ajustaLargura();
    });
    // The column that carries the group captions is as wide as they are.
    connect(Arvore, &QTreeView::expanded, this, [this] { ajustaLargura(); });
    connect(Dados, &TDataSetTableModel::currentRowChanged, this, [this] { segueDataSet(); });
    connect(Arvore->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &pAtual) {
        // Group headings stand for no dataset row. A change made by segueDataSet is ignored too,
        // since the dataset is already there.
        if (m_seguindo || !pAtual.isValid() || Modelo->ehGrupo(pAtual))
            return;
        const TDataSource *fonte = Dados->dataSource();
        // During an edit or insert the tree's selection may move, but the dataset stays on the row
        // being edited.
        if (!fonte || emEdicaoGrade(fonte->DataSet()))
            return;
        const int linha = Modelo->linhaFonte(pAtual);
        if (linha < 0)
            return;
        // linhaFonte counts rows after filtering, so the number goes back through Filtro and then
        // Lookups to reach the dataset's own row.
        const QModelIndex origem = Lookups->mapToSource(Filtro->mapToSource(Filtro->index(linha, 0)));
        if (origem.isValid() && origem.row() != Dados->currentRow())
            Dados->setCurrentRow(origem.row());
    });
    QPushButton *alterar = pItens.BtnAlterar[size_t(pItem)];
    connect(Arvore, &QTreeView::doubleClicked, this, [this, alterar](const QModelIndex &pIndice) {
        if (pIndice.isValid() && !Modelo->ehGrupo(pIndice) && alterar && alterar->isEnabled())
            alterar->click();
    });
}

void TGradeFilhoAgrupada::aplicaColunas()
{
    if (!Dados || Dados->columnCount() == 0)
        return;
    // Grouping again rebuilds the tree: only when the columns moved.
    std::vector<int> grupos;
    for (const QString &n : m_grupos)
        if (const int c = colunaDoCampo(n); c >= 0)
            grupos.push_back(c);
    // This method also runs on every reconstruido; grouping without this test would start another
    // rebuild from inside the handler of the last one.
    if (grupos != Modelo->colunasGrupo())
        agrupaPor(m_grupos);
    QStringList campos;
    for (const TColunaGrade &c : m_colunas)
        campos << c.campo;
    for (int c = 0; c < Dados->columnCount(); ++c) {
        const TField *f = Dados->fieldAt(c);
        const bool grupo = f && m_grupos.contains(f->FieldName(), Qt::CaseInsensitive);
        // A grouping field stays hidden even when it is among the given columns, as its value
        // already heads the group.
        Arvore->setColumnHidden(c, !f || grupo || !campos.contains(f->FieldName(), Qt::CaseInsensitive));
    }
    QHeaderView *h = Arvore->header();
    int destino = 0;
    for (const QString &nome : campos)
        if (const int c = colunaDoCampo(nome); c >= 0 && !Arvore->isColumnHidden(c))
            h->moveSection(h->visualIndex(c), destino++);
    // The first column shown carries the tree and the group captions.
    for (int v = 0; v < h->count(); ++v)
        if (const int c = h->logicalIndex(v); !Arvore->isColumnHidden(c)) {
            mostraCampo(Dados->fieldAt(c)->FieldName(), true);
            break;
        }
}

QModelIndex TGradeFilhoAgrupada::procura(const QModelIndex &pPai, int pLinhaFiltro) const
{
    // Goes depth first through groups nested to whatever depth, and stops at the first data row
    // whose filtered row number matches.
    for (int r = 0; r < Modelo->rowCount(pPai); ++r) {
        const QModelIndex i = Modelo->index(r, 0, pPai);
        if (Modelo->ehGrupo(i)) {
            if (QModelIndex a = procura(i, pLinhaFiltro); a.isValid())
                return a;
        } else if (Modelo->linhaFonte(i) == pLinhaFiltro) {
            return i;
        }
    }
    return {};
}

QModelIndex TGradeFilhoAgrupada::indiceDaLinha(int pLinha) const
{
    if (!Dados || pLinha < 0 || pLinha >= Dados->rowCount())
        return {};
    // The reverse of the path used for a selection: dataset row to Lookups, then to Filtro, then a
    // search of the tree. A row the filter hides maps to an invalid index.
    const QModelIndex filtrada = Filtro->mapFromSource(Lookups->mapFromSource(Dados->index(pLinha, 0)));
    return filtrada.isValid() ? procura({}, filtrada.row()) : QModelIndex();
}

QStringList TGradeFilhoAgrupada::camposVisiveis() const
{
    QStringList r;
    const QHeaderView *h = Arvore->header();
    // Walks visual positions, so the result follows the order on screen rather than that of the
    // dataset's fields.
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!Arvore->isColumnHidden(c))
            if (const TField *f = Dados->fieldAt(c))
                r << f->FieldName();
    }
    return r;
}

void TGradeFilhoAgrupada::ajustaLargura()
{
    const QHeaderView *h = Arvore->header();
    for (int v = 0; v < h->count(); ++v)
        if (const int c = h->logicalIndex(v); !Arvore->isColumnHidden(c)) {
            Arvore->resizeColumnToContents(c);
            return;
        }
}

void TGradeFilhoAgrupada::segueDataSet()
{
    const QModelIndex i = indiceDaLinha(Dados->currentRow());
    // A row the tree does not list leaves the selection where it was.
    if (!i.isValid())
        return;
    // setCurrentIndex fires currentChanged at once; the flag keeps that handler from moving the
    // dataset in answer to its own move.
    m_seguindo = true;
    Arvore->setCurrentIndex(i);
    m_seguindo = false;
}

} // namespace tavir

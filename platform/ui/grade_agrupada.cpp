/*
 * Shows a table model as a tree of groups, with sums in the group rows and in a footer. The source
 * passes through a model that replaces display texts, then the column filter, then the grouping
 * model that the tree view displays. A change reported by the filter rebuilds the whole node tree,
 * after which the grid hides the grouping columns, picks the caption column, fits the widths and
 * expands the groups again if they were last expanded. Set the source before naming fields,
 * because names become column numbers at the time of the call.
 */
#include "platform/ui/grade_agrupada.h"
#include "platform/ui/legenda_titulo.h"

#include "platform/dataset/data_set_table_model.h"

#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tavir {

// A node of the tree: the root, a group or a data row. Model indexes carry its address, so nodes
// may only be replaced inside a model reset.
struct TModeloAgrupado::TNo
{
    // Not owned, and null only for the root; the parent owns its children through filhos.
    TNo *pai = nullptr;
    int linhaFonte = -1; //!< data row; -1 for a group row (and the root)
    int coluna = -1;     //!< the grouping column of a group row
    // Stays invalid for the group of rows that have no value.
    QVariant chave;
    QString texto;
    std::vector<std::unique_ptr<TNo>> filhos;
    std::vector<int> linhas; //!< the data rows below, in the order of the model below
    // Parallel to m_somas: somas[k] is the sum of column m_somas[k]. Empty in data rows.
    std::vector<double> somas;
    int posicao = 0; //!< row among the parent's children
};

namespace {

// Orders group values: numbers by value, dates and texts as they compare, no value first.
bool antes(const QVariant &a, const QVariant &b)
{
    // Two missing values are neither before the other, which lets iguais put them in one group.
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && b.isValid();
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    // Texts stay out of the numeric comparison even when they look like numbers; the numbers 9 and
    // 10 sort as 9, 10.
    if (okA && okB && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
        return da < db;
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return true;
    // Values with no order between them fall back to their texts, so that sorting still has an
    // answer.
    if (o == QPartialOrdering::Unordered)
        return a.toString() < b.toString();
    return false;
}

// Equality comes from the ordering itself, so grouping and sorting cannot disagree on what one
// value is.
bool iguais(const QVariant &a, const QVariant &b) { return !antes(a, b) && !antes(b, a); }

} // namespace

// The root exists from the start, so no() has a node to return before a source is set.
TModeloAgrupado::TModeloAgrupado(QObject *pPai) : QAbstractItemModel(pPai), m_raiz(std::make_unique<TNo>()) {}

// Defined here because the unique_ptr needs the complete TNo to delete it, and the header only
// declares that type.
TModeloAgrupado::~TModeloAgrupado() = default;

void TModeloAgrupado::setFonte(QAbstractItemModel *pFonte)
{
    // Without this the previous source would go on triggering rebuilds of a tree that no longer
    // shows it.
    for (const auto &l : m_ligacoes)
        disconnect(l);
    m_ligacoes.clear();
    m_fonte = pFonte;
    if (m_fonte) {
        auto refaz = [this] { reconstroi(); };
        m_ligacoes.push_back(connect(m_fonte, &QAbstractItemModel::modelReset, this, refaz));
        m_ligacoes.push_back(connect(m_fonte, &QAbstractItemModel::layoutChanged, this, refaz));
        m_ligacoes.push_back(connect(m_fonte, &QAbstractItemModel::rowsInserted, this, refaz));
        m_ligacoes.push_back(connect(m_fonte, &QAbstractItemModel::rowsRemoved, this, refaz));
        m_ligacoes.push_back(connect(m_fonte, &QAbstractItemModel::dataChanged, this, refaz));
        m_ligacoes.push_back(connect(m_fonte, &QAbstractItemModel::columnsInserted, this, refaz));
        m_ligacoes.push_back(connect(m_fonte, &QAbstractItemModel::columnsRemoved, this, refaz));
        m_ligacoes.push_back(connect(m_fonte, &QObject::destroyed, this, [this] {
            // The pointer is cleared before the rebuild, which then makes an empty tree instead of
            // reading a model under destruction.
            m_fonte = nullptr;
            m_ligacoes.clear();
            reconstroi();
        }));
    }
    reconstroi();
}

void TModeloAgrupado::setColunasGrupo(const std::vector<int> &pColunas)
{
    m_grupos = pColunas;
    reconstroi();
}

void TModeloAgrupado::setColunasSoma(const std::vector<int> &pColunas)
{
    m_somas = pColunas;
    reconstroi();
}

void TModeloAgrupado::setColunaTexto(int pColuna)
{
    m_colunaTexto = pColuna;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Prefers the value the model gives under ValorRole and parses the displayed text only when there
// is none. What cannot be read as a number counts as 0 in the sums.
double TModeloAgrupado::valor(int pLinha, int pColuna) const
{
    const QModelIndex i = m_fonte->index(pLinha, pColuna);
    QVariant v = i.data(TDataSetTableModel::ValorRole);
    if (!v.isValid()) {
        const QString t = i.data(Qt::DisplayRole).toString().trimmed();
        if (t.isEmpty())
            return 0;
        bool ok = false;
        // Brazilian notation is tried first: "1.234,56" gives 1234.56. "1234.56" fails there, its
        // point being a misplaced group separator, and is read by the C locale.
        double d = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok);
        if (!ok)
            d = QLocale::c().toDouble(t, &ok);
        return ok ? d : 0;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// Expects pNo.linhas filled, and builds everything below the node by recursion, one grouping
// column per level. Sums are taken from the rows at each level, not from the child groups.
void TModeloAgrupado::agrupa(TNo &pNo, size_t pNivel)
{
    pNo.somas.assign(m_somas.size(), 0.0);
    for (int l : pNo.linhas)
        for (size_t s = 0; s < m_somas.size(); ++s)
            pNo.somas[s] += valor(l, m_somas[s]);
    // Past the last grouping column the rows themselves become leaves; with no grouping columns
    // that happens directly under the root.
    if (pNivel >= m_grupos.size()) {
        for (int l : pNo.linhas) {
            auto f = std::make_unique<TNo>();
            f->pai = &pNo;
            f->linhaFonte = l;
            f->posicao = int(pNo.filhos.size());
            pNo.filhos.push_back(std::move(f));
        }
        return;
    }
    const int coluna = m_grupos[pNivel];
    struct TChave
    {
        QVariant valor;
        // The first row seen with this value; its displayed text names the group.
        int primeira;
    };
    std::vector<TChave> chaves;
    // Parallel to pNo.linhas, so the second pass below need not read the model again.
    std::vector<QVariant> valores;
    valores.reserve(pNo.linhas.size());
    for (int l : pNo.linhas) {
        const QModelIndex i = m_fonte->index(l, coluna);
        QVariant v = i.data(TDataSetTableModel::ValorRole);
        // The displayed text serves as key only when the column's header answers nothing for
        // ValorRole either; otherwise a missing value stays missing and forms its own group.
        if (!v.isValid() && !(m_fonte->headerData(coluna, Qt::Horizontal, TDataSetTableModel::ValorRole).isValid())) {
            const QString t = i.data(Qt::DisplayRole).toString();
            if (!t.isEmpty())
                v = t;
        }
        valores.push_back(v);
        // Keys are collected once each, in order of appearance. Rows 0 to 3 with B, A, B, A give
        // the keys B (row 0) and A (row 1).
        if (std::none_of(chaves.begin(), chaves.end(), [&](const TChave &c) { return iguais(c.valor, v); }))
            chaves.push_back({v, l});
    }
    // In the same example the groups become A with rows 1 and 3, then B with rows 0 and 2.
    std::stable_sort(chaves.begin(), chaves.end(), [](const TChave &a, const TChave &b) { return antes(a.valor, b.valor); });
    // A caption that carries its codes' legend names the group by the code's meaning.
    const TLegendaTitulo legenda = TLegendaTitulo::de(m_fonte->headerData(coluna, Qt::Horizontal).toString());
    for (const TChave &c : chaves) {
        auto g = std::make_unique<TNo>();
        g->pai = &pNo;
        g->coluna = coluna;
        g->chave = c.valor;
        // With the caption "Tipo: 1 Compra; 2 Venda" and the cell "1" this gives "Tipo: 1 -
        // Compra". A text that is not a code of the legend passes unchanged.
        g->texto = legenda.Titulo + QStringLiteral(": ") + legenda.texto(m_fonte->index(c.primeira, coluna).data(Qt::DisplayRole).toString());
        for (size_t k = 0; k < pNo.linhas.size(); ++k)
            if (iguais(valores[k], c.valor))
                g->linhas.push_back(pNo.linhas[k]);
        g->posicao = int(pNo.filhos.size());
        // The node is complete before it moves into filhos; moving the unique_ptr keeps its
        // address, so the pai pointers set below it stay valid.
        agrupa(*g, pNivel + 1);
        pNo.filhos.push_back(std::move(g));
    }
}

// Throws the tree away and builds it again. The reset brackets the change because every index
// handed out before points into the old nodes.
void TModeloAgrupado::reconstroi()
{
    beginResetModel();
    m_raiz = std::make_unique<TNo>();
    if (m_fonte) {
        const int n = m_fonte->rowCount();
        m_raiz->linhas.reserve(size_t(std::max(n, 0)));
        for (int l = 0; l < n; ++l)
            m_raiz->linhas.push_back(l);
        std::vector<int> validos;
        // Columns the source does not have are dropped from m_grupos itself, so colunasGrupo()
        // reports only the columns really used.
        for (int c : m_grupos)
            if (c >= 0 && c < m_fonte->columnCount())
                validos.push_back(c);
        m_grupos = validos;
    }
    if (m_fonte)
        agrupa(*m_raiz, 0);
    endResetModel();
    // Sent after the reset has ended, so that listeners can already query the new tree.
    emit reconstruido();
}

// An invalid index stands for the root, which lets index(), rowCount() and the sums treat the top
// level like any other.
TModeloAgrupado::TNo *TModeloAgrupado::no(const QModelIndex &pIndice) const
{
    return pIndice.isValid() ? static_cast<TNo *>(pIndice.internalPointer()) : m_raiz.get();
}

double TModeloAgrupado::somaRodape(int pColuna) const
{
    const auto it = std::find(m_somas.begin(), m_somas.end(), pColuna);
    // The root has no sums while there is no source.
    if (it == m_somas.end() || m_raiz->somas.empty())
        return 0;
    return m_raiz->somas[size_t(it - m_somas.begin())];
}

double TModeloAgrupado::somaGrupo(const QModelIndex &pIndice, int pColuna) const
{
    const TNo *n = no(pIndice);
    const auto it = std::find(m_somas.begin(), m_somas.end(), pColuna);
    if (n->linhaFonte >= 0 || it == m_somas.end() || n->somas.empty())
        return 0;
    return n->somas[size_t(it - m_somas.begin())];
}

// The root also has linhaFonte -1, hence the test for a valid index.
bool TModeloAgrupado::ehGrupo(const QModelIndex &pIndice) const { return pIndice.isValid() && no(pIndice)->linhaFonte < 0; }

int TModeloAgrupado::linhaFonte(const QModelIndex &pIndice) const { return pIndice.isValid() ? no(pIndice)->linhaFonte : -1; }

int TModeloAgrupado::linhasDados(const QModelIndex &pIndice) const
{
    const TNo *n = no(pIndice);
    // Leaves keep no row list, so a data row counts as 1 here.
    return n->linhaFonte >= 0 ? 1 : int(n->linhas.size());
}

QString TModeloAgrupado::textoValor(double pValor)
{
    // 1234.5 reads "1.234,50".
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(pValor, 'f', 2);
}

QModelIndex TModeloAgrupado::index(int pLinha, int pColuna, const QModelIndex &pPai) const
{
    const TNo *p = no(pPai);
    if (pLinha < 0 || pColuna < 0 || pColuna >= columnCount() || size_t(pLinha) >= p->filhos.size())
        return {};
    return createIndex(pLinha, pColuna, p->filhos[size_t(pLinha)].get());
}

QModelIndex TModeloAgrupado::parent(const QModelIndex &pIndice) const
{
    if (!pIndice.isValid())
        return {};
    const TNo *p = no(pIndice)->pai;
    // Top-level rows report no parent, since the root is never exposed as an index.
    if (!p || p == m_raiz.get())
        return {};
    // The parent is given in column 0, the only column that has children; posicao saves searching
    // for its row.
    return createIndex(p->posicao, 0, const_cast<TNo *>(p));
}

int TModeloAgrupado::rowCount(const QModelIndex &pPai) const
{
    // Follows the Qt convention that only column 0 has children.
    if (pPai.isValid() && pPai.column() != 0)
        return 0;
    return int(no(pPai)->filhos.size());
}

int TModeloAgrupado::columnCount(const QModelIndex &) const { return m_fonte ? m_fonte->columnCount() : 0; }

QVariant TModeloAgrupado::data(const QModelIndex &pIndice, int pPapel) const
{
    if (!pIndice.isValid() || !m_fonte)
        return {};
    const TNo *n = no(pIndice);
    // Data rows pass every role on to the source, so they keep its colours, alignment and values.
    if (n->linhaFonte >= 0)
        return m_fonte->index(n->linhaFonte, pIndice.column()).data(pPapel);
    const int c = pIndice.column();
    const auto it = std::find(m_somas.begin(), m_somas.end(), c);
    const bool soma = it != m_somas.end() && !n->somas.empty();
    switch (pPapel) {
    case Qt::DisplayRole:
        // The caption wins when the text column is also a summed one; SomaRole still gives that
        // cell's sum.
        if (c == m_colunaTexto)
            return n->texto;
        if (soma)
            return textoValor(n->somas[size_t(it - m_somas.begin())]);
        return {};
    case SomaRole:
        if (soma)
            return n->somas[size_t(it - m_somas.begin())];
        return {};
    case Qt::TextAlignmentRole:
        if (soma && c != m_colunaTexto)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
    }
    default:
        return {};
    }
}

QVariant TModeloAgrupado::headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const
{
    if (!m_fonte)
        return {};
    // The totals of all rows are offered through the header, empty for a column that is not
    // summed.
    if (pPapel == SomaRole && pOrientacao == Qt::Horizontal) {
        if (std::find(m_somas.begin(), m_somas.end(), pSecao) == m_somas.end())
            return {};
        return somaRodape(pSecao);
    }
    return m_fonte->headerData(pSecao, pOrientacao, pPapel);
}

Qt::ItemFlags TModeloAgrupado::flags(const QModelIndex &pIndice) const
{
    if (!pIndice.isValid())
        return Qt::NoItemFlags;
    // Editing is not offered, whatever the source would allow.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- Footer ------------------------------------------------------------------------------------

TRodapeGrade::TRodapeGrade(QTreeView &pArvore, TModeloAgrupado &pModelo, QWidget *pPai)
    : QWidget(pPai), m_arvore(pArvore), m_modelo(pModelo)
{
    setObjectName(QStringLiteral("Rodape"));
    // The footer holds no copy of widths or sums; it reads them when painting, so each change of
    // either only has to ask for a repaint.
    auto repinta = [this] { update(); };
    connect(m_arvore.header(), &QHeaderView::sectionResized, this, repinta);
    connect(m_arvore.header(), &QHeaderView::sectionMoved, this, repinta);
    connect(m_arvore.horizontalScrollBar(), &QScrollBar::valueChanged, this, repinta);
    connect(&m_modelo, &QAbstractItemModel::modelReset, this, repinta);
}

QString TRodapeGrade::texto(int pColuna) const
{
    const auto &s = m_modelo.colunasSoma();
    // The empty text makes both the painting and the export pass over the column.
    if (std::find(s.begin(), s.end(), pColuna) == s.end() || m_arvore.isColumnHidden(pColuna))
        return {};
    return TModeloAgrupado::textoValor(m_modelo.somaRodape(pColuna));
}

QSize TRodapeGrade::sizeHint() const { return {100, fontMetrics().height() + 8}; }

void TRodapeGrade::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    const QHeaderView *h = m_arvore.header();
    // Shifts header positions into footer coordinates, which needs tree and footer to share a
    // parent. With both at left 0 and the viewport at 1, a section at 100 starts at 101.
    const int x0 = m_arvore.geometry().left() - geometry().left() + m_arvore.viewport()->geometry().left();
    for (int c : m_modelo.colunasSoma()) {
        const QString t = texto(c);
        if (t.isEmpty())
            continue;
        // The section position already accounts for horizontal scrolling; the 4 pixels taken off
        // keep the text away from the column's right edge.
        const QRect r(x0 + h->sectionViewportPosition(c), 0, h->sectionSize(c) - 4, height());
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, t);
    }
}

// --- Lookups -------------------------------------------------------------------------------------

TModeloLookupGrade::TModeloLookupGrade(QObject *pPai) : QIdentityProxyModel(pPai) {}

void TModeloLookupGrade::setLookup(int pColuna, TDescricao pDescricao)
{
    if (pDescricao)
        m_lookups[pColuna] = std::move(pDescricao);
    else
        m_lookups.erase(pColuna);
    // Only the display role is announced, because a lookup leaves the cell's value as it was.
    if (rowCount() > 0 && pColuna >= 0 && pColuna < columnCount())
        emit dataChanged(index(0, pColuna), index(rowCount() - 1, pColuna), {Qt::DisplayRole});
}

QVariant TModeloLookupGrade::data(const QModelIndex &pIndice, int pPapel) const
{
    // A lookup set for the column takes precedence over a legend in its caption.
    if (pPapel == Qt::DisplayRole && pIndice.isValid())
        if (auto l = m_lookups.find(pIndice.column()); l != m_lookups.end()) {
            const QModelIndex f = mapToSource(pIndice);
            return l->second(f.data(TDataSetTableModel::ValorRole), f.data(Qt::DisplayRole).toString());
        }
    // A code whose caption carries the legend reads with its meaning.
    if (pPapel == Qt::DisplayRole && pIndice.isValid()) {
        // Uses the cached reading, since this runs for every cell text the view asks for.
        const TLegendaTitulo &l = TLegendaTitulo::lida(headerData(pIndice.column(), Qt::Horizontal).toString());
        if (!l.Significados.isEmpty())
            return l.texto(QIdentityProxyModel::data(pIndice, pPapel).toString());
    }
    return QIdentityProxyModel::data(pIndice, pPapel);
}

// --- Grid ----------------------------------------------------------------------------------------

TGradeAgrupada::TGradeAgrupada(QWidget *pPai) : QWidget(pPai)
{
    auto *caixa = new QVBoxLayout(this);
    caixa->setContentsMargins(0, 0, 0, 0);
    caixa->setSpacing(0);
    // The chain is fixed here, Lookups to Filtro to Modelo to Arvore; setFonte later changes only
    // its first link.
    Lookups = new TModeloLookupGrade(this);
    Filtro = new TModeloFiltroGrade(this);
    Filtro->setSourceModel(Lookups);
    Modelo = new TModeloAgrupado(this);
    Modelo->setFonte(Filtro);
    Arvore = new QTreeView(this);
    Arvore->setObjectName(QStringLiteral("Arvore"));
    // The header with the filter's marks; the columns of the tree are the filter's.
    auto *cabecalho = new TCabecalhoFiltro(Arvore);
    cabecalho->setFiltro(Filtro);
    cabecalho->setStretchLastSection(true);
    Arvore->setHeader(cabecalho);
    Arvore->setModel(Modelo);
    connect(cabecalho, &TCabecalhoFiltro::marcaPressionada, this, [this](int c) { abreListaFiltro(c); });
    connect(Filtro, &TModeloFiltroGrade::filtroAlterado, cabecalho, [cabecalho] { cabecalho->viewport()->update(); });
    Arvore->setUniformRowHeights(true);
    Arvore->setAlternatingRowColors(true);
    Arvore->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Arvore->setSelectionBehavior(QAbstractItemView::SelectRows);
    Rodape = new TRodapeGrade(*Arvore, *Modelo, this);
    caixa->addWidget(Arvore, 1);
    caixa->addWidget(Rodape);
    // A reset leaves the view with every group collapsed, so the last choice made by expandeTudo
    // or recolheTudo is applied again.
    connect(Modelo, &TModeloAgrupado::reconstruido, this, [this] {
        ajustaColunas();
        if (m_expandido)
            Arvore->expandAll();
    });
    // The choice is also stored in m_expandido, so it holds for rebuilds that come later.
    connect(Filtro, &TModeloFiltroGrade::filtroAlterado, this, [this] {
        if (m_aoFiltrar == TAoFiltrar::Expandir)
            expandeTudo();
        else
            recolheTudo();
        emit filtroAplicado();
    });
}

void TGradeAgrupada::setFonte(QAbstractItemModel *pFonte)
{
    m_fonte = pFonte;
    Lookups->setSourceModel(pFonte);
    ajustaColunas();
}

void TGradeAgrupada::setLookupCampo(const QString &pCampo, TModeloLookupGrade::TDescricao pDescricao)
{
    // A field that is not found is ignored.
    if (const int c = colunaDoCampo(pCampo); c >= 0)
        Lookups->setLookup(c, std::move(pDescricao));
}

TListaFiltroGrade *TGradeAgrupada::abreListaFiltro(int pColuna)
{
    // The qualified name reaches the free function, which this method would otherwise hide.
    return tavir::abreListaFiltro(*Arvore->header(), *Filtro, pColuna);
}

// Compares names without regard to case. The model given to setFonte must itself be the dataset
// model; behind another proxy the cast fails and gives -1.
int TGradeAgrupada::colunaDoCampo(const QString &pCampo) const
{
    auto *m = qobject_cast<TDataSetTableModel *>(m_fonte);
    if (!m)
        return -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (TField *f = m->fieldAt(c); f && f->FieldName().compare(pCampo, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void TGradeAgrupada::agrupaPor(const QStringList &pCampos)
{
    std::vector<int> c;
    for (const QString &n : pCampos)
        if (int i = colunaDoCampo(n); i >= 0)
            c.push_back(i);
    // The rebuild this causes ends in ajustaColunas, which hides the grouping columns.
    Modelo->setColunasGrupo(c);
}

void TGradeAgrupada::somaCampos(const QStringList &pCampos)
{
    std::vector<int> c;
    for (const QString &n : pCampos)
        if (int i = colunaDoCampo(n); i >= 0)
            c.push_back(i);
    Modelo->setColunasSoma(c);
}

void TGradeAgrupada::mostraCampo(const QString &pCampo, bool pVisivel)
{
    if (int c = colunaDoCampo(pCampo); c >= 0) {
        Arvore->setColumnHidden(c, !pVisivel);
        // Needed because the caption column may just have been hidden or a better one shown. It
        // also hides a grouping column again.
        ajustaColunas();
    }
}

bool TGradeAgrupada::campoVisivel(const QString &pCampo) const
{
    const int c = colunaDoCampo(pCampo);
    return c >= 0 && !Arvore->isColumnHidden(c);
}

// Brings the columns in line with the grouping: hides the grouping columns, places caption and
// branches, then fits widths.
void TGradeAgrupada::ajustaColunas()
{
    for (int c : Modelo->colunasGrupo())
        Arvore->setColumnHidden(c, true);
    int texto = -1;
    // Searches in visual order, as the user may have moved columns: with the order 3, 0, 1 and 3
    // hidden, column 0 takes the caption. With none visible it stays -1.
    for (int v = 0; v < Modelo->columnCount() && texto < 0; ++v) {
        const int l = Arvore->header()->logicalIndex(v);
        if (!Arvore->isColumnHidden(l))
            texto = l;
    }
    Modelo->setColunaTexto(texto);
    if (texto >= 0)
        Arvore->setTreePosition(texto);
    // Each column at least as wide as its header with its filter mark and its values; a width
    // the user gave a column stays when it is enough.
    QHeaderView *h = Arvore->header();
    for (int c = 0; c < Modelo->columnCount(); ++c)
        if (!Arvore->isColumnHidden(c)) {
            // A column at 120 whose contents need 80 goes back to 120; one that needs 150 stays at
            // 150.
            const int antes = h->sectionSize(c);
            Arvore->resizeColumnToContents(c);
            if (h->sectionSize(c) < antes)
                h->resizeSection(c, antes);
        }
    Rodape->update();
}

void TGradeAgrupada::expandeTudo()
{
    m_expandido = true;
    Arvore->expandAll();
}

void TGradeAgrupada::recolheTudo()
{
    m_expandido = false;
    Arvore->collapseAll();
}

// Visits each row before its children, whether expanded or not. Data rows are visited too and end
// the recursion, having no children.
void TGradeAgrupada::percorre(const QModelIndex &pPai, const std::function<void(const QModelIndex &)> &pFaz) const
{
    for (int r = 0; r < Modelo->rowCount(pPai); ++r) {
        const QModelIndex i = Modelo->index(r, 0, pPai);
        pFaz(i);
        percorre(i, pFaz);
    }
}

bool TGradeAgrupada::tudoExpandido() const
{
    bool r = true;
    percorre({}, [&](const QModelIndex &i) {
        // Data rows do not count, so without groups both this and tudoRecolhido answer true.
        if (Modelo->ehGrupo(i) && !Arvore->isExpanded(i))
            r = false;
    });
    return r;
}

bool TGradeAgrupada::tudoRecolhido() const
{
    bool r = true;
    percorre({}, [&](const QModelIndex &i) {
        if (Modelo->ehGrupo(i) && Arvore->isExpanded(i))
            r = false;
    });
    return r;
}

QStringList TGradeAgrupada::cabecalhos() const
{
    QStringList r;
    for (int v = 0; v < Modelo->columnCount(); ++v) {
        const int c = Arvore->header()->logicalIndex(v);
        if (!Arvore->isColumnHidden(c))
            r << Modelo->headerData(c, Qt::Horizontal).toString();
    }
    return r;
}

std::vector<QStringList> TGradeAgrupada::linhasExportacao() const
{
    std::vector<int> colunas;
    // Same order and same visibility test as cabecalhos(), so that each cell falls under its
    // caption.
    for (int v = 0; v < Modelo->columnCount(); ++v) {
        const int c = Arvore->header()->logicalIndex(v);
        if (!Arvore->isColumnHidden(c))
            colunas.push_back(c);
    }
    std::vector<QStringList> r;
    percorre({}, [&](const QModelIndex &i) {
        QStringList l;
        // percorre hands out column 0, so the other cells are fetched through the row and its
        // parent.
        for (int c : colunas)
            l << Modelo->index(i.row(), c, i.parent()).data(Qt::DisplayRole).toString();
        r.push_back(l);
    });
    QStringList rodape;
    bool algum = false;
    for (int c : colunas) {
        const QString t = Rodape->texto(c);
        algum = algum || !t.isEmpty();
        rodape << t;
    }
    // The footer row is added only if a visible column is summed; a sum of zero still counts, as
    // its text is "0,00".
    if (algum)
        r.push_back(rodape);
    return r;
}

} // namespace tavir

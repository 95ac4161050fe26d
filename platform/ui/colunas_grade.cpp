/*
 * Fits the columns of a table view to their headers and contents, through a helper object that is
 * a child of the view. Model signals and the view's resize, show and font events start a timer of
 * zero interval, so a burst of changes leads to one fit once control is back in the event loop.
 * The helper either fills the view, setting the width of each visible column and sharing out the
 * spare room, or only widens columns that are too narrow. Both entry functions look for the grid's
 * helper before making one.
 */
#include "platform/ui/colunas_grade.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <vector>

namespace tavir {

namespace {

//! The fit of one grid, owned by it.
class TAjusteColunas : public QObject
{
public:
    // The grid is the parent and destroys this object with itself, so m_grade needs no guard.
    TAjusteColunas(QTableView &pGrade, bool pPreenche) : QObject(&pGrade), m_grade(&pGrade), m_preenche(pPreenche)
    {
        m_espera.setSingleShot(true);
        m_espera.setInterval(0);
        connect(&m_espera, &QTimer::timeout, this, [this] { ajusta(); });
        if (pPreenche) {
            pGrade.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
            pGrade.horizontalHeader()->setStretchLastSection(false);
        }
        pGrade.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        pGrade.viewport()->installEventFilter(this);
        pGrade.installEventFilter(this);
        liga();
    }

    //! Follows the grid's current model.
    void liga()
    {
        QAbstractItemModel *m = m_grade->model();
        // ajusta() calls this before each fit, so a model exchanged in the view is noticed then;
        // with the same model the connections stay as they are and are not doubled.
        if (m == m_modelo)
            return;
        // The former model may live on, and must no longer ask for fits of this grid.
        for (const QMetaObject::Connection &c : m_ligacoes)
            disconnect(c);
        m_ligacoes.clear();
        m_modelo = m;
        if (m) {
            // Starting a timer that is already waiting only restarts it, so many signals in a row
            // end in a single fit.
            const auto pede = [this] { m_espera.start(); };
            m_ligacoes.push_back(connect(m, &QAbstractItemModel::modelReset, this, pede));
            m_ligacoes.push_back(connect(m, &QAbstractItemModel::layoutChanged, this, pede));
            m_ligacoes.push_back(connect(m, &QAbstractItemModel::headerDataChanged, this, pede));
            m_ligacoes.push_back(connect(m, &QAbstractItemModel::columnsInserted, this, pede));
            m_ligacoes.push_back(connect(m, &QAbstractItemModel::columnsRemoved, this, pede));
            m_ligacoes.push_back(connect(m, &QAbstractItemModel::rowsInserted, this, pede));
            m_ligacoes.push_back(connect(m, &QAbstractItemModel::dataChanged, this, pede));
        }
        m_espera.start();
    }

    //! The fit now.
    void ajusta()
    {
        liga();
        QAbstractItemModel *m = m_grade->model();
        QHeaderView *h = m_grade->horizontalHeader();
        if (!m || !h)
            return;
        const int n = m->columnCount();
        std::vector<int> larguras(size_t(std::max(n, 0)), 0);
        int total = 0, visiveis = 0;
        for (int c = 0; c < n; ++c) {
            if (h->isSectionHidden(c))
                continue;
            // Sections the window stretches or sizes by their contents keep their own rule.
            if (!m_preenche && h->sectionResizeMode(c) != QHeaderView::Interactive)
                continue;
            // Taken before the measurement, which overwrites the column's width.
            const int antes = h->sectionSize(c);
            // The header's text with its margins, and the values of the rows the view measures.
            m_ajustando = true;
            m_grade->resizeColumnToContents(c);
            m_ajustando = false;
            // Adds 6 pixels of slack, and never goes below the header's minimum: a measured 74
            // gives 80 when that minimum is smaller.
            larguras[size_t(c)] = std::max(h->sectionSize(c) + 6, h->minimumSectionSize());
            if (!m_preenche) {
                // Widening only: where 80 is needed, a column of 120 keeps its 120 and one of 50
                // becomes 80.
                larguras[size_t(c)] = std::max(larguras[size_t(c)], antes);
                m_ajustando = true;
                h->resizeSection(c, larguras[size_t(c)]);
                m_ajustando = false;
                continue;
            }
            total += larguras[size_t(c)];
            ++visiveis;
        }
        if (!m_preenche)
            return;
        const int disponivel = m_grade->viewport()->width();
        // Columns that already take up the view or more keep their measured widths, and the grid
        // scrolls.
        if (visiveis > 0 && total < disponivel) {
            // Spare width shared in proportion, the remainder to the last visible column.
            const int sobra = disponivel - total;
            int dado = 0, ultima = -1;
            for (int c = 0; c < n; ++c) {
                if (h->isSectionHidden(c))
                    continue;
                // Widths 100, 50 and 50 in a view of 301 leave 101 to share: 50, 25 and 25 by
                // rounding down, and the missing 1 goes to the last, giving 150, 75 and 76. The
                // 64-bit product cannot overflow, and total is above 0 because each visible column
                // has its slack.
                const int extra = int(qint64(sobra) * larguras[size_t(c)] / total);
                larguras[size_t(c)] += extra;
                dado += extra;
                ultima = c;
            }
            if (ultima >= 0)
                larguras[size_t(ultima)] += sobra - dado;
        }
        // While this is set, the event filter ignores resizes that these calls cause on the spot,
        // which would otherwise ask for another fit.
        m_ajustando = true;
        for (int c = 0; c < n; ++c)
            if (!h->isSectionHidden(c))
                h->resizeSection(c, larguras[size_t(c)]);
        m_ajustando = false;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!m_ajustando && (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::FontChange))
            m_espera.start();
        // The events are only watched; the grid and its viewport still receive them.
        return QObject::eventFilter(o, e);
    }

private:
    QTableView *m_grade;
    bool m_preenche;
    QPointer<QAbstractItemModel> m_modelo;
    std::vector<QMetaObject::Connection> m_ligacoes;
    QTimer m_espera;
    bool m_ajustando = false;
};

} // namespace

void ajustaColunasAoConteudo(QTableView &pGrade)
{
    // One fit per grid: a second call fits again.
    for (QObject *o : pGrade.children())
        if (auto *a = dynamic_cast<TAjusteColunas *>(o)) {
            a->ajusta();
            return;
        }
    // No pointer is kept: the grid owns the helper, and later calls find it among the grid's
    // children.
    new TAjusteColunas(pGrade, true);
}

void garanteColunasLegiveis(QTableView &pGrade)
{
    // A helper of either kind is enough, so a grid that is already being filled is left as it is.
    for (QObject *o : pGrade.children())
        if (dynamic_cast<TAjusteColunas *>(o))
            return;
    new TAjusteColunas(pGrade, false);
}

} // namespace tavir

#pragma once

// The column captions of the entry forms' grids, and the grouped grid a child tab shows in place
// of its plain grid.

#include "platform/ui/grade_agrupada.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTableView;

namespace tavir {

class TDataSetTableModel;
class TRecursosItensObs;

//! A grid column: its field and the caption the grid shows (empty: the field's own title).
struct TColunaGrade
{
    QString campo;
    QString rotulo;
};

//! Gives the captions to the dataset model under the model's proxies; the fields keep their own
//! titles (the messages about a field name it by them).
void rotulaColunas(QAbstractItemModel *pModelo, const QList<TColunaGrade> &pColunas);
//! The grid shows only those fields, in that order, under those captions.
void mostraColunasRotuladas(QTableView *pGrade, const QList<TColunaGrade> &pColunas);

//! A child tab's rows grouped by some of their fields: a grouped grid over the tab's data source,
//! put in the tab in place of its plain grid (kept, hidden). Picking a row moves the child dataset
//! to it, a move of the dataset picks its row, and a double click on a row alters it when the
//! tab's "&Alterar" is enabled, as on the plain grid. The grid shows the fields given, in that
//! order, under their captions; the grouping fields head their groups.
class TGradeFilhoAgrupada : public TGradeAgrupada
{
    Q_OBJECT
public:
    //! pItem counts from 0, as the arrays of pItens.
    TGradeFilhoAgrupada(TRecursosItensObs &pItens, int pItem, const QStringList &pGrupos, const QList<TColunaGrade> &pColunas);

    TDataSetTableModel *Dados = nullptr;

    //! The grid's index of a row of the child dataset (0-based); invalid when the grid does not
    //! list it.
    QModelIndex indiceDaLinha(int pLinha) const;
    //! The fields whose columns are shown, in order.
    QStringList camposVisiveis() const;

private:
    void aplicaColunas();
    void segueDataSet();
    void ajustaLargura();
    QModelIndex procura(const QModelIndex &pPai, int pLinhaFiltro) const;

    QStringList m_grupos;
    QList<TColunaGrade> m_colunas;
    bool m_seguindo = false;
};

} // namespace tavir

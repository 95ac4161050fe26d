/*
 * Presents the visible fields and rows of a dataset as a flat Qt table and turns cell edits into
 * dataset edits. Dataset notifications arrive through the TDataLink callbacks, which either
 * rebuild the cached column map, row count and current row inside a model reset or emit a narrower
 * change signal. Reads go from a model column through that map to a field, and then to the dataset
 * for the text or value at the row. Writes first make the edited row current, because a field
 * takes text for the current record only.
 */
#include "platform/dataset/data_set_table_model.h"

#include "platform/errors/errors.h"

#include <QAbstractProxyModel>

namespace tavir {

namespace {

bool isNumeric(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: return true;
    default: return false;
    }
}

int tipoValor(TFieldType t)
{
    // Numeric kinds are handled first, so the default below covers only the remaining types, which
    // travel as text.
    if (isNumeric(t))
        return QMetaType::Double;
    switch (t) {
    case TFieldType::ftDate: return QMetaType::QDate;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return QMetaType::QDateTime;
    case TFieldType::ftBoolean: return QMetaType::Bool;
    default: return QMetaType::QString;
    }
}

// Switches on tipoValor() so that the value data() returns has the same kind headerData()
// announces for the column. A null becomes an invalid QVariant, which keeps it distinct from 0,
// false or empty text.
QVariant valorTipado(const FbValue &v, TFieldType t)
{
    if (v.isNull())
        return {};
    switch (tipoValor(t)) {
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QDate: return v.toDate();
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::Bool: return v.toBool();
    default: return v.toText();
    }
}

} // namespace

TDataSetTableModel::TDataSetTableModel(TDataSource *source, QObject *parent) : QAbstractTableModel(parent)
{
    // Linked in the body, once the members are initialised, so a callback raised while linking
    // would find them ready.
    TDataLink::setDataSource(source);
}

TDataSetTableModel::~TDataSetTableModel() = default;

void TDataSetTableModel::setDataSource(TDataSource *source)
{
    // The qualified name is required: unqualified, this method would call itself.
    TDataLink::setDataSource(source);
}

void TDataSetTableModel::rebuildColumns()
{
    m_columns.clear();
    const TDataSet *ds = Active() ? DataSet() : nullptr;
    // Maps model columns to field positions. With fields 0, 1 and 2 and field 1 hidden, m_columns
    // is {0, 2}, so model column 1 shows field 2.
    if (ds)
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i).Visible())
                m_columns.push_back(i);
    m_rows = ds ? ds->viewRowCount() : 0;
    m_lastRow = ds ? ds->viewRow() : -1;
}

void TDataSetTableModel::reset()
{
    // The cached columns and rows change only between these two calls, so views don't see a new
    // shape with old indexes.
    beginResetModel();
    rebuildColumns();
    endResetModel();
}

void TDataSetTableModel::activeChanged()
{
    reset();
}

void TDataSetTableModel::dataSetChanged()
{
    reset();
    // Emitted even when the row number is the same, because a reset makes views lose their current
    // index.
    emit currentRowChanged(m_lastRow);
}

void TDataSetTableModel::editingChanged()
{
    const TDataSet *ds = Active() ? DataSet() : nullptr;
    // A different row count, as when an inserted row appears, changes the table's shape and needs
    // a reset; otherwise only the current row is repainted.
    if (!ds || ds->viewRowCount() != m_rows) {
        reset();
        return;
    }
    if (m_lastRow >= 0 && !m_columns.empty())
        emit dataChanged(index(m_lastRow, 0), index(m_lastRow, int(m_columns.size()) - 1));
}

void TDataSetTableModel::dataSetScrolled()
{
    const TDataSet *ds = Active() ? DataSet() : nullptr;
    const int row = ds ? ds->viewRow() : -1;
    if (row != m_lastRow) {
        // Stored before the signal, so a slot that causes another scroll is compared with the new
        // row.
        m_lastRow = row;
        emit currentRowChanged(row);
    }
}

void TDataSetTableModel::recordChanged(TField *field)
{
    const TDataSet *ds = Active() ? DataSet() : nullptr;
    if (!ds || m_lastRow < 0 || m_columns.empty())
        return;
    int first = 0;
    int last = int(m_columns.size()) - 1;
    // A null field means the whole row changed. Otherwise the field position is turned back into a
    // model column: with m_columns {0, 2}, field 2 repaints column 1, and a hidden field repaints
    // nothing.
    if (field) {
        const auto it = std::find(m_columns.begin(), m_columns.end(), field->Index());
        if (it == m_columns.end())
            return;
        first = last = int(it - m_columns.begin());
    }
    emit dataChanged(index(m_lastRow, first), index(m_lastRow, last));
}

int TDataSetTableModel::rowCount(const QModelIndex &parent) const
{
    // Table cells have no children, so a valid parent yields 0.
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

TField *TDataSetTableModel::fieldAt(int column) const
{
    const TDataSet *ds = Active() ? DataSet() : nullptr;
    // An invalid index carries column -1 and gets null here, which data(), flags() and setData()
    // rely on.
    if (!ds || column < 0 || column >= int(m_columns.size()))
        return nullptr;
    return &ds->Fields(m_columns[size_t(column)]);
}

QVariant TDataSetTableModel::data(const QModelIndex &index, int role) const
{
    const TDataSet *ds = Active() ? DataSet() : nullptr;
    const TField *f = fieldAt(index.column());
    // Checked against the dataset's live count, not m_rows, since the two can differ until the
    // next notification.
    if (!ds || !f || index.row() < 0 || index.row() >= ds->viewRowCount())
        return {};
    try {
        switch (role) {
        case Qt::DisplayRole: return ds->displayTextAt(index.row(), *f);
        case Qt::EditRole: return ds->textAt(index.row(), *f);
        case ValorRole: return valorTipado(ds->valueAt(index.row(), *f), f->DataType());
        case Qt::TextAlignmentRole:
            return isNumeric(f->DataType()) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                            : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
        }
    } catch (const TavirError &e) {
        // A read error shows its message in the cell; other roles get an invalid value.
        return role == Qt::DisplayRole ? QVariant(e.message()) : QVariant();
    }
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == ValorRole && orientation == Qt::Horizontal) {
        const TField *f = fieldAt(section);
        return f ? QVariant(tipoValor(f->DataType())) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const TField *f = fieldAt(section);
    if (!f)
        return {};
    // The grid's own caption wins, then the shared default title if the label is just the field
    // name, then the label itself.
    if (!m_captions.isEmpty())
        if (auto c = m_captions.constFind(f->FieldName().toUpper()); c != m_captions.constEnd())
            return *c;
    // A field without a title of its own takes the program's caption for its column.
    if (f->DisplayLabel() == f->FieldName() && TituloPadrao())
        if (const QString t = TituloPadrao()(f->FieldName()); !t.isEmpty())
            return t;
    return f->DisplayLabel();
}

std::function<QString(const QString &)> &TDataSetTableModel::TituloPadrao()
{
    // One function shared by all models; assigning it emits no header signal.
    static std::function<QString(const QString &)> f;
    return f;
}

bool TDataSetTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    const TField *f = fieldAt(section);
    if (!f)
        return false;
    setFieldCaption(f->FieldName(), value.toString());
    return true;
}

void TDataSetTableModel::setFieldCaption(const QString &fieldName, const QString &caption)
{
    // Upper-cased keys make lookup case-insensitive, matching headerData().
    if (caption.isEmpty())
        m_captions.remove(fieldName.toUpper());
    else
        m_captions.insert(fieldName.toUpper(), caption);
    if (!m_columns.empty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex &index) const
{
    const TDataSet *ds = Active() ? DataSet() : nullptr;
    const TField *f = fieldAt(index.column());
    if (!ds || !f)
        return Qt::NoItemFlags;
    Qt::ItemFlags out = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (ds->CanModify() && !f->ReadOnly())
        out |= Qt::ItemIsEditable;
    return out;
}

void TDataSetTableModel::report(const QString &message)
{
    // Stored before the signal so slots can read lastError(); it stays until the next refusal.
    m_lastError = message;
    emit errorOccurred(message);
}

int TDataSetTableModel::currentRow() const
{
    const TDataSet *ds = Active() ? DataSet() : nullptr;
    return ds ? ds->viewRow() : -1;
}

bool TDataSetTableModel::setCurrentRow(int row)
{
    TDataSet *ds = Active() ? DataSet() : nullptr;
    if (!ds || row < 0 || row >= ds->viewRowCount())
        return false;
    // Already on the row, so no move is made that could disturb an edit in progress.
    if (row == ds->viewRow())
        return true;
    try {
        // Record numbers start at 1: model row 4 is record 5. The position is then compared, since
        // the dataset may end up elsewhere.
        ds->setRecNo(row + 1);
        return ds->viewRow() == row;
    } catch (const TavirError &e) {
        report(e.message());
        return false;
    }
}

bool TDataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    TDataSet *ds = Active() ? DataSet() : nullptr;
    TField *f = fieldAt(index.column());
    if (!ds || !f || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Must precede Edit(), or the text would go into whichever record was current.
    if (!setCurrentRow(index.row()))
        return false;
    try {
        ds->Edit();
        f->setText(value.toString());
        return true;
    } catch (const TavirError &e) {
        report(e.message());
        return false;
    }
}

TDataSetTableModel *modeloDoDataSet(QAbstractItemModel *pModelo)
{
    // Unwraps stacked proxies one by one; a null model ends the loop and gives null.
    while (auto *px = qobject_cast<QAbstractProxyModel *>(pModelo))
        pModelo = px->sourceModel();
    return qobject_cast<TDataSetTableModel *>(pModelo);
}

} // namespace tavir

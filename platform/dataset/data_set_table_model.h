#pragma once

#include "platform/dataset/data_set.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace tavir {

//! The rows of a dataset as a Qt table model for grids: one column per visible field, one row
//! per row the dataset shows. Editing a cell moves the dataset to the row, puts it in edit
//! state and types the text into the field (its OnSetText applies); posting is left to the
//! dataset's own moves. A refused value leaves the dataset as it was and is reported through
//! lastError() and errorOccurred(); no exception leaves the model.
class TDataSetTableModel : public QAbstractTableModel, private TDataLink
{
    Q_OBJECT
public:
    //! The field's value for filters and comparisons: in data(), null as an invalid QVariant,
    //! dates as QDate, timestamps as QDateTime, numbers as double, booleans as bool, the rest as
    //! text; in headerData(), the QMetaType id of that kind for the column's field.
    static constexpr int ValorRole = Qt::UserRole + 1;

    //! A model over the data source's dataset (or none).
    explicit TDataSetTableModel(TDataSource *source = nullptr, QObject *parent = nullptr);
    ~TDataSetTableModel() override;

    //! The data source followed.
    TDataSource *dataSource() const noexcept { return DataSource(); }
    //! Follows another data source.
    void setDataSource(TDataSource *source);

    //! Rows shown (the new row too while inserting).
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    //! Visible fields.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    //! Display text, edit text, alignment of numbers.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    //! Field titles across, row numbers down.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    //! A grid's own caption for a column (display role, across): kept by field name, so that it
    //! stays when the columns are rebuilt; an empty caption gives the field's title back.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    //! The same by field name, whether or not the dataset is open.
    void setFieldCaption(const QString &fieldName, const QString &caption);
    //! Editable where the dataset and the field allow it.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    //! Types the text into the field of that row; false when refused (see lastError()).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    //! The caption of a column whose field has no title of its own (its display label is its
    //! name), by field name; empty: the name stays. Set by the data module that knows the layout.
    static std::function<QString(const QString &)> &TituloPadrao();

    //! The field shown in a column, or null.
    TField *fieldAt(int column) const;
    //! The dataset's current row (0-based), -1 when none.
    int currentRow() const;
    //! Moves the dataset to a row; false when refused (see lastError()).
    bool setCurrentRow(int row);
    //! The message of the last refused edit or move.
    const QString &lastError() const noexcept { return m_lastError; }

signals:
    //! The dataset moved to another row.
    void currentRowChanged(int row);
    //! An edit or move was refused, with the message for the user.
    void errorOccurred(const QString &message);

private:
    void activeChanged() override;
    void dataSetChanged() override;
    void dataSetScrolled() override;
    void recordChanged(TField *field) override;
    void editingChanged() override;
    void rebuildColumns();
    void reset();
    void report(const QString &message);

    std::vector<int> m_columns;
    QHash<QString, QString> m_captions;
    int m_rows = 0;
    int m_lastRow = -1;
    QString m_lastError;
};

//! The dataset model under a grid's proxy models (sort, filter, grouping), or null when the
//! chain ends on another kind of model.
TDataSetTableModel *modeloDoDataSet(QAbstractItemModel *pModelo);

} // namespace tavir

#pragma once

#include "platform/dataset/data_set.h"
#include "platform/dataset/params.h"

#include <QString>

#include <memory>

class QIODevice;

namespace tavir {

class FbTransaction;
class TDataSetProvider;

namespace dataset_internal {
struct DataSetFileContents;
}

//! The in-memory dataset the program works on: rows read through a provider (or built from
//! field definitions, or read from a dataset file), changed in memory with a change log, and
//! written back with ApplyUpdates. Until the database takes a change it stays in the log, so
//! nothing typed is lost when a row is refused.
class TClientDataSet : public TDataSet
{
public:
    //! Closed, no provider.
    explicit TClientDataSet(const QString &name = {});
    ~TClientDataSet() override;

    // --- Structure and sources --------------------------------------------------------------

    //! The field definitions CreateDataSet builds from.
    TFieldDefs &FieldDefs() noexcept { return m_fieldDefs; }
    //! Opens an empty dataset with the fields of FieldDefs (or the declared fields).
    void CreateDataSet();
    //! The provider rows are read through and changes written through (not owned), or null.
    TDataSetProvider *Provider() const noexcept { return m_provider; }
    //! Sets the provider (or none: the dataset keeps only what it holds).
    void setProvider(TDataSetProvider *provider) { m_provider = provider; }
    //! The command sent to the provider in place of its own (when it allows it).
    const QString &CommandText() const noexcept { return m_commandText; }
    //! Sets the command and makes Params its ":NAME" parameters (values of kept names stay).
    void setCommandText(const QString &sql);
    //! The parameters sent with the command.
    TParams &Params() noexcept { return m_params; }
    //! The parameters sent with the command.
    const TParams &Params() const noexcept { return m_params; }
    //! The parameter of a name; raises EDatabaseError when there is none.
    TParam &ParamByName(const QString &name) { return m_params.ParamByName(name); }
    //! The table the provider writes to, as the database names it (empty until read).
    const QString &UpdateTableName() const noexcept { return m_updateTable; }

    // --- Change log -------------------------------------------------------------------------

    //! Rows with a pending insert, change or delete.
    int ChangeCount() const noexcept { return changeCount(); }
    //! The change pending on the current row.
    TUpdateStatus UpdateStatus() const noexcept { return currentUpdateStatus(); }
    //! Posts a pending edit, then writes the change log in one transaction (joining the
    //! connection's when one is open). Returns the rows that failed; on any failure nothing of
    //! this apply stays in the database and the whole log is kept; on success the log is merged.
    int ApplyUpdates(int MaxErrors);
    //! Writes the change log in the given transaction without ending it and keeps the log (the
    //! caller merges it after its commit). Returns the rows that failed; their writes and those
    //! of this apply are undone inside the transaction.
    int applyUpdatesIn(FbTransaction &tr, int MaxErrors);
    //! Undoes every pending change: inserted rows go, changed rows get their read values back,
    //! deleted rows return.
    void CancelUpdates();
    //! Makes the pending changes part of the rows as read; the log is empty afterwards.
    void MergeChangeLog();
    //! Removes every row and the change log.
    void EmptyDataSet();

    // --- Order and master-detail ------------------------------------------------------------

    //! Fields ("A;B") that order the rows; empty for the order read.
    const QString &IndexFieldNames() const noexcept { return m_indexFieldNames; }
    //! Orders the rows by those fields; raises EDatabaseError for an unknown field.
    void setIndexFieldNames(const QString &names);
    //! Goes to the first row whose leading index fields equal the values; false leaves the cursor.
    bool FindKey(const TVariantArray &keyValues);
    //! The master's data source (not owned), or null.
    TDataSource *MasterSource() const noexcept;
    //! Follows a master: only the rows whose link fields equal the master's current values show.
    void setMasterSource(TDataSource *source);
    //! The master's fields ("A;B") matched with the first index fields (or the same names).
    const QString &MasterFields() const noexcept { return m_masterFields; }
    //! Sets the master's fields.
    void setMasterFields(const QString &names);

    // --- Dataset files ----------------------------------------------------------------------

    //! Posts a pending edit and writes the fields and the rows as they stand to a file of the
    //! program's dataset format (the change log is not kept). Raises EInOutError.
    void SaveToFile(const QString &fileName);
    //! Reads a dataset file: the dataset opens on its fields and rows with an empty change log.
    //! Raises EInOutError for an unreadable or damaged file.
    void LoadFromFile(const QString &fileName);
    //! SaveToFile into an open device.
    void SaveToStream(QIODevice &device);
    //! LoadFromFile from an open device.
    void LoadFromStream(QIODevice &device);
    //! Reads a file the older platform's client datasets saved (data_packet.h): the dataset opens
    //! on its fields and rows, read-only in origin but editable in memory, with an empty change
    //! log. Raises EInOutError, naming the file, for any other file, a cut-off or damaged one and
    //! a field of a type it does not read.
    void LoadFromDataPacketFile(const QString &fileName);

protected:
    //! Reads the rows from the file being loaded, the field definitions or the provider.
    void doOpen() override;
    //! Gives a new row the master's values of the link fields.
    void initNewRecord() override;

private:
    friend class TDataSetProvider;
    class MasterLink;
    void masterChanged();
    bool masterValues(TVariantArray &values) const;
    std::vector<int> detailFields() const;
    void resolveOrder();
    //! The detail range of the master's current values, or none when not linked.
    void setMasterRange(bool linked, TVariantArray values);

    TFieldDefs m_fieldDefs;
    TDataSetProvider *m_provider = nullptr;
    QString m_commandText;
    TParams m_params;
    QString m_updateTable;
    QString m_indexFieldNames;
    QString m_masterFields;
    std::unique_ptr<MasterLink> m_masterLink;
    bool m_creating = false;
    std::unique_ptr<dataset_internal::DataSetFileContents> m_loading;
};

} // namespace tavir

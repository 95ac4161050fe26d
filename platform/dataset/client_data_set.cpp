/*
 * Opens the dataset from a file, from field definitions or from a provider, sends its change log
 * back, and narrows a detail to its master's row. CreateDataSet and the loaders set a mode member
 * and call Open; doOpen chooses the row source by that member and clears nothing, so the callers
 * reset it on success and on failure. A link object forwards the master's events to masterChanged,
 * which rebuilds the view when the linked values differ. Applying merges the log when no row
 * failed.
 */
#include "platform/dataset/client_data_set.h"

#include "platform/dataset/data_packet.h"

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/dataset/data_set_file_p.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/data_values_p.h"
#include "platform/dataset/record_p.h"
#include "platform/dataset/sql_connection.h"

#include <QFile>
#include <QSaveFile>

namespace tavir {

using namespace dataset_internal;

using dataset_internal::splitNames;

// Follows the master's data source and narrows the detail to the master's current row.
class TClientDataSet::MasterLink : public TDataLink
{
public:
    explicit MasterLink(TClientDataSet &detail) : m_detail(detail) {}

protected:
    void activeChanged() override { m_detail.masterChanged(); }
    void dataSetChanged() override { m_detail.masterChanged(); }
    void dataSetScrolled() override { m_detail.masterChanged(); }
    // A null field stands for a change of the record at large and is always passed on. A named
    // field matters only if it is a link field: with "PEDIDO;ITEM", a change of "pedido" is passed
    // on once and one of "VALOR" is ignored.
    void recordChanged(TField *field) override
    {
        if (!field)
            m_detail.masterChanged();
        else
            for (const QString &name : splitNames(m_detail.m_masterFields))
                if (name.compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                    m_detail.masterChanged();
                    return;
                }
    }

private:
    TClientDataSet &m_detail;
};

TClientDataSet::TClientDataSet(const QString &name) : TDataSet(name) {}

TClientDataSet::~TClientDataSet()
{
    // Dropped first, while the members its callbacks use still exist, because the link holds a
    // reference to this dataset.
    m_masterLink.reset();
}

void TClientDataSet::setCommandText(const QString &sql)
{
    m_commandText = sql;
    m_params.ParseSQL(sql);
}

void TClientDataSet::CreateDataSet()
{
    Close();
    // Must be cleared on failure too: left set, it would make the next Open build an empty dataset
    // and not ask the provider.
    m_creating = true;
    try {
        Open();
    } catch (...) {
        m_creating = false;
        throw;
    }
    m_creating = false;
}

void TClientDataSet::doOpen()
{
    m_updateTable.clear();
    if (m_loading) {
        const DataSetFileContents &file = *m_loading;
        // For each file column, the index of the field that receives it, or -1 to drop it. With
        // file columns A, B, C and declared fields C, A the map is {1, -1, 0}, so the row (1, 2,
        // 3) is stored as (3, 1).
        std::vector<int> map;
        if (HasPersistentFields()) {
            for (const TFieldDef &def : file.fields) {
                TField *f = FindField(def.Name);
                map.push_back(f ? f->Index() : -1);
            }
            // Extra file columns are dropped, but a declared field that the file lacks stops the
            // opening.
            for (int i = 0; i < FieldCount(); ++i)
                if (std::find(map.begin(), map.end(), i) == map.end())
                    fail(QStringLiteral("Campo '%1' não encontrado.").arg(Fields(i).FieldName()));
        } else {
            for (const TFieldDef &def : file.fields)
                map.push_back(createField(def).Index());
        }
        reserveRecords(file.rows.size());
        for (const auto &row : file.rows) {
            std::vector<FbValue> values(static_cast<size_t>(FieldCount()));
            // Declared fields may differ in type from the file, so their values are converted.
            // Fields created from the file's own definitions take the values as read.
            for (size_t i = 0; i < row.size(); ++i)
                if (map[i] >= 0)
                    values[size_t(map[i])] = HasPersistentFields() ? Fields(map[i]).convert(row[i], false) : row[i];
            appendLoadedRecord(std::move(values));
        }
    } else if (m_creating) {
        if (!HasPersistentFields()) {
            if (m_fieldDefs.Count() == 0)
                fail(QStringLiteral("não há definição de campos."));
            for (int i = 0; i < m_fieldDefs.Count(); ++i)
                createField(m_fieldDefs.Items(i));
        }
    } else if (m_provider) {
        m_provider->fetch(*this);
    } else {
        fail(QStringLiteral("provedor de dados ou pacote de dados ausente."));
    }
    // Has to follow the branches above: it turns names into field indexes, and the fields may only
    // just have been created.
    resolveOrder();
    activate();
}

void TClientDataSet::resolveOrder()
{
    m_indexFields.clear();
    for (const QString &name : splitNames(m_indexFieldNames))
        m_indexFields.push_back(FieldByName(name).Index());
    TVariantArray values;
    // masterValues comes last because it fills `values`; when the dataset is not linked the list
    // stays empty.
    const bool linked = m_masterLink && !m_masterFields.isEmpty() && masterValues(values);
    setMasterRange(linked, std::move(values));
}

// Range fields and values are parallel lists, both built from the master's field names, so
// position i in one belongs to position i in the other. initNewRecord relies on that.
void TClientDataSet::setMasterRange(bool linked, TVariantArray values)
{
    if (linked) {
        m_rangeFields = detailFields();
        m_rangeValues = std::move(values);
        m_rangeActive = true;
    } else {
        m_rangeFields.clear();
        m_rangeValues.clear();
        m_rangeActive = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Change log

int TClientDataSet::ApplyUpdates(int MaxErrors)
{
    checkActive();
    // Comes before the count because posting a pending edit can add the change that makes the log
    // non-empty.
    CheckBrowseMode();
    if (changeCount() == 0)
        return 0;
    if (!m_provider)
        fail(QStringLiteral("provedor de dados não definido."));
    TSQLConnection &con = m_provider->connection();
    con.checkConnected();
    // Inside an open transaction neither commit nor rollback happens here; that stays with whoever
    // started it. The log is merged as soon as no row fails, without waiting for that commit.
    if (FbTransaction *current = con.attachment().currentTransaction()) {
        const int errors = m_provider->applyUpdates(*this, *current, MaxErrors, true);
        if (errors == 0)
            MergeChangeLog();
        return errors;
    }
    FbTransaction tr(con.attachment());
    const int errors = m_provider->applyUpdates(*this, tr, MaxErrors, false);
    // One refused row among ten rolls back the other nine as well, and the log keeps all ten for
    // the next try.
    if (errors > 0) {
        tr.rollback();
        return errors;
    }
    // The merge waits for the commit: if the commit throws, the log still holds the changes.
    tr.commit();
    MergeChangeLog();
    return 0;
}

int TClientDataSet::applyUpdatesIn(FbTransaction &tr, int MaxErrors)
{
    checkActive();
    CheckBrowseMode();
    if (changeCount() == 0)
        return 0;
    if (!m_provider)
        fail(QStringLiteral("provedor de dados não definido."));
    // The last argument is true, as for a joined transaction, because the transaction belongs to
    // the caller.
    return m_provider->applyUpdates(*this, tr, MaxErrors, true);
}

void TClientDataSet::CancelUpdates()
{
    if (Active())
        cancelChangeLog();
}

void TClientDataSet::MergeChangeLog()
{
    if (Active())
        mergeChangeLog();
}

void TClientDataSet::EmptyDataSet()
{
    checkActive();
    // A pending edit is discarded, not posted, since its row is about to go. The state is set
    // directly for that reason.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) {
        m_modified = false;
        m_state = TDataSetState::dsBrowse;
    }
    clearRecords();
    notify(evEditing);
    notify(evChanged);
}

// ---------------------------------------------------------------------------------------------
// Order and master-detail

void TClientDataSet::setIndexFieldNames(const QString &names)
{
    // While closed, the names are just stored; an unknown one raises later, when resolveOrder runs
    // on opening.
    if (!Active()) {
        m_indexFieldNames = names;
        return;
    }
    CheckBrowseMode();
    // Names are resolved before anything is stored, so an unknown field leaves the present order
    // untouched.
    std::vector<int> fields;
    for (const QString &name : splitNames(names))
        fields.push_back(FieldByName(name).Index());
    m_indexFieldNames = names;
    setIndexFields(fields);
}

bool TClientDataSet::FindKey(const TVariantArray &keyValues)
{
    checkActive();
    CheckBrowseMode();
    if (m_indexFields.empty())
        fail(QStringLiteral("não há índice definido para a busca."));
    TVariantArray keys;
    bool convertible = true;
    // Fewer values than index fields search on the leading ones, and surplus values are ignored:
    // on "A;B", {5} looks at A alone and {5, 7, 9} drops the 9. The loop ends at the first value
    // its field cannot represent, as no row could match it.
    for (size_t i = 0; i < keyValues.size() && i < m_indexFields.size() && convertible; ++i) {
        FbValue key;
        convertible = locateKey(Fields(m_indexFields[i]), keyValues[i], key);
        keys.push_back(key);
    }
    // Fires before the search, so it also runs when no row is found; the after-scroll event runs
    // on success only.
    doBeforeScroll();
    const int row = convertible ? findKey(keys) : -1;
    if (row < 0)
        return false;
    m_cursor = row;
    m_bof = m_eof = false;
    notify(evScrolled);
    doAfterScroll();
    return true;
}

TDataSource *TClientDataSet::MasterSource() const noexcept
{
    return m_masterLink ? m_masterLink->DataSource() : nullptr;
}

void TClientDataSet::setMasterSource(TDataSource *source)
{
    // Created on first use and then kept, even when the source is later set to null.
    if (!m_masterLink)
        m_masterLink = std::make_unique<MasterLink>(*this);
    m_masterLink->setDataSource(source);
}

void TClientDataSet::setMasterFields(const QString &names)
{
    m_masterFields = names;
    masterChanged();
}

// Pairs master and index fields by position, falling back to the master's own name when the index
// is shorter. Master "ID;ANO" with index "PEDIDO" matches ID with PEDIDO and ANO with the detail's
// ANO.
std::vector<int> TClientDataSet::detailFields() const
{
    const QStringList master = splitNames(m_masterFields);
    const QStringList index = splitNames(m_indexFieldNames);
    std::vector<int> out;
    for (qsizetype i = 0; i < master.size(); ++i)
        out.push_back(FieldByName(i < index.size() ? index[i] : master[i]).Index());
    return out;
}

// Returns false, adding no values, when the master is absent, closed or behind a disabled source.
// The caller then switches the range off.
bool TClientDataSet::masterValues(TVariantArray &values) const
{
    const TDataSet *master = m_masterLink ? m_masterLink->DataSet() : nullptr;
    if (!master || !master->Active() || !m_masterLink->DataSource()->Enabled())
        return false;
    for (const QString &name : splitNames(m_masterFields))
        values.push_back(master->FieldByName(name).Value());
    return true;
}

void TClientDataSet::masterChanged()
{
    if (!Active())
        return;
    TVariantArray values;
    const bool linked = m_masterLink && !m_masterFields.isEmpty() && masterValues(values);
    // Leaves early if the link state and values are unchanged; otherwise any master event would
    // post the detail's edit and jump to its first row. Nulls are compared separately, so null and
    // a value that compares equal to it still count as a change.
    if (linked == m_rangeActive) {
        bool same = true;
        for (size_t i = 0; linked && same && i < values.size(); ++i)
            same = i < m_rangeValues.size() && compareValues(values[i], m_rangeValues[i]) == 0
                && values[i].isNull() == m_rangeValues[i].isNull();
        if (same && (!linked || values.size() == m_rangeValues.size()))
            return;
    }
    // Ends a pending edit while the old range still holds, before the view is rebuilt on the new
    // one.
    CheckBrowseMode();
    setMasterRange(linked, std::move(values));
    buildView();
    First();
}

// A new detail row needs the master's link values, or it would fall outside the range it was
// inserted in. They go straight into the edit buffer, and the try is per field so that one failure
// does not stop the others.
void TClientDataSet::initNewRecord()
{
    if (!m_rangeActive)
        return;
    for (size_t i = 0; i < m_rangeFields.size(); ++i) {
        try {
            m_buffer[size_t(m_rangeFields[i])] = Fields(m_rangeFields[i]).convert(m_rangeValues[i]);
        } catch (const TavirError &) {
            // A master value the detail field cannot hold is left for the user to fill.
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Dataset files

void TClientDataSet::SaveToFile(const QString &fileName)
{
    checkActive();
    CheckBrowseMode();
    // QSaveFile replaces the target on commit, so an error while writing leaves the previous file
    // as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo de dados \"%1\": %2.")
                              .arg(fileName, file.errorString()),
                          Name());
    SaveToStream(file);
    if (!file.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo de dados \"%1\": %2.")
                              .arg(fileName, file.errorString()),
                          Name());
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo de dados \"%1\": %2.")
                              .arg(fileName, file.errorString()),
                          Name());
    LoadFromStream(file);
}

void TClientDataSet::SaveToStream(QIODevice &device)
{
    checkActive();
    CheckBrowseMode();
    std::vector<TFieldDef> defs;
    for (int i = 0; i < FieldCount(); ++i)
        defs.push_back(Fields(i).Def());
    // Pointers to the live records, to avoid copying the rows; the records must not change until
    // the write ends.
    std::vector<const std::vector<FbValue> *> rows;
    rows.reserve(records().size());
    for (const auto &r : records())
        rows.push_back(&r->values);
    writeDataSetFile(device, defs, rows, Name());
}

void TClientDataSet::LoadFromStream(QIODevice &device)
{
    // The whole file is read before Close, so a damaged one leaves the dataset open with its
    // present rows.
    auto contents = std::make_unique<DataSetFileContents>(readDataSetFile(device, Name()));
    Close();
    // Marks the next Open as a load. It is reset on both paths, or a later Open would look here
    // and not to the provider.
    m_loading = std::move(contents);
    try {
        Open();
    } catch (...) {
        m_loading.reset();
        throw;
    }
    m_loading.reset();
}

void TClientDataSet::LoadFromDataPacketFile(const QString &fileName)
{
    TDataPacket packet = readDataPacketFile(fileName);
    // Recast in the form LoadFromStream uses, so doOpen treats both formats alike. The rows can be
    // moved because the packet is local.
    auto contents = std::make_unique<DataSetFileContents>();
    contents->fields.reserve(packet.Fields.size());
    for (const TDataPacketField &f : packet.Fields)
        contents->fields.push_back(f.Def);
    contents->rows = std::move(packet.Rows);
    Close();
    m_loading = std::move(contents);
    try {
        Open();
    } catch (...) {
        m_loading.reset();
        throw;
    }
    m_loading.reset();
}

} // namespace tavir

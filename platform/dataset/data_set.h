#pragma once

#include "platform/firebird/fb_value.h"
#include "platform/dataset/field.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tavir {

class TDataSet;
class TDataSource;
class TDataSetProvider;
class TFilterExpression;

namespace dataset_internal {
struct Record;
}

//! What a dataset is doing.
enum class TDataSetState {
    dsInactive, //!< closed
    dsBrowse,   //!< open, on a row or on none
    dsEdit,     //!< changing the current row
    dsInsert,   //!< filling a new row
    dsSetKey,   //!< reserved for key searches
    dsFilter,   //!< fields show the row a filter is deciding on
};

//! The pending change of a row.
enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

//! Options of Locate.
enum TLocateOption : unsigned {
    loCaseInsensitive = 1, //!< texts compared ignoring case
    loPartialKey = 2,      //!< a text matches the values that begin with it
};
//! A set of TLocateOption values.
using TLocateOptions = unsigned;

//! Options of the filter expression.
enum TFilterOption : unsigned {
    foCaseInsensitive = 1, //!< texts compared ignoring case
    foNoPartialCompare = 2, //!< a "*" at the end of a text is a plain character
};
//! A set of TFilterOption values.
using TFilterOptions = unsigned;

//! A row kept to come back to; valid while the row exists in the dataset.
struct TBookmark
{
    //! The row's identity; 0 for no row.
    quint64 id = 0;
    //! True when it names a row.
    bool isValid() const noexcept { return id != 0; }
    friend bool operator==(const TBookmark &, const TBookmark &) = default;
};

//! A list of values for key searches: one per key field, in order.
using TVariantArray = std::vector<FbValue>;

//! Something that follows a dataset through a data source: grids, master-detail links.
class TDataLink
{
public:
    TDataLink() = default;
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;
    //! Leaves its data source.
    virtual ~TDataLink();

    //! The data source followed, or null.
    TDataSource *DataSource() const noexcept { return m_source; }
    //! Follows another data source (or none).
    void setDataSource(TDataSource *source);
    //! The dataset behind the data source, or null.
    TDataSet *DataSet() const noexcept;
    //! True when there is an open dataset behind an enabled data source.
    bool Active() const noexcept;

protected:
    friend class TDataSource;
    //! The dataset opened, closed or changed its fields.
    virtual void activeChanged() {}
    //! Rows were added, removed, reordered or refiltered.
    virtual void dataSetChanged() {}
    //! The current row moved.
    virtual void dataSetScrolled() {}
    //! A value of the current row changed; null field: the whole row.
    virtual void recordChanged(TField *field) { (void)field; }
    //! The dataset entered or left edit or insert state.
    virtual void editingChanged() {}

private:
    TDataSource *m_source = nullptr;
};

//! Joins a dataset to the links that follow it (grids, detail datasets). Destroying either side
//! leaves the other safe.
class TDataSource
{
public:
    //! Called when a value of the current row changed (null field: the row or the position).
    using TDataChangeEvent = std::function<void(TDataSource &Sender, TField *Field)>;
    //! Called when the dataset's state changed.
    using TNotifyEvent = std::function<void(TDataSource &Sender)>;

    //! A data source over a dataset (or none).
    explicit TDataSource(TDataSet *dataSet = nullptr);
    //! Leaves the dataset and tells the links.
    ~TDataSource();
    TDataSource(const TDataSource &) = delete;
    TDataSource &operator=(const TDataSource &) = delete;

    //! The component's name.
    QString Name;
    //! The dataset, or null.
    TDataSet *DataSet() const noexcept { return m_dataSet; }
    //! Joins another dataset (or none).
    void setDataSet(TDataSet *dataSet);
    //! While false the links hear nothing.
    bool Enabled() const noexcept { return m_enabled; }
    //! Switches the notifications on or off.
    void setEnabled(bool value);
    //! The dataset's state (inactive without a dataset).
    TDataSetState State() const noexcept;
    //! After a value of the current row changed or the dataset moved.
    TDataChangeEvent OnDataChange;
    //! After the dataset's state changed.
    TNotifyEvent OnStateChange;

private:
    friend class TDataSet;
    friend class TDataLink;
    enum class Event { Active, Changed, Scrolled, Record, Editing, Layout };
    void notify(Event event, TField *field);
    void addLink(TDataLink *link);
    void removeLink(TDataLink *link);

    TDataSet *m_dataSet = nullptr;
    std::vector<TDataLink *> m_links;
    bool m_enabled = true;
};

//! The dataset: fields, rows held in memory, a cursor, the browse, edit and insert states,
//! bookmarks, Locate, filters, an index order and a master range, and the change log of the
//! rows changed since they were read. TClientDataSet and TSQLDataSet give it its sources.
class TDataSet
{
public:
    //! Handlers of the dataset's events.
    using TDataSetNotifyEvent = std::function<void(TDataSet &DataSet)>;
    //! Decides whether the row the fields show passes the filter.
    using TFilterRecordEvent = std::function<void(TDataSet &DataSet, bool &Accept)>;

    //! Closed, no fields.
    explicit TDataSet(const QString &name = {});
    //! Closes without events and leaves its data sources.
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    //! The component's name ("cdsT010_CONTRIBUINTE").
    const QString &Name() const noexcept { return m_name; }
    //! Renames the component.
    void setName(const QString &name) { m_name = name; }

    // --- Opening ----------------------------------------------------------------------------

    //! True while open.
    bool Active() const noexcept { return m_state != TDataSetState::dsInactive; }
    //! Opens or closes.
    void setActive(bool value);
    //! BeforeOpen, reads the rows, AfterOpen and AfterScroll on the first row.
    void Open();
    //! BeforeClose, drops the rows and pending changes, AfterClose.
    void Close();
    //! What the dataset is doing.
    TDataSetState State() const noexcept { return m_state; }

    // --- Fields -----------------------------------------------------------------------------

    //! Number of fields.
    int FieldCount() const noexcept { return int(m_fields.size()); }
    //! The field at a position (0-based); raises EDatabaseError outside the list.
    TField &Fields(int index) const;
    //! The field of a name (any case); raises EDatabaseError "Campo ... não encontrado".
    TField &FieldByName(const QString &name) const;
    //! The field of a name (any case), or null.
    TField *FindField(const QString &name) const;
    //! The fields under each of a caller's fixed list of `count` names (`nameOf(i)` gives name
    //! i; null where FindField finds none), looked up once under the caller's key and kept until
    //! the fields change: per-row work then goes by position. A key always names the same names.
    template <class NameOf>
    const std::vector<TField *> &resolveFields(quint64 key, int count, NameOf nameOf) const
    {
        ResolvedFields &r = m_resolved[key];
        if (r.version != m_fieldsVersion) {
            r.fields.resize(size_t(count));
            for (int i = 0; i < count; ++i)
                r.fields[size_t(i)] = FindField(nameOf(i));
            r.version = m_fieldsVersion;
        }
        return r.fields;
    }
    //! The names of the fields, in order.
    QStringList FieldNames() const;
    //! True when fields were declared to last over close and open.
    bool HasPersistentFields() const noexcept { return m_persistentFields; }
    //! Declares a field that lasts over close and open (only while closed); rows read later are
    //! matched to these fields by name.
    TField &addField(const TFieldDef &def);
    //! Drops the declared fields (only while closed).
    void clearFields();

    // --- Moving -----------------------------------------------------------------------------

    //! To the first row.
    void First();
    //! To the last row.
    void Last();
    //! To the next row; Eof when there is none.
    void Next();
    //! To the previous row; Bof when there is none.
    void Prior();
    //! Moves by that many rows; returns how many it moved.
    int MoveBy(int distance);
    //! True at the start (after First, or Prior on the first row).
    bool Bof() const noexcept { return m_bof; }
    //! True at the end (after Next on the last row) and on an empty dataset.
    bool Eof() const noexcept { return m_eof; }
    //! True when no row passes the range and the filter.
    bool IsEmpty() const noexcept;
    //! Rows that pass the range and the filter (a new row not yet posted is not counted).
    int RecordCount() const noexcept;
    //! 1-based position of the current row; 0 when there is none.
    int RecNo() const noexcept;
    //! Goes to a 1-based position.
    void setRecNo(int value);

    // --- Editing ----------------------------------------------------------------------------

    //! A new row after the last one.
    void Append();
    //! A new row before the current one.
    void Insert();
    //! Edits the current row (an empty dataset gets a new row instead).
    void Edit();
    //! Stores the row being edited or inserted; raises when a required field is null.
    void Post();
    //! Drops the edit or the new row.
    void Cancel();
    //! Deletes the current row.
    void Delete();
    //! Posts a changed row, drops an unchanged edit; nothing in browse state.
    void CheckBrowseMode();
    //! True when a value changed since the edit or insert began.
    bool Modified() const noexcept { return m_modified; }
    //! True when the dataset accepts changes.
    virtual bool CanModify() const { return true; }

    // --- Searching --------------------------------------------------------------------------

    //! Goes to the first row whose fields ("A;B") equal the values; false leaves the cursor.
    bool Locate(const QString &keyFields, const TVariantArray &keyValues, TLocateOptions options = 0);
    //! Locate with one key field.
    bool Locate(const QString &keyFields, const FbValue &keyValue, TLocateOptions options = 0);

    //! The current row, to come back to.
    TBookmark GetBookmark() const noexcept;
    //! Back to a kept row; raises EDatabaseError when it is gone or filtered out.
    void GotoBookmark(const TBookmark &bookmark);
    //! True when the kept row can be gone back to.
    bool BookmarkValid(const TBookmark &bookmark) const noexcept;

    // --- Filtering --------------------------------------------------------------------------

    //! The filter expression ("T301_IND_OPER = 0 and T301_COD_MOD = '55'").
    const QString &Filter() const noexcept { return m_filterText; }
    //! Sets the expression; while filtered it is parsed at once (raises on a bad expression,
    //! keeping the old one).
    void setFilter(const QString &text);
    //! True while the expression and OnFilterRecord select the rows.
    bool Filtered() const noexcept { return m_filtered; }
    //! Switches filtering; raises on a bad expression and stays unfiltered.
    void setFiltered(bool value);
    //! Options of the expression.
    TFilterOptions FilterOptions() const noexcept { return m_filterOptions; }
    //! Sets the options of the expression.
    void setFilterOptions(TFilterOptions options);

    // --- Controls ---------------------------------------------------------------------------

    //! Data links hear nothing until the matching EnableControls.
    void DisableControls() noexcept { ++m_disableCount; }
    //! Data links hear again; they are told the dataset changed when something happened.
    void EnableControls();
    //! True while controls are disabled.
    bool ControlsDisabled() const noexcept { return m_disableCount > 0; }

    // --- Events -----------------------------------------------------------------------------

    TDataSetNotifyEvent BeforeOpen;   //!< before the rows are read
    TDataSetNotifyEvent AfterOpen;    //!< after the rows were read
    TDataSetNotifyEvent BeforeClose;  //!< before closing
    TDataSetNotifyEvent AfterClose;   //!< after closing
    TDataSetNotifyEvent BeforeInsert; //!< before a new row (raise EAbort to refuse it quietly)
    TDataSetNotifyEvent AfterInsert;  //!< after a new row began
    TDataSetNotifyEvent BeforeEdit;   //!< before an edit
    TDataSetNotifyEvent AfterEdit;    //!< after an edit began
    TDataSetNotifyEvent BeforePost;   //!< before a row is stored
    TDataSetNotifyEvent AfterPost;    //!< after a row was stored
    TDataSetNotifyEvent BeforeCancel; //!< before an edit or new row is dropped
    TDataSetNotifyEvent AfterCancel;  //!< after it was dropped
    TDataSetNotifyEvent BeforeDelete; //!< before a row is deleted
    TDataSetNotifyEvent AfterDelete;  //!< after a row was deleted
    TDataSetNotifyEvent BeforeScroll; //!< before the cursor moves
    TDataSetNotifyEvent AfterScroll;  //!< after the cursor moved
    TDataSetNotifyEvent OnNewRecord;  //!< fills a new row (state insert)
    TFilterRecordEvent OnFilterRecord; //!< decides on each row while filtered

    // --- Rows for grids ---------------------------------------------------------------------

    //! Rows a grid shows: RecordCount plus the new row while inserting.
    int viewRowCount() const noexcept { return int(m_view.size()); }
    //! The grid row of the cursor (0-based), -1 when there is none.
    int viewRow() const noexcept { return m_cursor; }
    //! The display text of a field at a grid row, without moving the cursor.
    QString displayTextAt(int row, const TField &field) const;
    //! The edit text of a field at a grid row, without moving the cursor.
    QString textAt(int row, const TField &field) const;
    //! The value of a field at a grid row, without moving the cursor.
    FbValue valueAt(int row, const TField &field) const;
    //! The change pending on a grid row.
    TUpdateStatus updateStatusAt(int row) const;

protected:
    friend class TField;
    friend class TDataSource;
    friend class TDataSetProvider;
    friend class TFilterExpression;
    using Record = dataset_internal::Record;

    //! Reads the rows; called by Open after BeforeOpen.
    virtual void doOpen() = 0;
    //! Called by Close after the rows were dropped.
    virtual void doClose() {}
    //! Called after a row was posted, deleted or the log merged or cancelled.
    virtual void changeLogChanged() {}
    //! A new row was begun; lets a detail copy its master's key.
    virtual void initNewRecord() {}

    // For the sources: the structure and the rows.
    //! Removes the fields that do not last over close and open.
    void clearDynamicFields();
    //! Appends a field for the rows about to be read.
    TField &createField(const TFieldDef &def);
    //! Drops every row and the change log.
    void clearRecords();
    //! Appends a row read from a source, its values already in the fields' form.
    void appendLoadedRecord(std::vector<FbValue> &&values);
    //! The values of the only row, read from a source and unchanged, to be read anew in place
    //! (a new identity; no current row until refreshView); null when the dataset holds anything
    //! else, and the caller clears it and appends.
    std::vector<FbValue> *refillLoadedRecord();
    //! Reserves room for rows about to be read.
    void reserveRecords(size_t count);
    //! Makes the dataset open on the rows read (state browse, view built, first row).
    void activate();
    //! Builds the view again keeping the current row when it stays visible.
    void refreshView();
    //! Sets the key fields of the index order (empty: the natural order).
    void setIndexFields(const std::vector<int> &fields);
    //! Finds the first visible row whose first index fields equal the values; -1 if none.
    int findKey(const TVariantArray &values) const;
    //! Goes to a view row with the scroll events.
    void moveTo(int row);
    //! Tells the links.
    void notify(int event, TField *field = nullptr);
    //! Rows of the change log in the order the changes were made.
    std::vector<Record *> pendingChanges() const;
    //! Number of rows with a pending change.
    int changeCount() const noexcept;
    //! Makes every pending change part of the rows as read.
    void mergeChangeLog();
    //! Undoes every pending change.
    void cancelChangeLog();
    //! The change pending on the current row.
    TUpdateStatus currentUpdateStatus() const noexcept;
    //! Every live row, in natural order.
    const std::vector<std::unique_ptr<Record>> &records() const noexcept { return m_records; }
    //! Raises unless open.
    void checkActive() const;
    //! A message prefixed with the dataset's name.
    QString withName(const QString &message) const;
    //! Raises EDatabaseError prefixed with the dataset's name.
    [[noreturn]] void fail(const QString &message) const;

private:
    friend class TClientDataSet;
    enum NotifyEvent { evActive, evChanged, evScrolled, evRecord, evEditing, evLayout };

    // Field access for TField.
    const FbValue &fieldValue(int index) const;
    void setFieldValue(TField &field, FbValue &&value);

    void doBeforeScroll();
    void doAfterScroll();
    void call(const TDataSetNotifyEvent &event);
    void beginNewRecord(bool append);
    bool accepts(Record &record);
    bool acceptsFilter(Record &record);
    void buildView();
    void placeInView(Record *record, int preferred);
    void compileFilter(const QString &text, bool active);
    int compareRecords(const Record *a, const Record *b) const;
    void removeFromView(int row);
    void setState(TDataSetState state);
    TField &addFieldObject(const TFieldDef &def, bool persistent);
    const Record *rowRecord(int row) const;
    //! What read() gives with the fields reading row `row` (the cursor's own row as it stands).
    template <typename Read>
    QString readAt(int row, Read read) const;

    QString m_name;
    TDataSetState m_state = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> m_fields;
    QHash<QString, int> m_fieldIndex;
    struct ResolvedFields
    {
        quint64 version = 0;
        std::vector<TField *> fields;
    };
    //! Bumped whenever the field list changes: every resolved list is stale then.
    quint64 m_fieldsVersion = 1;
    mutable QHash<quint64, ResolvedFields> m_resolved;
    bool m_persistentFields = false;

    std::vector<std::unique_ptr<Record>> m_records;
    std::vector<std::unique_ptr<Record>> m_deleted;
    std::vector<Record *> m_view;
    int m_cursor = -1;
    bool m_bof = true;
    bool m_eof = true;
    quint64 m_nextId = 1;
    quint64 m_nextSeq = 1;

    // The row being edited or inserted.
    std::vector<FbValue> m_buffer;
    std::unique_ptr<Record> m_newRecord;
    bool m_appending = false;
    bool m_modified = false;

    // A row the fields show instead of the current one (filters, grids).
    mutable const Record *m_readOverride = nullptr;

    QString m_filterText;
    bool m_filtered = false;
    TFilterOptions m_filterOptions = 0;
    std::unique_ptr<TFilterExpression> m_filter;

    std::vector<int> m_indexFields;
    std::vector<int> m_rangeFields;
    TVariantArray m_rangeValues;
    bool m_rangeActive = false;

    int m_disableCount = 0;
    bool m_pendingNotify = false;
    std::vector<TDataSource *> m_sources;
};

} // namespace tavir

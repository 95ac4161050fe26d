/*
 * Keeps a set of rows in memory and gives them a cursor, editing with a buffer, search, filter,
 * range, index order and a change log. m_records owns the live rows in natural order and m_deleted
 * the removed ones, while m_view holds bare pointers to the rows that pass range and filter, in
 * index order; m_cursor is a position in m_view. Writes go to m_buffer until Post moves them into
 * the row and records the change. Events travel from TDataSet::notify to the attached TDataSource
 * objects, and from each of those to its TDataLink objects and form handlers. Moving, searching
 * and filtering first settle a pending edit through CheckBrowseMode.
 */
#include "platform/dataset/data_set.h"

#include "platform/firebird/fb_error.h"
#include "platform/dataset/data_values_p.h"
#include "platform/dataset/filter_expression.h"
#include "platform/dataset/record_p.h"

#include <algorithm>

namespace tavir {

using namespace dataset_internal;

namespace {

// Runs a handler from a copy, so a handler may replace itself.
template <typename F, typename... Args>
void fire(const F &handler, Args &&...args)
{
    if (handler) {
        F copy = handler;
        copy(std::forward<Args>(args)...);
    }
}

// Restores a value on every exit path.
template <typename T>
class Restore
{
public:
    // The old value is copied in the initialiser list, before the body overwrites the slot, so
    // nested uses on the same slot unwind in reverse order.
    Restore(T &slot, T value) : m_slot(slot), m_saved(slot) { m_slot = value; }
    ~Restore() { m_slot = m_saved; }
    // A copy would write the saved value back a second time, at the wrong moment.
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &m_slot;
    T m_saved;
};

} // namespace

namespace dataset_internal {

// Splits a list on semicolons, trimming each part and dropping blank ones: "A; B;;" gives "A" and
// "B". The order is kept, because Locate pairs names with values by position.
QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &part : names.split(u';'))
        if (!part.trimmed().isEmpty())
            out.append(part.trimmed());
    return out;
}

// Brings a search value to a form that compareValues can set against the field's stored values.
// Returns false when the value cannot be expressed in the field's type, which Locate treats as "no
// row matches" and not as an error.
bool locateKey(const TField &field, const FbValue &value, FbValue &out)
{
    const TFieldType t = field.DataType();
    const bool textField = t == TFieldType::ftString || t == TFieldType::ftMemo;
    // Null is a legitimate key and stays null, whatever the field's type.
    if (value.isNull()) {
        out = FbValue();
        return true;
    }
    if (textField) {
        out = value.type() == FbValue::Type::Text ? value : FbValue(value.toText());
        return true;
    }
    // Plain numbers sought in non-date fields skip field.convert and reach the comparison as
    // given. Booleans, and numbers meant for date or time fields, go on to the conversion below.
    if (isNumber(value) && value.type() != FbValue::Type::Boolean && t != TFieldType::ftDate
        && t != TFieldType::ftDateTime && t != TFieldType::ftTimeStamp && t != TFieldType::ftTime) {
        out = value;
        return true;
    }
    // Text for a decimal or currency field is parsed straight to FbNumeric; text that does not
    // parse ends the search without a match.
    if (value.type() == FbValue::Type::Text
        && (t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd || t == TFieldType::ftCurrency)) {
        FbNumeric n;
        if (!numericFromText(value.toText(), -1, n))
            return false;
        out = FbValue(n);
        return true;
    }
    // Only TavirError means "does not convert"; other exceptions pass through to the caller.
    try {
        out = field.convert(value);
        return true;
    } catch (const TavirError &) {
        return false;
    }
}

} // namespace dataset_internal

// ---------------------------------------------------------------------------------------------
// TDataLink

TDataLink::~TDataLink()
{
    // The source keeps a bare pointer to the link, so the link must leave the list before it dies.
    if (m_source)
        m_source->removeLink(this);
}

// Moves the link from one source's list to the other's and then reports once, when both lists and
// m_source agree. Setting the same source again does nothing, and null detaches.
void TDataLink::setDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->removeLink(this);
    m_source = source;
    if (m_source)
        m_source->addLink(this);
    activeChanged();
}

TDataSet *TDataLink::DataSet() const noexcept
{
    return m_source ? m_source->DataSet() : nullptr;
}

bool TDataLink::Active() const noexcept
{
    // A non-null data set implies a non-null m_source, which is why m_source can be dereferenced
    // without its own check.
    const TDataSet *ds = DataSet();
    return ds && ds->Active() && m_source->Enabled();
}

// ---------------------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TDataSet *dataSet)
{
    setDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    // The data set forgets this source first, so events raised by the links below cannot come back
    // to an object being destroyed.
    if (m_dataSet) {
        auto &list = m_dataSet->m_sources;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_dataSet = nullptr;
    }
    // The links are told from a copy, with the list already empty and each m_source set to null
    // before its call. A link that picks another source in activeChanged therefore does not touch
    // this one.
    const std::vector<TDataLink *> links = m_links;
    m_links.clear();
    for (TDataLink *link : links) {
        link->m_source = nullptr;
        link->activeChanged();
    }
}

// Registers this source in the data set's m_sources, a list of bare pointers that owns nothing;
// whichever side dies first clears the other's pointer. Links hear activeChanged even if both data
// sets are open, since the rows behind them are different.
void TDataSource::setDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet) {
        auto &list = m_dataSet->m_sources;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->m_sources.push_back(this);
    // Iterates over a copy because a link may attach or detach links while it handles the call.
    const std::vector<TDataLink *> links = m_links;
    for (TDataLink *link : links)
        link->activeChanged();
}

void TDataSource::setEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    const std::vector<TDataLink *> links = m_links;
    for (TDataLink *link : links)
        link->activeChanged();
}

TDataSetState TDataSource::State() const noexcept
{
    return m_dataSet ? m_dataSet->State() : TDataSetState::dsInactive;
}

// Hands one event to the links and then to the form's handlers, so a handler runs after the links
// have reacted. A disabled source passes nothing on; setEnabled makes up for it with activeChanged
// when it is enabled again.
void TDataSource::notify(Event event, TField *field)
{
    if (!m_enabled)
        return;
    const std::vector<TDataLink *> links = m_links;
    for (TDataLink *link : links) {
        // A link removed by an earlier one during this round hears nothing more.
        if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
            continue;
        switch (event) {
        case Event::Active: link->activeChanged(); break;
        case Event::Changed: link->dataSetChanged(); break;
        case Event::Scrolled: link->dataSetScrolled(); break;
        case Event::Record: link->recordChanged(field); break;
        case Event::Editing: link->editingChanged(); break;
        // A field's picture changed: its boxes show the value again; the form's handlers hear nothing.
        case Event::Layout: link->recordChanged(field); break;
        }
    }
    // Opening, closing and edit state changes reach OnStateChange; moves, value changes and
    // rebuilt views reach OnDataChange, where the field may be null.
    if (event == Event::Editing || event == Event::Active)
        fire(OnStateChange, *this);
    if (event == Event::Scrolled || event == Event::Record || event == Event::Changed)
        fire(OnDataChange, *this, field);
}

void TDataSource::addLink(TDataLink *link)
{
    m_links.push_back(link);
}

void TDataSource::removeLink(TDataLink *link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

// ---------------------------------------------------------------------------------------------
// TDataSet: life and fields

TDataSet::TDataSet(const QString &name) : m_name(name) {}

TDataSet::~TDataSet()
{
    // Two passes: every source loses its pointer before any is notified, so a link that reacts to
    // the event finds DataSet() null instead of a half-destroyed object. The sources are called
    // directly, so a pending m_disableCount cannot hold this last event back.
    for (TDataSource *source : m_sources)
        source->m_dataSet = nullptr;
    for (TDataSource *source : std::vector<TDataSource *>(m_sources))
        source->notify(TDataSource::Event::Active, nullptr);
    m_sources.clear();
}

QString TDataSet::withName(const QString &message) const
{
    return m_name.isEmpty() ? message : m_name + QStringLiteral(": ") + message;
}

// Ends by throwing, and callers rely on that: Fields would otherwise index out of range and
// FieldByName would have nothing to return.
void TDataSet::fail(const QString &message) const
{
    throw EDatabaseError(withName(message), m_name);
}

void TDataSet::checkActive() const
{
    if (!Active())
        fail(QStringLiteral("operação não permitida com o conjunto de dados fechado."));
}

void TDataSet::call(const TDataSetNotifyEvent &event)
{
    fire(event, *this);
}

TField &TDataSet::Fields(int index) const
{
    if (index < 0 || index >= int(m_fields.size()))
        fail(QStringLiteral("índice de campo fora do intervalo (%1).").arg(index));
    return *m_fields[size_t(index)];
}

namespace {

// True when the name is plain ASCII already trimmed and upper-cased (the usual column name), so
// that it can be looked up as it is.
bool jaNormalizado(const QString &name)
{
    // An empty name has nothing to trim or convert, and front() and back() below need at least one
    // character.
    if (name.isEmpty())
        return true;
    // Spaces, tabs and control characters sit at or below 0x20. Wider blanks such as U+00A0 are
    // caught by the loop, which rejects everything from 0x7F up.
    if (name.front().unicode() <= 0x20 || name.back().unicode() <= 0x20)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x7F || (u >= u'a' && u <= u'z'))
            return false;
    }
    return true;
}

} // namespace

// Looks the name up regardless of case and outer blanks, since m_fieldIndex is keyed by the
// trimmed upper-case name. "ID" is searched as it is, while " id" is first turned into "ID". The
// index stores positions in m_fields, so both must change together. Returns null if there is no
// such field.
TField *TDataSet::FindField(const QString &name) const
{
    const auto it = jaNormalizado(name) ? m_fieldIndex.constFind(name) : m_fieldIndex.constFind(name.trimmed().toUpper());
    return it == m_fieldIndex.constEnd() ? nullptr : m_fields[size_t(*it)].get();
}

TField &TDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return *f;
    fail(QStringLiteral("Campo '%1' não encontrado.").arg(name));
}

QStringList TDataSet::FieldNames() const
{
    QStringList out;
    for (const auto &f : m_fields)
        out.append(f->FieldName());
    return out;
}

// Adds the field at the end of m_fields and enters it in the name index. Rejects blank names and
// names that differ from an existing one just by case or outer blanks. One persistent field marks
// the whole set as persistent, which makes clearDynamicFields leave it alone.
TField &TDataSet::addFieldObject(const TFieldDef &def, bool persistent)
{
    if (def.Name.trimmed().isEmpty())
        fail(QStringLiteral("o nome do campo não pode ficar em branco."));
    if (FindField(def.Name))
        fail(QStringLiteral("o campo '%1' já existe.").arg(def.Name));
    // The size is read before the push, so it is the new field's own position, the one used to
    // index row values and m_buffer.
    m_fields.push_back(std::unique_ptr<TField>(new TField(*this, def, int(m_fields.size()))));
    m_fieldIndex.insert(def.Name.trimmed().toUpper(), int(m_fields.size()) - 1);
    // Raised whenever the field list changes, so a holder of field positions or pointers can tell
    // that they are out of date.
    ++m_fieldsVersion;
    if (persistent)
        m_persistentFields = true;
    return *m_fields.back();
}

TField &TDataSet::addField(const TFieldDef &def)
{
    if (Active())
        fail(QStringLiteral("não é possível declarar campos com o conjunto de dados aberto."));
    // Fields left from an earlier opening are not mixed with declared ones: the first declaration
    // discards them.
    if (!m_persistentFields && !m_fields.empty())
        clearDynamicFields();
    return addFieldObject(def, true);
}

void TDataSet::clearFields()
{
    if (Active())
        fail(QStringLiteral("não é possível remover campos com o conjunto de dados aberto."));
    m_fields.clear();
    m_fieldIndex.clear();
    ++m_fieldsVersion;
    m_persistentFields = false;
}

TField &TDataSet::createField(const TFieldDef &def)
{
    TFieldDef d = def;
    // A query may give two columns the same name: the later ones get a suffix.
    for (int n = 1; FindField(d.Name); ++n)
        d.Name = def.Name + QStringLiteral("_%1").arg(n);
    return addFieldObject(d, false);
}

// Drops the fields made for one opening; declared fields survive Close and a failed Open.
void TDataSet::clearDynamicFields()
{
    if (m_persistentFields)
        return;
    m_fields.clear();
    m_fieldIndex.clear();
    ++m_fieldsVersion;
}

// ---------------------------------------------------------------------------------------------
// Rows

void TDataSet::clearRecords()
{
    // The view goes first, as it points into the records freed next. A cursor of -1 with both end
    // flags set is the state of an empty set.
    m_view.clear();
    m_records.clear();
    m_deleted.clear();
    m_newRecord.reset();
    m_buffer.clear();
    m_cursor = -1;
    m_bof = m_eof = true;
}

// Offers the storage of a single loaded row for reuse, sparing a new allocation. Returns null,
// with nothing changed, unless the set is browsing exactly one untouched row with no deletions and
// no edit under way. On success the caller overwrites the returned values and must have the view
// rebuilt, because it is left empty with the cursor at -1.
std::vector<FbValue> *TDataSet::refillLoadedRecord()
{
    if (m_state != TDataSetState::dsBrowse || m_records.size() != 1 || !m_deleted.empty() || m_newRecord
        || !m_buffer.empty())
        return nullptr;
    Record &rec = *m_records.front();
    if (rec.status != TUpdateStatus::usUnmodified || !rec.original.empty() || rec.values.size() != m_fields.size())
        return nullptr;
    m_view.clear();
    m_cursor = -1;
    m_bof = m_eof = true;
    // A fresh id makes bookmarks taken on the old contents stop matching.
    rec.id = m_nextId++;
    rec.loadOrder = 1;
    rec.changeSeq = 0;
    return &rec.values;
}

void TDataSet::reserveRecords(size_t count)
{
    m_records.reserve(count);
}

void TDataSet::appendLoadedRecord(std::vector<FbValue> &&values)
{
    auto rec = std::make_unique<Record>();
    rec->values = std::move(values);
    // Guarantees one value per field, padding with nulls or cutting the excess, because field
    // positions index this vector without a check.
    rec->values.resize(m_fields.size());
    rec->id = m_nextId++;
    // Loaded rows are numbered from 1; cancelChangeLog sorts by this number to restore the
    // original order. The row is not visible until buildView runs.
    rec->loadOrder = m_records.size() + 1;
    m_records.push_back(std::move(rec));
}

void TDataSet::activate()
{
    // The filter is compiled before the state changes, so a filter that fails to parse leaves the
    // set inactive. It needs the fields to exist already, as the expression is parsed against this
    // data set.
    if (m_filtered)
        compileFilter(m_filterText, true);
    m_state = TDataSetState::dsBrowse;
    buildView();
    m_cursor = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notify(evActive);
}

// ---------------------------------------------------------------------------------------------
// Opening

void TDataSet::setActive(bool value)
{
    if (value)
        Open();
    else
        Close();
}

// Runs BeforeOpen, loads, and then AfterOpen. A failure while loading or activating undoes
// everything back to closed and rethrows, without AfterOpen. An exception from AfterOpen itself
// lies outside the try and leaves the set open.
void TDataSet::Open()
{
    if (Active())
        return;
    call(BeforeOpen);
    try {
        clearRecords();
        doOpen();
        // doOpen may have activated the set itself; doing it twice would send evActive twice.
        if (!Active())
            activate();
    } catch (...) {
        m_state = TDataSetState::dsInactive;
        clearRecords();
        clearDynamicFields();
        throw;
    }
    call(AfterOpen);
    // Checked again because the AfterOpen handler may have closed the set.
    if (Active() && !IsEmpty())
        doAfterScroll();
}

// BeforeClose still sees the rows and a pending edit. After it, an unposted edit is dropped with
// the buffer and not saved. m_filterText and m_filtered stay, so the next activate compiles the
// filter again.
void TDataSet::Close()
{
    if (!Active())
        return;
    call(BeforeClose);
    m_state = TDataSetState::dsInactive;
    m_modified = false;
    clearRecords();
    // The compiled filter, index and range refer to fields by position, and the next opening may
    // bring other fields.
    m_filter.reset();
    m_indexFields.clear();
    m_rangeFields.clear();
    m_rangeValues.clear();
    m_rangeActive = false;
    clearDynamicFields();
    doClose();
    notify(evActive);
    call(AfterClose);
}

// ---------------------------------------------------------------------------------------------
// Moving

void TDataSet::doBeforeScroll()
{
    call(BeforeScroll);
}

void TDataSet::doAfterScroll()
{
    call(AfterScroll);
}

bool TDataSet::IsEmpty() const noexcept
{
    return RecordCount() == 0;
}

// Counts the rows that passed range and filter, not the loaded total. A row still being inserted
// occupies a place in m_view but is not counted until it is posted.
int TDataSet::RecordCount() const noexcept
{
    if (!Active())
        return 0;
    return int(m_view.size()) - (m_newRecord ? 1 : 0);
}

// Positions are one-based for callers; 0 means there is no current row.
int TDataSet::RecNo() const noexcept
{
    return m_cursor < 0 ? 0 : m_cursor + 1;
}

void TDataSet::setRecNo(int value)
{
    checkActive();
    // Done before the range check, since posting or cancelling can change both the size of the
    // view and the cursor.
    CheckBrowseMode();
    if (value < 1 || value > int(m_view.size()) || value - 1 == m_cursor)
        return;
    moveTo(value - 1);
}

// Goes to a row the caller has already checked against m_view. Both end flags are cleared, even
// for the first or last row.
void TDataSet::moveTo(int row)
{
    doBeforeScroll();
    m_cursor = row;
    m_bof = m_eof = false;
    notify(evScrolled);
    doAfterScroll();
}

void TDataSet::First()
{
    checkActive();
    CheckBrowseMode();
    doBeforeScroll();
    m_cursor = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notify(evScrolled);
    doAfterScroll();
}

void TDataSet::Last()
{
    checkActive();
    CheckBrowseMode();
    doBeforeScroll();
    m_cursor = int(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.empty();
    notify(evScrolled);
    doAfterScroll();
}

// Moves by a signed distance, stopping at the ends, and returns the distance really covered. With
// 5 rows and the cursor at 3, MoveBy(4) aims at 7, stops at 4, sets m_eof and returns 1. Reaching
// the last row exactly leaves m_eof false; it takes a step beyond it, which lets a loop that runs
// until the end still process that row.
int TDataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    // Nothing happens, and no scroll event fires, for a zero distance or when the flag of that end
    // is already set.
    if (!((distance > 0 && !m_eof) || (distance < 0 && !m_bof)))
        return 0;
    m_bof = m_eof = false;
    doBeforeScroll();
    // Read after BeforeScroll, whose handler may have changed the rows.
    const int size = int(m_view.size());
    long target = long(m_cursor) + distance;
    if (target >= size) {
        target = size - 1;
        m_eof = true;
    }
    if (target < 0) {
        target = size == 0 ? -1 : 0;
        m_bof = true;
    }
    const int moved = int(target - m_cursor);
    m_cursor = int(target);
    notify(evScrolled);
    doAfterScroll();
    return moved;
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// ---------------------------------------------------------------------------------------------
// Editing

void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notify(evEditing);
}

// Puts an empty row into the view, at the end or before the current row, and opens it for editing.
// The row is owned by m_newRecord and stays out of m_records until Post, so Cancel just has to
// take it out of the view.
void TDataSet::beginNewRecord(bool append)
{
    checkActive();
    if (!CanModify())
        fail(QStringLiteral("o conjunto de dados não pode ser alterado."));
    CheckBrowseMode();
    call(BeforeInsert);
    doBeforeScroll();
    auto rec = std::make_unique<Record>();
    rec->id = m_nextId++;
    rec->values.assign(m_fields.size(), FbValue());
    rec->status = TUpdateStatus::usInserted;
    const int pos = append || m_cursor < 0 ? int(m_view.size()) : m_cursor;
    m_view.insert(m_view.begin() + pos, rec.get());
    m_cursor = pos;
    m_newRecord = std::move(rec);
    // The view already contains the new row, so a size of 1 means it was empty before and the
    // insertion counts as an append.
    m_appending = append || m_view.size() == 1;
    m_buffer.assign(m_fields.size(), FbValue());
    m_bof = m_eof = false;
    setState(TDataSetState::dsInsert);
    // The set is already in insert state here, so values assigned by the handler land in m_buffer.
    // If anything throws, the row is withdrawn and browsing resumes before the exception goes on.
    try {
        initNewRecord();
        call(OnNewRecord);
    } catch (...) {
        m_view.erase(m_view.begin() + m_cursor);
        m_newRecord.reset();
        m_buffer.clear();
        if (m_cursor >= int(m_view.size()))
            m_cursor = int(m_view.size()) - 1;
        m_eof = m_view.empty();
        setState(TDataSetState::dsBrowse);
        notify(evChanged);
        throw;
    }
    // Initial values do not count as user changes: CheckBrowseMode cancels a new row that nobody
    // touched instead of posting it.
    m_modified = false;
    call(AfterInsert);
    notify(evChanged);
    doAfterScroll();
}

void TDataSet::Append()
{
    beginNewRecord(true);
}

void TDataSet::Insert()
{
    beginNewRecord(false);
}

void TDataSet::Edit()
{
    checkActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    if (!CanModify())
        fail(QStringLiteral("o conjunto de dados não pode ser alterado."));
    // There is no row to edit in an empty view, so editing starts a new one.
    if (m_view.empty()) {
        Insert();
        return;
    }
    call(BeforeEdit);
    // A copy: the stored row keeps its old values until Post, which is what makes Cancel cheap.
    m_buffer = m_view[size_t(m_cursor)]->values;
    m_modified = false;
    setState(TDataSetState::dsEdit);
    call(AfterEdit);
}

// Checks required fields, moves the buffer into the row, logs the change and then puts the row
// where index, range and filter want it. An exception from BeforePost or the required check leaves
// the edit open with its buffer intact. Does nothing outside edit and insert.
void TDataSet::Post()
{
    checkActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    call(BeforePost);
    // The handler may have posted or cancelled the edit itself.
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    for (const auto &f : m_fields)
        if (f->Required() && m_buffer[size_t(f->Index())].isNull())
            throw EDatabaseError(QStringLiteral("O campo '%1' deve ser preenchido.").arg(f->DisplayLabel()), m_name);
    // The pointer stays good below: moving the unique_ptr into m_records does not move the row it
    // owns.
    Record *rec = m_view[size_t(m_cursor)];
    if (m_state == TDataSetState::dsInsert) {
        rec->values = std::move(m_buffer);
        rec->changeSeq = m_nextSeq++;
        // Its place in the natural order: after the row shown before it, else before the row
        // shown after it, else at the end.
        auto ptr = std::move(m_newRecord);
        auto at = m_records.end();
        // Suppose a filter shows A and C out of A, B, C and a row is inserted on C. The row shown
        // before it is A, so m_records becomes A, new, B, C.
        if (!m_appending) {
            const Record *before = m_cursor > 0 ? m_view[size_t(m_cursor - 1)] : nullptr;
            const Record *after = m_cursor + 1 < int(m_view.size()) ? m_view[size_t(m_cursor + 1)] : nullptr;
            auto find = [&](const Record *r) {
                return std::find_if(m_records.begin(), m_records.end(), [r](const auto &p) { return p.get() == r; });
            };
            if (before)
                at = std::next(find(before));
            else if (after)
                at = find(after);
        }
        m_records.insert(at, std::move(ptr));
    } else {
        bool changed = false;
        // An edit that leaves every value equal must not mark the row as modified.
        for (size_t i = 0; i < m_buffer.size() && !changed; ++i)
            changed = !(m_buffer[i] == rec->values[i]);
        if (changed) {
            // The original values and the sequence number are taken at the first change alone.
            // Later edits keep them, and an inserted row stays inserted, however often it is
            // edited.
            if (rec->status == TUpdateStatus::usUnmodified) {
                rec->original = rec->values;
                rec->status = TUpdateStatus::usModified;
                rec->changeSeq = m_nextSeq++;
            }
            rec->values = std::move(m_buffer);
        }
    }
    m_buffer.clear();
    m_modified = false;
    // The state is set directly, without setState, so that evEditing goes out after the row has
    // reached its final place.
    m_state = TDataSetState::dsBrowse;
    // With no index, range or filter the row is already in the right place.
    if (!m_indexFields.empty() || m_rangeActive || m_filtered)
        placeInView(rec, m_cursor);
    notify(evEditing);
    changeLogChanged();
    notify(evChanged);
    call(AfterPost);
}

// Takes the row at position preferred out of the view and puts it back where it belongs, moving
// the cursor with it. A row that no longer passes range or filter stays out, and the cursor falls
// on the row that followed it, or on the last one.
void TDataSet::placeInView(Record *record, int preferred)
{
    removeFromView(preferred);
    if (!accepts(*record)) {
        if (m_cursor >= int(m_view.size()))
            m_cursor = int(m_view.size()) - 1;
        m_eof = m_view.empty();
        return;
    }
    int pos = preferred;
    if (!m_indexFields.empty()) {
        // The row had to leave the view first, since the search needs the remaining rows in order.
        // It goes after its equals: a 20 placed among 10, 20, 20, 30 lands at position 3.
        const auto it = std::upper_bound(m_view.begin(), m_view.end(), record,
                                         [this](const Record *a, const Record *b) { return compareRecords(a, b) < 0; });
        pos = int(it - m_view.begin());
    }
    pos = std::clamp(pos, 0, int(m_view.size()));
    m_view.insert(m_view.begin() + pos, record);
    m_cursor = pos;
}

void TDataSet::removeFromView(int row)
{
    m_view.erase(m_view.begin() + row);
}

void TDataSet::Cancel()
{
    checkActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    call(BeforeCancel);
    // The new row is removed and the cursor keeps its number. After Insert that is the row it
    // stood on before; after Append the number is past the end, so it becomes the last row.
    if (m_state == TDataSetState::dsInsert) {
        m_view.erase(m_view.begin() + m_cursor);
        m_newRecord.reset();
        if (m_cursor >= int(m_view.size()))
            m_cursor = int(m_view.size()) - 1;
        m_eof = m_view.empty();
        m_bof = m_view.empty();
    }
    m_buffer.clear();
    m_modified = false;
    setState(TDataSetState::dsBrowse);
    notify(evChanged);
    call(AfterCancel);
}

// Removes the current row from the view and moves it to m_deleted for the change log. In insert
// state it merely cancels the new row. A pending edit is thrown away without the cancel events.
void TDataSet::Delete()
{
    checkActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty())
        fail(QStringLiteral("operação não permitida num conjunto de dados vazio."));
    if (!CanModify())
        fail(QStringLiteral("o conjunto de dados não pode ser alterado."));
    if (m_state == TDataSetState::dsEdit) {
        m_buffer.clear();
        m_modified = false;
        setState(TDataSetState::dsBrowse);
    }
    call(BeforeDelete);
    doBeforeScroll();
    Record *rec = m_view[size_t(m_cursor)];
    m_view.erase(m_view.begin() + m_cursor);
    auto it = std::find_if(m_records.begin(), m_records.end(), [rec](const auto &p) { return p.get() == rec; });
    // Ownership is taken out of the slot before the erase, which would otherwise destroy the row.
    std::unique_ptr<Record> owned = std::move(*it);
    m_records.erase(it);
    // An inserted row that is deleted leaves no trace in the log. A modified row already holds its
    // loaded values in original, so these are captured just for an unmodified one. The new
    // sequence number puts the deletion at the time it happened.
    if (owned->status != TUpdateStatus::usInserted) {
        if (owned->status == TUpdateStatus::usUnmodified)
            owned->original = owned->values;
        owned->status = TUpdateStatus::usDeleted;
        owned->changeSeq = m_nextSeq++;
        m_deleted.push_back(std::move(owned));
    }
    if (m_cursor >= int(m_view.size()))
        m_cursor = int(m_view.size()) - 1;
    m_bof = false;
    m_eof = m_view.empty();
    changeLogChanged();
    notify(evChanged);
    call(AfterDelete);
    doAfterScroll();
}

// Settles a pending edit before an operation that needs a stable row: posts it if a value was set,
// otherwise cancels it. If Post throws, the calling operation is abandoned and the edit stays
// open.
void TDataSet::CheckBrowseMode()
{
    checkActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

// ---------------------------------------------------------------------------------------------
// Values

const FbValue &TDataSet::fieldValue(int index) const
{
    static const FbValue kNull;
    // The order of sources matters. An override from readAt or a filter handler wins, then the
    // edit buffer, then the stored row.
    if (m_readOverride)
        return m_readOverride->values[size_t(index)];
    if ((m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) && size_t(index) < m_buffer.size())
        return m_buffer[size_t(index)];
    // The cursor is checked because the view can shrink before the cursor is adjusted: setFilter
    // sends evChanged between buildView and First.
    if (m_cursor >= 0 && m_cursor < int(m_view.size()))
        return m_view[size_t(m_cursor)]->values[size_t(index)];
    return kNull;
}

// Writes to the edit buffer and not to the stored row. The set must be in edit or insert state, as
// m_buffer is empty otherwise. Links are told before the field's OnChange handler runs.
void TDataSet::setFieldValue(TField &field, FbValue &&value)
{
    m_buffer[size_t(field.Index())] = std::move(value);
    m_modified = true;
    notify(evRecord, &field);
    fire(field.OnChange, field);
}

const TDataSet::Record *TDataSet::rowRecord(int row) const
{
    if (row < 0 || row >= int(m_view.size()))
        return nullptr;
    return m_view[size_t(row)];
}

// Runs a field's own formatting for another row by pointing m_readOverride at it for the duration
// of the call, without moving the cursor or firing events. A row outside the view yields an empty
// string.
template <typename Read>
QString TDataSet::readAt(int row, Read read) const
{
    // The current row is read without the override, so that unposted values in m_buffer show.
    if (row == m_cursor)
        return read();
    const Record *r = rowRecord(row);
    if (!r)
        return {};
    Restore<const Record *> override(m_readOverride, r);
    return read();
}

QString TDataSet::displayTextAt(int row, const TField &field) const
{
    return readAt(row, [&field] { return field.DisplayText(); });
}

QString TDataSet::textAt(int row, const TField &field) const
{
    return readAt(row, [&field] { return field.Text(); });
}

FbValue TDataSet::valueAt(int row, const TField &field) const
{
    if (row == m_cursor)
        return field.Value();
    const Record *r = rowRecord(row);
    return r ? r->values[size_t(field.Index())] : FbValue();
}

TUpdateStatus TDataSet::updateStatusAt(int row) const
{
    const Record *r = rowRecord(row);
    return r ? r->status : TUpdateStatus::usUnmodified;
}

// ---------------------------------------------------------------------------------------------
// Searching

bool TDataSet::Locate(const QString &keyFields, const FbValue &keyValue, TLocateOptions options)
{
    return Locate(keyFields, TVariantArray{keyValue}, options);
}

// Scans the view from the top and moves to the first row in which every field matches its value.
// Returns false, with the cursor unmoved, if none does. BeforeScroll fires for any search that
// gets past the argument checks, AfterScroll just for a hit. Rows hidden by range or filter are
// not found.
bool TDataSet::Locate(const QString &keyFields, const TVariantArray &keyValues, TLocateOptions options)
{
    checkActive();
    CheckBrowseMode();
    const QStringList names = splitNames(keyFields);
    std::vector<const TField *> fields;
    for (const QString &n : names)
        fields.push_back(&FieldByName(n));
    if (fields.empty() || fields.size() != keyValues.size())
        fail(QStringLiteral("a busca tem %1 campo(s) e %2 valor(es).").arg(fields.size()).arg(keyValues.size()));
    // The values in the form of their fields; a value that does not convert matches nothing.
    TVariantArray keys;
    bool convertible = true;
    for (size_t i = 0; i < fields.size() && convertible; ++i) {
        FbValue key;
        convertible = locateKey(*fields[i], keyValues[i], key);
        keys.push_back(key);
    }
    doBeforeScroll();
    if (!convertible)
        return false;
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    for (size_t row = 0; row < m_view.size(); ++row) {
        const Record *r = m_view[row];
        bool match = true;
        for (size_t i = 0; i < fields.size() && match; ++i) {
            const FbValue &a = r->values[size_t(fields[i]->Index())];
            const FbValue &b = keys[i];
            // Case and partial matching apply when both sides are text; other pairs must compare
            // equal in full.
            if (a.type() == FbValue::Type::Text && b.type() == FbValue::Type::Text) {
                const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
                match = partial ? a.toText().startsWith(b.toText(), cs) : a.toText().compare(b.toText(), cs) == 0;
            } else {
                match = compareValues(a, b) == 0;
            }
        }
        if (match) {
            m_cursor = int(row);
            m_bof = m_eof = false;
            notify(evScrolled);
            doAfterScroll();
            return true;
        }
    }
    return false;
}

// Identifies the row by id and not by position, so the bookmark survives sorting and filtering. A
// row being inserted gives an empty bookmark.
TBookmark TDataSet::GetBookmark() const noexcept
{
    if (!Active() || m_cursor < 0 || m_state == TDataSetState::dsInsert)
        return {};
    return TBookmark{m_view[size_t(m_cursor)]->id};
}

// A row hidden by the current range or filter counts as not valid, because the view is what gets
// searched.
bool TDataSet::BookmarkValid(const TBookmark &bookmark) const noexcept
{
    if (!Active() || !bookmark.isValid())
        return false;
    return std::any_of(m_view.begin(), m_view.end(), [&](const Record *r) { return r->id == bookmark.id; });
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    checkActive();
    CheckBrowseMode();
    for (size_t row = 0; row < m_view.size(); ++row) {
        if (m_view[row]->id == bookmark.id && bookmark.isValid()) {
            moveTo(int(row));
            return;
        }
    }
    fail(QStringLiteral("registro não encontrado."));
}

// Binary search for the first row whose leading index fields equal the given values; -1 if there
// is none. Needs a view sorted by m_indexFields. With an index on two fields and one value given,
// k is 1 and the second field is ignored. Values beyond the index fields are ignored too.
int TDataSet::findKey(const TVariantArray &values) const
{
    const size_t k = std::min(values.size(), m_indexFields.size());
    if (k == 0)
        return -1;
    auto cmp = [&](const Record *r) {
        for (size_t i = 0; i < k; ++i) {
            const int c = compareValues(r->values[size_t(m_indexFields[i])], values[i]);
            if (c != 0)
                return c;
        }
        return 0;
    };
    // The null argument is a placeholder; the key sought is carried by cmp.
    const auto it = std::lower_bound(m_view.begin(), m_view.end(), nullptr,
                                     [&](const Record *r, std::nullptr_t) { return cmp(r) < 0; });
    if (it == m_view.end() || cmp(*it) != 0)
        return -1;
    return int(it - m_view.begin());
}

// ---------------------------------------------------------------------------------------------
// View: range, filter and index order

int TDataSet::compareRecords(const Record *a, const Record *b) const
{
    for (int f : m_indexFields) {
        const int c = compareValues(a->values[size_t(f)], b->values[size_t(f)]);
        if (c != 0)
            return c;
    }
    return 0;
}

// A row must pass both the compiled expression and the OnFilterRecord handler. The handler reads
// the candidate through m_readOverride, so fields show that row and not the current one, and the
// state is dsFilter meanwhile. State and override are restored even if the handler throws.
bool TDataSet::acceptsFilter(Record &record)
{
    if (m_filter && !m_filter->accepts(record.values))
        return false;
    if (OnFilterRecord) {
        // A handler that never touches the flag keeps the row.
        bool accept = true;
        const TDataSetState saved = m_state;
        Restore<const Record *> read(m_readOverride, &record);
        m_state = TDataSetState::dsFilter;
        try {
            fire(OnFilterRecord, *this, accept);
        } catch (...) {
            m_state = saved;
            throw;
        }
        m_state = saved;
        return accept;
    }
    return true;
}

// The range asks for equality on each of its fields and is tested first, so a row outside it never
// reaches the filter handler.
bool TDataSet::accepts(Record &record)
{
    if (m_rangeActive) {
        for (size_t i = 0; i < m_rangeFields.size(); ++i)
            if (compareValues(record.values[size_t(m_rangeFields[i])], m_rangeValues[i]) != 0)
                return false;
    }
    return !m_filtered || acceptsFilter(record);
}

// Rebuilds m_view from m_records and leaves the cursor to the caller. A row still being inserted
// belongs to m_newRecord, so a rebuild would leave it out.
void TDataSet::buildView()
{
    m_view.clear();
    m_view.reserve(m_records.size());
    if (!m_rangeActive && !m_filtered) {
        for (const auto &r : m_records)
            m_view.push_back(r.get());
    } else {
        for (const auto &r : m_records)
            if (accepts(*r))
                m_view.push_back(r.get());
    }
    // The stable sort keeps rows with equal keys in their natural order.
    if (!m_indexFields.empty())
        std::stable_sort(m_view.begin(), m_view.end(),
                         [this](const Record *a, const Record *b) { return compareRecords(a, b) < 0; });
}

// Rebuilds the view and stays on the same row by its id, since its position may have changed. If
// the row is gone from the view, the cursor goes to the first one.
void TDataSet::refreshView()
{
    if (!Active())
        return;
    const quint64 current = m_cursor >= 0 && m_cursor < int(m_view.size()) ? m_view[size_t(m_cursor)]->id : 0;
    buildView();
    m_cursor = m_view.empty() ? -1 : 0;
    for (size_t row = 0; row < m_view.size(); ++row) {
        if (m_view[row]->id == current) {
            m_cursor = int(row);
            break;
        }
    }
    m_bof = m_cursor <= 0;
    m_eof = m_view.empty();
    notify(evChanged);
}

// Inactive or blank text means no expression, leaving the decision to OnFilterRecord. If parsing
// throws, the previous m_filter is untouched because the assignment never happens.
void TDataSet::compileFilter(const QString &text, bool active)
{
    if (!active || text.trimmed().isEmpty()) {
        m_filter.reset();
        return;
    }
    m_filter = TFilterExpression::parse(text, *this, m_filterOptions);
}

void TDataSet::setFilter(const QString &text)
{
    if (Active() && m_filtered) {
        CheckBrowseMode();
        // Compiled before the text is stored, so a bad expression leaves both the old text and the
        // old filter in force. When the filter is not in use the text is just kept, and errors in
        // it surface on activation.
        compileFilter(text, true);
        m_filterText = text;
        buildView();
        notify(evChanged);
        First();
        return;
    }
    m_filterText = text;
}

void TDataSet::setFiltered(bool value)
{
    if (value == m_filtered)
        return;
    if (!Active()) {
        m_filtered = value;
        return;
    }
    CheckBrowseMode();
    // The flag is set after compiling, so a filter that fails to parse cannot be left switched on.
    compileFilter(m_filterText, value);
    m_filtered = value;
    buildView();
    notify(evChanged);
    First();
}

void TDataSet::setFilterOptions(TFilterOptions options)
{
    const TFilterOptions old = m_filterOptions;
    // compileFilter reads the member, so the options must be in place first; hence the rollback
    // when parsing fails.
    m_filterOptions = options;
    if (Active() && m_filtered) {
        try {
            compileFilter(m_filterText, true);
        } catch (...) {
            m_filterOptions = old;
            throw;
        }
        buildView();
        notify(evChanged);
        First();
    }
}

// Takes field positions, the most significant first; an empty list returns the view to natural
// order.
void TDataSet::setIndexFields(const std::vector<int> &fields)
{
    m_indexFields = fields;
    refreshView();
}

// ---------------------------------------------------------------------------------------------
// Change log

std::vector<TDataSet::Record *> TDataSet::pendingChanges() const
{
    std::vector<Record *> out;
    for (const auto &r : m_records)
        if (r->status != TUpdateStatus::usUnmodified)
            out.push_back(r.get());
    for (const auto &r : m_deleted)
        out.push_back(r.get());
    std::stable_sort(out.begin(), out.end(), [](const Record *a, const Record *b) { return a->changeSeq < b->changeSeq; });
    return out;
}

// Counts changed rows, not edits: a row posted three times counts once.
int TDataSet::changeCount() const noexcept
{
    int n = int(m_deleted.size());
    for (const auto &r : m_records)
        if (r->status != TUpdateStatus::usUnmodified)
            ++n;
    return n;
}

TUpdateStatus TDataSet::currentUpdateStatus() const noexcept
{
    if (m_state == TDataSetState::dsInsert)
        return TUpdateStatus::usInserted;
    if (m_cursor < 0 || m_cursor >= int(m_view.size()))
        return TUpdateStatus::usUnmodified;
    return m_view[size_t(m_cursor)]->status;
}

// Accepts the current values as the new baseline: originals and deleted rows are dropped, and
// cancelChangeLog can no longer go back beyond this point.
void TDataSet::mergeChangeLog()
{
    quint64 order = 0;
    for (const auto &r : m_records) {
        r->status = TUpdateStatus::usUnmodified;
        r->original.clear();
        r->original.shrink_to_fit();
        r->changeSeq = 0;
        // Renumbering by present position gives inserted rows a place in the load order too, which
        // a later cancelChangeLog sorts by.
        r->loadOrder = ++order;
    }
    m_deleted.clear();
    changeLogChanged();
    notify(evChanged);
}

// Returns to the last loaded or merged state: a pending edit is dropped, inserted rows vanish,
// modified ones regain their original values and deleted ones come back.
void TDataSet::cancelChangeLog()
{
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) {
        if (m_state == TDataSetState::dsInsert) {
            m_view.erase(m_view.begin() + m_cursor);
            m_newRecord.reset();
        }
        m_buffer.clear();
        m_modified = false;
        setState(TDataSetState::dsBrowse);
    }
    const quint64 current = m_cursor >= 0 && m_cursor < int(m_view.size()) ? m_view[size_t(m_cursor)]->id : 0;
    const int oldCursor = m_cursor;
    // Emptied before the records are rearranged, as inserted rows are about to be freed and the
    // view would still point at them.
    m_view.clear();
    std::vector<std::unique_ptr<Record>> kept;
    kept.reserve(m_records.size() + m_deleted.size());
    for (auto &r : m_records) {
        if (r->status == TUpdateStatus::usInserted)
            continue;
        if (r->status == TUpdateStatus::usModified) {
            r->values = std::move(r->original);
            r->original.clear();
        }
        r->status = TUpdateStatus::usUnmodified;
        r->changeSeq = 0;
        kept.push_back(std::move(r));
    }
    for (auto &r : m_deleted) {
        r->values = std::move(r->original);
        r->original.clear();
        r->status = TUpdateStatus::usUnmodified;
        r->changeSeq = 0;
        kept.push_back(std::move(r));
    }
    m_deleted.clear();
    // Deleted rows were added at the end; the load order puts them back. Rows 1, 2, 3 with 2
    // deleted are gathered as 1, 3, 2 and sorted to 1, 2, 3.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a->loadOrder < b->loadOrder; });
    m_records = std::move(kept);
    buildView();
    // If the current row was an inserted one it no longer exists, so the cursor stays near its old
    // position; otherwise the loop finds the row by id.
    m_cursor = m_view.empty() ? -1 : std::clamp(oldCursor, 0, int(m_view.size()) - 1);
    for (size_t row = 0; row < m_view.size(); ++row) {
        if (m_view[row]->id == current) {
            m_cursor = int(row);
            break;
        }
    }
    m_bof = m_cursor <= 0;
    m_eof = m_view.empty();
    changeLogChanged();
    notify(evChanged);
}

// ---------------------------------------------------------------------------------------------
// Controls

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_pendingNotify) {
        m_pendingNotify = false;
        notify(evChanged);
    }
}

// Translates the internal event code and passes it to each source. While controls are disabled it
// merely remembers that something happened; the kind of event and the field are not kept.
void TDataSet::notify(int event, TField *field)
{
    if (m_disableCount > 0) {
        m_pendingNotify = true;
        return;
    }
    TDataSource::Event e = TDataSource::Event::Changed;
    switch (event) {
    case evActive: e = TDataSource::Event::Active; break;
    case evChanged: e = TDataSource::Event::Changed; break;
    case evScrolled: e = TDataSource::Event::Scrolled; break;
    case evRecord: e = TDataSource::Event::Record; break;
    case evEditing: e = TDataSource::Event::Editing; break;
    case evLayout: e = TDataSource::Event::Layout; break;
    default: break;
    }
    // Works on a copy and checks each source against the live list, because a handler may detach
    // or destroy a source that has not been reached yet.
    const std::vector<TDataSource *> sources = m_sources;
    for (TDataSource *s : sources)
        if (std::find(m_sources.begin(), m_sources.end(), s) != m_sources.end())
            s->notify(e, field);
}

} // namespace tavir

/*
 * Moves rows between a client dataset and the database in both directions. On the way in, a query
 * is run, its columns are matched to the target's fields, and the origin and update flags of those
 * fields are recorded along with the table they can be written back to. On the way out, that
 * record (or the SQL text when there is none) decides the table and columns, and each pending
 * change becomes one parameterized insert, update or delete. Prepared statements and primary keys
 * are cached between calls, and statements are checked against the current attachment before
 * reuse. The caller of the write path supplies the transaction and commits it.
 */
#include "platform/dataset/data_set_provider.h"

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_sql.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/query_p.h"
#include "platform/dataset/record_p.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"

#include <algorithm>

namespace tavir {

using namespace dataset_internal;

// ---------------------------------------------------------------------------------------------
// Queries

namespace dataset_internal {

// Derives a dataset field from a query column. An integer column with a scale becomes an exact
// decimal, so an Integer of scale 2 gives ftFMTBcd with Size 2 and Precision 9; with no scale it
// keeps its plain integer type.
TFieldDef fieldDefFor(const FbColumnInfo &column)
{
    using Kind = FbColumnInfo::Kind;
    TFieldDef def;
    def.Name = column.name;
    // `digits` is the precision reported for a scaled column of that storage size; it is ignored
    // when the scale is zero.
    auto exact = [&](TFieldType plain, int digits) {
        if (column.scale > 0) {
            def.DataType = TFieldType::ftFMTBcd;
            def.Size = column.scale;
            def.Precision = digits;
        } else {
            def.DataType = plain;
        }
    };
    switch (column.kind) {
    case Kind::Text:
        def.DataType = TFieldType::ftString;
        def.Size = column.length;
        break;
    case Kind::SmallInt: exact(TFieldType::ftSmallint, 4); break;
    case Kind::Integer: exact(TFieldType::ftInteger, 9); break;
    case Kind::BigInt: exact(TFieldType::ftLargeint, 18); break;
    case Kind::Float:
    case Kind::Double: def.DataType = TFieldType::ftFloat; break;
    case Kind::Date: def.DataType = TFieldType::ftDate; break;
    case Kind::Time: def.DataType = TFieldType::ftTime; break;
    case Kind::Timestamp: def.DataType = TFieldType::ftDateTime; break;
    case Kind::Boolean: def.DataType = TFieldType::ftBoolean; break;
    case Kind::TextBlob: def.DataType = TFieldType::ftMemo; break;
    case Kind::Blob:
    // Bytes share ftBlob with real blobs, so resolveTarget marks both as blob columns and applyRow
    // keeps them out of the where clause unless they are flagged as key.
    case Kind::Bytes: def.DataType = TFieldType::ftBlob; break;
    case Kind::Other: def.DataType = TFieldType::ftUnknown; break;
    }
    return def;
}

// Walks the names the statement uses, not the ones supplied: a name missing from `params` is set
// to a default FbValue, and surplus params are ignored.
void bindParams(FbStatement &statement, const TParams &params)
{
    for (const QString &name : statement.parameterNames()) {
        const TParam *p = params.FindParam(name);
        statement.setParameter(name, p ? p->boundValue() : FbValue());
    }
}

// Runs a query and streams it through two callbacks: `describe` once, before the first row and
// even when there are no rows, then `row` for each row. With `prepared`, the statement stays in
// the caller's slot for the next run; without it, the statement lives for this call.
void runQuery(TSQLConnection &connection, const QString &sql, const TParams &params,
              const std::function<void(const FbRow &)> &describe, const std::function<void(const FbRow &)> &row,
              std::unique_ptr<FbStatement> *prepared)
{
    FbAttachment &att = connection.attachment();
    auto body = [&](FbTransaction &tr) {
        std::unique_ptr<FbStatement> local;
        std::unique_ptr<FbStatement> &slot = prepared ? *prepared : local;
        // The slot is reused when both the SQL text and the attachment match; otherwise a new
        // statement is prepared in its place.
        if (!slot || slot->sql() != sql || !slot->belongsTo(att))
            slot = std::make_unique<FbStatement>(tr, sql);
        FbStatement &stmt = *slot;
        // A reused statement may still hold the values of its previous run, so they are dropped
        // before binding.
        stmt.clearParameters();
        bindParams(stmt, params);
        FbResultSet rs = stmt.openCursor(tr);
        describe(rs);
        while (rs.next())
            row(rs);
    };
    // An open transaction is joined, so the query sees its uncommitted changes, and it is left
    // open because its owner decides how it ends.
    if (FbTransaction *current = att.currentTransaction()) {
        body(*current);
        return;
    }
    // With no current transaction the read gets its own, read-only one. The result set is local to
    // `body`, so it is gone before the commit.
    FbTransactionOptions options;
    options.readOnly = true;
    FbTransaction tr(att, FbTransaction::Scope::Autonomous, options);
    body(tr);
    tr.commit();
}

// Finds the table after the first "from" outside parentheses, quotes and comments; an empty result
// means no table could be named. "select extract(year from D) from sales" gives SALES, because the
// inner "from" sits at depth 1. A subselect after "from" gives an empty name, since "(" is not a
// word character.
QString tableOfSelect(const QString &sql)
{
    const QStringView s(sql);
    int depth = 0;
    qsizetype i = 0;
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    while (i < s.size()) {
        // An unchanged index means there is nothing to skip here; otherwise scanning resumes after
        // the literal or comment, so its parentheses and words do not count.
        const qsizetype skipped = sqlSkipQuotedOrComment(s, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const QChar c = s[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // Whole-word checks on both sides of "from" in the next branch keep names such as
            // DATE_FROM or FROMAGE from matching.
            --depth;
        } else if (depth == 0 && (c == u'f' || c == u'F') && (i == 0 || !isWordChar(s[i - 1]))
                   && s.mid(i, 4).compare(u"from", Qt::CaseInsensitive) == 0
                   && (i + 4 >= s.size() || !isWordChar(s[i + 4]))) {
            qsizetype j = i + 4;
            while (j < s.size() && s[j].isSpace())
                ++j;
            // A quoted name keeps its case; a missing closing quote yields an empty name.
            if (j < s.size() && s[j] == u'"') {
                const qsizetype end = s.indexOf(u'"', j + 1);
                return end < 0 ? QString() : s.mid(j + 1, end - j - 1).toString();
            }
            const qsizetype start = j;
            while (j < s.size() && isWordChar(s[j]))
                ++j;
            // Firebird stores unquoted names in upper case, and fetch compares this result
            // directly with the relation name of each column.
            return s.mid(start, j - start).toString().toUpper();
        }
        ++i;
    }
    return {};
}

} // namespace dataset_internal

// ---------------------------------------------------------------------------------------------
// TDeltaRecord

TDeltaRecord::TDeltaRecord(TDataSet &dataSet, Record &record, std::vector<TProviderFlags> &flags)
    : m_dataSet(dataSet), m_record(record), m_flags(flags)
{
}

int TDeltaRecord::FieldCount() const noexcept
{
    return m_dataSet.FieldCount();
}

QString TDeltaRecord::FieldName(int index) const
{
    return m_dataSet.Fields(index).FieldName();
}

// Position of the field in the dataset, which is also its position in the record's values and in
// the flags vector.
int TDeltaRecord::index(const QString &fieldName) const
{
    return m_dataSet.FieldByName(fieldName).Index();
}

// A deleted record has no new values, so the result is a default FbValue although the record still
// holds its data.
FbValue TDeltaRecord::NewValue(const QString &fieldName) const
{
    if (m_record.status == TUpdateStatus::usDeleted)
        return {};
    return m_record.values[size_t(index(fieldName))];
}

// An inserted record has no old values. For others, an empty `original` means no earlier copy was
// kept, so the current values serve as the old ones.
FbValue TDeltaRecord::OldValue(const QString &fieldName) const
{
    if (m_record.status == TUpdateStatus::usInserted)
        return {};
    const auto &old = m_record.original.empty() ? m_record.values : m_record.original;
    return old[size_t(index(fieldName))];
}

TProviderFlags TDeltaRecord::ProviderFlags(const QString &fieldName) const
{
    return m_flags[size_t(index(fieldName))];
}

// Changes the vector applyRow copied for this record, so the new flags affect the statement for
// this row and not the following ones.
void TDeltaRecord::setProviderFlags(const QString &fieldName, TProviderFlags flags)
{
    m_flags[size_t(index(fieldName))] = flags;
}

// ---------------------------------------------------------------------------------------------
// TDataSetProvider

struct TDataSetProvider::Column
{
    // Index into the dataset's fields, the record's values and the per-field flags alike.
    int field = -1;
    QString name;
    // Blob columns are left out of the optional where conditions; see applyRow.
    bool blob = false;
};

// Where the changes of one applyUpdates call go: worked out once by resolveTarget, then shared
// unchanged by all its rows.
struct TDataSetProvider::Target
{
    QString table;
    std::vector<Column> columns;
    std::vector<TProviderFlags> flags; // per field of the dataset; 0 for fields not written
};

TDataSetProvider::TDataSetProvider(const QString &name) : Name(name) {}

TDataSetProvider::~TDataSetProvider() = default;

// Cached statements and keys belong to the previous dataset's connection, so they are dropped. The
// fetch statement is checked separately by runQuery at its next use.
void TDataSetProvider::setDataSet(TSQLDataSet *dataSet)
{
    m_dataSet = dataSet;
    m_statements.clear();
    m_keys.clear();
}

TSQLConnection &TDataSetProvider::connection() const
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("%1: conjunto de dados SQL do provedor não definido.").arg(Name), Name);
    if (!m_dataSet->SQLConnection())
        throw EDatabaseError(QStringLiteral("%1: conexão não definida.").arg(m_dataSet->Name()), Name);
    return *m_dataSet->SQLConnection();
}

// Adds quotes without doubling any inside the name, so names must have passed checkSqlIdentifier
// first, as resolveTarget ensures for the table and its columns.
QString TDataSetProvider::quote(const QString &name) const
{
    return Options & poUseQuoteChar ? u'"' + name + u'"' : name;
}

// Key columns of a table, looked up in the database once and then served from the cache, an empty
// key included. A key changed in the database shows up after setDataSet clears the cache.
QStringList TDataSetProvider::primaryKey(const QString &table)
{
    const auto it = m_keys.constFind(table);
    if (it != m_keys.constEnd())
        return *it;
    TSQLConnection &con = connection();
    con.checkConnected();
    const QStringList key = con.attachment().primaryKeyOf(table);
    m_keys.insert(table, key);
    return key;
}

// Runs the command and fills `target`. Persistent fields are matched to columns by name; otherwise
// the fields are created from the columns. Besides the rows, it leaves behind what resolveTarget
// needs later: field origins, flags and the update table.
void TDataSetProvider::fetch(TClientDataSet &target)
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("%1: conjunto de dados SQL do provedor não definido.").arg(Name), Name);
    TSQLConnection &con = connection();
    con.checkConnected();
    QString sql = m_dataSet->CommandText();
    // A command of the target's own that differs from the provider's is refused unless
    // poAllowCommandText is set; an identical one needs no permission.
    if (!target.CommandText().isEmpty() && target.CommandText() != sql) {
        if (!(Options & poAllowCommandText))
            throw EDatabaseError(QStringLiteral("%1: o provedor %2 não aceita o comando do conjunto de dados.")
                                     .arg(target.Name(), Name),
                                 Name);
        sql = target.CommandText();
    }
    if (sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: comando SQL não definido.").arg(target.Name()), Name);
    // The two parameter sets are not merged: if the target has any parameter, its set is used
    // whole.
    const TParams &params = target.Params().Count() > 0 ? target.Params() : m_dataSet->Params();
    const QString table = tableOfSelect(sql);
    // A name that is not a valid identifier gets no key lookup, and its fields then receive no key
    // flag here.
    const QStringList key = table.isEmpty() || !isValidSqlIdentifier(table) ? QStringList() : primaryKey(table);
    bool tableSeen = false;
    // Field index for each result column, or -1 for a column that is not stored. It is filled
    // while describing and read for every row.
    std::vector<int> map;
    const bool persistent = target.HasPersistentFields();
    runQuery(
        con, sql, params,
        [&](const FbRow &columns) {
            for (int i = 0; i < columns.columnCount(); ++i) {
                const FbColumnInfo info = columns.columnInfo(i);
                TField *f = nullptr;
                if (persistent) {
                    f = target.FindField(info.name);
                    // A persistent field takes the first column of its name. With fields A and B,
                    // "select A, B, A" maps to 0, 1, -1.
                    if (!f || std::find(map.begin(), map.end(), f->Index()) != map.end()) {
                        map.push_back(-1);
                        continue;
                    }
                } else {
                    f = &target.createField(fieldDefFor(info));
                }
                map.push_back(f->Index());
                f->setOrigin(info.relation, info.field);
                // True for a column read straight from the table the select names; expressions and
                // columns of joined tables fail this test.
                const bool own = !table.isEmpty() && info.relation == table;
                tableSeen = tableSeen || own;
                // Persistent fields keep the flags they were given and can gain pfInKey, while
                // created fields get their flags from scratch.
                if (persistent) {
                    if (own && key.contains(info.field))
                        f->setProviderFlags(f->ProviderFlags() | pfInKey);
                } else if (own) {
                    f->setProviderFlags(pfInUpdate | pfInWhere | (key.contains(info.field) ? TProviderFlags(pfInKey) : TProviderFlags(0)));
                    f->setRequired(!info.nullable);
                } else {
                    // No flags: a column from elsewhere can be shown but takes no part in writing.
                    f->setProviderFlags(0);
                }
            }
            // Extra columns are tolerated, but a persistent field without a column is reported
            // before any row is loaded.
            if (persistent)
                for (int i = 0; i < target.FieldCount(); ++i)
                    if (std::find(map.begin(), map.end(), i) == map.end())
                        target.fail(QStringLiteral("Campo '%1' não encontrado.").arg(target.Fields(i).FieldName()));
        },
        [&](const FbRow &row) {
            // Sized by field, not by column, because a persistent layout may order the fields
            // differently and skip columns.
            std::vector<FbValue> values(static_cast<size_t>(target.FieldCount()));
            for (int i = 0; i < row.columnCount(); ++i) {
                const int f = map[size_t(i)];
                if (f < 0)
                    continue;
                FbValue v = row.value(i);
                // A persistent field may differ in type from its column, so the value is
                // converted; a created field was derived from the column and takes the value as it
                // is.
                values[size_t(f)] = persistent ? target.Fields(f).convert(v, false) : std::move(v);
            }
            target.appendLoadedRecord(std::move(values));
        },
        &m_fetchStatement);
    // Left empty when no column came from the table itself; resolveTarget then falls back to
    // reading the table name from the SQL text.
    target.m_updateTable = tableSeen ? table : QString();
}

// Decides which table and columns the changes are written to. A table recorded by fetch takes
// precedence; without one the SQL is parsed, and an unidentified table raises EDatabaseError.
TDataSetProvider::Target TDataSetProvider::resolveTarget(TClientDataSet &source)
{
    Target t;
    const bool described = !source.m_updateTable.isEmpty();
    if (described) {
        t.table = source.m_updateTable;
    } else {
        QString sql = m_dataSet ? m_dataSet->CommandText() : QString();
        if ((Options & poAllowCommandText) && !source.CommandText().isEmpty())
            sql = source.CommandText();
        t.table = tableOfSelect(sql);
    }
    if (t.table.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: não foi possível identificar a tabela a atualizar.").arg(source.Name()),
                             Name);
    // Table and column names become part of the SQL text, where parameters cannot stand, so they
    // are checked before use.
    checkSqlIdentifier(t.table);
    t.flags.assign(size_t(source.FieldCount()), 0);
    bool anyKey = false;
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField &f = source.Fields(i);
        QString column;
        if (f.OriginTable().isEmpty()) {
            // Fields that came from no query (a dataset built in memory or read from a file)
            // are written by their own names; expressions of a described query are not.
            if (described || !f.OriginField().isEmpty())
                continue;
            // Upper case matches the way Firebird stores unquoted names, which the key comparison
            // further down relies on.
            column = f.FieldName().toUpper();
        } else if (f.OriginTable() == t.table) {
            column = f.OriginField();
        } else {
            continue;
        }
        checkSqlIdentifier(column);
        Column c;
        c.field = i;
        c.name = column;
        c.blob = f.DataType() == TFieldType::ftMemo || f.DataType() == TFieldType::ftBlob;
        t.columns.push_back(c);
        t.flags[size_t(i)] = f.ProviderFlags();
        anyKey = anyKey || (f.ProviderFlags() & pfInKey);
    }
    // A key flag on any written field suppresses the database lookup. Without one, the primary key
    // columns found among the written columns are flagged here, in the target and not on the
    // fields.
    if (!anyKey) {
        const QStringList key = primaryKey(t.table);
        for (const Column &c : t.columns)
            if (key.contains(c.name))
                t.flags[size_t(c.field)] |= pfInKey;
    }
    return t;
}

// Returns the cached statement for this exact SQL text, preparing it on first use. One entry from
// another attachment means the connection was replaced, so the whole cache is dropped.
FbStatement &TDataSetProvider::statement(FbTransaction &tr, const QString &sql)
{
    FbAttachment &att = connection().attachment();
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && !it->second->belongsTo(att)) {
        m_statements.clear();
        it = m_statements.end();
    }
    if (it == m_statements.end())
        it = m_statements.emplace(sql, std::make_unique<FbStatement>(tr, sql)).first;
    // Collects the distinct SQL texts used since applyUpdates last cleared the list, whether newly
    // prepared or taken from the cache.
    if (!m_prepared.contains(sql))
        m_prepared.append(sql);
    return *it->second;
}

// Writes one changed record. Returning normally counts as success, including when the event
// handled the row or nothing needed writing; failures leave as exceptions for applyUpdates to
// count.
void TDataSetProvider::applyRow(TClientDataSet &source, FbTransaction &tr, const Target &target, Record &record,
                                TUpdateKind kind)
{
    // A copy, so that flag changes made by BeforeUpdateRecord end with this row.
    std::vector<TProviderFlags> flags = target.flags;
    if (BeforeUpdateRecord) {
        TDeltaRecord delta(source, record, flags);
        bool applied = false;
        // Calling a copy keeps the callable alive even if the handler assigns a new one to the
        // event.
        auto handler = BeforeUpdateRecord;
        handler(*this, delta, kind, applied);
        if (applied)
            return;
    }
    const std::vector<FbValue> &now = record.values;
    const std::vector<FbValue> &old = record.original.empty() ? record.values : record.original;
    auto changed = [&](const Column &c) { return !(now[size_t(c.field)] == old[size_t(c.field)]); };

    std::vector<FbNamedValue> params;
    QString sql;
    const QString table = quote(target.table);
    if (kind == TUpdateKind::ukInsert) {
        QStringList names;
        QStringList values;
        for (const Column &c : target.columns) {
            const TProviderFlags f = flags[size_t(c.field)];
            // Null values are left out of the insert, so the column's default in the database
            // applies; an explicit null would override it.
            if (!(f & pfInUpdate) || now[size_t(c.field)].isNull())
                continue;
            names.append(quote(c.name));
            values.append(u':' + c.name);
            params.emplace_back(c.name, now[size_t(c.field)]);
        }
        // With every column left out there is no valid column list, so the row is inserted from
        // defaults alone.
        sql = names.isEmpty() ? QStringLiteral("insert into %1 default values").arg(table)
                              : QStringLiteral("insert into %1 (%2) values (%3)")
                                    .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    } else {
        QStringList set;
        std::vector<const Column *> setColumns;
        if (kind == TUpdateKind::ukModify) {
            for (const Column &c : target.columns)
                if ((flags[size_t(c.field)] & pfInUpdate) && changed(c))
                    setColumns.push_back(&c);
            // A modification that touches no updatable column needs no statement and is not an
            // error.
            if (setColumns.empty())
                return;
        }
        std::vector<const Column *> whereColumns;
        for (const Column &c : target.columns) {
            const TProviderFlags f = flags[size_t(c.field)];
            bool use = false;
            // Key columns take part in each mode. With upWhereChanged, a delete is located by key
            // alone, since the changed-column test applies to modifications.
            switch (UpdateMode) {
            case TUpdateMode::upWhereKeyOnly: use = f & pfInKey; break;
            case TUpdateMode::upWhereAll: use = (f & pfInKey) || ((f & pfInWhere) && !c.blob); break;
            case TUpdateMode::upWhereChanged:
                use = (f & pfInKey) || ((f & pfInWhere) && !c.blob && kind == TUpdateKind::ukModify && changed(c));
                break;
            }
            if (use)
                whereColumns.push_back(&c);
        }
        // Without a condition the statement would hit the whole table, so it is refused before any
        // SQL is built.
        if (whereColumns.empty())
            throw EDatabaseError(QStringLiteral("Não há campos chave para localizar o registro na tabela %1.").arg(target.table),
                                 Name);
        // The names of the old values must not meet a column being set.
        QString prefix = QStringLiteral("OLD_");
        // Setting OLD_ID while locating by ID would need :OLD_ID for two different values. One
        // more underscore makes the old value :OLD__ID, and the loop repeats until no name meets.
        auto clash = [&] {
            for (const Column *w : whereColumns)
                for (const Column *s : setColumns)
                    if (s->name.compare(prefix + w->name, Qt::CaseInsensitive) == 0)
                        return true;
            return false;
        };
        while (clash())
            prefix += u'_';
        for (const Column *c : setColumns) {
            set.append(quote(c->name) + QStringLiteral(" = :") + c->name);
            params.emplace_back(c->name, now[size_t(c->field)]);
        }
        QStringList where;
        for (const Column *c : whereColumns) {
            const FbValue &v = old[size_t(c->field)];
            // In SQL "= null" is not true for any row, so an old null needs "is null". This
            // changes the text, and so a separate statement is cached for each pattern of nulls.
            if (v.isNull()) {
                where.append(quote(c->name) + QStringLiteral(" is null"));
            } else {
                where.append(quote(c->name) + QStringLiteral(" = :") + prefix + c->name);
                params.emplace_back(prefix + c->name, v);
            }
        }
        const QString whereText = where.join(QStringLiteral(" and "));
        sql = kind == TUpdateKind::ukModify
                  ? QStringLiteral("update %1 set %2 where %3").arg(table, set.join(QStringLiteral(", ")), whereText)
                  : QStringLiteral("delete from %1 where %2").arg(table, whereText);
    }
    FbStatement &stmt = statement(tr, sql);
    // A cached statement needs no clearing here: the same SQL text has the same parameter names,
    // and each of them is set again.
    for (const auto &[name, value] : params)
        stmt.setParameter(name, value);
    stmt.execute(tr);
    if (kind != TUpdateKind::ukInsert) {
        // The count is known after the statement has run, so a row count refused below has already
        // changed the database; undoing it is left to the savepoint or the caller's transaction.
        const qint64 rows = stmt.rowsAffected();
        if (rows == 0)
            throw EDatabaseError(QStringLiteral("O registro não foi encontrado na tabela %1 ou foi alterado por outro usuário.")
                                     .arg(target.table),
                                 sql);
        if (rows > 1 && !(Options & poAllowMultiRecordUpdates))
            throw EDatabaseError(QStringLiteral("A gravação alteraria %1 registros da tabela %2; só um era esperado.")
                                     .arg(rows)
                                     .arg(target.table),
                                 sql);
    }
}

// Applies all pending changes inside the caller's transaction and returns the number of failed
// rows. With `savepoint`, any failure undoes the whole batch; without it, the rows that succeeded
// stay in the transaction for the caller to commit or roll back.
int TDataSetProvider::applyUpdates(TClientDataSet &source, FbTransaction &tr, int maxErrors, bool savepoint)
{
    m_prepared.clear();
    // Resolved before the savepoint is opened, so an exception here leaves nothing to close.
    const Target target = resolveTarget(source);
    // The loop works on these pointers while events run, so the records must stay in place until
    // it ends.
    const std::vector<Record *> changes = source.pendingChanges();
    QString name;
    if (savepoint) {
        // The counter gives nested calls on this provider different names: TAVIR_APLICA_1 outside,
        // TAVIR_APLICA_2 inside.
        name = QStringLiteral("TAVIR_APLICA_%1").arg(++m_savepoints);
        tr.executeImmediate(QStringLiteral("savepoint ") + name);
    }
    int errors = 0;
    auto closeSavepoint = [&](bool undo) {
        if (!savepoint)
            return;
        --m_savepoints;
        if (undo)
            tr.executeImmediate(QStringLiteral("rollback to savepoint ") + name);
        // Rolling back to a savepoint keeps it in place, so it is released in both cases. "only"
        // limits the release to this one, leaving later savepoints alone.
        tr.executeImmediate(QStringLiteral("release savepoint %1 only").arg(name));
    };
    try {
        for (Record *record : changes) {
            const TUpdateKind kind = record->status == TUpdateStatus::usInserted  ? TUpdateKind::ukInsert
                                     : record->status == TUpdateStatus::usDeleted ? TUpdateKind::ukDelete
                                                                                  : TUpdateKind::ukModify;
            // Both kinds of error are brought to one type and kept beyond the catch, so the event
            // runs after exception handling has ended. Other exceptions go to the outer catch and
            // end the batch.
            std::unique_ptr<EDatabaseError> failure;
            try {
                applyRow(source, tr, target, *record, kind);
            } catch (const EDatabaseError &e) {
                failure = std::make_unique<EDatabaseError>(e);
            } catch (const TavirError &e) {
                failure = std::make_unique<EDatabaseError>(e.message(), e.where());
            }
            if (!failure)
                continue;
            ++errors;
            TResolverResponse response = TResolverResponse::rrSkip;
            if (OnUpdateError) {
                auto handler = OnUpdateError;
                handler(*this, source, *failure, kind, response);
            }
            // A negative maxErrors sets no limit, 0 stops at the first failure and 2 at the third.
            // Any response other than rrAbort moves on to the next record.
            if (response == TResolverResponse::rrAbort || (maxErrors >= 0 && errors > maxErrors))
                break;
        }
    } catch (...) {
        try {
            closeSavepoint(true);
        } catch (...) {
            // The transaction is going anyway; the first error is the one to report.
        }
        throw;
    }
    // Errors within maxErrors let the loop continue but still cause the rollback here.
    closeSavepoint(errors > 0);
    return errors;
}

} // namespace tavir

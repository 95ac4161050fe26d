#pragma once

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_value.h"
#include "platform/dataset/field.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavir {

class FbStatement;
class FbTransaction;
class TClientDataSet;
class TDataSet;
class TSQLConnection;
class TSQLDataSet;

namespace dataset_internal {
struct Record;
}

//! The change a row carries to the database.
enum class TUpdateKind { ukModify, ukInsert, ukDelete };

//! Which fields the where clause of an update or delete compares.
enum class TUpdateMode {
    upWhereAll,     //!< every field marked pfInWhere, with the values read
    upWhereChanged, //!< the key fields and the fields that changed
    upWhereKeyOnly, //!< the key fields only
};

//! Options of the provider.
enum TProviderOption : unsigned {
    poAllowMultiRecordUpdates = 1, //!< an update or delete may touch more than one row
    poAllowCommandText = 2,        //!< the client dataset's command replaces the SQL dataset's
    poUseQuoteChar = 4,            //!< table and column names are written between double quotes
};
//! A set of TProviderOption values.
using TProviderOptions = unsigned;

//! What the provider does after a row failed.
enum class TResolverResponse {
    rrSkip,  //!< leave the row in the change log and go on with the next
    rrAbort, //!< leave the row in the change log and stop
};

//! The row being written, as BeforeUpdateRecord sees it: new and old values by field name,
//! and the provider flags it is written with (changes here last for this row only).
class TDeltaRecord
{
public:
    //! Number of fields.
    int FieldCount() const noexcept;
    //! Name of the field at a position.
    QString FieldName(int index) const;
    //! The value the row now has (null for a delete).
    FbValue NewValue(const QString &fieldName) const;
    //! The value the row had when read (null for an insert).
    FbValue OldValue(const QString &fieldName) const;
    //! The flags the field is written with.
    TProviderFlags ProviderFlags(const QString &fieldName) const;
    //! Changes the flags for this row (an empty set leaves the field out).
    void setProviderFlags(const QString &fieldName, TProviderFlags flags);

private:
    friend class TDataSetProvider;
    TDeltaRecord(TDataSet &dataSet, dataset_internal::Record &record, std::vector<TProviderFlags> &flags);
    int index(const QString &fieldName) const;

    TDataSet &m_dataSet;
    dataset_internal::Record &m_record;
    std::vector<TProviderFlags> &m_flags;
};

//! Reads the rows of a client dataset through an SQL dataset and writes its change log back:
//! one INSERT, UPDATE or DELETE per changed row with every value bound as a parameter, table
//! and column names taken from the engine's description of the query and checked. A row the
//! database refuses stays in the change log and is reported to OnUpdateError.
class TDataSetProvider
{
public:
    //! A row failed; the handler may ask to stop.
    using TUpdateErrorEvent = std::function<void(TDataSetProvider &Sender, TDataSet &DataSet, const EDatabaseError &E,
                                                 TUpdateKind UpdateKind, TResolverResponse &Response)>;
    //! Before a row is written; a handler that wrote it itself sets Applied.
    using TBeforeUpdateRecordEvent =
        std::function<void(TDataSetProvider &Sender, TDeltaRecord &Delta, TUpdateKind UpdateKind, bool &Applied)>;

    //! No SQL dataset yet.
    explicit TDataSetProvider(const QString &name = {});
    ~TDataSetProvider();
    TDataSetProvider(const TDataSetProvider &) = delete;
    TDataSetProvider &operator=(const TDataSetProvider &) = delete;

    //! The component's name.
    QString Name;
    //! The SQL dataset read from (not owned), or null.
    TSQLDataSet *DataSet() const noexcept { return m_dataSet; }
    //! Sets the SQL dataset read from.
    void setDataSet(TSQLDataSet *dataSet);
    //! Which fields a where clause compares.
    TUpdateMode UpdateMode = TUpdateMode::upWhereAll;
    //! The provider's options.
    TProviderOptions Options = 0;
    //! A row failed.
    TUpdateErrorEvent OnUpdateError;
    //! Before each row is written.
    TBeforeUpdateRecordEvent BeforeUpdateRecord;

    //! The SQL dataset's connection; raises EDatabaseError when there is none.
    TSQLConnection &connection() const;
    //! The statements prepared by the last apply, in the order first used (for logs).
    const QStringList &PreparedStatements() const noexcept { return m_prepared; }

    //! Reads the rows of the client dataset's command (or the SQL dataset's) into it.
    void fetch(TClientDataSet &target);
    //! Writes the change log of `source` in `tr`, in the order the changes were made; stops
    //! after more than maxErrors failures (maxErrors < 0: no limit). With `savepoint`, the
    //! writes of a failed apply are undone inside the transaction. Returns the failures.
    int applyUpdates(TClientDataSet &source, FbTransaction &tr, int maxErrors, bool savepoint);

    //! The primary key columns of a table as the database stores them, in key order.
    QStringList primaryKey(const QString &table);

private:
    struct Target;
    struct Column;
    Target resolveTarget(TClientDataSet &source);
    FbStatement &statement(FbTransaction &tr, const QString &sql);
    QString quote(const QString &name) const;
    void applyRow(TClientDataSet &source, FbTransaction &tr, const Target &target, dataset_internal::Record &record,
                  TUpdateKind kind);

    TSQLDataSet *m_dataSet = nullptr;
    std::map<QString, std::unique_ptr<FbStatement>> m_statements;
    // The last read's query, kept prepared: a detail reopened for every master row only rebinds.
    std::unique_ptr<FbStatement> m_fetchStatement;
    const void *m_statementsSession = nullptr;
    QHash<QString, QStringList> m_keys;
    QStringList m_prepared;
    int m_savepoints = 0;
};

} // namespace tavir

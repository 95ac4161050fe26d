#pragma once

#include "platform/firebird/fb_value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace Firebird {
class IMessageMetadata;
class IResultSet;
class IStatement;
}

namespace tavir {

class FbAttachment;
class FbTransaction;

namespace fb_internal {
struct Session;
struct TransactionState;
class Status;
}

//! How the engine described one column of a result: enough to build a typed field over it.
struct FbColumnInfo
{
    //! What the column holds.
    enum class Kind { Text, SmallInt, Integer, BigInt, Float, Double, Date, Time, Timestamp, Boolean, TextBlob, Blob, Bytes, Other };

    //! The column's name in the result (its alias).
    QString name;
    //! The table column it comes from, as stored; empty for an expression.
    QString field;
    //! The table it comes from, as stored; empty for an expression.
    QString relation;
    //! What it holds; exact numbers with decimals are SmallInt, Integer or BigInt with scale > 0.
    Kind kind = Kind::Other;
    //! Characters of a text column (bytes of an OCTETS one); 0 for the others.
    int length = 0;
    //! Decimals of an exact number.
    int scale = 0;
    //! True for CHAR (blank-padded) rather than VARCHAR.
    bool fixedLength = false;
    //! True when the column may hold null.
    bool nullable = true;
};

//! The columns of one row as the engine described them, and the row's values.
class FbRow
{
public:
    //! No columns.
    FbRow();
    ~FbRow();
    //! Rows move, never copy.
    FbRow(FbRow &&) noexcept;
    FbRow &operator=(FbRow &&) noexcept;

    //! Number of columns.
    int columnCount() const noexcept { return int(m_columns.size()); }
    //! The column's name as the statement gives it (its alias), upper-cased when unquoted.
    QString columnName(int column) const;
    //! The position of a column by name (any case); raises EDatabaseError when there is none.
    int columnIndex(const QString &name) const;
    //! How the engine described the column.
    FbColumnInfo columnInfo(int column) const;

    //! True when the column holds no value.
    bool isNull(int column) const;
    //! The column's value: texts through their character set (Windows-1252 for ours), exact
    //! numbers as integers or FbNumeric, text BLOBs as texts, other BLOBs as bytes.
    FbValue value(int column) const;
    //! value(column) into out; a text over a text is written in out's own text storage when it
    //! has one, not shared, with room for it, or else in a new one as wide as the column (up to a
    //! bound), so a reader walking many rows allocates nothing for it.
    void valueInto(int column, FbValue &out) const;
    //! The value of a column given by name.
    FbValue value(const QString &name) const { return value(columnIndex(name)); }

    //! The value as text (empty for null).
    QString asText(int column) const { return value(column).toText(); }
    //! The same, by column name.
    QString asText(const QString &name) const { return asText(columnIndex(name)); }
    //! The value as a 64-bit integer (0 for null).
    qint64 asInt64(int column) const;
    //! The same, by column name.
    qint64 asInt64(const QString &name) const { return asInt64(columnIndex(name)); }
    //! The value as a 32-bit integer (0 for null).
    int asInteger(int column) const;
    //! The same, by column name.
    int asInteger(const QString &name) const { return asInteger(columnIndex(name)); }
    //! The exact decimal (0 with the column's decimals for null).
    FbNumeric asNumeric(int column) const;
    //! The same, by column name.
    FbNumeric asNumeric(const QString &name) const { return asNumeric(columnIndex(name)); }
    //! The value as a double (0 for null).
    double asDouble(int column) const;
    //! The date (invalid for null).
    QDate asDate(int column) const;
    //! The same, by column name.
    QDate asDate(const QString &name) const { return asDate(columnIndex(name)); }
    //! The timestamp, carried as UTC with no time zone meant (invalid for null).
    QDateTime asDateTime(int column) const;

private:
    friend class FbStatement;
    friend class FbResultSet;
    friend class FbWriteBehind;
    struct Column
    {
        QString name;
        QString field;
        QString relation;
        bool nullable = true;
        unsigned type = 0;
        int subType = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charSet = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };
    void describe(Firebird::IMessageMetadata *meta);
    //! Takes the description another row already read from the same statement.
    void describeLike(const FbRow &other);
    const Column &column(int index) const;

    std::vector<Column> m_columns;
    std::vector<unsigned char> m_buffer;
    Firebird::IMessageMetadata *m_meta = nullptr;
    std::shared_ptr<fb_internal::Session> m_session;
    std::shared_ptr<fb_internal::TransactionState> m_tra;
};

//! The rows of an open query, read forward. Valid while its statement and transaction are.
class FbResultSet : public FbRow
{
public:
    //! Not open.
    FbResultSet();
    //! Closes the cursor.
    ~FbResultSet();
    //! Result sets move, never copy.
    FbResultSet(FbResultSet &&) noexcept;
    FbResultSet &operator=(FbResultSet &&) noexcept;

    //! Moves to the next row; false after the last.
    bool next();
    //! Closes the cursor; also done on destruction.
    void close();

private:
    friend class FbStatement;
    Firebird::IResultSet *m_cursor = nullptr;
};

//! A prepared statement. ":NAME" parameters (outside quotes and comments) become positional;
//! a name used twice takes one value. Values are always bound, never written into the text.
//! Prepared once, it can run many times and in other transactions of the same attachment.
class FbStatement
{
public:
    //! Prepares the statement with the transaction; raises EDatabaseError.
    FbStatement(FbTransaction &tr, const QString &sql);
    //! Prepares in the attachment's current transaction, or in a short one of its own.
    FbStatement(FbAttachment &attachment, const QString &sql);
    //! Frees the statement (or only our handle when its attachment is gone).
    ~FbStatement();
    FbStatement(const FbStatement &) = delete;
    FbStatement &operator=(const FbStatement &) = delete;

    //! The text as given.
    const QString &sql() const noexcept { return m_sql; }
    //! True when prepared on the attachment's present connection (not on an earlier one).
    bool belongsTo(const FbAttachment &attachment) const noexcept;
    //! Number of positional parameters.
    int parameterCount() const noexcept { return int(m_names.size()); }
    //! The distinct parameter names, in order of first use.
    QStringList parameterNames() const;
    //! The name of the parameter at a position (upper-cased; empty for a "?" of the text).
    const QString &parameterName(int position) const { return m_names.at(position); }
    //! True when the statement has a parameter of that name (any case).
    bool hasParameter(const QString &name) const;
    //! True when the parameter at a position is described as a whole number (an integer type
    //! without decimals), so that the engine stores an integer value given to it as it is.
    bool parameterIsWholeNumber(int position) const;
    //! Sets the value at a position (0-based).
    void setParameter(int position, const FbValue &value);
    //! Sets every position of a name (any case); raises EDatabaseError for an unknown name.
    void setParameter(const QString &name, const FbValue &value);
    //! Forgets every value: each must be set again before the next run.
    void clearParameters();

    //! True for a query (select) that must be read through openCursor.
    bool isQuery() const noexcept { return m_isQuery; }
    //! Runs a statement that is not a query. The values of RETURNING or EXECUTE PROCEDURE are
    //! in returned().
    void execute(FbTransaction &tr);
    //! The rows the last execute() inserted, changed or deleted (asked of the engine only now).
    qint64 rowsAffected();
    //! Opens a query.
    FbResultSet openCursor(FbTransaction &tr);
    //! The engine's plan of the prepared statement ("PLAN (T ORDER AK_T)"), as it reports it.
    QString plan();
    //! The output of the last execute() of a statement that returns values.
    const FbRow &returned() const noexcept { return m_returned; }

    //! The input message execute() would send, with the values set bound as it binds them (a
    //! BLOB written in tr): its description and bytes, both valid until the next bind; the
    //! description stays the same object while the values keep their types. For a request that
    //! takes this statement's parameters as its message (FbStoreLoop).
    struct Message
    {
        Firebird::IMessageMetadata *metadata = nullptr;
        const unsigned char *data = nullptr;
        unsigned length = 0;
    };
    Message bindMessage(FbTransaction &tr);

    //! The engine's statement, for code that talks to the engine directly.
    Firebird::IStatement *handle() const noexcept { return m_stmt; }

private:
    friend class FbWriteBehind;
    struct Plan
    {
        unsigned type = 0;
        int subType = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charSet = 0;
        bool operator==(const Plan &) const = default;
    };
    void prepare(FbTransaction &tr);
    Plan planFor(const Plan &described, const FbValue &value, const QByteArray &bytes) const;
    void bind(FbTransaction &tr);

    QString m_sql;
    QStringList m_names;
    //! No name appears twice: a name set is found at its one position, and the position after
    //! the last one set is tried first (statements are mostly filled in their own order).
    bool m_uniqueNames = false;
    qsizetype m_nextName = 0;
    std::vector<std::optional<FbValue>> m_values;
    std::vector<QByteArray> m_encoded;
    std::shared_ptr<fb_internal::Session> m_session;
    Firebird::IStatement *m_stmt = nullptr;
    bool m_isQuery = false;
    bool m_isDdl = false;
    bool m_hasOutput = false;
    std::unique_ptr<fb_internal::Status> m_status;

    Firebird::IMessageMetadata *m_described = nullptr;
    std::vector<Plan> m_describedPlans;
    std::vector<Plan> m_plans;
    std::vector<Plan> m_scratchPlans;
    Firebird::IMessageMetadata *m_inMeta = nullptr;
    std::vector<unsigned> m_offsets;
    std::vector<unsigned> m_nullOffsets;
    std::vector<unsigned char> m_inBuffer;
    FbRow m_returned;
    //! The query's columns, described at its first open and reused by every later one.
    FbRow m_cursorRow;
};

} // namespace tavir

#pragma once

// The program's dataset file written row by row, for tables too large to hold in a client
// dataset: the fields and the row count first, each row as it comes, the checksum last. The
// bytes are the same a client dataset with those fields and rows saves.

#include "platform/dataset/field.h"
#include "platform/firebird/fb_value.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tavir {

struct FbColumnInfo;

class TDataSetFileWriter
{
public:
    //! Starts a file of `rowCount` rows with these fields; `name` names it in messages. Raises
    //! EInOutError for a field of a kind the file cannot hold.
    TDataSetFileWriter(std::vector<TFieldDef> fields, quint64 rowCount, QString name);
    ~TDataSetFileWriter();
    TDataSetFileWriter(const TDataSetFileWriter &) = delete;
    TDataSetFileWriter &operator=(const TDataSetFileWriter &) = delete;

    //! Adds the next row, one value per field in field order. Raises EInOutError past the
    //! declared row count.
    void addRow(const std::vector<FbValue> &values);
    //! Ends the file with its checksum. Raises EInOutError when fewer rows came than declared.
    void finish();

    //! The bytes written since the last take, and not taken yet.
    QByteArray &pending() noexcept { return m_pending; }
    //! Hands the pending bytes over and starts a new part.
    QByteArray take();
    //! Drops the first `count` pending bytes, which the caller read from pending() and handed
    //! over; they count in the checksum as the bytes of take() do.
    void consume(qsizetype count);

    bool finished() const noexcept { return m_finished; }

    //! What one value of a field takes in the file: a null one byte; any other `fixedBytes`,
    //! followed by its text in UTF-8 or its bytes when `variable` says so.
    struct TValueSize
    {
        enum Variable { None, Text, Bytes };
        int fixedBytes = 1;
        Variable variable = None;
    };
    static TValueSize valueSize(const TFieldDef &field);
    //! The bytes of a file with these fields besides its rows' values: its head and checksum.
    static qint64 headBytes(const std::vector<TFieldDef> &fields);
    quint64 rowsWritten() const noexcept { return m_written; }

private:
    std::vector<TFieldDef> m_fields;
    std::vector<quint8> m_tags;
    quint64 m_rowCount;
    quint64 m_written = 0;
    QString m_name;
    QByteArray m_pending;
    quint32 m_crc = 0;
    bool m_finished = false;
};

//! The field a query's column becomes in a client dataset filled through a provider; `table` is
//! the table the query reads, whose own columns carry the required flag of their definition.
TFieldDef fieldDefForColumn(const FbColumnInfo &column, const QString &table);

} // namespace tavir

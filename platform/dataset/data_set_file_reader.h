#pragma once

// The program's dataset file read row by row, for tables too large to hold in a client dataset:
// the fields and the row count first, then each row as the bytes come from their source, the
// checksum checked after the last row. It refuses what a client dataset's load refuses.

#include "platform/dataset/field.h"
#include "platform/firebird/fb_value.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace tavir {

class TDataSetFileReader
{
public:
    //! Puts up to `max` of the file's next bytes at `data` and returns how many; 0 at its end.
    using Source = std::function<qint64(char *data, qint64 max)>;

    //! Reads the file's fields and row count from `source`; `name` names it in messages, `size`
    //! is the file's size when known (negative: not known), which lets a damaged count or length
    //! be refused before its bytes are waited for. Raises EInOutError as a load would.
    TDataSetFileReader(Source source, QString name, qint64 size = -1);
    ~TDataSetFileReader();
    TDataSetFileReader(const TDataSetFileReader &) = delete;
    TDataSetFileReader &operator=(const TDataSetFileReader &) = delete;

    const std::vector<TFieldDef> &fields() const noexcept { return m_fields; }
    quint64 rowCount() const noexcept { return m_rowCount; }
    quint64 rowsRead() const noexcept { return m_read; }

    //! Puts the next row into `row`, one value per field; false after the last one, once the
    //! checksum and the end of the file were checked. Raises EInOutError for a damaged file.
    //! A text goes into the storage of the text `row` holds at its place when that is its own
    //! with room: a row given again allocates nothing for its texts.
    bool next(std::vector<FbValue> &row);

private:
    //! At least `n` bytes past the position in the buffer, else "arquivo incompleto".
    void need(qint64 n);
    //! need's refill of the buffer from the source (and its checks), out of the common path.
    void fill(qint64 n);
    void consume(qint64 n);
    //! Adds the bytes consumed since the last sum to the checksum: once a buffer, not once a value.
    void sumConsumed();
    QByteArray bytesValue();
    [[noreturn]] void damaged(const QString &what) const;
    void finish();

    Source m_source;
    QString m_name;
    qint64 m_size;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    //! The bytes of the buffer before this position are in m_crc.
    qsizetype m_summed = 0;
    bool m_sourceEnded = false;
    qint64 m_consumed = 0;
    quint32 m_crc = 0;
    std::vector<TFieldDef> m_fields;
    std::vector<quint8> m_tags;
    quint64 m_rowCount = 0;
    quint64 m_read = 0;
    bool m_finished = false;
};

} // namespace tavir

#pragma once

#include "platform/errors/errors.h"
#include "platform/format/date_time.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// Fixed-width text records: an ordered list of named, typed fields, each with a width and an
// optional mask, read from and written to one line. A group of fields can repeat; its copies are
// named name + "__" + occurrence. Numbers and dates use the program's fixed separators ("," for
// decimals, "/" for dates, ":" for times).

namespace tavir {

//! A record definition that is used wrongly: duplicate or unknown names, bad group counts.
class ERecordMsgError : public TavirError
{
public:
    using TavirError::TavirError;
};

enum class TFieldMsgType { fmtString, fmtInteger, fmtFloat, fmtHexa, fmtDateTime, fmtBoolean };

class TRecordMsg;

class TFieldMsg
{
public:
    TFieldMsg(TRecordMsg *record, QString name, TFieldMsgType type, int length, QString mask);

    const QString &FieldName() const { return fFieldName; }
    TFieldMsgType FieldType() const { return fFieldType; }
    int FieldLength() const { return fFieldLength; }
    const QString &FieldMask() const { return fFieldMask; }
    const QString &FieldValue() const { return fFieldValue; }
    //! Repetition count of the field's group; 0 outside a group.
    int FieldOccurs() const { return fFieldOccurs; }
    //! Width of one occurrence of the field's group.
    int FieldOccursLength() const { return fFieldOccursLength; }
    TRecordMsg *RecordMsg() const { return fRecordMsg; }

    //! The stored value, unchanged.
    const QString &Text() const { return fFieldValue; }
    void setText(const QString &text) { fFieldValue = text; }

    //! The value as it goes into the line: masked and brought to the field's width.
    QString asString() const;
    //! Stores a piece of a line: implied decimals and date masks are turned into program texts.
    void setAsString(const QString &text);
    qint64 asInteger() const;
    void setAsInteger(qint64 value);
    double asFloat() const;
    void setAsFloat(double value);
    const QString &asHexa() const { return fFieldValue; }
    //! Raises EConvertError "Invalid hexa value" unless the text is 0-9 and A-F (any case).
    void setAsHexa(const QString &text);
    format::TDateTime asDateTime() const;
    void setAsDateTime(format::TDateTime value);
    bool asBoolean() const;
    void setAsBoolean(bool value);
    //! The typed view of the field's type.
    QVariant Value() const;
    void setValue(const QVariant &value);

    bool isValid() const;
    bool isEmpty() const;

private:
    friend class TRecordMsg;
    TRecordMsg *fRecordMsg;
    QString fFieldName;
    TFieldMsgType fFieldType;
    int fFieldLength;
    QString fFieldMask;
    QString fFieldValue;
    int fFieldOccurs = 0;
    int fFieldOccursLength = 0;
};

class TRecordMsg
{
public:
    TRecordMsg();
    virtual ~TRecordMsg();
    TRecordMsg(const TRecordMsg &) = delete;
    TRecordMsg &operator=(const TRecordMsg &) = delete;

    //! Frees every field and ends an open group.
    void Clear();
    //! Appends a field; raises "RecordMsg.FieldName duplicate: " + name for a name already there
    //! (case ignored).
    TFieldMsg *AddField(const QString &FieldName, TFieldMsgType FieldType, int FieldLength,
                        const QString &FieldMask = QString());
    //! Opens a group repeated `Count` times (an open one is ended first); a count below 1 raises
    //! "RecordMsg.AddOccurs: Invalid Value (" + count + ")".
    void AddOccurs(int Count);
    //! Ends the open group and appends the copies of its fields for occurrences 1 to count - 1.
    void EndOccurs();

    //! The field at a position; nullptr at or beyond the count.
    TFieldMsg *Field(int index) const;
    TFieldMsg *Fields(int index) const { return Field(index); }
    //! The field of that name (case ignored); raises "RecordMsg.FieldName not found: " + name.
    TFieldMsg *Fieldbyname(const QString &FieldName) const;
    //! Occurrence `Index` (0 = the first) of a group field; raises "RecordMsg.Index out of range: "
    //! + its FieldOccurs when Index > FieldOccurs - 1.
    TFieldMsg *FieldOccbyname(const QString &FieldName, int Index) const;

    int FieldCount() const { return int(m_fields.size()); }
    //! Sum of all field widths.
    int LengthRec() const;
    //! Length of the last line given to setAsString.
    int LengthMsg() const { return m_lengthMsg; }
    //! An empty date is written and accepted as "00000000".
    bool DataZerada() const { return m_dataZerada; }
    void setDataZerada(bool on) { m_dataZerada = on; }

    //! The whole line: every field's asString in order.
    QString asString() const;
    //! Splits a line into the fields by their widths; the rest of a longer line is ignored.
    void setAsString(const QString &line);

private:
    TFieldMsg *findField(const QString &name) const;

    std::vector<std::unique_ptr<TFieldMsg>> m_fields;
    int m_lengthMsg = 0;
    bool m_dataZerada = false;
    bool m_groupOpen = false;
    int m_groupCount = 0;
    int m_groupFirst = 0;
    int m_groupWidth = 0;
};

} // namespace tavir

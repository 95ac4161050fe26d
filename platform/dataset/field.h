#pragma once

#include "platform/firebird/fb_value.h"
#include "platform/dataset/currency.h"
#include "platform/format/date_time.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace tavir {

class TDataSet;

//! What a field holds. The field's kind decides its storage: texts, integers, doubles, exact
//! decimals (currency with four decimals, BCD with Size decimals), dates, times, timestamps,
//! Booleans and bytes.
enum class TFieldType {
    ftUnknown,
    ftString,
    ftMemo,
    ftBlob,
    ftSmallint,
    ftInteger,
    ftWord,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftFMTBcd,
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp,
};

//! The Portuguese name of a field kind, for messages.
QString fieldTypeName(TFieldType type);

//! How the provider uses a field when it writes a change to the database.
enum TProviderFlag : unsigned {
    pfInUpdate = 1, //!< written by inserts and updates
    pfInWhere = 2,  //!< compared in the where clause of the "where all" and "where changed" modes
    pfInKey = 4,    //!< part of the row's key, compared in every where clause
    pfHidden = 8,   //!< carried for the provider only
};
//! A set of TProviderFlag values.
using TProviderFlags = unsigned;

//! The structure of one field: name, kind, size, precision and whether it must be filled.
struct TFieldDef
{
    //! The field's name.
    QString Name;
    //! What it holds.
    TFieldType DataType = TFieldType::ftUnknown;
    //! Characters of a string field; decimals of a BCD field; 0 otherwise.
    int Size = 0;
    //! Digits of a BCD field; significant digits shown of a float field (0 takes the default).
    int Precision = 0;
    //! A post refuses the row while the field is null.
    bool Required = false;
};

//! The field definitions of a dataset built in memory.
class TFieldDefs
{
public:
    //! Appends a definition; raises EDatabaseError for a blank or repeated name.
    TFieldDef &Add(const QString &name, TFieldType type, int size = 0, bool required = false);
    //! Removes every definition.
    void Clear() { m_defs.clear(); }
    //! Number of definitions.
    int Count() const noexcept { return int(m_defs.size()); }
    //! The definition at a position.
    TFieldDef &Items(int index) { return m_defs.at(size_t(index)); }
    //! The definition at a position.
    const TFieldDef &Items(int index) const { return m_defs.at(size_t(index)); }
    //! The definition of a name (any case), or null.
    const TFieldDef *Find(const QString &name) const;

private:
    std::vector<TFieldDef> m_defs;
};

//! One column of a dataset: its definition, its display settings and the value of the row the
//! dataset is on (or of the row being edited). A value that does not fit raises before anything
//! is stored, so the row keeps what it had.
class TField
{
public:
    //! Called instead of the plain conversion when a text is typed into the field.
    using TFieldSetTextEvent = std::function<void(TField &Sender, const QString &Text)>;
    //! Called to give the field's text; DisplayText tells the display from the edit form.
    using TFieldGetTextEvent = std::function<void(TField &Sender, QString &Text, bool DisplayText)>;
    //! Called after the field's value changed.
    using TFieldNotifyEvent = std::function<void(TField &Sender)>;

    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;
    ~TField();

    //! The dataset the field belongs to.
    TDataSet &DataSet() const noexcept { return *m_dataSet; }
    //! The field's name.
    const QString &FieldName() const noexcept { return m_def.Name; }
    //! What it holds.
    TFieldType DataType() const noexcept { return m_def.DataType; }
    //! Characters of a string field; decimals of a BCD field; 0 otherwise.
    int Size() const noexcept { return m_def.Size; }
    //! Digits of a BCD field; significant digits of a float field's default text.
    int Precision() const noexcept { return m_def.Precision; }
    //! Sets the precision (float fields: significant digits shown without a display format).
    void setPrecision(int value) { m_def.Precision = value; }
    //! A post refuses the row while the field is null.
    bool Required() const noexcept { return m_def.Required; }
    //! Sets whether the field must be filled.
    void setRequired(bool value) { m_def.Required = value; }
    //! The field's definition.
    const TFieldDef &Def() const noexcept { return m_def; }
    //! Position in the dataset's fields (0-based).
    int Index() const noexcept { return m_index; }
    //! The field cannot be changed through the dataset.
    bool ReadOnly() const noexcept { return m_readOnly; }
    //! Sets whether the field cannot be changed.
    void setReadOnly(bool value) { m_readOnly = value; }
    //! Shown by grids.
    bool Visible() const noexcept { return m_visible; }
    //! Sets whether grids show the field.
    void setVisible(bool value) { m_visible = value; }
    //! Column title; the field's name when none was given.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_def.Name : m_displayLabel; }
    //! Sets the column title.
    void setDisplayLabel(const QString &value) { m_displayLabel = value; }

    //! How the provider writes the field.
    TProviderFlags ProviderFlags() const noexcept { return m_providerFlags; }
    //! Sets how the provider writes the field.
    void setProviderFlags(TProviderFlags value) { m_providerFlags = value; }
    //! The table the column comes from, as the database stores it (empty when unknown).
    const QString &OriginTable() const noexcept { return m_originTable; }
    //! The column it comes from, as the database stores it (empty when unknown).
    const QString &OriginField() const noexcept { return m_originField; }
    //! Sets the table and the column the field comes from.
    void setOrigin(const QString &table, const QString &field);

    //! Edit mask that editors apply (kept, not applied here).
    const QString &EditMask() const noexcept { return m_editMask; }
    //! Sets the edit mask.
    void setEditMask(const QString &value) { m_editMask = value; }
    //! Picture of the display text of a number or date ("#,##0.00", "dd/mm/yyyy").
    const QString &DisplayFormat() const noexcept { return m_displayFormat; }
    //! Sets the display picture; editors showing the field show it again.
    void setDisplayFormat(const QString &value);
    //! Picture of the edit text of a number.
    const QString &EditFormat() const noexcept { return m_editFormat; }
    //! Sets the edit picture; editors showing the field show it again.
    void setEditFormat(const QString &value);
    //! Money display ("R$ 1.234,50") when no display picture is given.
    bool Currency() const noexcept { return m_currency; }
    //! Sets money display.
    void setCurrency(bool value) { m_currency = value; }
    //! Smallest value accepted; null or 0 with MaxValue also 0 or null means no range check.
    const FbValue &MinValue() const noexcept { return m_minValue; }
    //! Sets the smallest value (integers, numbers, or a text for BCD fields).
    void setMinValue(const FbValue &value) { m_minValue = value; }
    //! Greatest value accepted.
    const FbValue &MaxValue() const noexcept { return m_maxValue; }
    //! Sets the greatest value.
    void setMaxValue(const FbValue &value) { m_maxValue = value; }

    //! True when the field holds no value.
    bool IsNull() const;
    //! Sets the field to null.
    void Clear();
    //! The value as the field keeps it (null, text, integer, double, exact decimal, date...).
    FbValue Value() const;
    //! Converts and checks a value, then stores it; raises EConvertError or EDatabaseError.
    void setValue(const FbValue &value);

    //! The value as text: numbers with "," and no grouping, dates "dd/mm/yyyy"; null empty.
    QString AsString() const;
    //! Stores a text (an empty text makes a non-text field null).
    void setAsString(const QString &value);
    //! The value as a 32-bit integer (0 for null); raises EConvertError or ERangeError.
    int AsInteger() const;
    //! Stores an integer.
    void setAsInteger(int value);
    //! The value as a 64-bit integer (0 for null).
    qint64 AsLargeInt() const;
    //! Stores a 64-bit integer.
    void setAsLargeInt(qint64 value);
    //! The value as a double (0 for null).
    double AsFloat() const;
    //! Stores a double (exact fields round it half away from zero to their decimals).
    void setAsFloat(double value);
    //! The value as money (0 for null).
    tavir::Currency AsCurrency() const;
    //! Stores money.
    void setAsCurrency(tavir::Currency value);
    //! The value as an exact decimal (0 for null).
    FbNumeric AsBCD() const;
    //! Stores an exact decimal.
    void setAsBCD(const FbNumeric &value);
    //! The value as days since 30/12/1899 (0 for null).
    format::TDateTime AsDateTime() const;
    //! Stores a date and time given as days since 30/12/1899.
    void setAsDateTime(format::TDateTime value);
    //! The value as a Boolean (false for null).
    bool AsBoolean() const;
    //! Stores a Boolean.
    void setAsBoolean(bool value);
    //! The bytes of a BLOB field (texts as Windows-1252).
    QByteArray AsBytes() const;
    //! Stores bytes.
    void setAsBytes(const QByteArray &value);

    //! The edit text (OnGetText, else the edit picture, else AsString).
    QString Text() const;
    //! Stores a typed text: OnSetText when set, else setAsString.
    void setText(const QString &value);
    //! The display text (OnGetText, else the display picture or money format, else AsString).
    QString DisplayText() const;

    //! Replaces the plain text conversion when a text is typed.
    TFieldSetTextEvent OnSetText;
    //! Replaces the plain text of the field.
    TFieldGetTextEvent OnGetText;
    //! After the value changed.
    TFieldNotifyEvent OnChange;

    //! The value converted to what this field keeps and, when `checked`, held against the
    //! field's size, precision and range (values read from a source are taken as they are);
    //! raises.
    FbValue convert(const FbValue &value, bool checked = true) const;

private:
    friend class TDataSet;
    TField(TDataSet &dataSet, const TFieldDef &def, int index);

    QString formatNumber(const QString &picture) const;
    QString plainText(bool display) const;
    void formatoMudou();
    void checkRange(const FbValue &stored) const;
    [[noreturn]] void rangeError(const QString &value) const;

    TDataSet *m_dataSet;
    TFieldDef m_def;
    int m_index;
    bool m_readOnly = false;
    bool m_visible = true;
    bool m_currency = false;
    QString m_displayLabel;
    TProviderFlags m_providerFlags = pfInUpdate | pfInWhere;
    QString m_originTable;
    QString m_originField;
    QString m_editMask;
    QString m_displayFormat;
    QString m_editFormat;
    FbValue m_minValue;
    FbValue m_maxValue;
};

} // namespace tavir

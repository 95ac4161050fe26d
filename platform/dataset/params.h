#pragma once

#include "platform/firebird/fb_value.h"
#include "platform/dataset/field.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tavir {

//! One named parameter of a command: its kind and its value, always bound, never written
//! into the text.
class TParam
{
public:
    //! A parameter of that name, no kind, null.
    explicit TParam(const QString &name) : m_name(name) {}

    //! The name as the command writes it after ":".
    const QString &Name() const noexcept { return m_name; }
    //! The kind the value is converted to when bound (ftUnknown binds it as it is).
    TFieldType DataType() const noexcept { return m_dataType; }
    //! Sets the kind the value is converted to.
    void setDataType(TFieldType type) { m_dataType = type; }

    //! True while no value is set.
    bool IsNull() const { return m_value.isNull(); }
    //! Sets the value to null.
    void Clear() { m_value = FbValue(); }
    //! The value as set.
    const FbValue &Value() const noexcept { return m_value; }
    //! Sets the value.
    void setValue(const FbValue &value) { m_value = value; }
    //! Sets a text.
    void setAsString(const QString &value) { m_value = FbValue(value); }
    //! Sets an integer.
    void setAsInteger(int value) { m_value = FbValue(value); }
    //! Sets a 64-bit integer.
    void setAsLargeInt(qint64 value) { m_value = FbValue(value); }
    //! Sets a double.
    void setAsFloat(double value) { m_value = FbValue(value); }
    //! Sets an exact decimal.
    void setAsBCD(const FbNumeric &value) { m_value = FbValue(value); }
    //! Sets a date.
    void setAsDate(QDate value) { m_value = FbValue(value); }
    //! The value as text (empty for null).
    QString AsString() const { return m_value.toText(); }
    //! The value as an integer (0 for null).
    int AsInteger() const { return m_value.isNull() ? 0 : m_value.toInt(); }

    //! The value converted to the parameter's kind, as it goes to the engine; raises
    //! EConvertError when it does not convert.
    FbValue boundValue() const;

private:
    QString m_name;
    TFieldType m_dataType = TFieldType::ftUnknown;
    FbValue m_value;
};

//! The parameters of a command, in order of first use.
class TParams
{
public:
    //! Number of parameters.
    int Count() const noexcept { return int(m_items.size()); }
    //! The parameter at a position.
    TParam &Items(int index) { return m_items.at(size_t(index)); }
    //! The parameter at a position.
    const TParam &Items(int index) const { return m_items.at(size_t(index)); }
    //! The parameter of a name (any case); raises EDatabaseError when there is none.
    TParam &ParamByName(const QString &name);
    //! The parameter of a name (any case), or null.
    TParam *FindParam(const QString &name);
    //! The parameter of a name (any case), or null.
    const TParam *FindParam(const QString &name) const;
    //! Appends a parameter; raises EDatabaseError when the name is taken.
    TParam &CreateParam(const QString &name, TFieldType type = TFieldType::ftUnknown);
    //! Removes every parameter.
    void Clear()
    {
        m_items.clear();
        renovaEstrutura();
    }
    //! Makes the list the ":NAME" parameters of a command, keeping the kind and value of the
    //! names already there.
    void ParseSQL(const QString &sql);
    //! The names, in order.
    QStringList names() const;
    //! Names the list's parameters as they stand (names and order): it changes with every
    //! parameter created, cleared or parsed, and a copy of the list has the same. What is
    //! resolved by position against one value holds while the list keeps it.
    quint64 Estrutura() const noexcept { return m_estrutura; }

private:
    void renovaEstrutura() noexcept;

    std::vector<TParam> m_items;
    quint64 m_estrutura = 0;
};

} // namespace tavir

#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The record checksum stored in the column CHECKREG of the program's own tables: the CRC-32 of a
// canonical text of the row's other values, so a row changed outside the program is noticed.

namespace tavir {

//! How a field enters the checksum.
enum class CheckFieldKind {
    Text,  //!< every other field (texts, memos, integers, BCD, currency, Booleans): its text value
    Float, //!< floating point: cut to 2 decimals, shortest general form with ","
    Date,  //!< date, date-time and time stamp: "dd/mm/yyyy", time of day left out
};

//! One field of the row, in the dataset's field order. A null or invalid value is a null field.
struct CheckField
{
    QString name;
    CheckFieldKind kind = CheckFieldKind::Text;
    //! Text: any value (Booleans give "True"/"False", floating values use ","); Float: a number;
    //! Date: a QDate, a QDateTime or a TDateTime day count.
    QVariant value;
};

//! The 8 upper-case hexadecimal digits of the row's checksum. The field CHECKREG is left out, and
//! in the dataset "CDSMOVIMENTO" every field starting with "T551_" too (names in any case).
//! `flag` makes no difference and is kept for the callers.
QString CalcCheck(const QString &dataSetName, const QList<CheckField> &fields, bool flag = false);

} // namespace tavir

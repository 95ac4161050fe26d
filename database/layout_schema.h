#pragma once

#include "database/schema.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavir {

//! One column of a period table as the layout describes it.
struct LayoutColumn
{
    //! The column's name: the field's alias, "_" and its name ("T101_DT_INI").
    QString name;
    //! The layout type: 'C' text, 'N' number, 'D' date.
    QChar type;
    //! Characters of a text; digits of a number (the decimal mark not counted); 0 for no limit.
    int size = 0;
    //! Decimals of a number.
    int decimals = 0;
    //! A control column of the table (period, row or increment number), made by the layout
    //! itself rather than read from the record file.
    bool control = false;
    //! The database requires a value although the record file may leave it empty.
    bool notNull = false;
};

//! One period table as the layout describes it: its name, alias and parent, its columns in order,
//! its key (the period, row and increment columns) and the alternate key that orders its rows.
struct LayoutTable
{
    //! The table's name: alias, "_" and name ("T110_PARTICIPANTE").
    QString name;
    //! The alias ("T110").
    QString alias;
    //! The parent table's name; empty for a top-level table.
    QString parent;
    //! The columns, in order.
    std::vector<LayoutColumn> columns;
    //! The key columns, in order ("T000_MOVIMENTO", "T001_SEQUENCIAL").
    QStringList key;
    //! The alternate key columns, in order; empty when the table has none.
    QStringList alternateKey;
};

//! True for a layout name: "T", three letters or digits, "_" and at least one more letter,
//! digit or "_" (upper case), and a schema identifier.
bool isLayoutIdentifier(const QString &name);

//! The tables of the layout as the database holds them. Names are upper-cased and must be layout
//! names. Control columns are INTEGER; a number without decimals is SMALLINT up to 4 digits,
//! INTEGER up to 9 and BIGINT beyond (or without limit); with decimals NUMERIC(size, decimals),
//! at most 18 digits (18 without limit); a text is VARCHAR(size), VARCHAR(256) without limit
//! and a long text above 256 characters; a date is DATE. Key columns and those marked notNull are NOT NULL, the others
//! take null (the record file leaves them empty, the validator judges that). The key is the
//! primary key PK_<alias>, the alternate key a unique index AK_<alias>, a child table refers to
//! its parent's key through FK_<parent alias>_<alias> with cascading delete, and a parent keeps
//! its row-number columns through the trigger <alias>_BU0. Raises EDatabaseError for a
//! description the database cannot hold.
std::vector<SchemaTable> layoutSchema(const std::vector<LayoutTable> &tables);

} // namespace tavir

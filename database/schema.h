#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tavir {

//! The column types the program's tables use.
enum class ColumnType { SmallInt, Integer, BigInt, Numeric, Char, VarChar, TextBlob, Date, Timestamp };

//! One column of a table: its name, type, size and nullability, and the feature that needs it.
struct SchemaColumn
{
    //! The column's name (upper case).
    QString name;
    //! Its type.
    ColumnType type = ColumnType::Integer;
    //! Characters of a Char or VarChar column; digits (precision) of a Numeric one.
    int length = 0;
    //! Decimals of a Numeric column.
    int scale = 0;
    //! The column always holds a value.
    bool notNull = false;
    //! The feature of the program that reads or writes the column.
    QString usedBy;
};

//! An index over columns of one table.
struct SchemaIndex
{
    //! The index's name.
    QString name;
    //! Its columns, in order.
    QStringList columns;
    //! No two rows share a value.
    bool unique = false;
};

//! A foreign key: the columns of a row that name a row of another table.
struct SchemaForeignKey
{
    //! The constraint's name.
    QString name;
    //! The columns of this table, in order.
    QStringList columns;
    //! The table they refer to.
    QString referencedTable;
    //! Its key columns, in the same order.
    QStringList referencedColumns;
    //! Deleting the referred row deletes this one with it.
    bool cascadeDelete = true;
};

//! One table: its columns in order, its keys and indexes, and the before-update trigger that keeps
//! the row-number columns a child table refers to.
struct SchemaTable
{
    //! The table's name (upper case).
    QString name;
    //! The feature of the program the table belongs to.
    QString usedBy;
    //! The columns, in order.
    std::vector<SchemaColumn> columns;
    //! The primary key constraint's name.
    QString primaryKeyName;
    //! The primary key's columns.
    QStringList primaryKey;
    //! The indexes besides the keys' own.
    std::vector<SchemaIndex> indexes;
    //! The foreign keys.
    std::vector<SchemaForeignKey> foreignKeys;
    //! Name of the before-update trigger that keeps the columns below unchanged; empty for none.
    QString keepTrigger;
    //! The columns the trigger keeps.
    QStringList keptColumns;

    //! The column of that name, or nullptr.
    const SchemaColumn *column(const QString &columnName) const;
};

//! The type of a column as the engine's DDL writes it ("VARCHAR(14)", "NUMERIC(13,2)", "DATE").
QString columnTypeSql(const SchemaColumn &column);

//! True for a name the schema may use: a letter, then letters, digits or "_" (upper case), at
//! most 31 characters, without the word DATE, which the script rewrite would change.
bool isSchemaIdentifier(const QString &name);

//! Raises EDatabaseError "Nome inválido para a base de dados: ..." unless isSchemaIdentifier.
void checkSchemaIdentifier(const QString &name);

//! Checks a set of tables before any of it reaches the database: every name is an identifier,
//! table and constraint names are unique, keys and indexes name columns of their table, types
//! have sizes the engine accepts, key columns are not null and no text blob is indexed, and
//! foreign keys refer to the primary key of a table of the set. Raises EDatabaseError.
void checkSchema(const std::vector<SchemaTable> &tables);

//! The script that creates the tables, in the form the script processor runs: every table with
//! its primary key, then the indexes, then the foreign keys, then the triggers, one command each.
//! Checks the set first (checkSchema).
QStringList schemaScript(const std::vector<SchemaTable> &tables);

//! The command that creates one table with its primary key, without terminator.
QString createTableSql(const SchemaTable &table);

} // namespace tavir

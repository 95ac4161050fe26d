/*
 * Checks descriptions of tables and turns them into the commands that create them. schemaScript is
 * the way through: it runs checkSchema over the whole set, then builds the tables, indexes,
 * foreign keys and triggers in that order. The functions that write SQL paste names and sizes into
 * the text unquoted and check nothing themselves, so a caller that uses createTableSql or
 * columnTypeSql directly must have checked its tables before. The first broken rule ends the check
 * with an EDatabaseError, raised through falha, before any command is built.
 */
#include "database/schema.h"

#include "platform/firebird/fb_error.h"

#include <QRegularExpression>
#include <QSet>

namespace tavir {

namespace {

// The engine's limits for this schema: identifiers of 31 characters, exact numbers of 18 digits,
// text columns of 32765 characters in a one-byte character set.
constexpr int kMaxIdentifier = 31;
constexpr int kMaxPrecision = 18;
constexpr int kMaxChars = 32765;

// Never returns, and the checks below rely on it: after a failed test they go on to use the
// pointer or column that the test was about.
[[noreturn]] void falha(const QString &mensagem)
{
    throw EDatabaseError(mensagem, QStringLiteral("esquema da base de dados"));
}

QString juntaColunas(const QStringList &colunas)
{
    return colunas.join(QStringLiteral(", "));
}

// The list must be non-empty, name existing columns (compared exactly, case included) and repeat
// none. `onde` opens the message and says which key, index or trigger is at fault. It has to run
// before verificaIndexavel on the same list.
void verificaColunasDaTabela(const SchemaTable &tabela, const QStringList &colunas, const QString &onde)
{
    if (colunas.isEmpty())
        falha(QStringLiteral("%1 da tabela %2 sem colunas.").arg(onde, tabela.name));
    QSet<QString> vistas;
    for (const QString &c : colunas) {
        if (!tabela.column(c))
            falha(QStringLiteral("%1 da tabela %2 cita a coluna inexistente %3.").arg(onde, tabela.name, c));
        if (vistas.contains(c))
            falha(QStringLiteral("%1 da tabela %2 repete a coluna %3.").arg(onde, tabela.name, c));
        vistas.insert(c);
    }
}

// Takes for granted that each column exists, as the result of column() is used without a test;
// verificaColunasDaTabela must have passed first. The engine cannot index a blob, and a primary
// key is backed by an index too.
void verificaIndexavel(const SchemaTable &tabela, const QStringList &colunas, const QString &onde)
{
    for (const QString &c : colunas) {
        if (tabela.column(c)->type == ColumnType::TextBlob)
            falha(QStringLiteral("%1 da tabela %2 não pode usar a coluna de texto longo %3.").arg(onde, tabela.name, c));
    }
}

void verificaColuna(const SchemaTable &tabela, const SchemaColumn &c)
{
    checkSchemaIdentifier(c.name);
    switch (c.type) {
    case ColumnType::Char:
    case ColumnType::VarChar:
        if (c.length < 1 || c.length > kMaxChars)
            falha(QStringLiteral("Tamanho %1 inválido para a coluna %2 da tabela %3.").arg(c.length).arg(c.name, tabela.name));
        break;
    case ColumnType::Numeric:
        // Scale may equal the precision but not exceed it: 13,2 and 2,2 pass, 2,3 does not.
        if (c.length < 1 || c.length > kMaxPrecision || c.scale < 0 || c.scale > c.length)
            falha(QStringLiteral("Precisão %1,%2 inválida para a coluna %3 da tabela %4.")
                      .arg(c.length)
                      .arg(c.scale)
                      .arg(c.name, tabela.name));
        break;
    // The other types have no size in their SQL, so a length or scale set on them is ignored here
    // and in columnTypeSql.
    default:
        break;
    }
}

} // namespace

// The pointer leads into `columns` and stays valid only while that vector is not changed. Names
// are compared exactly, case included.
const SchemaColumn *SchemaTable::column(const QString &columnName) const
{
    for (const SchemaColumn &c : columns) {
        if (c.name == columnName)
            return &c;
    }
    return nullptr;
}

// Length and scale are written as they are, without a range check. A value outside the
// enumeration, or one added to it without a case here, gives an empty type.
QString columnTypeSql(const SchemaColumn &column)
{
    switch (column.type) {
    case ColumnType::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::BigInt:
        return QStringLiteral("BIGINT");
    case ColumnType::Numeric:
        return QStringLiteral("NUMERIC(%1,%2)").arg(column.length).arg(column.scale);
    case ColumnType::Char:
        return QStringLiteral("CHAR(%1)").arg(column.length);
    case ColumnType::VarChar:
        return QStringLiteral("VARCHAR(%1)").arg(column.length);
    case ColumnType::TextBlob:
        return QStringLiteral("BLOB SUB_TYPE 1 SEGMENT SIZE 80");
    case ColumnType::Date:
        return QStringLiteral("DATE");
    case ColumnType::Timestamp:
        return QStringLiteral("TIMESTAMP");
    }
    return QString();
}

// The search for DATE covers the whole name, not only separate words: "UPDATED" is refused, while
// "T411_DT_EMIS" and "DATAHORA_LOTE" are accepted. An empty name fails the pattern, which asks for
// a first letter.
bool isSchemaIdentifier(const QString &name)
{
    static const QRegularExpression padrao(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    // The script rewrite changes every "DATE" of a command, names included.
    return name.size() <= kMaxIdentifier && padrao.match(name).hasMatch() && !name.contains(QLatin1String("DATE"));
}

void checkSchemaIdentifier(const QString &name)
{
    if (!isSchemaIdentifier(name))
        falha(QStringLiteral("Nome inválido para a base de dados: \"%1\".").arg(name));
}

// Works in two passes, because a foreign key may name a table that comes later in the list, or its
// own table. The first pass checks each table by itself and the second only the foreign keys.
void checkSchema(const std::vector<SchemaTable> &tables)
{
    QSet<QString> tabelas;
    // Names of primary keys, indexes, triggers and foreign keys share this one set over all
    // tables, since the engine names the index behind a key after its constraint. Table names are
    // kept apart in `tabelas`, so they are compared only with each other.
    QSet<QString> objetos;
    const auto novoObjeto = [&objetos](const QString &nome) {
        checkSchemaIdentifier(nome);
        if (objetos.contains(nome))
            falha(QStringLiteral("Nome repetido na base de dados: %1.").arg(nome));
        objetos.insert(nome);
    };
    for (const SchemaTable &t : tables) {
        checkSchemaIdentifier(t.name);
        if (tabelas.contains(t.name))
            falha(QStringLiteral("Tabela repetida: %1.").arg(t.name));
        tabelas.insert(t.name);
        if (t.columns.empty())
            falha(QStringLiteral("Tabela %1 sem colunas.").arg(t.name));
        QSet<QString> colunas;
        for (const SchemaColumn &c : t.columns) {
            verificaColuna(t, c);
            if (colunas.contains(c.name))
                falha(QStringLiteral("Coluna %1 repetida na tabela %2.").arg(c.name, t.name));
            colunas.insert(c.name);
        }
        // A table may do without a primary key; its primaryKeyName is then not looked at, and no
        // foreign key can refer to the table.
        if (!t.primaryKey.isEmpty()) {
            novoObjeto(t.primaryKeyName);
            verificaColunasDaTabela(t, t.primaryKey, QStringLiteral("A chave primária"));
            verificaIndexavel(t, t.primaryKey, QStringLiteral("A chave primária"));
            for (const QString &c : t.primaryKey) {
                if (!t.column(c)->notNull)
                    falha(QStringLiteral("A coluna %1 da chave primária da tabela %2 aceita nulo.").arg(c, t.name));
            }
        }
        for (const SchemaIndex &i : t.indexes) {
            novoObjeto(i.name);
            verificaColunasDaTabela(t, i.columns, QStringLiteral("O índice %1").arg(i.name));
            verificaIndexavel(t, i.columns, QStringLiteral("O índice %1").arg(i.name));
        }
        // Kept columns only have to exist; a text blob is allowed here, as no index is involved.
        if (!t.keepTrigger.isEmpty()) {
            novoObjeto(t.keepTrigger);
            verificaColunasDaTabela(t, t.keptColumns, QStringLiteral("O gatilho %1").arg(t.keepTrigger));
        }
    }
    for (const SchemaTable &t : tables) {
        for (const SchemaForeignKey &f : t.foreignKeys) {
            novoObjeto(f.name);
            verificaColunasDaTabela(t, f.columns, QStringLiteral("A chave estrangeira %1").arg(f.name));
            const SchemaTable *referida = nullptr;
            for (const SchemaTable &r : tables) {
                if (r.name == f.referencedTable)
                    referida = &r;
            }
            if (!referida)
                falha(QStringLiteral("A chave estrangeira %1 da tabela %2 cita a tabela inexistente %3.")
                          .arg(f.name, t.name, f.referencedTable));
            // The referred columns must be the whole primary key in its own order: (A, B) does not
            // match a key (B, A). The size test pairs each column with one of the key, and it also
            // refuses a table without a primary key, where both lists on the left are empty but
            // f.columns is not.
            if (f.referencedColumns != referida->primaryKey || f.columns.size() != f.referencedColumns.size())
                falha(QStringLiteral("A chave estrangeira %1 da tabela %2 não cita a chave primária de %3.")
                          .arg(f.name, t.name, f.referencedTable));
        }
    }
}

// Each column and the key constraint is one entry, joined by commas, so the last has none after
// it. A required VarChar of 14 named CNPJ gives "  CNPJ VARCHAR(14) NOT NULL".
QString createTableSql(const SchemaTable &table)
{
    QStringList linhas;
    for (const SchemaColumn &c : table.columns)
        linhas.append(QStringLiteral("  %1 %2%3").arg(c.name, columnTypeSql(c), c.notNull ? QStringLiteral(" NOT NULL") : QString()));
    if (!table.primaryKey.isEmpty())
        linhas.append(QStringLiteral("  CONSTRAINT %1 PRIMARY KEY (%2)").arg(table.primaryKeyName, juntaColunas(table.primaryKey)));
    return QStringLiteral("CREATE TABLE %1 (\n").arg(table.name) + linhas.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
}

// Tables must all exist before the foreign keys, so these are added by ALTER TABLE afterwards;
// tables may then refer to each other in any order, even in a circle.
QStringList schemaScript(const std::vector<SchemaTable> &tables)
{
    checkSchema(tables);
    QStringList script;
    for (const SchemaTable &t : tables)
        script.append(createTableSql(t) + QLatin1Char(';'));
    for (const SchemaTable &t : tables) {
        for (const SchemaIndex &i : t.indexes) {
            script.append(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4);")
                              .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), i.name, t.name, juntaColunas(i.columns)));
        }
    }
    for (const SchemaTable &t : tables) {
        for (const SchemaForeignKey &f : t.foreignKeys) {
            script.append(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (%3) REFERENCES %4 (%5)%6;")
                              .arg(t.name, f.name, juntaColunas(f.columns), f.referencedTable, juntaColunas(f.referencedColumns),
                                   f.cascadeDelete ? QStringLiteral(" ON DELETE CASCADE") : QString()));
        }
    }
    bool termoTrocado = false;
    for (const SchemaTable &t : tables) {
        if (t.keepTrigger.isEmpty())
            continue;
        // A trigger body holds ";" itself, so the terminator becomes "^" before the first trigger.
        // It is changed once, and not at all when no table has a trigger.
        if (!termoTrocado) {
            script.append(QStringLiteral("SET TERM ^ ;"));
            termoTrocado = true;
        }
        QStringList corpo;
        // The old value is put back over the new one: an update that tries to change a kept column
        // succeeds, but that column stays as it was.
        for (const QString &c : t.keptColumns)
            corpo.append(QStringLiteral("  NEW.%1 = OLD.%1;").arg(c));
        script.append(QStringLiteral("CREATE TRIGGER %1 FOR %2 ACTIVE BEFORE UPDATE POSITION 0 AS\nBEGIN\n%3\nEND^")
                          .arg(t.keepTrigger, t.name, corpo.join(u'\n')));
    }
    // This command ends with "^" because that is still the terminator in force when it is read.
    if (termoTrocado)
        script.append(QStringLiteral("SET TERM ; ^"));
    return script;
}

} // namespace tavir

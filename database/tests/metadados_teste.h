/*
 * Reads a table's definition back from the Firebird system tables and checks it against a
 * SchemaTable with GoogleTest expectations. esperaTabelaComoDescrita calls leTabela, which fills a
 * MetaTabela from several small queries, and then compares it part by part. Each query runs in an
 * autonomous transaction of its own, so the definition is not read as one snapshot and should not
 * change meanwhile. Names are matched exactly as the catalogue stores them, after trimming.
 */
#pragma once

// What the engine's catalogue says about a table, read from RDB$RELATIONS, RDB$RELATION_FIELDS,
// RDB$FIELDS, the constraints, indexes and triggers, in the terms of the schema description.

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "database/restricoes_periodo.h"
#include "database/schema.h"
#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tavir::test {

// One foreign key. The two column lists pair up by position, and the rule is the catalogue's own
// text, such as "CASCADE".
struct MetaChaveEstrangeira
{
    QStringList colunas;
    QString tabelaReferida;
    QStringList colunasReferidas;
    QString regraExclusao;
};

// Everything but existe stays empty when the table is not found, and the primary key's name and
// columns stay empty when the table has none.
struct MetaTabela
{
    bool existe = false;
    std::vector<SchemaColumn> colunas;
    QString nomeChavePrimaria;
    QStringList chavePrimaria;
    //! Indexes that back no constraint: name → (unique, columns).
    std::map<QString, std::pair<bool, QStringList>> indices;
    // Keyed by the constraint's name, not by that of the index behind it.
    std::map<QString, MetaChaveEstrangeira> chavesEstrangeiras;
    QStringList gatilhos;

    // The pointer leads into colunas, so it holds only while that vector lives unchanged; nullptr
    // when no name matches exactly.
    const SchemaColumn *coluna(const QString &nome) const
    {
        for (const SchemaColumn &c : colunas) {
            if (c.name == nome)
                return &c;
        }
        return nullptr;
    }
};

// Gives only the first column, so callers that need several values join them with '|' in the SQL.
// The trim drops the blanks that pad catalogue names. No rows give an empty list.
inline QStringList consultaColuna(FbAttachment &db, const QString &sql, const std::vector<FbNamedValue> &params = {})
{
    FbTransaction tr(db, FbTransaction::Scope::Autonomous);
    FbStatement st(tr, sql);
    for (const FbNamedValue &p : params)
        st.setParameter(p.first, p.second);
    FbResultSet rs = st.openCursor(tr);
    QStringList out;
    while (rs.next())
        out.append(rs.asText(0).trimmed());
    return out;
}

//! The user tables of the database, sorted.
inline QStringList tabelasDoUsuario(FbAttachment &db)
{
    // A view also has a row in RDB$RELATIONS; its RDB$VIEW_BLR is not null, which keeps it out.
    QStringList t = consultaColuna(db, QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS "
                                                      "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"));
    t.sort();
    return t;
}

// The columns of an index in key order. An index on an expression has no segments and gives an
// empty list.
inline QStringList segmentos(FbAttachment &db, const QString &indice)
{
    return consultaColuna(db,
                          QStringLiteral("select RDB$FIELD_NAME from RDB$INDEX_SEGMENTS where RDB$INDEX_NAME = :I "
                                         "order by RDB$FIELD_POSITION"),
                          {{QStringLiteral("I"), indice}});
}

// Reads the row by position, so the select list in leTabela must keep its order: name, type,
// subtype, precision, scale, character length, and the null flags of the column and of its domain.
inline SchemaColumn colunaDoCatalogo(const FbRow &r)
{
    SchemaColumn c;
    c.name = r.asText(0).trimmed();
    const int tipo = r.asInteger(1);
    const int subTipo = r.asInteger(2);
    const int precisao = r.asInteger(3);
    // The catalogue stores the scale negated: NUMERIC(15,2) has -2 there and becomes 2 here.
    const int escala = -r.asInteger(4);
    const int caracteres = r.asInteger(5);
    // NOT NULL may be set on the column or on the domain it is based on; either one counts.
    c.notNull = r.asInteger(6) == 1 || r.asInteger(7) == 1;
    // Subtype 1 is NUMERIC and 2 is DECIMAL, both kept in an integer type. Without this test a
    // NUMERIC(15,2), stored as type 16, would be read as a BIGINT.
    const bool exato = subTipo == 1 || subTipo == 2;
    switch (tipo) {
    case 7:
    case 8:
    case 16:
        if (exato) {
            c.type = ColumnType::Numeric;
            c.length = precisao;
            c.scale = escala;
        } else {
            c.type = tipo == 7 ? ColumnType::SmallInt : tipo == 8 ? ColumnType::Integer : ColumnType::BigInt;
        }
        break;
    case 14:
        c.type = ColumnType::Char;
        // Counted in characters, not bytes, so a multi-byte character set does not enlarge it.
        c.length = caracteres;
        break;
    case 37:
        c.type = ColumnType::VarChar;
        c.length = caracteres;
        break;
    case 261:
        // A binary blob is no type of the schema: it shows as a text blob of length -1.
        c.type = ColumnType::TextBlob;
        c.length = subTipo == 1 ? 0 : -1;
        break;
    case 12:
        c.type = ColumnType::Date;
        break;
    case 35:
        c.type = ColumnType::Timestamp;
        break;
    default:
        // A type without a case keeps the initial column type and carries its code as a negative
        // length: 10 gives -10.
        c.length = -tipo;
    }
    return c;
}

inline MetaTabela leTabela(FbAttachment &db, const QString &nome)
{
    MetaTabela m;
    const std::vector<FbNamedValue> p{{QStringLiteral("T"), nome}};
    m.existe = !consultaColuna(db, QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME = :T"), p)
                    .isEmpty();
    if (!m.existe)
        return m;
    {
        // Eight columns are needed per row, so this query does not go through consultaColuna. The
        // type details sit in RDB$FIELDS, reached through the column's field source.
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        FbStatement st(tr, QStringLiteral("select rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_PRECISION, "
                                          "f.RDB$FIELD_SCALE, f.RDB$CHARACTER_LENGTH, rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG "
                                          "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                          "where rf.RDB$RELATION_NAME = :T order by rf.RDB$FIELD_POSITION"));
        st.setParameter(QStringLiteral("T"), nome);
        FbResultSet rs = st.openCursor(tr);
        while (rs.next())
            m.colunas.push_back(colunaDoCatalogo(rs));
    }
    // Each part is trimmed again after the cut, because the padding of the first name ends up
    // before the '|'.
    const QStringList pk = consultaColuna(
        db,
        QStringLiteral("select RDB$CONSTRAINT_NAME || '|' || RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS "
                       "where RDB$RELATION_NAME = :T and RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
        p);
    if (!pk.isEmpty()) {
        m.nomeChavePrimaria = pk.first().section(u'|', 0, 0).trimmed();
        m.chavePrimaria = segmentos(db, pk.first().section(u'|', 1, 1).trimmed());
    }
    // Indexes that back a constraint are left out. The coalesce matters: a null flag would make
    // the whole joined text null.
    const QStringList indices = consultaColuna(
        db,
        QStringLiteral("select i.RDB$INDEX_NAME || '|' || coalesce(i.RDB$UNIQUE_FLAG, 0) from RDB$INDICES i "
                       "where i.RDB$RELATION_NAME = :T and not exists (select 1 from RDB$RELATION_CONSTRAINTS c "
                       "where c.RDB$INDEX_NAME = i.RDB$INDEX_NAME)"),
        p);
    for (const QString &i : indices) {
        const QString n = i.section(u'|', 0, 0).trimmed();
        m.indices[n] = {i.section(u'|', 1, 1).trimmed() == QLatin1String("1"), segmentos(db, n)};
    }
    // RDB$CONST_NAME_UQ names the key constraint referred to; the second join takes that
    // constraint's table and index, whose segments are the referenced columns.
    const QStringList fks = consultaColuna(
        db,
        QStringLiteral("select c.RDB$CONSTRAINT_NAME || '|' || c.RDB$INDEX_NAME || '|' || r.RDB$DELETE_RULE || '|' || "
                       "u.RDB$RELATION_NAME || '|' || u.RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS c "
                       "join RDB$REF_CONSTRAINTS r on r.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME "
                       "join RDB$RELATION_CONSTRAINTS u on u.RDB$CONSTRAINT_NAME = r.RDB$CONST_NAME_UQ "
                       "where c.RDB$RELATION_NAME = :T and c.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"),
        p);
    for (const QString &f : fks) {
        const QStringList partes = f.split(u'|');
        MetaChaveEstrangeira fk;
        fk.colunas = segmentos(db, partes[1].trimmed());
        fk.regraExclusao = partes[2].trimmed();
        fk.tabelaReferida = partes[3].trimmed();
        fk.colunasReferidas = segmentos(db, partes[4].trimmed());
        m.chavesEstrangeiras[partes[0].trimmed()] = fk;
    }
    // A non-zero system flag marks triggers the engine made itself, such as those behind check
    // constraints.
    m.gatilhos = consultaColuna(db,
                                QStringLiteral("select RDB$TRIGGER_NAME from RDB$TRIGGERS where RDB$RELATION_NAME = :T "
                                               "and coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by RDB$TRIGGER_NAME"),
                                p);
    return m;
}

// Both sides of the comparison go through this text, so a failure shows readable columns, and only
// what the text contains is compared.
inline QString descreve(const SchemaColumn &c)
{
    return c.name + QLatin1Char(' ') + columnTypeSql(c) + (c.notNull ? QStringLiteral(" NOT NULL") : QString());
}

//! The catalogue holds the table exactly as described: columns in order with their types, sizes
//! and nullability, the primary key, the indexes, the foreign keys with their delete rule and
//! the trigger.
inline void esperaTabelaComoDescrita(FbAttachment &db, const SchemaTable &t)
{
    SCOPED_TRACE(t.name.toStdString());
    const MetaTabela m = leTabela(db, t.name);
    // ASSERT leaves this function only; the calling test goes on unless it checks for the failure.
    ASSERT_TRUE(m.existe);
    QStringList esperadas, lidas;
    for (const SchemaColumn &c : t.columns)
        esperadas.append(descreve(c));
    for (const SchemaColumn &c : m.colunas)
        lidas.append(descreve(c));
    EXPECT_EQ(lidas, esperadas);
    EXPECT_EQ(m.nomeChavePrimaria, t.primaryKey.isEmpty() ? QString() : t.primaryKeyName);
    EXPECT_EQ(m.chavePrimaria, t.primaryKey);
    std::map<QString, std::pair<bool, QStringList>> indices;
    for (const SchemaIndex &i : t.indexes)
        indices[i.name] = {i.unique, i.columns};
    // The period constraints: one open period (an index on an expression), one row per period.
    for (const RestricaoPeriodo &r : restricoesPeriodo(QStringList{t.name}))
        if (!r.checagem && r.tabela == t.name)
            indices[r.nome] = {true, r.comando.contains(QLatin1String("COMPUTED BY")) ? QStringList()
                                                                                      : QStringList{QStringLiteral("T000_MOVIMENTO")}};
    // Compares whole maps: an index missing from the database fails, and so does an extra one.
    EXPECT_EQ(m.indices, indices);
    // The loop below visits only the described keys, so the equal count is what exposes an extra
    // one in the database.
    ASSERT_EQ(m.chavesEstrangeiras.size(), t.foreignKeys.size());
    for (const SchemaForeignKey &f : t.foreignKeys) {
        SCOPED_TRACE(f.name.toStdString());
        const auto achada = m.chavesEstrangeiras.find(f.name);
        // Must stop here, since achada is dereferenced next.
        ASSERT_NE(achada, m.chavesEstrangeiras.end());
        EXPECT_EQ(achada->second.colunas, f.columns);
        EXPECT_EQ(achada->second.tabelaReferida, f.referencedTable);
        EXPECT_EQ(achada->second.colunasReferidas, f.referencedColumns);
        // An exact text match: a key stored as "NO ACTION" or "SET NULL" fails either way.
        EXPECT_EQ(achada->second.regraExclusao, f.cascadeDelete ? QStringLiteral("CASCADE") : QStringLiteral("RESTRICT"));
    }
    // At most one trigger is expected, so any other user trigger on the table fails the check.
    EXPECT_EQ(m.gatilhos, t.keepTrigger.isEmpty() ? QStringList() : QStringList{t.keepTrigger});
}

} // namespace tavir::test

/*
 * Runs SQL text on a connection, either as a query whose rows are all loaded into the dataset or
 * as a statement that returns its count of changed rows. Both paths share one prepared statement
 * slot, so a repeated run of the same text skips preparation and only binds values. ExecSQL also
 * caches which parameter feeds each position, and that cache holds only while m_ligado points at
 * the statement it was built for; whatever may replace the statement sets m_ligado to null.
 */
#include "platform/dataset/sql_data_set.h"

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/dataset/query_p.h"
#include "platform/dataset/sql_connection.h"

namespace tavir {

using namespace dataset_internal;

TSQLDataSet::TSQLDataSet(const QString &name) : TDataSet(name) {}

TSQLDataSet::~TSQLDataSet()
{
    // Null here when the connection went first and cleared it.
    if (m_connection)
        m_connection->unbind(this);
}

void TSQLDataSet::setSQLConnection(TSQLConnection *connection)
{
    if (connection == m_connection)
        return;
    Close();
    if (m_connection)
        m_connection->unbind(this);
    m_connection = connection;
    if (m_connection)
        m_connection->bind(this);
}

void TSQLDataSet::setCommandText(const QString &sql)
{
    if (sql == m_commandText)
        return;
    Close();
    m_commandText = sql;
    m_params.ParseSQL(sql);
    // The address alone identifies the resolved statement, and a later one could get the address
    // freed here, so m_ligado goes with it.
    m_prepared.reset();
    m_ligado = nullptr;
}

void TSQLDataSet::doOpen()
{
    if (!m_connection)
        fail(QStringLiteral("conexão não definida."));
    if (m_commandText.trimmed().isEmpty())
        fail(QStringLiteral("comando SQL não definido."));
    m_connection->checkConnected();
    // The query may take the place of the statement ExecSQL resolved.
    m_ligado = nullptr;
    // Column index to field index, -1 for a column without a persistent field: fields B, A and
    // columns A, C, B give 1, -1, 0.
    std::vector<int> target;
    runQuery(
        *m_connection, m_commandText, m_params,
        [&](const FbRow &columns) {
            for (int i = 0; i < columns.columnCount(); ++i) {
                const FbColumnInfo info = columns.columnInfo(i);
                if (HasPersistentFields()) {
                    TField *f = FindField(info.name);
                    target.push_back(f ? f->Index() : -1);
                } else {
                    TField &f = createField(fieldDefFor(info));
                    f.setOrigin(info.relation, info.field);
                    target.push_back(f.Index());
                }
            }
            // Checked before the first row: each persistent field needs a column, while a spare
            // column is simply ignored.
            if (HasPersistentFields())
                for (int i = 0; i < FieldCount(); ++i)
                    if (std::find(target.begin(), target.end(), i) == target.end())
                        fail(QStringLiteral("Campo '%1' não encontrado.").arg(Fields(i).FieldName()));
        },
        [&](const FbRow &row) {
            std::vector<FbValue> values(static_cast<size_t>(FieldCount()));
            for (int i = 0; i < row.columnCount(); ++i) {
                const int f = target[size_t(i)];
                if (f < 0)
                    continue;
                FbValue v = row.value(i);
                // Persistent fields have a type of their own, so the value is converted to it; a
                // field made from the column takes the value as read.
                values[size_t(f)] = HasPersistentFields() ? Fields(f).convert(v, false) : std::move(v);
            }
            appendLoadedRecord(std::move(values));
        },
        &m_prepared);
    // Only after all rows are in; a query that raises never gets here.
    activate();
}

qint64 TSQLDataSet::ExecSQL()
{
    if (!m_connection)
        fail(QStringLiteral("conexão não definida."));
    m_connection->checkConnected();
    FbAttachment &att = m_connection->attachment();
    qint64 rows = 0;
    att.withTransaction([&](FbTransaction &tr) {
        // Prepared once per text and connection: a batch of runs only binds new values.
        if (!m_prepared || m_prepared->sql() != m_commandText || !m_prepared->belongsTo(att)) {
            m_ligado = nullptr;
            m_prepared = std::make_unique<FbStatement>(tr, m_commandText);
        }
        FbStatement &stmt = *m_prepared;
        // Each position's parameter found by name once; later runs bind by position. A name
        // the list lacks goes as null; a "?" of the text stays unset, as the binding by name does.
        if (m_ligado != &stmt || m_estruturaLigada != m_params.Estrutura() || m_qtdLigada != m_params.Count()) {
            // Example: a text with :A, ?, :a and :B over a list holding only A gives 0, -2, 0, -1.
            m_posicoesParametros.assign(size_t(stmt.parameterCount()), -1);
            for (int i = 0; i < stmt.parameterCount(); ++i) {
                const QString &nome = stmt.parameterName(i);
                if (nome.isEmpty()) {
                    m_posicoesParametros[size_t(i)] = -2;
                    continue;
                }
                for (int k = 0; k < m_params.Count(); ++k)
                    if (m_params.Items(k).Name().compare(nome, Qt::CaseInsensitive) == 0) {
                        m_posicoesParametros[size_t(i)] = k;
                        break;
                    }
            }
            m_ligado = &stmt;
            m_estruturaLigada = m_params.Estrutura();
            m_qtdLigada = m_params.Count();
        }
        // Drops the values of the run before, including any at a nameless position, which the loop
        // below skips.
        stmt.clearParameters();
        for (int i = 0; i < int(m_posicoesParametros.size()); ++i) {
            const int k = m_posicoesParametros[size_t(i)];
            if (k >= 0)
                stmt.setParameter(i, m_params.Items(k).boundValue());
            else if (k == -1)
                stmt.setParameter(i, FbValue());
        }
        stmt.execute(tr);
        rows = stmt.rowsAffected();
    });
    return rows;
}

} // namespace tavir

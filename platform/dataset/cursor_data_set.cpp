/*
 * Walks a query's result forward, keeping a single row in the dataset. abre and abrePorPosicao
 * bind values to the once-prepared m_stmt and hand over to iniciaCursor, which opens m_rs; proxima
 * then advances it through carregaLinha. m_temCursor tells whether m_rs may still be read: it is
 * cleared when the rows run out or the dataset closes, and proxima then returns false. An abre has
 * to come before proxima or a direct Open().
 */
#include "platform/dataset/cursor_data_set.h"

#include "platform/dataset/query_p.h"
#include "platform/firebird/fb_transaction.h"

#include <algorithm>

namespace tavir {

TCursorDataSet::TCursorDataSet(const QString &name, QString sql) : TDataSet(name), m_sql(std::move(sql)) {}

TCursorDataSet::~TCursorDataSet()
{
    m_rs.close();
}

QStringList TCursorDataSet::parametros() const { return m_stmt ? m_stmt->parameterNames() : QStringList(); }

bool TCursorDataSet::abre(FbTransaction &tr, const std::vector<std::pair<QString, FbValue>> &valores)
{
    // The former cursor ends first, so if preparing or binding throws, proxima finds no cursor
    // instead of reading old rows.
    m_rs.close();
    m_temCursor = false;
    if (!m_stmt)
        m_stmt = std::make_unique<FbStatement>(tr, m_sql);
    m_stmt->clearParameters();
    for (const QString &nome : m_stmt->parameterNames()) {
        FbValue v;
        // The search does not stop at a match: of two values whose names differ only in case, the
        // last one is bound.
        for (const auto &[n, valor] : valores)
            if (n.compare(nome, Qt::CaseInsensitive) == 0)
                v = valor;
        m_stmt->setParameter(nome, v);
    }
    return iniciaCursor(tr);
}

const QStringList &TCursorDataSet::parametrosPorPosicao(FbTransaction &tr)
{
    if (!m_stmt)
        m_stmt = std::make_unique<FbStatement>(tr, m_sql);
    // The names are gathered once; afterwards the sizes agree and the same list is returned. A
    // query without parameters skips this from the start.
    if (m_nomesPosicao.size() != qsizetype(m_stmt->parameterCount())) {
        m_nomesPosicao.clear();
        for (int i = 0; i < m_stmt->parameterCount(); ++i)
            m_nomesPosicao.append(m_stmt->parameterName(i));
    }
    return m_nomesPosicao;
}

QString TCursorDataSet::plano(FbTransaction &tr)
{
    // Called for its side effect: it prepares m_stmt when no open has done so yet.
    parametrosPorPosicao(tr);
    return m_stmt->plan();
}

bool TCursorDataSet::abrePorPosicao(FbTransaction &tr, const std::vector<FbValue> &valores)
{
    m_rs.close();
    m_temCursor = false;
    const QStringList &nomes = parametrosPorPosicao(tr);
    m_stmt->clearParameters();
    // An unnamed position is skipped and stays as clearParameters left it. With three named
    // positions and two values, i = 2 gets a default FbValue.
    for (int i = 0; i < nomes.size(); ++i)
        if (!nomes[i].isEmpty())
            m_stmt->setParameter(i, size_t(i) < valores.size() ? valores[size_t(i)] : FbValue());
    return iniciaCursor(tr);
}

bool TCursorDataSet::iniciaCursor(FbTransaction &tr)
{
    m_rs = m_stmt->openCursor(tr);
    m_temCursor = true;
    if (!Active()) {
        // The first open builds the fields from the cursor's columns; they stay for later opens.
        Open();
        return !IsEmpty();
    }
    return carregaLinha();
}

bool TCursorDataSet::proxima()
{
    if (!m_temCursor)
        return false;
    return carregaLinha();
}

void TCursorDataSet::doOpen()
{
    if (!m_temCursor)
        fail(QStringLiteral("cursor não iniciado."));
    // Existing fields are kept, so a reopened dataset does not get a second set of them.
    if (FieldCount() == 0)
        for (int i = 0; i < m_rs.columnCount(); ++i) {
            const FbColumnInfo info = m_rs.columnInfo(i);
            TField &f = createField(dataset_internal::fieldDefFor(info));
            f.setOrigin(info.relation, info.field);
        }
    if (m_rs.next()) {
        std::vector<FbValue> values(static_cast<size_t>(FieldCount()));
        for (int i = 0; i < m_rs.columnCount() && i < FieldCount(); ++i)
            values[size_t(i)] = m_rs.value(i);
        appendLoadedRecord(std::move(values));
    } else {
        // An empty result still leaves the fields created but adds no record, which iniciaCursor
        // sees through IsEmpty().
        m_rs.close();
        m_temCursor = false;
    }
}

void TCursorDataSet::doClose()
{
    // m_stmt stays prepared, so a later abre only binds and opens a cursor.
    m_rs.close();
    m_temCursor = false;
}

bool TCursorDataSet::carregaLinha()
{
    // The row before is read anew in place: its vector and its texts' storage serve the next one.
    std::vector<FbValue> *reuso = refillLoadedRecord();
    if (!reuso)
        clearRecords();
    bool tem = false;
    try {
        tem = m_rs.next();
        if (tem && reuso) {
            const int colunas = std::min(m_rs.columnCount(), FieldCount());
            if (m_reservasTexto.size() < size_t(colunas))
                m_reservasTexto.resize(size_t(colunas));
            for (int i = 0; i < colunas; ++i) {
                FbValue &valor = (*reuso)[size_t(i)];
                // A text of the row before still held by whoever took it (a record object, a
                // line's field) changes places with the column's other storage, which the row
                // before that left free (or which has none yet): the two take turns and the
                // text is decoded in place.
                if (QString *texto = valor.mutableText(); texto && texto->data_ptr().needsDetach()) {
                    QString &reserva = m_reservasTexto[size_t(i)];
                    // When the spare is itself still held elsewhere, a swap would gain nothing, so
                    // the text stays where it is.
                    if (reserva.isNull() || !reserva.data_ptr().needsDetach())
                        texto->swap(reserva);
                }
                m_rs.valueInto(i, valor);
            }
            // Values beyond the cursor's columns are reset, or they would keep what the record
            // held before.
            for (size_t i = size_t(colunas); i < reuso->size(); ++i)
                (*reuso)[i] = FbValue();
        } else if (tem) {
            std::vector<FbValue> values(static_cast<size_t>(FieldCount()));
            for (int i = 0; i < m_rs.columnCount() && i < FieldCount(); ++i)
                values[size_t(i)] = m_rs.value(i);
            appendLoadedRecord(std::move(values));
        }
    } catch (...) {
        // A failure midway may leave the record with columns of two different rows, so it is
        // dropped before the error goes on.
        clearRecords();
        throw;
    }
    if (!tem) {
        clearRecords();
        m_rs.close();
        m_temCursor = false;
    }
    refreshView();
    return tem;
}

} // namespace tavir

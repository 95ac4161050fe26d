/*
 * Runs a book's queries on the data module's connection and reads amount and text columns as cents
 * and trimmed text. percorre gets its transaction from transacao, binds the parameters and hands
 * each row to the callback. A transaction already open on the connection is borrowed and left
 * open; otherwise one private snapshot is created on demand, reused by later queries and committed
 * by the destructor.
 */
#include "reports/books/consultas_livro.h"

#include "database/datamodules/dm.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "util/text_routines.h"

namespace tavir {

TConsultasLivro::TConsultasLivro(TDM &pDM) : m_dm(pDM) {}

TConsultasLivro::~TConsultasLivro()
{
    if (m_propria && m_propria->isActive())
        m_propria->commit();
}

FbTransaction &TConsultasLivro::transacao()
{
    if (FbTransaction *atual = m_dm.sqlCon.attachment().currentTransaction())
        return *atual;
    if (!m_propria || !m_propria->isActive()) {
        FbTransactionOptions o;
        o.isolation = FbTransactionOptions::Isolation::Snapshot;
        o.readOnly = true;
        m_propria = std::make_unique<FbTransaction>(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous, o);
    }
    return *m_propria;
}

void TConsultasLivro::percorre(const QString &pSql, Parametros pParametros, const std::function<void(const FbRow &)> &pLinha)
{
    FbTransaction &tr = transacao();
    FbStatement q(tr, pSql);
    for (const auto &[nome, valor] : pParametros)
        q.setParameter(QLatin1String(nome), valor);
    // Counted before the cursor opens, so a query that fails there still counts.
    ++m_quantidade;
    FbResultSet rs = q.openCursor(tr);
    while (rs.next())
        pLinha(rs);
}

qint64 centavosDaColuna(const FbRow &pLinha, int pColuna)
{
    if (pLinha.isNull(pColuna))
        return 0;
    qint64 c = 0;
    // An amount of 12.5 gives 1250 cents.
    if (!pLinha.asNumeric(pColuna).rescale(2, c))
        throw EDatabaseError(QStringLiteral("Valor fora do intervalo na coluna %1.").arg(pLinha.columnName(pColuna)));
    return c;
}

QString aparado(const FbRow &pLinha, int pColuna)
{
    return pLinha.isNull(pColuna) ? QString() : tiraEspacos(pLinha.asText(pColuna));
}

} // namespace tavir

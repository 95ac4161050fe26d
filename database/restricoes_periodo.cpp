// The constraints that make the database refuse an impossible period: created with every new
// database, and added to a stored one when it lacks them.

#include "database/restricoes_periodo.h"

#include "database/layout_schema.h"
#include "database/schema.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

namespace tavir {

namespace {

// Runs a counting query in a transaction of its own and returns the first column of its first row,
// or 0 when the query gives no row. The result can be negative: the query for UNQ_MOVIMENTO_ABERTO
// takes one from the count, so a database without an open period gives -1. Callers therefore test
// for more than 0, not for a value other than 0.
int conta(FbAttachment &conexao, const QString &sql, const std::vector<FbNamedValue> &params = {})
{
    int total = 0;
    conexao.withTransaction([&](FbTransaction &tr) {
        FbStatement stmt(tr, sql);
        for (const auto &[nome, valor] : params)
            stmt.setParameter(nome, valor);
        FbResultSet rs = stmt.openCursor(tr);
        if (rs.next())
            total = rs.asInteger(0);
    });
    return total;
}

// Looks the name up in the engine's catalog, in a different system table for a CHECK constraint
// than for an index. The comparison is exact, so r.nome must be in upper case, as the engine
// stores unquoted names. Only the name counts: an index of that name with another definition is
// taken as present.
bool existe(FbAttachment &conexao, const RestricaoPeriodo &r)
{
    const QString sql = r.checagem
                            ? QStringLiteral("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = :NOME")
                            : QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = :NOME");
    return conta(conexao, sql, {{QStringLiteral("NOME"), r.nome}}) > 0;
}

} // namespace

const QStringList &tabelasUmaLinhaPorPeriodo()
{
    static const QStringList tabelas{
        QStringLiteral("T101_IDENTIFICACAO"),       QStringLiteral("T260_ISSPERIODOAPURACAO"),
        QStringLiteral("T382_ICMSPERIODOAPURACAO"), QStringLiteral("T388_ICMSAPURACAO"),
        QStringLiteral("T390_IPIPERIODOAPURACAO"),  QStringLiteral("T396_IPIAPURACAO"),
        QStringLiteral("T805_QCC"),                 QStringLiteral("T807_QCCCREDITOACUMULADO"),
        QStringLiteral("T811_QAF"),
    };
    return tabelas;
}

// The two constraints on MOVIMENTO are returned whatever `tabelas` holds; the list only selects
// among the one-row tables.
std::vector<RestricaoPeriodo> restricoesPeriodo(const QStringList &tabelas)
{
    std::vector<RestricaoPeriodo> out;
    // A null STATUS is treated alike on both sides: the CHECK lets it through, since its condition
    // is unknown and not false, and the violations query does not count it.
    out.push_back(RestricaoPeriodo{
        QStringLiteral("CHK_MOVIMENTO_STATUS"), QStringLiteral("MOVIMENTO"),
        QStringLiteral("ALTER TABLE MOVIMENTO ADD CONSTRAINT CHK_MOVIMENTO_STATUS CHECK (STATUS IN ('N', 'A', 'F', 'D'))"),
        QStringLiteral("select count(*) from MOVIMENTO where STATUS not in ('N', 'A', 'F', 'D')"), true});
    // A unique index holds any number of nulls: only the open row has a value.
    out.push_back(RestricaoPeriodo{
        QStringLiteral("UNQ_MOVIMENTO_ABERTO"), QStringLiteral("MOVIMENTO"),
        QStringLiteral("CREATE UNIQUE INDEX UNQ_MOVIMENTO_ABERTO ON MOVIMENTO COMPUTED BY "
                       "(CASE WHEN STATUS = 'A' THEN 1 END)"),
        QStringLiteral("select count(*) - 1 from MOVIMENTO where STATUS = 'A'"), false});
    for (const QString &t : tabelasUmaLinhaPorPeriodo()) {
        if (!tabelas.contains(t))
            continue;
        // The name goes unquoted into the SQL below, so it has to be a plain identifier first.
        checkSchemaIdentifier(t);
        // The part before the first "_" makes the index name: "T101_IDENTIFICACAO" gives "T101"
        // and so "UNQ_T101_MOVIMENTO".
        const QString nome = QStringLiteral("UNQ_") + t.left(t.indexOf(QLatin1Char('_'))) + QStringLiteral("_MOVIMENTO");
        // The violations query counts periods, not rows: one period stored three times counts as
        // 1.
        out.push_back(RestricaoPeriodo{
            nome, t, QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (T000_MOVIMENTO)").arg(nome, t),
            QStringLiteral("select count(*) from (select T000_MOVIMENTO from %1 group by T000_MOVIMENTO having count(*) > 1)").arg(t),
            false});
    }
    return out;
}

std::vector<RestricaoPeriodo> restricoesPeriodo(const std::vector<LayoutTable> &layout)
{
    QStringList nomes;
    for (const LayoutTable &t : layout)
        nomes.append(t.name);
    return restricoesPeriodo(nomes);
}

QStringList restricoesPeriodoScript(const std::vector<LayoutTable> &layout)
{
    QStringList script;
    for (const RestricaoPeriodo &r : restricoesPeriodo(layout))
        script.append(r.comando + QLatin1Char(';'));
    return script;
}

QStringList garanteRestricoesPeriodo(FbAttachment &conexao, const QStringList &tabelas)
{
    QStringList deixadas;
    for (const RestricaoPeriodo &r : restricoesPeriodo(tabelas)) {
        // A missing table must be ruled out first, because the violations query below would fail
        // on it.
        if (!conexao.relationExists(r.tabela) || existe(conexao, r))
            continue;
        // Two open periods give 2 - 1 = 1 and the index is left out; one gives 0 and it is
        // created.
        if (conta(conexao, r.violacoes) > 0) {
            deixadas.append(r.nome);
            continue;
        }
        conexao.executeImmediate(r.comando);
    }
    return deixadas;
}

} // namespace tavir

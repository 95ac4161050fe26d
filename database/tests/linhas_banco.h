#pragma once

// Every row of every table of a database, or of one period, as text, to compare a database
// before and after.

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QStringList>

#include <map>
#include <memory>

namespace tavir::test {

namespace linhas_banco {

//! Appends the rows a query of table pTabela gives, as linhasDasTabelas writes them.
inline void anexaLinhas(QStringList &out, const QString &pTabela, FbStatement &stmt, FbTransaction &tr)
{
    FbResultSet rs = stmt.openCursor(tr);
    while (rs.next()) {
        QString linha = pTabela;
        for (int i = 0; i < rs.columnCount(); ++i)
            linha += QLatin1Char('|') + (rs.isNull(i) ? QStringLiteral("<nulo>") : rs.asText(i));
        out.append(linha);
    }
}

//! The rows of the tables, as "TABLE|value|value...", nulls as "<nulo>", sorted; pOnde (a
//! condition, empty for none) narrows each table's rows.
inline QStringList linhasDasTabelas(FbTransaction &tr, const QStringList &tabelas, const QString &pOnde)
{
    QStringList out;
    for (const QString &t : tabelas) {
        FbStatement stmt(tr, QStringLiteral("select * from \"%1\"").arg(t) + (pOnde.isEmpty() ? QString() : QStringLiteral(" where ") + pOnde));
        anexaLinhas(out, t, stmt, tr);
    }
    out.sort();
    return out;
}

//! The first column of a query, trimmed.
inline QStringList nomes(FbTransaction &tr, const QString &sql)
{
    QStringList out;
    FbStatement stmt(tr, sql);
    FbResultSet rs = stmt.openCursor(tr);
    while (rs.next())
        out.append(rs.asText(0).trimmed());
    return out;
}

//! The tables with the period column T000_MOVIMENTO.
inline QStringList tabelasDePeriodo(FbTransaction &tr)
{
    return nomes(tr, QStringLiteral("select trim(rdb$relation_name) from rdb$relation_fields where "
                                    "rdb$field_name = 'T000_MOVIMENTO' and coalesce(rdb$system_flag, 0) = 0 order by 1"));
}

//! The first column of a query's first row (empty when it gives none), read in a transaction of
//! its own, so the caller's work is not touched.
inline QString primeiroTexto(FbAttachment &a, const QString &sql)
{
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    FbStatement st(tr, sql);
    FbResultSet rs = st.openCursor(tr);
    const QString r = rs.next() ? rs.asText(0) : QString();
    rs.close();
    tr.commit();
    return r;
}

} // namespace linhas_banco

//! Each row as "TABLE|value|value...", nulls as "<nulo>", sorted.
inline QStringList todasAsLinhasDoBanco(FbAttachment &a)
{
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    const QStringList tabelas = linhas_banco::nomes(tr, QStringLiteral("select trim(rdb$relation_name) from rdb$relations where "
                                                                   "coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null order by 1"));
    return linhas_banco::linhasDasTabelas(tr, tabelas, QString());
}

//! Every row of one period: the rows of period pMovimento in each table with the period column
//! T000_MOVIMENTO, as todasAsLinhasDoBanco gives them. The same list means the same rows, value
//! for value.
inline QStringList linhasDoPeriodo(FbAttachment &a, int pMovimento)
{
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    return linhas_banco::linhasDasTabelas(tr, linhas_banco::tabelasDePeriodo(tr), QStringLiteral("T000_MOVIMENTO = %1").arg(pMovimento));
}

//! linhasDoPeriodo for a walk that reads the same attachment's periods again and again: each
//! table's query is prepared once (the tables are read again on every call) and runs with the
//! period as its parameter.
class TLinhasDoPeriodo
{
public:
    explicit TLinhasDoPeriodo(FbAttachment &a) : m_anexo(a) {}
    QStringList operator()(int pMovimento)
    {
        FbTransaction tr(m_anexo, FbTransaction::Scope::Autonomous);
        QStringList out;
        for (const QString &t : linhas_banco::tabelasDePeriodo(tr)) {
            std::unique_ptr<FbStatement> &stmt = m_consultas[t];
            if (!stmt || !stmt->belongsTo(m_anexo))
                stmt = std::make_unique<FbStatement>(tr, QStringLiteral("select * from \"%1\" where T000_MOVIMENTO = :M").arg(t));
            stmt->setParameter(0, FbValue(pMovimento));
            linhas_banco::anexaLinhas(out, t, *stmt, tr);
        }
        out.sort();
        return out;
    }

private:
    FbAttachment &m_anexo;
    std::map<QString, std::unique_ptr<FbStatement>> m_consultas;
};

//! The lines of pDepois that are not in pAntes and those of pAntes that are gone, marked "+"
//! and "-": what a failed comparison shows.
inline QString diferencaLinhas(const QStringList &pAntes, const QStringList &pDepois)
{
    QStringList d;
    for (const QString &l : pAntes)
        if (!pDepois.contains(l))
            d << QStringLiteral("- ") + l;
    for (const QString &l : pDepois)
        if (!pAntes.contains(l))
            d << QStringLiteral("+ ") + l;
    return d.join(QLatin1Char('\n'));
}

} // namespace tavir::test

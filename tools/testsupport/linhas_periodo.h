#pragma once

// Every stored row of one period: the rows of each table with a period column, as texts a test
// compares before and after some work on another period.

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QStringList>

namespace tavir::test {

//! "TABELA|v1|v2|…" for every row of period pMovimento in every table that has the column
//! T000_MOVIMENTO, nulls as "<nulo>", sorted: the same list means the same rows, value for value.
inline QStringList linhasDoPeriodo(FbAttachment &pBanco, int pMovimento)
{
    FbTransaction tr(pBanco, FbTransaction::Scope::Autonomous);
    QStringList tabelas;
    {
        FbStatement st(tr, QStringLiteral("select trim(rdb$relation_name) from rdb$relation_fields where rdb$field_name = "
                                          "'T000_MOVIMENTO' and rdb$system_flag = 0 order by 1"));
        FbResultSet rs = st.openCursor(tr);
        while (rs.next())
            tabelas << rs.asText(0).trimmed();
    }
    QStringList linhas;
    for (const QString &t : tabelas) {
        FbStatement st(tr, QStringLiteral("select * from %1 where T000_MOVIMENTO = %2").arg(t).arg(pMovimento));
        FbResultSet rs = st.openCursor(tr);
        while (rs.next()) {
            QStringList v{t};
            for (int c = 0; c < rs.columnCount(); ++c)
                v << (rs.isNull(c) ? QStringLiteral("<nulo>") : rs.value(c).toText());
            linhas << v.join(QLatin1Char('|'));
        }
    }
    tr.commit();
    linhas.sort();
    return linhas;
}

//! The lines of pDepois that are not in pAntes, and those of pAntes that are gone, marked "+"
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

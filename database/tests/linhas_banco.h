#pragma once

// Every row of every table of a database as text, to compare a database before and after.

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QStringList>

namespace tavir::test {

//! Each row as "TABLE|value|value...", nulls as "<nulo>", sorted.
inline QStringList todasAsLinhasDoBanco(FbAttachment &a)
{
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    QStringList tabelas;
    {
        FbStatement stmt(tr, QStringLiteral("select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                                            "and rdb$view_blr is null order by 1"));
        FbResultSet rs = stmt.openCursor(tr);
        while (rs.next())
            tabelas.append(rs.asText(0));
    }
    QStringList out;
    for (const QString &t : tabelas) {
        FbStatement stmt(tr, QStringLiteral("select * from \"%1\"").arg(t));
        FbResultSet rs = stmt.openCursor(tr);
        while (rs.next()) {
            QString linha = t;
            for (int i = 0; i < rs.columnCount(); ++i)
                linha += QLatin1Char('|') + (rs.isNull(i) ? QStringLiteral("<nulo>") : rs.asText(i));
            out.append(linha);
        }
    }
    out.sort();
    return out;
}

} // namespace tavir::test

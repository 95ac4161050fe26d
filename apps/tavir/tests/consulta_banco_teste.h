#pragma once

// Reads the rows of a query on a database file that a program under test left behind: each row
// is its columns trimmed and joined by '|', a null column reading "nulo".

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QString>
#include <QStringList>

namespace tavir::test {

//! The rows of a query over an attachment already open (one for many queries: each attachment
//! makes the engine read the database's header and metadata again).
inline QStringList consulta(FbAttachment &a, const QString &sql)
{
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    FbStatement stmt(tr, sql);
    FbResultSet rs = stmt.openCursor(tr);
    QStringList out;
    while (rs.next()) {
        QStringList linha;
        for (int i = 0; i < rs.columnCount(); ++i)
            linha << (rs.isNull(i) ? QStringLiteral("nulo") : rs.asText(i).trimmed());
        out << linha.join(QLatin1Char('|'));
    }
    rs.close();
    tr.commit();
    return out;
}

//! Attaches `a` to the database file as the tests read it.
inline void abreBanco(FbAttachment &a, const QString &banco)
{
    FbConnectParams c;
    c.database = banco;
    c.userName = QStringLiteral("SYSDBA");
    a.attach(c);
}

inline QStringList consulta(const QString &banco, const QString &sql)
{
    FbAttachment a;
    abreBanco(a, banco);
    return consulta(a, sql);
}

} // namespace tavir::test

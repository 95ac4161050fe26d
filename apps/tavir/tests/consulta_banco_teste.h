#pragma once

// Reads the rows of a query on a database file that a program under test left behind: each row
// is its columns trimmed and joined by '|', a null column reading "nulo".

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QString>
#include <QStringList>

namespace tavir::test {

inline QStringList consulta(const QString &banco, const QString &sql)
{
    FbConnectParams c;
    c.database = banco;
    c.userName = QStringLiteral("SYSDBA");
    FbAttachment a;
    a.attach(c);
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

} // namespace tavir::test

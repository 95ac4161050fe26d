#pragma once

// A database file of each test's own, named after the test, attached for it; and the rows of its
// tables as text.

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

namespace tavir::test {

class BancoFirebirdTeste : public ::testing::Test
{
protected:
    //! Creates pPrefixo_<test>.fdb in the test's folder and attaches it.
    void criaBanco(const QString &pPrefixo)
    {
        params.database = tempDir() + QStringLiteral("/%1_%2.fdb")
                                          .arg(pPrefixo, QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        params.userName = QStringLiteral("SYSDBA");
        FbAttachment::createDatabase(params);
        db.attach(params);
    }

    //! Every row of pColunas of a table as text, in the order of its ID; with pBytes each value's
    //! bytes too (binary values show as themselves).
    static QStringList linhasDe(FbTransaction &tr, const QString &tabela, const QStringList &pColunas, bool pBytes = false)
    {
        FbStatement s(tr, QStringLiteral("select %1 from %2 order by ID").arg(pColunas.join(QLatin1Char(',')), tabela));
        FbResultSet rs = s.openCursor(tr);
        QStringList out;
        while (rs.next()) {
            QStringList l;
            for (int c = 0; c < rs.columnCount(); ++c)
                l << (rs.isNull(c) ? QStringLiteral("<null>")
                                   : pBytes ? rs.value(c).toText() + QLatin1Char('/') + rs.value(c).toBytes().toHex() : rs.value(c).toText());
            out << l.join(QLatin1Char('|'));
        }
        return out;
    }

    //! How many rows a table holds.
    static int conta(FbTransaction &tr, const QString &tabela)
    {
        FbStatement s(tr, QStringLiteral("select count(*) from %1").arg(tabela));
        FbResultSet rs = s.openCursor(tr);
        rs.next();
        return rs.asInteger(0);
    }

    FbConnectParams params;
    FbAttachment db;
};

} // namespace tavir::test

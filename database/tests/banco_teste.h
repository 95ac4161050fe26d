#pragma once

// A real database file in the test's private folder, attached.

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

class BancoTeste : public ::testing::Test
{
protected:
    void SetUp() override
    {
        params.database = tavir::test::tempDir() + QStringLiteral("/teste.fdb");
        params.userName = QStringLiteral("SYSDBA");
        tavir::FbAttachment::createDatabase(params);
        db.attach(params);
    }

    //! The values of the first column of a query, as texts, in order.
    QStringList coluna(const QString &sql)
    {
        tavir::FbTransaction tr(db, tavir::FbTransaction::Scope::Autonomous);
        tavir::FbStatement stmt(tr, sql);
        tavir::FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.asText(0).trimmed());
        return out;
    }

    tavir::FbConnectParams params;
    tavir::FbAttachment db;
};

#pragma once

// A real database file in the test's private folder with the participant register of a few
// periods and the observation table, open through the connection component.

#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/test_support.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tavir::test {

class BancoFormularios
{
public:
    explicit BancoFormularios(const QString &pNome)
    {
        params.database = tempDir() + QLatin1Char('/') + pNome + QStringLiteral(".fdb");
        params.userName = QStringLiteral("SYSDBA");
        FbAttachment::createDatabase(params);
        con.Params = params;
        con.Open();
        ddl(QStringLiteral("create table T110_PARTICIPANTE (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                           "T110_COD_PART varchar(60), T110_NOME varchar(100), T110_UF varchar(2), T110_COD_INF_OBS varchar(6), "
                           "primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"));
        ddl(QStringLiteral("create table T116_OBSERVACAO (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                           "T116_COD_INF_OBS varchar(10), T116_TXT varchar(255), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"));
    }

    void ddl(const QString &sql) { con.attachment().executeImmediate(sql); }

    //! pQuantos participants of period pMovimento: codes P00001..., names "Participante n", every
    //! third one in DV, the others in GO.
    void participantes(int pMovimento, int pQuantos)
    {
        ddl(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %2) do begin "
                           "insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_UF) "
                           "values (%1, :i, 'P' || lpad(:i, 5, '0'), 'Participante ' || lpad(:i, 5, '0'), "
                           "iif(mod(:i, 3) = 0, 'DV', 'GO')); i = i + 1; end end")
                .arg(pMovimento)
                .arg(pQuantos));
    }

    //! The first column of every row of a query, as text.
    QStringList coluna(const QString &sql)
    {
        FbTransaction tr(con.attachment(), FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out << (rs.isNull(0) ? QStringLiteral("<null>") : rs.asText(0).trimmed());
        return out;
    }

    FbConnectParams params;
    TSQLConnection con{QStringLiteral("sqlCon")};
};

} // namespace tavir::test

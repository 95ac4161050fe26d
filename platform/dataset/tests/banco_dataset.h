/*
 * Test fixture that builds an empty database for every test and wires two chains of source
 * dataset, provider and client dataset over it, one for documents and one for their items. SetUp
 * creates the file, connects, creates the tables and then sets up the chains without opening them.
 * nota adds rows through a client dataset, while linhas reads the database directly, past the
 * chains.
 */
#pragma once

// A real database file in the test's private folder, open through the connection component,
// with a document table and its item table.

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/print_qt.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

class BancoDataSet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        params.database = tavir::test::tempDir() + QStringLiteral("/dataset.fdb");
        params.userName = QStringLiteral("SYSDBA");
        // Creates the file that Open then attaches to with the same parameters.
        tavir::FbAttachment::createDatabase(params);
        con.Params = params;
        con.Open();
        ddl(QStringLiteral("create table T370_LANCNF (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                           "T370_COD_MOD varchar(2), T370_IND_OPER smallint, T370_VL_DOC numeric(15,2), "
                           "T370_DT_DOC date, T370_OBS blob sub_type text, T370_ALIQ double precision, "
                           "primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"));
        // Comes second because of the foreign key, which names no columns and so refers to the
        // primary key of T370_LANCNF: an item needs a document with the same T000_MOVIMENTO and
        // T001_SEQUENCIAL.
        ddl(QStringLiteral("create table T371_ITEM (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                           "T002_1_INCREMENTO integer not null, T371_COD_ITEM varchar(20) not null, "
                           "T371_QTD numeric(18,5), primary key (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO), "
                           "foreign key (T000_MOVIMENTO, T001_SEQUENCIAL) references T370_LANCNF)"));
        // Sorted by T001_SEQUENCIAL alone: documents that share it under different T000_MOVIMENTO
        // values come in no promised order.
        wire(sqldsNota, dspNota, cdsNota, QStringLiteral("select * from T370_LANCNF order by T001_SEQUENCIAL"));
        wire(sqldsItem, dspItem, cdsItem,
             QStringLiteral("select * from T371_ITEM order by T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO"));
    }

    void wire(tavir::TSQLDataSet &sqlds, tavir::TDataSetProvider &dsp, tavir::TClientDataSet &cds, const QString &sql)
    {
        sqlds.setSQLConnection(&con);
        sqlds.setCommandText(sql);
        dsp.setDataSet(&sqlds);
        dsp.UpdateMode = tavir::TUpdateMode::upWhereKeyOnly;
        dsp.Options = tavir::poAllowMultiRecordUpdates | tavir::poAllowCommandText | tavir::poUseQuoteChar;
        cds.setProvider(&dsp);
    }

    void ddl(const QString &sql) { con.attachment().executeImmediate(sql); }

    //! Every row of a query, its columns as texts joined by "|", in order.
    QStringList linhas(const QString &sql)
    {
        // A transaction of its own, outside those the datasets join; declared first, so it
        // outlives the statement and the cursor.
        tavir::FbTransaction tr(con.attachment(), tavir::FbTransaction::Scope::Autonomous);
        tavir::FbStatement stmt(tr, sql);
        tavir::FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next()) {
            QStringList cols;
            // Trims the padding of char columns, and writes null as a word so it differs from
            // empty text.
            for (int i = 0; i < rs.columnCount(); ++i)
                cols.append(rs.isNull(i) ? QStringLiteral("<null>") : rs.asText(i).trimmed());
            out.append(cols.join(u'|'));
        }
        return out;
    }

    //! Appends a document row to the dataset and posts it.
    void nota(tavir::TClientDataSet &ds, int mov, int seq, const QString &modelo, const QString &valor)
    {
        ds.Append();
        ds.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(mov);
        ds.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(seq);
        ds.FieldByName(QStringLiteral("T370_COD_MOD")).setAsString(modelo);
        // An empty valor leaves T370_VL_DOC unset, which gives a null rather than a zero.
        if (!valor.isEmpty())
            ds.FieldByName(QStringLiteral("T370_VL_DOC")).setAsString(valor);
        ds.Post();
    }

    // Order matters: members are destroyed from last to first, so each client dataset goes before
    // its provider, the provider before its source and all of them before con.
    tavir::FbConnectParams params;
    tavir::TSQLConnection con{QStringLiteral("sqlCon")};
    tavir::TSQLDataSet sqldsNota{QStringLiteral("sqldsLancNF")};
    tavir::TDataSetProvider dspNota{QStringLiteral("dspLancNF")};
    tavir::TClientDataSet cdsNota{QStringLiteral("cdsLancNF")};
    tavir::TSQLDataSet sqldsItem{QStringLiteral("sqldsItem")};
    tavir::TDataSetProvider dspItem{QStringLiteral("dspItem")};
    tavir::TClientDataSet cdsItem{QStringLiteral("cdsItem")};
};

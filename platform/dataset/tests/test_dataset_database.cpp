// Client datasets over real database files: fields from the engine, changes written with
// bound parameters, refused rows, several datasets in one transaction, the shared routines.

#include "platform/dataset/cursor_data_set.h"
#include "platform/dataset/data_set_file_writer.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/dataset/tests/banco_dataset.h"

#include "platform/firebird/fb_error.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tavir;

namespace {

// Expected text for a row with these four fields filled. A column left null, such as T370_DT_DOC,
// is absent from it. Names are double-quoted and each parameter carries its column's name, so the
// comparison also pins down column order and quoting.
const QString kInsertNota = QStringLiteral(
    "insert into \"T370_LANCNF\" (\"T000_MOVIMENTO\", \"T001_SEQUENCIAL\", \"T370_COD_MOD\", \"T370_VL_DOC\") "
    "values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T370_COD_MOD, :T370_VL_DOC)");
// Where clause shared by the expected updates and deletes. The OLD_ parameters carry the key as it
// was before the edit, which is what lets a row be found when the edit changes the key itself.
const QString kChaveNota =
    QStringLiteral("\"T000_MOVIMENTO\" = :OLD_T000_MOVIMENTO and \"T001_SEQUENCIAL\" = :OLD_T001_SEQUENCIAL");

} // namespace

// Fixture for the tests that need a database. The tests change rows through cdsNota and cdsItem,
// then check the tables with linhas, which gives each row as text with its columns joined by a bar
// and nulls as <null>. Those reads do not see what con has not yet committed, so a row showing up
// in linhas also proves the commit.
class DataSetBanco : public BancoDataSet
{
protected:
    // Two notes, of periods 1 and 2 (values 5 and 6), and pQ on the connection to read or change them.
    void duasNotas(TSQLDataSet &pQ)
    {
        ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_VL_DOC) values (1, 1, 5)"));
        ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_VL_DOC) values (2, 1, 6)"));
        pQ.setSQLConnection(&con);
    }
};

TEST_F(DataSetBanco, FieldsComeFromTheEnginesDescription)
{
    // One entry per column, in the order the select gives them. The size means different things by
    // type: for T370_COD_MOD it is the length in characters, for T370_VL_DOC the number of
    // decimals.
    struct Case
    {
        const char *field;
        TFieldType type;
        int size;
        bool required;
        TProviderFlags flags;
    };
    const Case cases[] = {
        {"T000_MOVIMENTO", TFieldType::ftInteger, 0, true, pfInUpdate | pfInWhere | pfInKey},
        {"T001_SEQUENCIAL", TFieldType::ftInteger, 0, true, pfInUpdate | pfInWhere | pfInKey},
        {"T370_COD_MOD", TFieldType::ftString, 2, false, pfInUpdate | pfInWhere},
        {"T370_IND_OPER", TFieldType::ftSmallint, 0, false, pfInUpdate | pfInWhere},
        {"T370_VL_DOC", TFieldType::ftFMTBcd, 2, false, pfInUpdate | pfInWhere},
        {"T370_DT_DOC", TFieldType::ftDate, 0, false, pfInUpdate | pfInWhere},
        {"T370_OBS", TFieldType::ftMemo, 0, false, pfInUpdate | pfInWhere},
        {"T370_ALIQ", TFieldType::ftFloat, 0, false, pfInUpdate | pfInWhere},
    };
    cdsNota.Open();
    // Asserted before the loop, because the loop looks fields up by name and would not notice an
    // extra column in the table.
    ASSERT_EQ(cdsNota.FieldCount(), int(std::size(cases)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        const TField &f = cdsNota.FieldByName(QLatin1String(c.field));
        EXPECT_EQ(f.DataType(), c.type);
        EXPECT_EQ(f.Size(), c.size);
        EXPECT_EQ(f.Required(), c.required);
        EXPECT_EQ(f.ProviderFlags(), c.flags);
        EXPECT_EQ(f.OriginTable(), QStringLiteral("T370_LANCNF"));
    }
    EXPECT_EQ(cdsNota.UpdateTableName(), QStringLiteral("T370_LANCNF"));

    // Columns of a joined table and expressions are read but never written.
    TClientDataSet junta(QStringLiteral("cdsJunta"));
    junta.setProvider(&dspNota);
    // The query yields three sorts of column: those of the note table, one of the joined table and
    // one computed. Two tables supply columns here, yet the table to update must still come out as
    // T370_LANCNF.
    junta.setCommandText(QStringLiteral("select n.*, i.T371_COD_ITEM, n.T370_VL_DOC * 2 as DOBRO from T370_LANCNF n "
                                        "left join T371_ITEM i on i.T000_MOVIMENTO = n.T000_MOVIMENTO"));
    junta.Open();
    EXPECT_EQ(junta.UpdateTableName(), QStringLiteral("T370_LANCNF"));
    // Flags of zero keep the field out of both the set list and the where clause. Writing DOBRO,
    // for instance, would name a column that T370_LANCNF does not have.
    EXPECT_EQ(junta.FieldByName(QStringLiteral("T371_COD_ITEM")).ProviderFlags(), 0u);
    EXPECT_EQ(junta.FieldByName(QStringLiteral("DOBRO")).ProviderFlags(), 0u);
    EXPECT_FALSE(junta.FieldByName(QStringLiteral("T371_COD_ITEM")).Required());
}

TEST_F(DataSetBanco, InsertModifyAndDeleteAreWrittenWithBoundParameters)
{
    cdsNota.Open();
    // Values are typed with a decimal comma, so 1234,56 has to reach the engine as 1234.56. The
    // third note has the most digits and a negative sign, to show that nothing is rounded on the
    // way.
    nota(cdsNota, 12, 1, QStringLiteral("01"), QStringLiteral("1234,56"));
    nota(cdsNota, 12, 2, QStringLiteral("55"), QStringLiteral("0,01"));
    nota(cdsNota, 12, 3, QStringLiteral("';"), QStringLiteral("-99999999999,99")); // a quote is just a value
    ASSERT_EQ(cdsNota.ChangeCount(), 3);
    // The argument is the number of refused rows tolerated and the result is the number of rows
    // refused, so zero here means that all three inserts went in.
    EXPECT_EQ(cdsNota.ApplyUpdates(0), 0);
    // Three rows with the same fields filled share one SQL text, which is prepared once and run
    // with different values. One entry for three inserts is therefore the expected result.
    EXPECT_EQ(dspNota.PreparedStatements(), QStringList{kInsertNota});
    // A successful apply empties the change log. If entries stayed, the next apply would insert
    // the same keys again and be refused.
    EXPECT_EQ(cdsNota.ChangeCount(), 0);
    EXPECT_EQ(linhas(QStringLiteral("select T001_SEQUENCIAL, T370_COD_MOD, T370_VL_DOC, T370_DT_DOC from T370_LANCNF "
                                     "order by 1")),
              (QStringList{QStringLiteral("1|01|1234.56|<null>"), QStringLiteral("2|55|0.01|<null>"),
                           QStringLiteral("3|';|-99999999999.99|<null>")}));

    // A changed value, a changed key and a delete.
    cdsNota.First();
    cdsNota.Edit();
    cdsNota.FieldByName(QStringLiteral("T370_DT_DOC")).setAsString(QStringLiteral("31/01/2024"));
    // The prefix has 17 characters, so with 5000 more the memo holds 5017, the count that
    // char_length gives below. Two of those characters are accented, so a count of encoded bytes
    // would give a different figure.
    cdsNota.FieldByName(QStringLiteral("T370_OBS")).setAsString(QStringLiteral("observação longa ") + QString(5000, u'x'));
    cdsNota.Post();
    cdsNota.Next();
    cdsNota.Edit();
    // The new key 20 goes to the set list while the where clause still looks for 2. With the
    // current value in both places the update would find no row.
    cdsNota.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(20);
    cdsNota.Post();
    cdsNota.Next();
    cdsNota.Delete();
    EXPECT_EQ(cdsNota.ApplyUpdates(0), 0);
    // The list covers only this apply, since the insert text of the first one is gone. It follows
    // the order of the changes, and each update sets just the fields that were edited, not the
    // whole row.
    EXPECT_EQ(dspNota.PreparedStatements(),
              (QStringList{QStringLiteral("update \"T370_LANCNF\" set \"T370_DT_DOC\" = :T370_DT_DOC, \"T370_OBS\" = :T370_OBS where ")
                               + kChaveNota,
                           QStringLiteral("update \"T370_LANCNF\" set \"T001_SEQUENCIAL\" = :T001_SEQUENCIAL where ") + kChaveNota,
                           QStringLiteral("delete from \"T370_LANCNF\" where ") + kChaveNota}));
    EXPECT_EQ(linhas(QStringLiteral("select T001_SEQUENCIAL, T370_DT_DOC, char_length(T370_OBS) from T370_LANCNF order by 1")),
              (QStringList{QStringLiteral("1|2024-01-31|5017"), QStringLiteral("20|<null>|<null>")}));

    // Read back, the values are what was written, decimals exact.
    cdsNota.Close();
    cdsNota.Open();
    ASSERT_EQ(cdsNota.RecordCount(), 2);
    // The first number is the value without its decimal point and the second the count of
    // decimals, so 123456 with 2 is 1234.56. Comparing this form rules out a detour through
    // floating point.
    EXPECT_EQ(cdsNota.FieldByName(QStringLiteral("T370_VL_DOC")).AsBCD(), (FbNumeric{123456, 2}));
    EXPECT_EQ(cdsNota.FieldByName(QStringLiteral("T370_DT_DOC")).AsString(), QStringLiteral("31/01/2024"));
}

TEST_F(DataSetBanco, UpdateModesChooseTheWhereClause)
{
    // T370_DT_DOC, T370_ALIQ and T370_OBS are left null on purpose, so that the mode comparing all
    // fields has nulls to deal with.
    ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_COD_MOD, T370_VL_DOC, T370_IND_OPER) "
                       "values (1, 1, '01', 10, 0)"));
    struct Case
    {
        TUpdateMode mode;
        QString where;
    };
    // Key only trusts the key, changed adds the old values of edited fields, and all adds the old
    // values of the other fields too. A null old value becomes "is null", because "= null" is not
    // true for any row in SQL. The memo T370_OBS does not appear even in the last mode, although
    // its flags include pfInWhere.
    const Case cases[] = {
        {TUpdateMode::upWhereKeyOnly, kChaveNota},
        {TUpdateMode::upWhereChanged, kChaveNota + QStringLiteral(" and \"T370_COD_MOD\" = :OLD_T370_COD_MOD")},
        {TUpdateMode::upWhereAll,
         kChaveNota + QStringLiteral(" and \"T370_COD_MOD\" = :OLD_T370_COD_MOD and \"T370_IND_OPER\" = :OLD_T370_IND_OPER"
                                     " and \"T370_VL_DOC\" = :OLD_T370_VL_DOC and \"T370_DT_DOC\" is null"
                                     " and \"T370_ALIQ\" is null")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        dspNota.UpdateMode = c.mode;
        // Reopening reads the row as the previous pass left it, so the old values bound in the
        // where clause match what is stored.
        cdsNota.Close();
        cdsNota.Open();
        cdsNota.Edit();
        // Each pass writes a different code, M1, M2 and then M3. Every pass thus has a real change
        // to send, and the M3 read after the loop shows that the last mode wrote too.
        cdsNota.FieldByName(QStringLiteral("T370_COD_MOD")).setAsString(QStringLiteral("M%1").arg(++n));
        cdsNota.Post();
        EXPECT_EQ(cdsNota.ApplyUpdates(0), 0);
        EXPECT_EQ(dspNota.PreparedStatements(),
                  QStringList{QStringLiteral("update \"T370_LANCNF\" set \"T370_COD_MOD\" = :T370_COD_MOD where ") + c.where});
    }
    EXPECT_EQ(linhas(QStringLiteral("select T370_COD_MOD from T370_LANCNF")), QStringList{QStringLiteral("M3")});

    // Someone else changed the row: comparing every field finds no row, and the change waits.
    dspNota.UpdateMode = TUpdateMode::upWhereAll;
    cdsNota.Close();
    cdsNota.Open();
    // Runs after the dataset has read 10, so the update will look for a row with value 10 while
    // the table holds 11. The key still matches; only the comparison of all fields notices the
    // difference.
    ddl(QStringLiteral("update T370_LANCNF set T370_VL_DOC = 11"));
    cdsNota.Edit();
    cdsNota.FieldByName(QStringLiteral("T370_COD_MOD")).setAsString(QStringLiteral("99"));
    cdsNota.Post();
    QString erro;
    // The handler records the message and leaves the response as it came, so the provider's
    // default treatment applies. It holds a reference to erro, which must therefore outlive every
    // apply made with this handler in place.
    dspNota.OnUpdateError = [&erro](TDataSetProvider &, TDataSet &, const EDatabaseError &e, TUpdateKind, TResolverResponse &) {
        erro = e.message();
    };
    // An update that touches no row raises no error in the engine. The provider has to count the
    // affected rows and treat zero as a refusal, or the user's change would vanish silently.
    EXPECT_EQ(cdsNota.ApplyUpdates(0), 1);
    EXPECT_TRUE(erro.contains(QStringLiteral("não foi encontrado"))) << erro.toStdString();
    EXPECT_EQ(cdsNota.ChangeCount(), 1);
    // The other user's 11.00 survives and the code is still M3, so neither edit has overwritten
    // the other.
    EXPECT_EQ(linhas(QStringLiteral("select T370_COD_MOD, T370_VL_DOC from T370_LANCNF")), QStringList{QStringLiteral("M3|11.00")});
}

TEST_F(DataSetBanco, ARefusedRowLeavesTheDatabaseAsItWasAndKeepsTheWholeChangeLog)
{
    ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 3)"));
    cdsNota.setCommandText(QStringLiteral("select * from T370_LANCNF where T000_MOVIMENTO = :MOV"));
    // Period 2 has no rows, so the dataset opens empty although the table holds the key (1, 3).
    // The dataset cannot know that the key is taken, and the conflict shows up only when the
    // engine refuses the insert.
    cdsNota.ParamByName(QStringLiteral("MOV")).setAsInteger(2);
    cdsNota.Open();
    EXPECT_TRUE(cdsNota.IsEmpty());
    nota(cdsNota, 1, 1, QStringLiteral("01"), QStringLiteral("1"));
    nota(cdsNota, 1, 2, QStringLiteral("01"), QStringLiteral("2"));
    nota(cdsNota, 1, 3, QStringLiteral("01"), QStringLiteral("3")); // the key is taken
    std::vector<std::pair<TUpdateKind, bool>> falhas;
    dspNota.OnUpdateError = [&falhas](TDataSetProvider &, TDataSet &, const EDatabaseError &e, TUpdateKind k,
                                      TResolverResponse &) { falhas.emplace_back(k, e.isUniqueViolation()); };
    // With -1 there is no limit on refused rows, so the apply does not stop at the first one.
    // Tolerating errors does not mean keeping a partial result: the count below is still 1, which
    // means the two good inserts were undone as well.
    EXPECT_EQ(cdsNota.ApplyUpdates(-1), 1);
    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_EQ(falhas[0].first, TUpdateKind::ukInsert);
    EXPECT_TRUE(falhas[0].second);
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("1")});
    // The rows that were accepted go back to being pending, since their writes were undone.
    // Dropping them from the log would lose them at the next apply.
    EXPECT_EQ(cdsNota.ChangeCount(), 3);
    EXPECT_EQ(cdsNota.RecordCount(), 3);
    cdsNota.Last();
    // The refused row keeps its typed values and its status as a new row, so correcting it leads
    // to an insert and not to an update of a row that was not written.
    EXPECT_EQ(cdsNota.UpdateStatus(), TUpdateStatus::usInserted);
    EXPECT_EQ(cdsNota.FieldByName(QStringLiteral("T370_VL_DOC")).AsString(), QStringLiteral("3"));

    // Corrected, everything goes.
    cdsNota.Edit();
    // Key (1, 4) is free. The three pending inserts now succeed and join the row that was there
    // from the start, giving sequences 1 to 4.
    cdsNota.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(4);
    cdsNota.Post();
    EXPECT_EQ(cdsNota.ApplyUpdates(-1), 0);
    EXPECT_EQ(linhas(QStringLiteral("select T001_SEQUENCIAL from T370_LANCNF order by 1")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
}

TEST_F(DataSetBanco, InsideTheCallersTransactionAFailedApplyUndoesOnlyItsOwnWrites)
{
    con.StartTransaction();
    // This write belongs to the caller. It takes the key (9, 9) that the second note will ask for,
    // so it both causes the refusal and serves as the row that must survive it.
    executaSQL(con, QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (9, 9)"));
    cdsNota.Open();
    nota(cdsNota, 9, 1, QStringLiteral("01"), QString());
    nota(cdsNota, 9, 9, QStringLiteral("01"), QString());
    // The apply undoes its own insert of (9, 1) and leaves the caller's transaction open. Rolling
    // back the whole transaction would take the caller's (9, 9) with it.
    EXPECT_EQ(cdsNota.ApplyUpdates(-1), 1);
    EXPECT_TRUE(con.InTransaction());
    con.Commit();
    // Only sequence 9 is left after the commit. Sequence 1 had been accepted by the engine before
    // the other row failed, so its absence shows that the undo reached it.
    EXPECT_EQ(linhas(QStringLiteral("select T001_SEQUENCIAL from T370_LANCNF")), QStringList{QStringLiteral("9")});
    EXPECT_EQ(cdsNota.ChangeCount(), 2);
}

TEST_F(DataSetBanco, NamesThatAreNotPlainIdentifiersNeverReachTheDatabase)
{
    // A dataset read from somewhere else, written through the provider by its field names.
    TClientDataSet ds(QStringLiteral("cdsMemoria"));
    ds.FieldDefs().Add(QStringLiteral("T000_MOVIMENTO"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("T001_SEQUENCIAL"), TFieldType::ftInteger);
    // The name contains a double quote, which would end the quoted identifier and let the rest be
    // read as SQL. Values can be bound as parameters but names cannot, so a name like this has to
    // be refused before any text is built.
    ds.FieldDefs().Add(QStringLiteral("T370_COD_MOD\" = 1; --"), TFieldType::ftString, 10);
    ds.CreateDataSet();
    ds.setProvider(&dspNota);
    ds.Append();
    ds.Fields(0).setAsInteger(1);
    ds.Fields(1).setAsInteger(1);
    ds.Fields(2).setAsString(QStringLiteral("x"));
    ds.Post();
    // A bad name raises an exception instead of being counted as a refused row, because it
    // concerns the whole dataset. The change stays pending and the table stays empty.
    EXPECT_THROW(ds.ApplyUpdates(0), EDatabaseError);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("0")});

    // With plain names the same dataset goes through, keyed by the table's primary key.
    TClientDataSet ok(QStringLiteral("cdsMemoria2"));
    // Given in lower case, yet the statement checked below names the column in upper case. The
    // match ignores case and the SQL uses the table's spelling, since a quoted lower-case name
    // would mean a different column.
    ok.FieldDefs().Add(QStringLiteral("t000_movimento"), TFieldType::ftInteger);
    ok.FieldDefs().Add(QStringLiteral("T001_SEQUENCIAL"), TFieldType::ftInteger);
    ok.FieldDefs().Add(QStringLiteral("T370_COD_MOD"), TFieldType::ftString, 2);
    ok.CreateDataSet();
    ok.setProvider(&dspNota);
    ok.Append();
    ok.Fields(0).setAsInteger(1);
    ok.Fields(1).setAsInteger(1);
    ok.Post();
    EXPECT_EQ(ok.ApplyUpdates(0), 0);
    // After the first apply the row counts as stored, so this edit produces an update. Had it kept
    // its status as a new row, the apply would try the same insert again and hit the primary key.
    ok.Edit();
    ok.Fields(2).setAsString(QStringLiteral("55"));
    ok.Post();
    EXPECT_EQ(ok.ApplyUpdates(0), 0);
    EXPECT_EQ(dspNota.PreparedStatements(),
              QStringList{QStringLiteral("update \"T370_LANCNF\" set \"T370_COD_MOD\" = :T370_COD_MOD where ") + kChaveNota});
    EXPECT_EQ(linhas(QStringLiteral("select T370_COD_MOD from T370_LANCNF")), QStringList{QStringLiteral("55")});
}

TEST_F(DataSetBanco, MasterDetailFollowsTheParentAndNewItemsTakeItsKeys)
{
    ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (5, 1)"));
    ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (5, 2)"));
    // Values go by position: period, note sequence, item number, item code, quantity. Note (5, 1)
    // gets items A and B, and note (5, 2) gets item C.
    ddl(QStringLiteral("insert into T371_ITEM values (5, 1, 1, 'A', 1.5)"));
    ddl(QStringLiteral("insert into T371_ITEM values (5, 1, 2, 'B', 2)"));
    ddl(QStringLiteral("insert into T371_ITEM values (5, 2, 1, 'C', 3)"));
    cdsNota.Open();
    TDataSource dtsNota(&cdsNota);
    // The first two index fields are the ones linked to the master, so the items of one note lie
    // together. The third puts them in order within the note.
    cdsItem.setIndexFieldNames(QStringLiteral("T000_MOVIMENTO;T001_SEQUENCIAL;T002_1_INCREMENTO"));
    cdsItem.setMasterSource(&dtsNota);
    cdsItem.setMasterFields(QStringLiteral("T000_MOVIMENTO;T001_SEQUENCIAL"));
    cdsItem.Open();
    // Walks whatever cdsItem shows at that moment and applies no filter of its own, so the result
    // reflects the limit set by the current note.
    auto itens = [this] {
        QStringList out;
        cdsItem.First();
        for (; !cdsItem.Eof(); cdsItem.Next())
            out.append(cdsItem.FieldByName(QStringLiteral("T371_COD_ITEM")).AsString());
        return out;
    };
    EXPECT_EQ(itens(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Moving the master is enough: cdsItem is neither reopened nor told to refresh, yet the next
    // call sees only the item of note (5, 2).
    cdsNota.Next();
    EXPECT_EQ(itens(), QStringList{QStringLiteral("C")});
    cdsItem.Append();
    // The sequence was not assigned by the test. Append copied it from the current note, so an
    // item added on the screen of note 2 belongs to note 2.
    EXPECT_EQ(cdsItem.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger(), 2);
    cdsItem.FieldByName(QStringLiteral("T002_1_INCREMENTO")).setAsInteger(2);
    cdsItem.FieldByName(QStringLiteral("T371_COD_ITEM")).setAsString(QStringLiteral("D"));
    // Five decimals, the smallest step that shows whether the quantity keeps its full scale. It
    // must arrive as 0.00001 and not as zero.
    cdsItem.FieldByName(QStringLiteral("T371_QTD")).setAsString(QStringLiteral("0,00001"));
    cdsItem.Post();
    // Goes back to note 1 while item D of note 2 is still pending. D drops out of view, but the
    // apply works from the change log and not from the visible rows, so it is written all the
    // same.
    cdsNota.First();
    EXPECT_EQ(itens(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(cdsItem.ApplyUpdates(0), 0);
    EXPECT_EQ(linhas(QStringLiteral("select T001_SEQUENCIAL, T002_1_INCREMENTO, T371_QTD from T371_ITEM where T371_COD_ITEM = 'D'")),
              QStringList{QStringLiteral("2|2|0.00001")});
}

TEST_F(DataSetBanco, SqlDatasetReadsWithParametersAndIsReadOnly)
{
    TSQLDataSet q(QStringLiteral("sqlConsulta"));
    duasNotas(q);
    q.setCommandText(QStringLiteral("select T370_VL_DOC from T370_LANCNF where T000_MOVIMENTO = :MOV"));
    // The lower-case name finds the parameter written :MOV in the command, as parameter names
    // ignore case.
    q.ParamByName(QStringLiteral("mov")).setAsString(QStringLiteral("2' or '1'='1"));
    // The text is a value bound to the integer column, never part of the command: the engine
    // refuses to convert it; typed as an integer, the parameter refuses it itself.
    EXPECT_THROW(q.Open(), EDatabaseError);
    // Only the type changes; the text stays in the parameter. The conversion now fails on this
    // side, before anything is sent, hence a different exception class from the one above.
    q.Params().Items(0).setDataType(TFieldType::ftInteger);
    EXPECT_THROW(q.Open(), EConvertError);
    q.ParamByName(QStringLiteral("MOV")).setAsInteger(2);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("T370_VL_DOC")).AsString(), QStringLiteral("6"));
    EXPECT_THROW(q.Edit(), EDatabaseError);
    q.Close();
    // Assigning a new command renews the parameter list from its text, which is why MAIS can be
    // looked up at once.
    q.setCommandText(QStringLiteral("update T370_LANCNF set T370_VL_DOC = T370_VL_DOC + :MAIS"));
    // 25 with two decimals is 0.25, so the values 5 and 6 become 5.25 and 6.25.
    q.ParamByName(QStringLiteral("MAIS")).setAsBCD(FbNumeric{25, 2});
    // The result is the number of rows affected. There is no where clause, so both notes count.
    EXPECT_EQ(q.ExecSQL(), 2);
    EXPECT_EQ(linhas(QStringLiteral("select T370_VL_DOC from T370_LANCNF order by 1")),
              (QStringList{QStringLiteral("5.25"), QStringLiteral("6.25")}));
}

// A statement run again binds by the positions it resolved by name on its first run: as long as
// the parameter list keeps its names and order; a list rebuilt in another order, or lacking a
// name, is resolved again (the missing one goes as null, as binding by name sends it).
TEST_F(DataSetBanco, ExecSqlBindsAgainByTheNamesTheParametersHaveNow)
{
    TSQLDataSet q(QStringLiteral("sqlAtualiza"));
    duasNotas(q);
    q.setCommandText(QStringLiteral("update T370_LANCNF set T370_VL_DOC = :VALOR where T000_MOVIMENTO = :MOV"));
    const auto valores = [&] { return linhas(QStringLiteral("select T370_VL_DOC from T370_LANCNF order by T000_MOVIMENTO")); };
    // This first run resolves which list position feeds each parameter of the statement. The
    // second run, for period 2, changes only the values and can use those positions again.
    q.ParamByName(QStringLiteral("VALOR")).setAsInteger(7);
    q.ParamByName(QStringLiteral("MOV")).setAsInteger(1);
    EXPECT_EQ(q.ExecSQL(), 1);
    q.ParamByName(QStringLiteral("VALOR")).setAsInteger(8);
    q.ParamByName(QStringLiteral("MOV")).setAsInteger(2);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(valores(), (QStringList{QStringLiteral("7.00"), QStringLiteral("8.00")}));

    // The same names in the other order.
    const quint64 antes = q.Params().Estrutura();
    q.Params().Clear();
    q.Params().CreateParam(QStringLiteral("MOV"), TFieldType::ftInteger).setAsInteger(1);
    // With the old positions, the value would be 1 and the period 9, and no row would match. One
    // updated row with value 9.00 shows that the names were looked up again, ignoring case.
    q.Params().CreateParam(QStringLiteral("valor"), TFieldType::ftInteger).setAsInteger(9);
    EXPECT_NE(q.Params().Estrutura(), antes);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(valores(), (QStringList{QStringLiteral("9.00"), QStringLiteral("8.00")}));

    // A copy of the list keeps what was resolved; a list without MOV updates nothing.
    TParams copia = q.Params();
    EXPECT_EQ(copia.Estrutura(), q.Params().Estrutura());
    // Without MOV the period is bound as null. A comparison with null matches nothing, so the run
    // reports zero rows instead of failing, and the value 10 is not written anywhere.
    TParams semMovimento;
    semMovimento.CreateParam(QStringLiteral("VALOR"), TFieldType::ftInteger).setAsInteger(10);
    q.Params() = semMovimento;
    EXPECT_EQ(q.ExecSQL(), 0);
    q.Params() = copia;
    // The restored copy still holds 9 for the value, as set before it was taken. Only the period
    // changes, which brings note 2 to 9.00 as well.
    q.ParamByName(QStringLiteral("MOV")).setAsInteger(2);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(valores(), (QStringList{QStringLiteral("9.00"), QStringLiteral("9.00")}));
}

TEST_F(DataSetBanco, DeclaredFieldsKeepTheirKindOverTheColumns)
{
    ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_VL_DOC) values (1, 1, 1234.56)"));
    TFieldDef mov{QStringLiteral("T000_MOVIMENTO"), TFieldType::ftInteger, 0, 0, true};
    TFieldDef seq{QStringLiteral("T001_SEQUENCIAL"), TFieldType::ftInteger, 0, 0, true};
    // The engine describes this column as ftFMTBcd, but the declared ftCurrency wins. The value is
    // converted to the declared kind on reading and back to the column's on writing.
    TFieldDef valor{QStringLiteral("T370_VL_DOC"), TFieldType::ftCurrency, 0, 0, false};
    cdsNota.addField(mov);
    cdsNota.addField(seq);
    // The dataset owns the field and the reference stays usable while the dataset is closed and
    // opened again. Screens can therefore hold on to it.
    TField &moeda = cdsNota.addField(valor);
    moeda.setDisplayFormat(QStringLiteral("#,##0.00"));
    cdsNota.Open();
    // Declared fields replace the automatic ones: three fields, although the table has eight
    // columns.
    EXPECT_EQ(cdsNota.FieldCount(), 3);
    // Currency is kept as a whole number of ten-thousandths, so 1234.56 is 12345600.
    EXPECT_EQ(moeda.AsCurrency().scaled, 12345600);
    cdsNota.Close();
    moeda.setMaxValue(FbValue(100.0)); // a limit for what is typed, not for what is stored
    cdsNota.Open();
    EXPECT_EQ(&cdsNota.FieldByName(QStringLiteral("T370_VL_DOC")), &moeda); // the same field, still formatted
    EXPECT_EQ(moeda.DisplayText(), QStringLiteral("1.234,56"));
    cdsNota.Edit();
    // One cent over the limit of 100 is refused, although the stored 1234.56 was loaded without
    // complaint. The refusal leaves the dataset in edit, so the next assignment and the Post go
    // ahead.
    EXPECT_THROW(moeda.setAsString(QStringLiteral("100,01")), EDatabaseError);
    // 10000 ten-thousandths are 1.00, within the limit.
    moeda.setAsCurrency(Currency::fromScaled(10000));
    cdsNota.Post();
    EXPECT_EQ(cdsNota.ApplyUpdates(0), 0);
    EXPECT_EQ(linhas(QStringLiteral("select T370_VL_DOC from T370_LANCNF")), QStringList{QStringLiteral("1.00")});
    // A declared field the query does not give is an error.
    cdsNota.Close();
    cdsNota.setCommandText(QStringLiteral("select T000_MOVIMENTO, T001_SEQUENCIAL from T370_LANCNF"));
    EXPECT_THROW(cdsNota.Open(), EDatabaseError);
    // A failed open must leave the dataset closed, not half open with a field that has no column
    // behind it.
    EXPECT_FALSE(cdsNota.Active());
}

// --- The shared routines --------------------------------------------------------------------

TEST_F(DataSetBanco, GravaDataSetsSavesEverythingInOneTransactionOrNothing)
{
    cdsNota.Open();
    cdsItem.Open();
    nota(cdsNota, 3, 1, QStringLiteral("01"), QStringLiteral("10"));
    cdsItem.Append();
    cdsItem.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(3);
    cdsItem.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(1);
    cdsItem.FieldByName(QStringLiteral("T002_1_INCREMENTO")).setAsInteger(1);
    cdsItem.FieldByName(QStringLiteral("T371_COD_ITEM")).setAsString(QStringLiteral("X"));
    cdsItem.Post();
    cdsItem.Append(); // no such document: the foreign key refuses it
    cdsItem.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(3);
    cdsItem.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(2);
    cdsItem.FieldByName(QStringLiteral("T002_1_INCREMENTO")).setAsInteger(1);
    cdsItem.FieldByName(QStringLiteral("T371_COD_ITEM")).setAsString(QStringLiteral("Y"));
    cdsItem.Post();
    // The order counts. The items refer to the note through a foreign key, so the note has to be
    // written first.
    const std::vector<TDataSet *> lista{&cdsNota, &cdsItem};
    const QStringList sql{QStringLiteral("update T370_LANCNF set T370_IND_OPER = 1")};
    try {
        // The last argument tells whether the commands run before the datasets; false puts them
        // after. The call opens and closes the transaction itself, since con has none at this
        // point.
        gravaDataSets(con, &lista, sql, false);
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        // The message names the dataset that failed, so the user can tell which part of the screen
        // to look at.
        EXPECT_EQ(e.message(), QStringLiteral("Erro ao salvar os dados. (cdsItem)"));
    }
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T371_ITEM")), QStringList{QStringLiteral("0")});
    // Both logs are kept in full, even though only cdsItem was refused. A log may be cleared only
    // once everything is saved, otherwise the second attempt would write the items without their
    // note.
    EXPECT_EQ(cdsNota.ChangeCount(), 1);
    EXPECT_EQ(cdsItem.ChangeCount(), 2);

    // The user corrects the item and saves again: all of it, then the commands after.
    cdsItem.Last();
    cdsItem.Edit();
    cdsItem.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(1);
    // Item number 1 of note (3, 1) already belongs to X, so the corrected item needs number 2 to
    // have a key of its own.
    cdsItem.FieldByName(QStringLiteral("T002_1_INCREMENTO")).setAsInteger(2);
    cdsItem.Post();
    EXPECT_TRUE(gravaDataSets(con, &lista, sql, false));
    EXPECT_EQ(cdsNota.ChangeCount(), 0);
    EXPECT_EQ(cdsItem.ChangeCount(), 0);
    // The note was inserted with this column null, so finding 1 proves that the command ran after
    // the insert.
    EXPECT_EQ(linhas(QStringLiteral("select T370_IND_OPER from T370_LANCNF")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(linhas(QStringLiteral("select T371_COD_ITEM from T371_ITEM order by 1")),
              (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));

    // Commands first run before the rows exist.
    nota(cdsNota, 3, 2, QStringLiteral("55"), QString());
    // With true the update runs first and touches only note 1. Note 2 is inserted afterwards and
    // keeps its null.
    EXPECT_TRUE(gravaDataSets(con, &lista, {QStringLiteral("update T370_LANCNF set T370_IND_OPER = 2")}, true));
    EXPECT_EQ(linhas(QStringLiteral("select T001_SEQUENCIAL, T370_IND_OPER from T370_LANCNF order by 1")),
              (QStringList{QStringLiteral("1|2"), QStringLiteral("2|<null>")}));
}

TEST_F(DataSetBanco, GravaDataSetsWithCommandsOnly)
{
    const QStringList sql{QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 1)"),
                          QStringLiteral("   "),
                          QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 2)")};
    // A null list means there are no datasets to save and is accepted, unlike an empty list, which
    // is refused. The blank command in the middle is skipped and does not reach the engine.
    EXPECT_TRUE(gravaDataSets(con, nullptr, sql, true));
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("2")});
    // A failing last command undoes the ones before it.
    const QStringList ruim{QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 3)"),
                           QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 1)")};
    try {
        gravaDataSets(con, nullptr, ruim, true);
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        // A failing command passes on the engine's error, so the caller can still ask whether it
        // was a duplicate key. A refused dataset gives the general message instead.
        EXPECT_TRUE(e.isUniqueViolation());
    }
    // Still two rows: the insert of (1, 3) had succeeded before the repeated key (1, 1) failed.
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("2")});
}

TEST_F(DataSetBanco, GravaDataSetsInsideAnOpenTransactionLeavesTheDecisionToTheCaller)
{
    cdsNota.Open();
    nota(cdsNota, 4, 1, QStringLiteral("01"), QString());
    con.StartTransaction();
    const std::vector<TDataSet *> lista{&cdsNota};
    // The result is true because the writes went in, but they are not final yet. Whoever opened
    // the transaction commits it or rolls it back.
    EXPECT_TRUE(gravaDataSets(con, &lista, {}, false));
    EXPECT_TRUE(con.InTransaction());
    // Read from outside the open transaction, so the pending note does not show. A count of 1 here
    // would mean that the routine had committed on its own.
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("0")});
    con.Rollback();
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("0")});
}

TEST_F(DataSetBanco, GravaDataSetsRefusesBadListsBeforeWriting)
{
    const std::vector<TDataSet *> vazia;
    try {
        // The command given along is valid and set to run first. If the list were checked only
        // later, a row would be left behind and the count further down would not be zero.
        gravaDataSets(con, &vazia, {QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 1)")}, true);
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Lista de DataSets Vazia"));
    }
    // The null sits in the second place, so looking at the first element alone would not catch it.
    const std::vector<TDataSet *> invalida{&cdsNota, nullptr};
    try {
        gravaDataSets(con, &invalida, {}, true);
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Tipo invalido do dataset"));
    }
    TSQLConnection outra(QStringLiteral("sqlOutra"));
    TSQLDataSet alheio(QStringLiteral("sqlAlheio"));
    // Ownership is decided by which connection object the dataset points to. Running its command
    // over another connection would put it outside the transaction that protects the rest.
    alheio.setSQLConnection(&outra);
    alheio.setCommandText(QStringLiteral("delete from T370_LANCNF"));
    const std::vector<TDataSet *> lista{&alheio};
    try {
        gravaDataSets(con, &lista, {QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 1)")}, true);
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot update, sqlAlheio is not owned by sqlCon"));
    }
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("0")});
    // A closed dataset and one without changes are skipped; an SQL dataset of this connection runs.
    TSQLDataSet proprio(QStringLiteral("sqlProprio"));
    proprio.setSQLConnection(&con);
    proprio.setCommandText(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (:M, 1)"));
    proprio.ParamByName(QStringLiteral("M")).setAsInteger(8);
    cdsItem.Open();
    // cdsNota has not been opened in this test and cdsItem is open without changes, so neither has
    // anything to write. The only work is the insert done by proprio, with period 8.
    const std::vector<TDataSet *> mista{&cdsNota, &cdsItem, &proprio};
    EXPECT_TRUE(gravaDataSets(con, &mista, {}, false));
    EXPECT_EQ(linhas(QStringLiteral("select T000_MOVIMENTO from T370_LANCNF")), QStringList{QStringLiteral("8")});
}

TEST_F(DataSetBanco, CancelaDataSetsChecksTheWholeListFirst)
{
    cdsNota.Open();
    nota(cdsNota, 1, 1, QStringLiteral("01"), QString());
    try {
        cancelaDataSets({});
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Lista de datasets vazia"));
    }
    try {
        // The dataset of the wrong type comes last on purpose. Cancelling while checking would
        // already have thrown away the note by the time the error appeared, and the count of 1
        // below shows it was not.
        cancelaDataSets({&cdsNota, &sqldsNota});
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Tipo invalido de dataset"));
    }
    EXPECT_EQ(cdsNota.ChangeCount(), 1);
    // cdsItem is closed at this point and is accepted without error.
    EXPECT_TRUE(cancelaDataSetsVetor({&cdsNota, &cdsItem}));
    EXPECT_EQ(cdsNota.ChangeCount(), 0);
    // Cancelling an insert removes the row from the dataset, as there is no earlier state to go
    // back to.
    EXPECT_TRUE(cdsNota.IsEmpty());
}

TEST_F(DataSetBanco, ExecutaSqlJoinsAnOpenTransactionOrRunsInItsOwn)
{
    // With no transaction open the call starts one and commits it, so the row is visible to linhas
    // straight away.
    EXPECT_TRUE(executaSQL(con, QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 1)")));
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("1")});
    con.StartTransaction();
    // The empty entry is skipped. Its insert joins the caller's transaction, which is why the
    // rollback takes it away.
    executaListaSQL({QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 2)"), QString()}, con);
    con.Rollback();
    EXPECT_EQ(linhas(QStringLiteral("select count(*) from T370_LANCNF")), QStringList{QStringLiteral("1")});
    // The key column T001_SEQUENCIAL is missing, so the engine refuses the row. The transaction
    // opened for the call must be closed on this path too, or later calls would find one open and
    // wait for a commit that does not come.
    EXPECT_THROW(executaSQL(con, QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO) values (1)")), EDatabaseError);
    EXPECT_FALSE(con.InTransaction());
}

TEST_F(DataSetBanco, AbreDataSetCallsTheScrollHandlerOnce)
{
    for (int i = 1; i <= 3; ++i)
        ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, %1)").arg(i));
    int rolagens = 0;
    int linhaVista = 0;
    // The handler notes how often it is called and on which row, to show that it runs once the
    // dataset is ready and positioned.
    cdsNota.AfterScroll = [&](TDataSet &d) {
        ++rolagens;
        linhaVista = d.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger();
    };
    abreDataSet(&cdsNota);
    // A null dataset is accepted and does nothing, so the count stays at 1.
    abreDataSet(nullptr);
    EXPECT_EQ(rolagens, 1);
    EXPECT_EQ(linhaVista, 1);
    EXPECT_FALSE(cdsNota.ControlsDisabled());
    // The handler and the controls must be back as they were once the routine returns; the
    // caller's later scrolling depends on them.
    EXPECT_TRUE(bool(cdsNota.AfterScroll));
}

TEST_F(DataSetBanco, LocalizaRegistroUsesTheIndexUnlessAValueIsNull)
{
    // The row with sequence 2 goes in first, so the order seen in the dataset comes from the index
    // and not from the order of insertion. Sequence 1 has a null code.
    ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_COD_MOD) values (1, 2, '55')"));
    ddl(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 1)"));
    cdsNota.setIndexFieldNames(QStringLiteral("T001_SEQUENCIAL"));
    cdsNota.Open();
    // Searching for a null leaves the index alone and must still find sequence 1, the row with no
    // code.
    EXPECT_TRUE(localizaRegistro(cdsNota, QStringLiteral("T370_COD_MOD"), FbValue()));
    EXPECT_EQ(cdsNota.IndexFieldNames(), QStringLiteral("T001_SEQUENCIAL"));
    EXPECT_EQ(cdsNota.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger(), 1);
    // With no null among the values the routine switches the index to the searched fields, and it
    // stays that way afterwards. A caller that depends on its own order has to set it again.
    EXPECT_TRUE(localizaRegistro(cdsNota, QStringLiteral("T000_MOVIMENTO;T370_COD_MOD"),
                                 TVariantArray{FbValue(1), FbValue(QStringLiteral("55"))}));
    EXPECT_EQ(cdsNota.IndexFieldNames(), QStringLiteral("T000_MOVIMENTO;T370_COD_MOD"));
    EXPECT_EQ(cdsNota.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger(), 2);
    // No row has period 7: a miss is reported by the result and not by an exception.
    EXPECT_FALSE(localizaRegistro(cdsNota, QStringLiteral("T000_MOVIMENTO"), FbValue(7)));
}

// Every kind of column the program's tables use, and a few more, written row by row into a dataset
// file straight from the engine's cursor and read back: the same fields and the same values.
TEST_F(DataSetBanco, EveryColumnKindRoundTripsThroughADataSetFileWrittenFromACursor)
{
    const qint64 maior = std::numeric_limits<qint64>::max();
    const qint64 menor = std::numeric_limits<qint64>::min();
    QByteArray bytes;
    // Covers each byte value twice, zeros included, so a binary column that stopped at a zero or
    // went through a text conversion would be noticed.
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i & 0xff));
    // Describes one column: how it is declared, what field it should become, and two extreme
    // values to store in it.
    struct Coluna
    {
        const char *nome;
        const char *tipo;
        TFieldType campo;
        int tamanho;
        int precisao;
        FbValue alto; // the largest value, or a long or accented one
        FbValue baixo; // the smallest value, or an empty one
    };
    // Numerics without decimals become whole-number fields. Those with decimals report a precision
    // that follows the storage: numeric(13,2) gives 18, because it is kept in 64 bits. For the
    // same reason numeric(4,3) can hold 32.767, stored as 32767, although four digits suggest a
    // limit of 9.999.
    const Coluna colunas[] = {
        {"C_SMALL", "smallint", TFieldType::ftSmallint, 0, 0, FbValue(32767), FbValue(-32768)},
        {"C_INT", "integer", TFieldType::ftInteger, 0, 0, FbValue(2147483647), FbValue(qint64(-2147483647) - 1)},
        {"C_BIG", "bigint", TFieldType::ftLargeint, 0, 0, FbValue(maior), FbValue(menor)},
        {"C_N1", "numeric(1)", TFieldType::ftSmallint, 0, 0, FbValue(9), FbValue(-9)},
        {"C_N6", "numeric(6)", TFieldType::ftInteger, 0, 0, FbValue(999999), FbValue(-999999)},
        {"C_N10", "numeric(10)", TFieldType::ftLargeint, 0, 0, FbValue(qint64(9999999999)), FbValue(qint64(-9999999999))},
        {"C_N4_3", "numeric(4,3)", TFieldType::ftFMTBcd, 3, 4, FbValue::numeric(32767, 3), FbValue::numeric(-32768, 3)},
        {"C_N9_5", "numeric(9,5)", TFieldType::ftFMTBcd, 5, 9, FbValue::numeric(2147483647, 5), FbValue::numeric(-1, 5)},
        {"C_N13_2", "numeric(13,2)", TFieldType::ftFMTBcd, 2, 18, FbValue::numeric(9999999999999, 2), FbValue::numeric(-1, 2)},
        {"C_N15_2", "numeric(15,2)", TFieldType::ftFMTBcd, 2, 18, FbValue::numeric(999999999999999, 2),
         FbValue::numeric(-999999999999999, 2)},
        {"C_N18_4", "numeric(18,4)", TFieldType::ftFMTBcd, 4, 18, FbValue::numeric(maior, 4), FbValue::numeric(menor, 4)},
        {"C_DEC", "decimal(18,6)", TFieldType::ftFMTBcd, 6, 18, FbValue::numeric(123456789012345678, 6), FbValue::numeric(0, 6)},
        {"C_VC", "varchar(40)", TFieldType::ftString, 40, 0, FbValue(u"Ação É ü ç ñ ¿ © ½ Ø € — “x”"), FbValue(QString())},
        {"C_VC256", "varchar(256)", TFieldType::ftString, 256, 0, FbValue(QString(256, QChar(u'ã'))),
         FbValue(u"  espaços à direita  ")},
        {"C_CH", "char(5)", TFieldType::ftString, 5, 0, FbValue(u"Ãé"), FbValue(u" ")},
        {"C_DT", "date", TFieldType::ftDate, 0, 0, FbValue(QDate(9999, 12, 31)), FbValue(QDate(1, 1, 1))},
        {"C_HR", "time", TFieldType::ftTime, 0, 0, FbValue(QTime(23, 59, 59, 999)), FbValue(QTime(0, 0))},
        {"C_TS", "timestamp", TFieldType::ftDateTime, 0, 0, FbValue::timestamp(QDate(9999, 12, 31), QTime(23, 59, 59, 999)),
         FbValue::timestamp(QDate(1, 1, 1), QTime(0, 0))},
        {"C_MEMO", "blob sub_type text", TFieldType::ftMemo, 0, 0,
         FbValue(QStringLiteral("linha 1\r\nlinha 2 — não\n") + QString(70000, QChar(u'ç'))), FbValue(QString())},
        {"C_BLOB", "blob sub_type 0", TFieldType::ftBlob, 0, 0, FbValue(bytes), FbValue(QByteArray())},
        {"C_DBL", "double precision", TFieldType::ftFloat, 0, 0, FbValue(std::numeric_limits<double>::max()),
         FbValue(-std::numeric_limits<double>::denorm_min())},
    };
    // The table, the column list and the value list grow in the same loop, so all three keep the
    // order of colunas, with ID in front.
    QString ddlTabela = QStringLiteral("create table TIPOS (ID integer not null primary key");
    QString insere = QStringLiteral("insert into TIPOS (ID");
    QString valores = QStringLiteral(") values (:ID");
    for (const Coluna &c : colunas) {
        ddlTabela += QStringLiteral(", %1 %2").arg(QLatin1String(c.nome), QLatin1String(c.tipo));
        insere += QStringLiteral(", %1").arg(QLatin1String(c.nome));
        valores += QStringLiteral(", :%1").arg(QLatin1String(c.nome));
    }
    ddl(ddlTabela + QLatin1Char(')'));
    {
        // A separate transaction that must be committed here, because the reading below uses
        // another one and would not see these rows otherwise.
        FbTransaction tr(con.attachment(), FbTransaction::Scope::Autonomous);
        FbStatement st(tr, insere + valores + QLatin1Char(')'));
        // Row 1 the high values, row 2 the low ones, row 3 nulls.
        for (int linha = 1; linha <= 3; ++linha) {
            st.setParameter(QStringLiteral("ID"), FbValue(linha));
            for (const Coluna &c : colunas)
                st.setParameter(QLatin1String(c.nome), linha == 1 ? c.alto : linha == 2 ? c.baixo : FbValue());
            // The statement is prepared once and run three times. Each pass sets every parameter
            // again, so no value of the row before it is carried over.
            st.execute(tr);
        }
        tr.commit();
    }

    // The file as the backup writes it: fields from the cursor's columns, then the rows.
    std::vector<std::vector<FbValue>> doBanco;
    QByteArray arquivo;
    {
        FbTransaction tr(con.attachment(), FbTransaction::Scope::Autonomous);
        FbStatement st(tr, QStringLiteral("select * from TIPOS order by ID"));
        FbResultSet rs = st.openCursor(tr);
        std::vector<TFieldDef> campos;
        for (int i = 0; i < rs.columnCount(); ++i)
            campos.push_back(fieldDefForColumn(rs.columnInfo(i), QStringLiteral("TIPOS")));
        // The row count is given at the start and has to agree with the rows added: here three.
        TDataSetFileWriter w(campos, 3, QStringLiteral("TIPOS"));
        while (rs.next()) {
            std::vector<FbValue> linha;
            for (int i = 0; i < rs.columnCount(); ++i)
                linha.push_back(rs.value(i));
            w.addRow(linha);
            // Draining the writer after every row keeps its buffer small, so a large table can be
            // written without being held in memory.
            arquivo += w.take();
            doBanco.push_back(std::move(linha));
        }
        w.finish();
        // Finishing produces the last piece of the file, so one more take is needed. Without it
        // the file would be cut short.
        arquivo += w.take();
        tr.commit();
    }
    ASSERT_EQ(doBanco.size(), 3u);
    // The engine gives back what was written: a char column padded to its length.
    const auto posicao = [&](const char *nome) {
        return size_t(std::find_if(std::begin(colunas), std::end(colunas), [&](const Coluna &c) { return qstrcmp(c.nome, nome) == 0; }) -
                      std::begin(colunas)) + 1;
    };
    // Padding counts characters and not bytes: two accented letters plus three spaces make the
    // five of char(5).
    EXPECT_TRUE(doBanco[0][posicao("C_CH")] == FbValue(u"Ãé   ")) << doBanco[0][posicao("C_CH")].toText().toStdString();

    QBuffer b(&arquivo);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    TClientDataSet volta(QStringLiteral("cdsTipos"));
    volta.LoadFromStream(b);
    ASSERT_EQ(volta.FieldCount(), int(std::size(colunas)) + 1);
    ASSERT_EQ(volta.RecordCount(), 3);
    EXPECT_EQ(volta.Fields(0).DataType(), TFieldType::ftInteger);
    EXPECT_TRUE(volta.Fields(0).Required());
    for (size_t i = 0; i < std::size(colunas); ++i) {
        const Coluna &c = colunas[i];
        SCOPED_TRACE(c.nome);
        const TField &f = volta.Fields(int(i) + 1);
        EXPECT_EQ(f.FieldName(), QLatin1String(c.nome));
        EXPECT_EQ(f.DataType(), c.campo);
        EXPECT_EQ(f.Size(), c.tamanho);
        if (c.campo == TFieldType::ftFMTBcd) {
            EXPECT_EQ(f.Precision(), c.precisao);
        }
        EXPECT_FALSE(f.Required());
    }
    int linha = 0;
    for (volta.First(); !volta.Eof(); volta.Next(), ++linha) {
        for (int i = 0; i < volta.FieldCount(); ++i) {
            SCOPED_TRACE(QStringLiteral("linha %1, %2").arg(linha + 1).arg(volta.Fields(i).FieldName()).toStdString());
            const FbValue &banco = doBanco[size_t(linha)][size_t(i)];
            const FbValue lido = volta.Fields(i).Value();
            // Only the third row has nulls, and not in ID. The check also guards the second row,
            // where the empty texts and the empty blob must come back empty and not null.
            ASSERT_EQ(banco.isNull(), linha == 2 && i > 0);
            EXPECT_EQ(lido.type(), banco.type());
            EXPECT_TRUE(lido == banco) << lido.toText().left(80).toStdString() << " / " << banco.toText().left(80).toStdString();
            // Scale and digits are compared one by one, since 1.5 and 1.50 are the same number but
            // not the same stored form.
            if (banco.type() == FbValue::Type::Numeric) {
                EXPECT_EQ(lido.toNumeric().decimals, banco.toNumeric().decimals);
                EXPECT_EQ(lido.toNumeric().unscaled, banco.toNumeric().unscaled);
            }
            if (banco.type() == FbValue::Type::Double) {
                // Negative zero equals zero in a comparison, so the sign is checked separately.
                EXPECT_EQ(std::signbit(lido.toDouble()), std::signbit(banco.toDouble()));
            }
        }
    }
    // Each value is what was inserted (a char column padded to its length).
    for (size_t i = 0; i < std::size(colunas); ++i) {
        SCOPED_TRACE(colunas[i].nome);
        // Only C_CH is left out, as the engine pads what was inserted. The varchar types begin
        // with another letter and are still compared.
        if (colunas[i].campo == TFieldType::ftString && QLatin1String(colunas[i].tipo).startsWith(QLatin1String("char")))
            continue;
        EXPECT_TRUE(doBanco[0][i + 1] == colunas[i].alto) << doBanco[0][i + 1].toText().left(80).toStdString();
        EXPECT_TRUE(doBanco[1][i + 1] == colunas[i].baixo) << doBanco[1][i + 1].toText().left(80).toStdString();
    }
}

// Needs no database: both datasets are built in memory with the same seven fields, one of each
// kind.
TEST(CopiaFormatos, EachKindTakesItsOwnSettings)
{
    const TFieldType kinds[] = {TFieldType::ftString, TFieldType::ftCurrency, TFieldType::ftFMTBcd, TFieldType::ftInteger,
                                TFieldType::ftFloat, TFieldType::ftDate, TFieldType::ftBoolean};
    TClientDataSet origem(QStringLiteral("cdsOrigem"));
    TClientDataSet destino(QStringLiteral("cdsDestino"));
    for (TClientDataSet *ds : {&origem, &destino}) {
        for (size_t i = 0; i < std::size(kinds); ++i)
            ds->FieldDefs().Add(QStringLiteral("C%1").arg(i), kinds[i], kinds[i] == TFieldType::ftString ? 10 : 2);
        ds->CreateDataSet();
    }
    for (int i = 0; i < origem.FieldCount(); ++i) {
        TField &f = origem.Fields(i);
        // Each setting carries the field's number, such as D3 or a maximum of 103, so a value
        // copied to the wrong field would show where it came from.
        f.setDisplayFormat(QStringLiteral("D%1").arg(i));
        f.setEditFormat(QStringLiteral("E%1").arg(i));
        f.setEditMask(QStringLiteral("M%1").arg(i));
        f.setMaxValue(FbValue(100 + i));
        f.setPrecision(5);
        f.setCurrency(true);
    }
    copiaFormatosCampos(origem, destino);
    struct Expect
    {
        const char *display, *edit, *mask;
        int max; // 0: not copied
        bool currency;
    };
    // All sources have all settings, so the blanks show what a kind does not take. Text and
    // boolean fields take only the mask, and dates take no edit format or maximum. The ftFMTBcd
    // field gets the mask \",0.00\" instead of its source's M2, and only ftCurrency takes the
    // currency flag.
    const Expect expected[] = {
        {"", "", "M0", 0, false},       {"D1", "E1", "M1", 101, true},  {"D2", "E2", ",0.00", 102, false},
        {"D3", "E3", "M3", 103, false}, {"D4", "E4", "M4", 104, false}, {"D5", "", "M5", 0, false},
        {"", "", "M6", 0, false},
    };
    for (int i = 0; i < destino.FieldCount(); ++i) {
        SCOPED_TRACE(i);
        const TField &f = destino.Fields(i);
        EXPECT_EQ(f.DisplayFormat(), QLatin1String(expected[i].display));
        EXPECT_EQ(f.EditFormat(), QLatin1String(expected[i].edit));
        EXPECT_EQ(f.EditMask(), QLatin1String(expected[i].mask));
        EXPECT_EQ(f.MaxValue().isNull() ? 0 : f.MaxValue().toInt(), expected[i].max);
        EXPECT_EQ(f.Currency(), expected[i].currency);
    }
}

// A cursor dataset reads each row into the storage of the row before it: texts longer and
// shorter than before, nulls, empty texts and other character sets come out as the engine's
// own reading gives them, and a text the caller kept from an earlier row stays as it was.
TEST_F(DataSetBanco, ACursorDatasetReadsEachRowInPlaceAsTheEngineGivesItAndLeavesKeptTextsAlone)
{
    // Hides the fixture's helper of the same name for the rest of this test and runs the statement
    // directly on the attachment.
    auto ddl = [&](const char *sql) { con.attachment().executeImmediate(QString::fromUtf8(sql)); };
    ddl("create table T_TEXTOS (N integer not null primary key, A varchar(30), B char(6), "
        "C varchar(8) character set utf8, D char(3) character set octets, V numeric(15,2))");
    // The lengths of column A go up and down on purpose: 23 characters, then 3, null, empty, 26
    // and 1. Text left over from a longer row, or storage not grown for a longer one, would show
    // in the comparison.
    ddl("insert into T_TEXTOS values (1, 'primeira linha do teste', 'ab', 'um', 'xyz', 1.5)");
    // Adds two codes above 127, so the column's character set matters and not just plain letters.
    ddl("insert into T_TEXTOS values (2, 'x' || ascii_char(128) || ascii_char(231), 'c', 'acao', 'k', null)");
    ddl("insert into T_TEXTOS values (3, null, 'cdef', null, null, 2)");
    ddl("insert into T_TEXTOS values (4, '', null, '', 'q', 3)");
    ddl("insert into T_TEXTOS values (5, 'uma linha ainda mais longa', 'z', 'dois', 'pp', 4)");
    ddl("insert into T_TEXTOS values (6, 'b', '', 'tres', 'r', 5)");
    const QString sql = QStringLiteral("select N, A, B, C, D, V from T_TEXTOS order by N");

    FbTransaction tr(con.attachment(), FbTransaction::Scope::Autonomous);
    // What the engine gives, each value read anew.
    std::vector<std::vector<FbValue>> esperado;
    {
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        while (rs.next()) {
            esperado.emplace_back();
            for (int i = 0; i < rs.columnCount(); ++i)
                esperado.back().push_back(rs.value(i));
        }
    }
    ASSERT_EQ(esperado.size(), 6u);

    // The row's own reading into one set of values for all the rows.
    {
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        // One value per column, declared outside the loop because reusing it from row to row is
        // the very thing under test.
        std::vector<FbValue> valores(6);
        size_t linha = 0;
        while (rs.next()) {
            ASSERT_LT(linha, esperado.size());
            for (int i = 0; i < rs.columnCount(); ++i) {
                rs.valueInto(i, valores[size_t(i)]);
                EXPECT_EQ(valores[size_t(i)], esperado[linha][size_t(i)]) << "linha " << linha << " coluna " << i;
                // Gives no pointer when the value is not text, as for the number columns or a
                // null.
                const QString *t = valores[size_t(i)].mutableText();
                if (t) {
                    // Qt tells a null string from an empty one. The empty text of row 4 has to
                    // stay non-null, even when the slot held a null in the row before.
                    EXPECT_FALSE(t->isNull()) << "linha " << linha << " coluna " << i;
                }
            }
            ++linha;
        }
        EXPECT_EQ(linha, esperado.size());
    }

    TCursorDataSet ds(QStringLiteral("cdsTextos"), sql);
    // The second pass opens the same dataset again, so anything left over from the end of the
    // first would show.
    for (int volta = 0; volta < 2; ++volta) {
        // Opening already stands on the first row, hence the loop that tests at the end; proxima
        // moves on and returns false when no row is left.
        ASSERT_TRUE(ds.abre(tr, {}));
        std::vector<std::pair<size_t, QString>> guardados;
        TBookmark anterior;
        size_t linha = 0;
        do {
            ASSERT_LT(linha, esperado.size());
            // The dataset holds one row at a time, so a bookmark lasts only until the next move.
            // On the first pass through the loop the bookmark is still unset and must be invalid
            // too.
            EXPECT_FALSE(ds.BookmarkValid(anterior)) << "linha " << linha;
            anterior = ds.GetBookmark();
            EXPECT_TRUE(ds.BookmarkValid(anterior));
            for (int i = 0; i < ds.FieldCount(); ++i) {
                const TField &f = ds.Fields(i);
                const FbValue &e = esperado[linha][size_t(i)];
                EXPECT_EQ(f.IsNull(), e.isNull()) << "linha " << linha << " coluna " << i;
                // The number is compared as a value, because the field may write it differently
                // from the engine's text. A null reads as 0.0.
                if (i == 5) // the number, in the field's own form
                    EXPECT_EQ(f.AsFloat(), e.isNull() ? 0.0 : e.toDouble()) << "linha " << linha;
                else
                    EXPECT_EQ(f.AsString(), e.isNull() ? QString() : e.toText()) << "linha " << linha << " coluna " << i;
            }
            // The odd rows' texts are kept (sharing the row's storage) while the walk goes on.
            if (linha % 2 == 0)
                guardados.emplace_back(linha, ds.Fields(1).AsString());
            ++linha;
        } while (ds.proxima());
        EXPECT_EQ(linha, esperado.size());
        // Past the last row there is nothing held, so the dataset counts as empty even though six
        // rows were read.
        EXPECT_TRUE(ds.IsEmpty());
        // Checked after the walk, when the row storage has been overwritten several times. Reading
        // in place is allowed only while nobody shares the text; otherwise these copies would now
        // show a later row.
        for (const auto &[l, texto] : guardados)
            EXPECT_EQ(texto, esperado[l][1].isNull() ? QString() : esperado[l][1].toText()) << "linha " << l;
    }
}

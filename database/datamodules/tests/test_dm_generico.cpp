// The generic data module on real database files: the mask dictionary and its limits, the
// write-back of posted and deleted rows, the client-dataset mode files.

#include "database/controle_base_dados.h"
#include "database/datamodules/dm_generico.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Runs a TDMGenerico against a Firebird database created in the temporary folder and checks what
// its event handlers do to client datasets. SetUp builds the tables, then wire joins query,
// provider and client dataset and routes their events to the module. From there Open fetches masks
// and limits from MASCARA, while Post and Delete write the row at once and a refusal comes back as
// EDatabaseError, with details in UpdateErrorRecord. The tests prepare rows with ddl and mascara
// and read results back through um, independently of the datasets. The last test replaces the
// database with local files.
class DMGenerico : public ::testing::Test
{
protected:
    // The order matters: ddl goes through the attachment of dm.sqlCon, so the database has to
    // exist and the connection has to be open before the first table is created.
    void SetUp() override
    {
        params.database = test::tempDir() + QStringLiteral("/dm.fdb");
        params.userName = QStringLiteral("SYSDBA");
        FbAttachment::createDatabase(params);
        dm.sqlCon.Params = params;
        dm.sqlCon.Open();
        dm.DataModuleCreate();
        ddl(QStringLiteral("create table MASCARA (TABELA varchar(60) not null, CAMPO varchar(60) not null, ORDEM integer, "
                           "CLASSTYPE varchar(60), TAMANHO integer, PRECISAO integer, ESPECIAL char(1), "
                           "DISPLAYFORMAT varchar(60), EDITFORMAT varchar(60), EDITMASK varchar(60), CADMANUAL char(1), "
                           "ATUAL char(1), primary key (TABELA, CAMPO))"));
        // The check on NOME gives the tests a value that the engine itself refuses, 'PROIBIDO',
        // while null passes so that a row can be stored without a name.
        ddl(QStringLiteral("create table T010_CONTRIBUINTE (CONTRIBUINTE integer not null primary key, NOME varchar(60) "
                           "check (NOME is null or NOME <> 'PROIBIDO'), CEP varchar(8), QTD integer, QTD_LIVRE integer, "
                           "QTD_LONGA integer, VALOR numeric(15,2), ALIQ double precision, DATA_INI date, MOMENTO timestamp, "
                           "ATIVO smallint)"));
        // Has to come after T010_CONTRIBUINTE, which it references. A row here makes the engine
        // refuse the delete of the row it points to.
        ddl(QStringLiteral("create table T011_PERFIL (CODIGO integer not null primary key, CONTRIBUINTE integer not null "
                           "references T010_CONTRIBUINTE)"));
        ddl(QStringLiteral("create table T012_MOEDA (ID integer not null primary key, MOEDA numeric(18,4))"));
        wire(sqlds, dsp, cds, QStringLiteral("select * from T010_CONTRIBUINTE order by CONTRIBUINTE"));
    }

    // Links the three components by address, so q, p and c must stay alive while c is in use. The
    // handlers capture the fixture and reach the module through it.
    void wire(TSQLDataSet &q, TDataSetProvider &p, TClientDataSet &c, const QString &sql)
    {
        q.setSQLConnection(&dm.sqlCon);
        q.setCommandText(sql);
        p.setDataSet(&q);
        // Updates and deletes find their row by the key alone, so a change made elsewhere to
        // another column does not make them miss it.
        p.UpdateMode = TUpdateMode::upWhereKeyOnly;
        // poAllowCommandText lets the client dataset send its own select, which the dictionary
        // test needs when it narrows and widens the column list.
        p.Options = poAllowMultiRecordUpdates | poAllowCommandText | poUseQuoteChar;
        p.OnUpdateError = [this](TDataSetProvider &s, TDataSet &d, const EDatabaseError &e, TUpdateKind k,
                                 TResolverResponse &r) { dm.GenericProviderUpdateError(s, d, e, k, r); };
        c.setProvider(&p);
        c.AfterOpen = [this](TDataSet &d) { dm.GenericDataSetAfterOpen(d); };
        c.AfterPost = [this](TDataSet &d) { dm.GenericDataSetAfterPost(d); };
        // Deletes share the write-back handler of posts, so a refused delete also throws out of
        // the call that made it.
        c.AfterDelete = [this](TDataSet &d) { dm.GenericDataSetAfterPost(d); };
        c.AfterCancel = [this](TDataSet &d) { dm.GenericDataSetAfterCancel(d); };
    }

    void ddl(const QString &sql) { dm.sqlCon.attachment().executeImmediate(sql); }

    // Stores one dictionary row and commits, so that a later Open can read it in another
    // transaction. Without a matching clause, update or insert goes by the primary key (TABELA,
    // CAMPO): a second call for the same column replaces its row, as the dictionary test does with
    // CEP.
    void mascara(const char *tabela, const char *campo, int tamanho, int precisao, const char *display,
                 const char *edit, const char *mask)
    {
        FbTransaction tr(dm.sqlCon.attachment());
        tr.execute(QStringLiteral("update or insert into MASCARA (TABELA, CAMPO, TAMANHO, PRECISAO, DISPLAYFORMAT, "
                                  "EDITFORMAT, EDITMASK, ORDEM, ESPECIAL) values (:T, :C, :TAM, :P, :D, :E, :M, 0, 'N')"),
                   {{QStringLiteral("T"), QString::fromUtf8(tabela)},
                    {QStringLiteral("C"), QString::fromUtf8(campo)},
                    {QStringLiteral("TAM"), tamanho},
                    {QStringLiteral("P"), precisao},
                    {QStringLiteral("D"), QString::fromUtf8(display)},
                    {QStringLiteral("E"), QString::fromUtf8(edit)},
                    {QStringLiteral("M"), QString::fromUtf8(mask)}});
        tr.commit();
    }

    // Returns the first column of the first row as trimmed text, "<null>" for an SQL null and an
    // empty string when there is no row. It reads in its own transaction, so it sees what was
    // committed and not what a client dataset merely holds.
    QString um(const QString &sql)
    {
        FbTransaction tr(dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        return rs.next() ? (rs.isNull(0) ? QStringLiteral("<null>") : rs.asText(0).trimmed()) : QString();
    }

    FbConnectParams params;
    TDMGenerico dm;
    // Members are destroyed in reverse order, so the client dataset goes before its provider, the
    // provider before the query, and all three before dm, which holds the connection.
    TSQLDataSet sqlds{QStringLiteral("sqldsT010_CONTRIBUINTE")};
    TDataSetProvider dsp{QStringLiteral("dspT010_CONTRIBUINTE")};
    TClientDataSet cds{QStringLiteral("cdsT010_CONTRIBUINTE")};
};

// Sets a value inside an edit and tells whether the field took it.
bool aceita(TField &campo, const QString &valor)
{
    // A TavirError counts as a refusal; another exception type would escape and fail the test. The
    // dataset must already be in insert or edit state, or the refusal could be about the state
    // instead of the value.
    try {
        campo.setAsString(valor);
        return true;
    } catch (const TavirError &) {
        return false;
    }
}

} // namespace

TEST_F(DMGenerico, MasksAndLimitsByFieldKind)
{
    mascara("T010_CONTRIBUINTE", "CEP", 8, 0, "", "", "!99999;1;");
    mascara("T010_CONTRIBUINTE", "NOME", 60, 0, "", "", ">ccc");
    mascara("T010_CONTRIBUINTE", "QTD", 4, 0, "#,##0", "0", "");
    // Size 0 means no limit, so QTD_LIVRE takes 2000000000 where QTD, with size 4, stops at 9999.
    mascara("T010_CONTRIBUINTE", "QTD_LIVRE", 0, 0, "", "", "");
    // Twelve nines do not fit in a 32-bit integer, whose maximum is 2147483647. The case table
    // expects such a size to leave large values acceptable.
    mascara("T010_CONTRIBUINTE", "QTD_LONGA", 12, 0, "", "", "");
    mascara("T010_CONTRIBUINTE", "VALOR", 15, 2, "#,##0.00", "0.00", "");
    mascara("T010_CONTRIBUINTE", "ALIQ", 5, 2, "0.00", "", "");
    mascara("T010_CONTRIBUINTE", "DATA_INI", 0, 0, "dd/mm/yyyy", "x", "!99/99/9999;1;_");
    mascara("T010_CONTRIBUINTE", "ATIVO", 1, 0, "0", "0", "9");
    cds.Open();
    // The mask comes back with its empty last part filled by a space: "!99999;1;" was stored and
    // "!99999;1; " is read.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CEP")).EditMask(), QStringLiteral("!99999;1; "));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME")).EditMask(), QStringLiteral(">ccc"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("QTD")).DisplayFormat(), QStringLiteral("#,##0"));
    // Size counts all digits, decimals included: 15 with precision 2 leaves 13 before the comma.
    // ALIQ follows the same rule, where 5 and 2 give 999,99.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("VALOR")).MaxValue().toText(), QStringLiteral("9999999999999,99"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("VALOR")).MinValue().toText(), QStringLiteral("0"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("DATA_INI")).DisplayFormat(), QStringLiteral("dd/mm/yyyy"));
    // The dictionary row holds "x" as edit format, yet a date field takes the display format and
    // the mask and leaves this one empty.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("DATA_INI")).EditFormat(), QString());
    // A small integer is neither an integer nor a float field: only its edit mask.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("ATIVO")).EditMask(), QStringLiteral("9"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("ATIVO")).DisplayFormat(), QString());

    struct Case
    {
        const char *field;
        const char *value;
        bool accepted;
    };
    // Pairs sit on both sides of a limit where there is one: 9999 and 10000, 999,99 and 1000.
    // ATIVO has size 1 but takes 32767, the largest small integer, because no range is set on it.
    const Case cases[] = {
        {"QTD", "9999", true},
        {"QTD", "10000", false},
        {"QTD", "-1", false}, // the range starts at 0
        {"QTD_LIVRE", "2000000000", true},
        {"QTD_LONGA", "2000000000", true},
        {"VALOR", "9999999999999,99", true},
        {"VALOR", "-0,01", false},
        {"ALIQ", "999,99", true},
        {"ALIQ", "1000", false},
        {"ATIVO", "32767", true},
    };
    // One inserted row serves all the cases, each overwriting a field. It is cancelled at the end,
    // since its key was never filled in.
    cds.Append();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value);
        TField &f = cds.FieldByName(QLatin1String(c.field));
        EXPECT_EQ(aceita(f, QLatin1String(c.value)), c.accepted);
    }
    cds.Cancel();
}

// Covers a limit that does not follow from size minus precision: 13 and 3 would leave 10 digits
// before the comma, but this field stops at 11 digits and two decimals.
TEST_F(DMGenerico, MoneyFieldOfSizeThirteenStopsAtElevenDigits)
{
    mascara("T012_MOEDA", "MOEDA", 13, 3, "#,##0.000", "", "");
    TSQLDataSet q(QStringLiteral("sqldsT012_MOEDA"));
    TDataSetProvider p(QStringLiteral("dspT012_MOEDA"));
    TClientDataSet moeda(QStringLiteral("cdsT012_MOEDA"));
    wire(q, p, moeda, QStringLiteral("select * from T012_MOEDA"));
    // Fields are added before Open to force the currency type on MOEDA, instead of leaving it to
    // be derived from the numeric(18,4) column.
    moeda.addField({QStringLiteral("ID"), TFieldType::ftInteger, 0, 0, true});
    TField &m = moeda.addField({QStringLiteral("MOEDA"), TFieldType::ftCurrency, 0, 0, false});
    m.setCurrency(true);
    moeda.Open();
    // Currency was switched on just before Open, so this shows that applying the dictionary row
    // switches it off.
    EXPECT_FALSE(m.Currency());
    EXPECT_EQ(m.Precision(), 3);
    EXPECT_EQ(m.MaxValue().toDouble(), 99999999999.99);
    moeda.Append();
    EXPECT_TRUE(aceita(m, QStringLiteral("99999999999,99")));
    // One ten-thousandth above the maximum is refused, which shows that the comparison uses all
    // four decimals of the currency type.
    EXPECT_FALSE(aceita(m, QStringLiteral("99999999999,9901")));
    // The refused value left the earlier one in place. The scaled form counts ten-thousandths:
    // 99999999999.99 times 10000 is 999999999999900.
    EXPECT_EQ(m.AsCurrency().scaled, 999999999999900LL);
    moeda.Cancel();
}

TEST_F(DMGenerico, TheDictionaryIsReadOnceUntilTheDatasetHasAFieldItDoesNotKnow)
{
    mascara("T010_CONTRIBUINTE", "CEP", 8, 0, "", "", "00000-000");
    mascara("T010_CONTRIBUINTE", "QTD", 4, 0, "", "", "");
    cds.setCommandText(QStringLiteral("select CONTRIBUINTE, CEP from T010_CONTRIBUINTE"));
    // Gives the key column a row too, so that both columns of the select are known at the second
    // open and nothing calls for another read.
    mascara("T010_CONTRIBUINTE", "CONTRIBUINTE", 6, 0, "", "", "");
    cds.Open();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CEP")).EditMask(), QStringLiteral("00000-000"));
    cds.Close();
    // Changes the stored mask behind the module's back. Whichever mask the next opens show tells
    // whether the dictionary was read again.
    mascara("T010_CONTRIBUINTE", "CEP", 8, 0, "", "", "99999-999");
    cds.Open();
    // Known fields come from the index: the dictionary was not read again.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CEP")).EditMask(), QStringLiteral("00000-000"));
    cds.Close();
    // QTD had its dictionary row before the first open, but the dataset did not have the field
    // then. Adding it to the select is what triggers the new read.
    cds.setCommandText(QStringLiteral("select CONTRIBUINTE, CEP, QTD from T010_CONTRIBUINTE"));
    cds.Open();
    // A new field: the dictionary is read again, for every field.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("QTD")).MaxValue().toInt(), 9999);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CEP")).EditMask(), QStringLiteral("99999-999"));
    EXPECT_EQ(dm.AbCdsComMascaras().get(QStringLiteral("cdsT010_CONTRIBUINTE"))->CamposCount(), 3);
}

TEST_F(DMGenerico, ADatasetWithoutRowsInTheDictionaryLooksAgainAtEveryOpen)
{
    cds.Open();
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("CEP")).EditMask().isEmpty());
    // An entry is made even when no rows were found, so the presence of an entry alone must not
    // stop the next open from reading the dictionary.
    ASSERT_NE(dm.AbCdsComMascaras().get(QStringLiteral("cdsT010_CONTRIBUINTE")), nullptr);
    cds.Close();
    mascara("T010_CONTRIBUINTE", "CEP", 8, 0, "", "", "00000-000");
    cds.Open();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CEP")).EditMask(), QStringLiteral("00000-000"));
    // The index is keyed by the exact dataset name.
    EXPECT_EQ(dm.AbCdsComMascaras().get(QStringLiteral("CDST010_CONTRIBUINTE")), nullptr);
}

TEST_F(DMGenerico, WithoutTheDictionaryTableTheDatasetOpensWithoutMasks)
{
    ddl(QStringLiteral("drop table MASCARA"));
    cds.Open();
    EXPECT_TRUE(cds.Active());
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("CEP")).EditMask().isEmpty());
    // The missing table must not leave the module's own cdsWork open either.
    EXPECT_FALSE(dm.cdsWork.Active());
}

// Key 1 is already taken, so the primary key refuses the insert. The row must stay editable, so
// that correcting the key and posting again is enough.
TEST_F(DMGenerico, ARefusedInsertStaysInEditWithWhatWasTyped)
{
    ddl(QStringLiteral("insert into T010_CONTRIBUINTE (CONTRIBUINTE, NOME) values (1, 'Existente')"));
    cds.Open();
    cds.Append();
    cds.FieldByName(QStringLiteral("CONTRIBUINTE")).setAsInteger(1);
    cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Digitado à mão"));
    cds.FieldByName(QStringLiteral("VALOR")).setAsString(QStringLiteral("12,34"));
    try {
        cds.Post();
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Erro na atualização de \"cdsT010_CONTRIBUINTE\""));
        EXPECT_FALSE(e.where().isEmpty()); // the engine's own text, for the log
    }
    EXPECT_EQ(dm.UpdateErrorRecord().UpdateKind, TUpdateKind::ukInsert);
    // Post had already finished on the client side when the handler ran, so the module has to put
    // the dataset back into edit.
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Digitado à mão"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("VALOR")).AsString(), QStringLiteral("12,34"));
    EXPECT_EQ(cds.ChangeCount(), 1);
    // Although the state is dsEdit, the row still counts as inserted. Otherwise the second post
    // would send an update for a row the table does not have.
    EXPECT_EQ(cds.UpdateStatus(), TUpdateStatus::usInserted);
    EXPECT_EQ(um(QStringLiteral("select count(*) from T010_CONTRIBUINTE")), QStringLiteral("1"));

    cds.FieldByName(QStringLiteral("CONTRIBUINTE")).setAsInteger(2);
    cds.Post();
    // The successful post also clears the error left by the first one, so hasError speaks for the
    // latest attempt.
    EXPECT_FALSE(dm.UpdateErrorRecord().hasError());
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(um(QStringLiteral("select NOME from T010_CONTRIBUINTE where CONTRIBUINTE = 2")), QStringLiteral("Digitado à mão"));
}

TEST_F(DMGenerico, ARefusedChangeStaysInEditAndCancelBringsTheStoredValueBack)
{
    ddl(QStringLiteral("insert into T010_CONTRIBUINTE (CONTRIBUINTE, NOME) values (1, 'Original')"));
    cds.Open();
    cds.Edit();
    cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("PROIBIDO"));
    EXPECT_THROW(cds.Post(), EDatabaseError);
    EXPECT_EQ(dm.UpdateErrorRecord().UpdateKind, TUpdateKind::ukModify);
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("PROIBIDO"));
    EXPECT_EQ(cds.ChangeCount(), 1);
    // The refused change was still pending, with ChangeCount at 1. Cancel must drop it as well as
    // the typed text, or a later post would send it again.
    cds.Cancel();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Original"));
    EXPECT_EQ(um(QStringLiteral("select NOME from T010_CONTRIBUINTE")), QStringLiteral("Original"));
}

TEST_F(DMGenerico, ARefusedDeleteBringsTheRowBack)
{
    ddl(QStringLiteral("insert into T010_CONTRIBUINTE (CONTRIBUINTE, NOME) values (1, 'Um')"));
    ddl(QStringLiteral("insert into T010_CONTRIBUINTE (CONTRIBUINTE, NOME) values (2, 'Dois')"));
    // This row points to contributor 2, so the foreign key blocks that delete while contributor 1
    // stays deletable.
    ddl(QStringLiteral("insert into T011_PERFIL values (10, 2)"));
    cds.Open();
    cds.Last();
    EXPECT_THROW(cds.Delete(), EDatabaseError);
    EXPECT_EQ(dm.UpdateErrorRecord().UpdateKind, TUpdateKind::ukDelete);
    // Unlike a refused post, a refused delete leaves nothing to edit: the dataset returns to
    // browse, with the row restored and no pending change.
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_TRUE(cds.Locate(QStringLiteral("CONTRIBUINTE"), FbValue(2)));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Dois"));
    EXPECT_EQ(um(QStringLiteral("select count(*) from T010_CONTRIBUINTE")), QStringLiteral("2"));
    // Row 1 has no dependents, so deleting it shows that the earlier refusal does not block later
    // write-backs.
    cds.First();
    cds.Delete();
    EXPECT_EQ(um(QStringLiteral("select count(*) from T010_CONTRIBUINTE")), QStringLiteral("1"));
}

TEST_F(DMGenerico, InClientDatasetModeRowsGoToTheFiles)
{
    TControleBaseDados controle;
    // This switch makes the post handler save to the listed files. These datasets have no
    // provider, so there is no database to write to.
    controle.ControleCDS.Ativo = true;
    dm.ControleBaseDados = &controle;
    TClientDataSet mestre(QStringLiteral("cdsMestre"));
    mestre.FieldDefs().Add(QStringLiteral("MESTRE"), TFieldType::ftInteger);
    mestre.CreateDataSet();
    TClientDataSet detalhe(QStringLiteral("cdsDetalhe"));
    detalhe.FieldDefs().Add(QStringLiteral("MESTRE"), TFieldType::ftInteger);
    detalhe.FieldDefs().Add(QStringLiteral("TEXTO"), TFieldType::ftString, 10);
    detalhe.CreateDataSet();
    TDataSource dtsMestre(&mestre);
    const QString dir = test::tempDir();
    // The master is registered without source, parent name or link field; the detail passes all
    // three, linked by MESTRE.
    dm.ListaDataSetsArquivo().add(&mestre, nullptr, QString(), QString(), dir + QStringLiteral("/mestre.tds"));
    dm.ListaDataSetsArquivo().add(&detalhe, &dtsMestre, QStringLiteral("cdsMestre"), QStringLiteral("MESTRE"),
                                  dir + QStringLiteral("/detalhe.tds"));
    for (TClientDataSet *ds : {&mestre, &detalhe})
        ds->AfterPost = [this](TDataSet &d) { dm.GenericDataSetAfterPost(d); };
    for (int i : {1, 2}) {
        mestre.Append();
        mestre.Fields(0).setAsInteger(i);
        mestre.Post();
    }
    for (auto [m, t] : {std::pair{1, "a"}, {2, "b"}, {2, "c"}}) {
        detalhe.Append();
        detalhe.Fields(0).setAsInteger(m);
        detalhe.Fields(1).setAsString(QLatin1String(t));
        detalhe.Post();
    }
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/detalhe.tds")));
    // Closing both first means that the rows checked below have to come from the files.
    mestre.Close();
    detalhe.Close();
    int aberturas = 0;
    detalhe.AfterOpen = [&aberturas](TDataSet &) { ++aberturas; };
    dm.ListaDataSetsArquivo().LoadDataSets();
    EXPECT_EQ(aberturas, 0); // quiet while loading, restored afterwards
    EXPECT_TRUE(bool(detalhe.AfterOpen));
    // Master 2 owns "b" and "c" and master 1 owns "a", so the counts 2 and 1 show that the link
    // works again after loading.
    mestre.Last();
    EXPECT_EQ(detalhe.RecordCount(), 2);
    mestre.First();
    EXPECT_EQ(detalhe.RecordCount(), 1);
    EXPECT_EQ(detalhe.Fields(1).AsString(), QStringLiteral("a"));
    // Unlike the mask index, this list finds a dataset whatever the letter case of its name.
    EXPECT_EQ(dm.ListaDataSetsArquivo().Locate(QStringLiteral("CDSDETALHE"))->NomePai, QStringLiteral("cdsMestre"));
}

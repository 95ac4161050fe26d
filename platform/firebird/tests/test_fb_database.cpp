/*
 * Checks the Firebird layer by running it on real database files. The tests built on the fixture
 * get a newly created database and an open attachment; those about data make their own tables,
 * write through a transaction or a prepared statement, and compare what a cursor reads back. Some
 * open a second attachment to the same file to see locks, schema changes and file ownership from
 * outside. Two tests do without the fixture: the configuration test must act before the engine
 * starts, and the lock-folder test needs no database.
 */
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_database_file.h"
#include "platform/firebird/fb_environment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/paths/app_paths.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ibase.h>
#include <iberror.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavir;

namespace {

class FbDatabase : public ::testing::Test
{
protected:
    // createDatabase is static and leaves db closed; the attach that follows opens the connection
    // the tests use. params stays as a member so that a test can attach again or open a second
    // attachment to the same file.
    void SetUp() override
    {
        params.database = test::tempDir() + QStringLiteral("/teste.fdb");
        params.userName = QStringLiteral("SYSDBA");
        FbAttachment::createDatabase(params);
        db.attach(params);
    }

    FbConnectParams params;
    FbAttachment db;
};

// Gives the permission bits of a file or folder, as in 0700, without the file type. A path that
// stat cannot read gives -1, which equals no mode, so a missing file fails the comparison.
int mode(const QString &path)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace

TEST_F(FbDatabase, CreatedWithPageSizeDialectAndCharacterSet)
{
    FbTransaction tr(db);
    FbStatement stmt(tr, QStringLiteral("select MON$PAGE_SIZE, MON$SQL_DIALECT, "
                                        "(select RDB$CHARACTER_SET_NAME from RDB$DATABASE) as CS "
                                        "from MON$DATABASE"));
    FbResultSet rs = stmt.openCursor(tr);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.asInteger(0), 16384);
    EXPECT_EQ(rs.asInteger(1), 3);
    // The engine's own name columns are fixed-length CHAR and come padded with blanks, hence
    // trimmed().
    EXPECT_EQ(rs.asText(QStringLiteral("CS")).trimmed(), QStringLiteral("ISO8859_1"));
    EXPECT_FALSE(rs.next());
}

// A file the engine cannot open: the user reads why in Portuguese; the engine's English text
// goes with the error for the log.
TEST_F(FbDatabase, MissingFileIsToldInPortuguese)
{
    FbAttachment other;
    FbConnectParams missing = params;
    missing.database = test::tempDir() + QStringLiteral("/nao_existe/TAVIR.fdb");
    try {
        other.attach(missing);
        ADD_FAILURE() << "attached a missing file";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não foi possível usar o arquivo da base de dados (arquivo ou pasta inexistente)."));
        EXPECT_FALSE(e.message().contains(QStringLiteral("No such file")));
        EXPECT_TRUE(e.where().contains(QStringLiteral("I/O error"))) << e.where().toStdString();
    }
}

TEST_F(FbDatabase, EngineUsesPrivateFoldersAndEmbeddedProviderOnly)
{
    const QString lock = FbEnvironment::lockDir();
    EXPECT_TRUE(lock.startsWith(test::tempDir())) << lock.toStdString();
    // One per data folder, in the runtime folder: never on the data disk, whatever the temporary folder is.
    EXPECT_TRUE(lock.startsWith(AppPaths::runtimeDir() + QStringLiteral("/trava-"))) << lock.toStdString();
    EXPECT_FALSE(QFileInfo::exists(AppPaths::userDataDir() + QStringLiteral("/.firebird_lock")));
    EXPECT_FALSE(lock.startsWith(AppPaths::privateScratchDir())) << lock.toStdString();
    EXPECT_EQ(mode(lock), 0700);
    EXPECT_EQ(mode(FbEnvironment::tempDir()), 0700);
    // The engine reads FIREBIRD_LOCK from the environment; comparing it with lockDir() shows that
    // the folder checked above is the one it was given.
    EXPECT_EQ(qgetenv("FIREBIRD_LOCK"), QFile::encodeName(lock));
    // The engine keeps its lock table in our folder, not in a shared one.
    EXPECT_FALSE(QDir(lock).entryList(QDir::Files).isEmpty());

    QFile conf(FbEnvironment::configDir() + QStringLiteral("/firebird.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(conf.readAll().contains("Providers = Engine12"));

    FbAttachment remote;
    FbConnectParams viaServer = params;
    // A host before the path asks for a network connection. With Engine12 as the only provider
    // there is no client for one, so the attach raises even if a server runs on this machine.
    viaServer.database = QStringLiteral("localhost:") + params.database;
    EXPECT_THROW(remote.attach(viaServer), EDatabaseError);
}

// One row with a value in each column and one with nothing but its ID are inserted and read back
// through the typed readers, so the conversions to the engine and from it are checked together.
TEST_F(FbDatabase, TypedValuesRoundTrip)
{
    db.executeImmediate(QStringLiteral(
        "create table TIPOS (ID integer not null primary key, TXT varchar(20), CH char(4), PEQ smallint, "
        "GRANDE bigint, VALOR numeric(15,2), TAXA numeric(18,4), REAL_ double precision, DIA date, "
        "MOMENTO timestamp, HORA time, MEMO blob sub_type 1, DADOS blob sub_type 0, SIM boolean)"));
    const QString memo = QString(5000, QLatin1Char('x')) + QStringLiteral(" Observação €");
    // The length is given because the first byte is zero: without it the constructor would stop
    // there and the array would be empty.
    const QByteArray dados("\x00\x01\xff\x80", 4);
    {
        FbTransaction tr(db);
        // GRANDE would show a detour through a double: 9007199254740993 is 2^53 + 1, which a
        // double rounds to 9007199254740992.
        tr.execute(QStringLiteral("insert into TIPOS values (:ID, :TXT, :CH, :PEQ, :GRANDE, :VALOR, :TAXA, :REAL_, "
                                  ":DIA, :MOMENTO, :HORA, :MEMO, :DADOS, :SIM)"),
                   {{QStringLiteral("ID"), 1},
                    {QStringLiteral("TXT"), QStringLiteral("Ação € ok")},
                    {QStringLiteral("CH"), QStringLiteral("AB")},
                    {QStringLiteral("PEQ"), -7},
                    {QStringLiteral("GRANDE"), qint64(9007199254740993LL)},
                    {QStringLiteral("VALOR"), FbValue::numeric(1234567890123456LL, 2)},
                    {QStringLiteral("TAXA"), FbValue::numeric(1, 1)},
                    {QStringLiteral("REAL_"), 0.1},
                    {QStringLiteral("DIA"), QDate(2015, 3, 31)},
                    {QStringLiteral("MOMENTO"), FbValue::timestamp(QDate(1899, 12, 30), QTime(23, 59, 58, 123))},
                    {QStringLiteral("HORA"), QTime(12, 0, 1)},
                    {QStringLiteral("MEMO"), memo},
                    {QStringLiteral("DADOS"), dados},
                    {QStringLiteral("SIM"), true}});
        tr.execute(QStringLiteral("insert into TIPOS (ID) values (:ID)"), {{QStringLiteral("ID"), 2}});
        tr.commit();
    }
    FbTransaction tr(db);
    // The cast to octets hands over the stored bytes with no character set conversion, so the
    // encoding itself can be compared and not just a text that went there and back.
    FbStatement stmt(tr, QStringLiteral("select t.*, cast(TXT as varchar(20) character set octets) as BYTES_ "
                                        "from TIPOS t order by ID"));
    FbResultSet rs = stmt.openCursor(tr);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.asText(QStringLiteral("TXT")), QStringLiteral("Ação € ok"));
    // Stored as the Windows-1252 bytes, the euro sign as 0x80.
    EXPECT_EQ(rs.value(QStringLiteral("BYTES_")).toBytes(), QByteArray("A\xe7\xe3o \x80 ok"));
    // A CHAR(4) is filled up with blanks, and the reader keeps them: "AB" comes back with two.
    EXPECT_EQ(rs.asText(QStringLiteral("CH")), QStringLiteral("AB  "));
    EXPECT_EQ(rs.asInteger(QStringLiteral("PEQ")), -7);
    EXPECT_EQ(rs.asInt64(QStringLiteral("GRANDE")), 9007199254740993LL);
    EXPECT_EQ(rs.asNumeric(QStringLiteral("VALOR")), (FbNumeric{1234567890123456LL, 2}));
    EXPECT_EQ(rs.asNumeric(QStringLiteral("VALOR")).toText(), QStringLiteral("12345678901234.56"));
    // Sent as 1 with one decimal, read with the column's four: 0.1 is 1000 / 10^4.
    EXPECT_EQ(rs.asNumeric(QStringLiteral("TAXA")).unscaled, 1000);
    EXPECT_EQ(rs.asNumeric(QStringLiteral("TAXA")).decimals, 4);
    EXPECT_EQ(rs.asDouble(rs.columnIndex(QStringLiteral("REAL_"))), 0.1);
    EXPECT_EQ(rs.asDate(QStringLiteral("DIA")), QDate(2015, 3, 31));
    EXPECT_EQ(rs.asDateTime(rs.columnIndex(QStringLiteral("MOMENTO"))),
              QDateTime(QDate(1899, 12, 30), QTime(23, 59, 58, 123), Qt::UTC));
    EXPECT_EQ(rs.value(QStringLiteral("HORA")).toTime(), QTime(12, 0, 1));
    EXPECT_EQ(rs.asText(QStringLiteral("MEMO")), memo);
    EXPECT_EQ(rs.value(QStringLiteral("DADOS")).toBytes(), dados);
    EXPECT_TRUE(rs.value(QStringLiteral("SIM")).toBool());
    ASSERT_TRUE(rs.next());
    for (int c = 1; c < rs.columnCount(); ++c)
        EXPECT_TRUE(rs.isNull(c)) << rs.columnName(c).toStdString();
    // Reading a null column as a number gives 0 and raises nothing, so isNull is needed to tell it
    // from a stored zero.
    EXPECT_EQ(rs.asInt64(QStringLiteral("GRANDE")), 0);
    EXPECT_FALSE(rs.next());
}

// Ten times 0.10 makes 1.00, and 90071992547409.93 + 1.00 is 90071992547410.93. The large value is
// 9007199254740993 hundredths, 2^53 + 1, so a count of them kept in a double would already be one
// off.
TEST_F(FbDatabase, ExactDecimalsNeverPassThroughFloatingPoint)
{
    db.executeImmediate(QStringLiteral("create table VALORES (V numeric(18,2))"));
    FbTransaction tr(db);
    FbStatement insert(tr, QStringLiteral("insert into VALORES values (:V)"));
    // 0,10 ten times and one large value that a double cannot hold to the cent.
    for (int i = 0; i < 10; ++i) {
        insert.setParameter(QStringLiteral("V"), FbValue::numeric(10, 2));
        insert.execute(tr);
    }
    insert.setParameter(QStringLiteral("V"), FbValue(u"90071992547409,93"_qs).toNumeric());
    insert.execute(tr);
    FbStatement sum(tr, QStringLiteral("select sum(V) from VALORES"));
    FbResultSet rs = sum.openCursor(tr);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.asNumeric(0).toText(), QStringLiteral("90071992547410.93"));
}

// Each parameter has another type or scale than its column: a text for an integer, an integer for
// a varchar, a timestamp for a date, which loses its 10:00, and three decimals for a column with
// two.
TEST_F(FbDatabase, ValuesOfOtherTypesAreConvertedByTheEngine)
{
    db.executeImmediate(QStringLiteral("create table CONV (N integer, T varchar(5), D date, V numeric(9,2))"));
    FbTransaction tr(db);
    tr.execute(QStringLiteral("insert into CONV values (:N, :T, :D, :V)"),
               {{QStringLiteral("N"), QStringLiteral("42")},
                {QStringLiteral("T"), 123},
                {QStringLiteral("D"), FbValue::timestamp(QDate(2020, 2, 29), QTime(10, 0))},
                {QStringLiteral("V"), FbValue::numeric(12345, 3)}});
    FbStatement stmt(tr, QStringLiteral("select N, T, D, V from CONV"));
    FbResultSet rs = stmt.openCursor(tr);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.asInteger(0), 42);
    EXPECT_EQ(rs.asText(1), QStringLiteral("123"));
    EXPECT_EQ(rs.asDate(2), QDate(2020, 2, 29));
    // 12,345 into two decimals: the engine rounds half away from zero.
    EXPECT_EQ(rs.asNumeric(3).toText(), QStringLiteral("12.35"));
    rs.close();

    try {
        tr.execute(QStringLiteral("insert into CONV (T) values (:T)"), {{QStringLiteral("T"), QStringLiteral("longo demais")}});
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        // Twelve characters do not fit in varchar(5). The engine reports string truncation
        // together with a general arithmetic error, so either code is accepted.
        EXPECT_TRUE(e.hasGdsCode(isc_string_truncation) || e.hasGdsCode(isc_arith_except)) << e.what();
    }
}

// Describes a join of two empty tables: the column details come from the prepared statement, and
// no row is fetched.
TEST_F(FbDatabase, ColumnsAreDescribedWithTheirTableKindAndSize)
{
    db.executeImmediate(QStringLiteral("create table DOC (ID integer not null primary key, COD char(2), "
                                       "NOME varchar(40) character set UTF8, VALOR numeric(15,2), OBS blob sub_type text)"));
    db.executeImmediate(QStringLiteral("create table ITEM (DOC integer not null, QTD numeric(18,4))"));
    FbTransaction tr(db);
    FbStatement stmt(tr, QStringLiteral("select d.ID, d.COD, d.NOME as APELIDO, d.VALOR, d.OBS, i.QTD, d.ID + 1 as SOMA "
                                        "from DOC d left join ITEM i on i.DOC = d.ID"));
    FbResultSet rs = stmt.openCursor(tr);
    using Kind = FbColumnInfo::Kind;
    struct Case
    {
        const char *name, *field, *relation;
        Kind kind;
        int length, scale;
        bool fixed;
    };
    // A numeric of 10 to 18 digits is a 64-bit integer with a scale, so VALOR and QTD are BigInt
    // with 2 and 4. APELIDO has the alias in name and the real column in field, and its 40 counts
    // characters, not the bytes UTF8 may need. SOMA is an expression and belongs to no table;
    // integer plus integer widens to BigInt.
    const Case cases[] = {
        {"ID", "ID", "DOC", Kind::Integer, 0, 0, false},
        {"COD", "COD", "DOC", Kind::Text, 2, 0, true},
        {"APELIDO", "NOME", "DOC", Kind::Text, 40, 0, false},
        {"VALOR", "VALOR", "DOC", Kind::BigInt, 0, 2, false},
        {"OBS", "OBS", "DOC", Kind::TextBlob, 0, 0, false},
        {"QTD", "QTD", "ITEM", Kind::BigInt, 0, 4, false},
        {"SOMA", "", "", Kind::BigInt, 0, 0, false},
    };
    ASSERT_EQ(rs.columnCount(), int(std::size(cases)));
    for (int i = 0; i < rs.columnCount(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const FbColumnInfo info = rs.columnInfo(i);
        EXPECT_EQ(info.name, QLatin1String(c.name));
        EXPECT_EQ(info.field, QLatin1String(c.field));
        EXPECT_EQ(info.relation, QLatin1String(c.relation));
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.length, c.length);
        EXPECT_EQ(info.scale, c.scale);
        EXPECT_EQ(info.fixedLength, c.fixed);
    }
    EXPECT_FALSE(rs.columnInfo(0).nullable);
    EXPECT_TRUE(rs.columnInfo(1).nullable);
}

// Each failing statement breaks one rule and keeps the others: the foreign key case names parent
// 9, which does not exist, while the check case has parent 1 and fails on Q = 0 alone.
TEST_F(FbDatabase, ConstraintErrorsAreRecognisedByCode)
{
    db.executeImmediate(QStringLiteral("create table PAI (ID integer not null primary key)"));
    db.executeImmediate(QStringLiteral("create table FILHO (ID integer not null primary key, "
                                       "PAI integer references PAI(ID), Q integer check (Q > 0), "
                                       "NOME varchar(10) not null)"));
    FbTransaction tr(db);
    tr.execute(QStringLiteral("insert into PAI values (1)"));
    struct Case
    {
        const char *what;
        QString sql;
        bool (EDatabaseError::*predicate)() const noexcept;
    };
    const Case cases[] = {
        {"duplicate", QStringLiteral("insert into PAI values (1)"), &EDatabaseError::isUniqueViolation},
        {"foreign key", QStringLiteral("insert into FILHO values (1, 9, 1, 'a')"), &EDatabaseError::isForeignKeyViolation},
        {"check", QStringLiteral("insert into FILHO values (2, 1, 0, 'a')"), &EDatabaseError::isCheckViolation},
        {"not null", QStringLiteral("insert into FILHO values (3, 1, 1, null)"), &EDatabaseError::isNotNullViolation},
    };
    // All cases run in one transaction. A statement that fails is undone by itself, so parent 1
    // stays in place for the next ones.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            tr.execute(c.sql);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE((e.*c.predicate)()) << e.what();
            EXPECT_NE(e.gdsCode(), 0);
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST_F(FbDatabase, LockConflictBetweenAttachments)
{
    db.executeImmediate(QStringLiteral("create table CONT (V integer)"));
    db.executeImmediate(QStringLiteral("insert into CONT values (1)"));
    FbAttachment other;
    other.attach(params);
    FbTransaction first(db);
    first.execute(QStringLiteral("update CONT set V = V + 1"));
    FbTransactionOptions noWait;
    // A transaction that waits would be held up by the first one, which this same thread keeps
    // open, and the test would never end.
    noWait.wait = false;
    FbTransaction second(other, FbTransaction::Scope::Connection, noWait);
    try {
        second.execute(QStringLiteral("update CONT set V = V + 1"));
        FAIL() << "no conflict";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.isLockConflict()) << e.what();
    }
}

// Four rows meet four endings: 1 is committed by its own transaction, 2 joins outer and goes when
// outer is destroyed uncommitted, 3 is committed by withTransaction, and 4 is rolled back because
// the callback throws. The list read at the end is therefore 1,3.
TEST_F(FbDatabase, TransactionScopes)
{
    db.executeImmediate(QStringLiteral("create table T (V integer)"));
    EXPECT_FALSE(db.inTransaction());
    {
        FbTransaction outer(db);
        EXPECT_EQ(db.currentTransaction(), &outer);
        {
            FbTransaction own(db, FbTransaction::Scope::Autonomous);
            // An autonomous transaction does not take the place of the current one, so work that
            // joins the current one still lands in outer.
            EXPECT_EQ(db.currentTransaction(), &outer);
            own.execute(QStringLiteral("insert into T values (1)"));
            own.commit();
        }
        // withTransaction joins the open one; it is rolled back with it.
        db.withTransaction([&](FbTransaction &tr) {
            EXPECT_EQ(&tr, &outer);
            tr.execute(QStringLiteral("insert into T values (2)"));
        });
        EXPECT_TRUE(outer.isActive());
    }
    EXPECT_FALSE(db.inTransaction());
    db.withTransaction([](FbTransaction &tr) { tr.execute(QStringLiteral("insert into T values (3)")); });
    EXPECT_THROW(db.withTransaction([](FbTransaction &tr) {
        tr.execute(QStringLiteral("insert into T values (4)"));
        throw EDatabaseError(QStringLiteral("falha"));
    }),
                 EDatabaseError);

    FbStatement stmt(db, QStringLiteral("select list(V, ',') from (select V from T order by V)"));
    FbTransaction tr(db);
    FbResultSet rs = stmt.openCursor(tr);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.asText(0), QStringLiteral("1,3"));
}

TEST_F(FbDatabase, StatementRunsManyTimesAndInOtherTransactions)
{
    db.executeImmediate(QStringLiteral("create table T (A integer, B varchar(10))"));
    FbStatement insert(db, QStringLiteral("insert into T values (:A, :B) returning A * 2"));
    EXPECT_EQ(insert.parameterNames(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    for (int i = 1; i <= 3; ++i) {
        FbTransaction tr(db);
        // Set in lower case though the statement says :A, because parameter names match in either
        // case.
        insert.setParameter(QStringLiteral("a"), i);
        // Row 1 gets 3 letters, row 2 null, row 3 gets 9. That gives the figures read below: 3
        // rows, 2 texts, 3 + 9 = 12 characters.
        insert.setParameter(QStringLiteral("B"), i == 2 ? FbValue() : FbValue(QString(i * 3, QLatin1Char('z'))));
        insert.execute(tr);
        EXPECT_EQ(insert.rowsAffected(), 1);
        EXPECT_EQ(insert.returned().asInteger(0), i * 2);
        tr.commit();
    }
    // Once cleared, a parameter without a value raises at execute and is not sent as null; an
    // unknown name raises as soon as it is set.
    insert.clearParameters();
    FbTransaction tr(db);
    EXPECT_THROW(insert.execute(tr), EDatabaseError);
    EXPECT_THROW(insert.setParameter(QStringLiteral("C"), 1), EDatabaseError);

    FbStatement count(tr, QStringLiteral("select count(*), count(B), sum(char_length(B)) from T where A >= :A"));
    count.setParameter(QStringLiteral("A"), 1);
    // A query has to be opened; the refused execute leaves the statement and its parameter fit for
    // openCursor.
    EXPECT_THROW(count.execute(tr), EDatabaseError);
    FbResultSet rs = count.openCursor(tr);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.asInteger(0), 3);
    EXPECT_EQ(rs.asInteger(1), 2);
    EXPECT_EQ(rs.asInteger(2), 12);
}

// One prepared INSERT whose parameters change kind from row to row, nulls between them: no row
// takes the text, the length or the conversion of the row before.
TEST_F(FbDatabase, ParametersChangingKindBetweenRowsKeepNothingOfTheRowBefore)
{
    db.executeImmediate(QStringLiteral("create table K (I integer, A varchar(6), N numeric(9,2))"));
    // a and n go in; a_lido and n_lido are the texts expected back, nullptr for null. QString() is
    // an empty text and not a null, so it comes back as "" and isNull must be false. 7 and 2.5
    // reach a varchar and a numeric as numbers, while "12.5" reaches the numeric as text.
    const struct
    {
        FbValue a, n;
        const char *a_lido, *n_lido;
    } casos[] = {
        {QStringLiteral("abcdef"), FbValue::numeric(125, 2), "abcdef", "1.25"},
        {FbValue(), FbValue(), nullptr, nullptr},
        {7, 3, "7", "3.00"},
        {QString::fromUtf8("çé"), FbValue(), "çé", nullptr},
        {FbValue(), QStringLiteral("12.5"), nullptr, "12.50"},
        {QString(), FbValue::numeric(-5, 1), "", "-0.50"},
        {QStringLiteral("xy"), 2.5, "xy", "2.50"},
    };
    FbTransaction tr(db);
    FbStatement insert(tr, QStringLiteral("insert into K values (?, ?, ?)"));
    for (int i = 0; i < int(std::size(casos)); ++i) {
        insert.setParameter(0, i);
        insert.setParameter(1, casos[i].a);
        insert.setParameter(2, casos[i].n);
        insert.execute(tr);
    }
    // The engine itself writes N as text, so the column's two decimals show: -5 with one decimal
    // reads -0.50.
    FbStatement sel(tr, QStringLiteral("select A, cast(N as varchar(20)) from K order by I"));
    FbResultSet rs = sel.openCursor(tr);
    for (const auto &c : casos) {
        ASSERT_TRUE(rs.next());
        SCOPED_TRACE(c.a_lido ? c.a_lido : "(nulo)");
        EXPECT_EQ(rs.isNull(0), c.a_lido == nullptr);
        if (c.a_lido)
            EXPECT_EQ(rs.asText(0), QString::fromUtf8(c.a_lido));
        EXPECT_EQ(rs.isNull(1), c.n_lido == nullptr);
        if (c.n_lido)
            EXPECT_EQ(rs.asText(1), QString::fromUtf8(c.n_lido));
    }
    EXPECT_FALSE(rs.next());
}

TEST_F(FbDatabase, ParametersByNameInAnyOrderAndRepeated)
{
    db.executeImmediate(QStringLiteral("create table T (A integer, B integer, C integer, D integer)"));
    // Names set in their order, out of it, skipped and set twice all land where they belong.
    FbStatement insert(db, QStringLiteral("insert into T values (:A, :B, :C, :D)"));
    FbTransaction tr(db);
    // The values differ within each row, so one that lands in the wrong column shows. The second
    // order is in lower case and mixed, and must still give 5 6 7 8 in A to D.
    const std::vector<std::vector<std::pair<const char *, int>>> ordens = {
        {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}},
        {{"d", 8}, {"c", 7}, {"a", 5}, {"b", 6}},
        {{"C", 11}, {"D", 12}, {"A", 9}, {"B", 10}, {"B", 10}},
    };
    for (const auto &ordem : ordens) {
        for (const auto &[nome, valor] : ordem)
            insert.setParameter(QString::fromLatin1(nome), valor);
        insert.execute(tr);
    }
    // A name that appears twice takes the value at both places.
    FbStatement repetido(tr, QStringLiteral("insert into T values (:X, :Y, :X, :Y)"));
    // Four places but two names: X fills A and C, Y fills B and D, which gives 13 14 13 14
    // although Y is set first.
    repetido.setParameter(QStringLiteral("Y"), 14);
    repetido.setParameter(QStringLiteral("X"), 13);
    repetido.execute(tr);
    FbStatement todas(tr, QStringLiteral("select A, B, C, D from T order by A"));
    FbResultSet rs = todas.openCursor(tr);
    QStringList linhas;
    while (rs.next())
        linhas << QStringLiteral("%1 %2 %3 %4").arg(rs.asInteger(0)).arg(rs.asInteger(1)).arg(rs.asInteger(2)).arg(rs.asInteger(3));
    EXPECT_EQ(linhas, (QStringList{QStringLiteral("1 2 3 4"), QStringLiteral("5 6 7 8"), QStringLiteral("9 10 11 12"),
                                   QStringLiteral("13 14 13 14")}));
}

// Objects that outlive the connection must raise an error when used, and must still let themselves
// be closed and destroyed.
TEST_F(FbDatabase, DetachEndsTransactionsAndStatementsSafely)
{
    db.executeImmediate(QStringLiteral("create table T (V integer)"));
    auto stmt = std::make_unique<FbStatement>(db, QStringLiteral("select V from T"));
    auto tr = std::make_unique<FbTransaction>(db);
    tr->execute(QStringLiteral("insert into T values (1)"));
    FbResultSet rs = stmt->openCursor(*tr);
    db.detach();
    EXPECT_FALSE(db.isConnected());
    EXPECT_FALSE(tr->isActive());
    EXPECT_THROW(rs.next(), EDatabaseError);
    EXPECT_THROW(stmt->openCursor(*tr), EDatabaseError);
    // Closed and destroyed with the attachment already gone: none of these three steps may raise
    // or count on a live connection.
    rs.close();
    stmt.reset();
    tr.reset();

    db.attach(params);
    FbTransaction again(db);
    FbStatement count(again, QStringLiteral("select count(*) from T"));
    FbResultSet c = count.openCursor(again);
    ASSERT_TRUE(c.next());
    // The row was never committed, so the detach rolled it back.
    EXPECT_EQ(c.asInteger(0), 0);
    EXPECT_TRUE(db.relationExists(QStringLiteral("t")));
    EXPECT_FALSE(db.relationExists(QStringLiteral("NAO_EXISTE")));
}

TEST_F(FbDatabase, PrimaryKeysAreReadOnceAndAgainAfterTheSchemaChanges)
{
    // The key is (B, A), so the answer must come in key order, not sorted by name.
    db.executeImmediate(QStringLiteral("create table PK_DUAS (B integer not null, A integer not null, C integer, primary key (B, A))"));
    db.executeImmediate(QStringLiteral("create table PK_NENHUMA (X integer not null)"));
    EXPECT_EQ(db.primaryKeyOf(QStringLiteral("PK_DUAS")), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_TRUE(db.primaryKeyOf(QStringLiteral("PK_NENHUMA")).isEmpty());
    // A table that does not exist answers like one without a key: an empty list and no error.
    EXPECT_TRUE(db.primaryKeyOf(QStringLiteral("NAO_EXISTE")).isEmpty());

    // A table another attachment makes after the first read is still found.
    {
        FbAttachment outra;
        outra.attach(params);
        outra.executeImmediate(QStringLiteral("create table PK_DE_OUTRA (K integer not null primary key)"));
    }
    EXPECT_EQ(db.primaryKeyOf(QStringLiteral("PK_DE_OUTRA")), QStringList{QStringLiteral("K")});

    // A key changed by a prepared DDL statement of this attachment is read again.
    {
        FbTransaction tr(db);
        // The empty list read above for this table must not be given again. The statement is a
        // temporary, destroyed before the commit on the next line.
        FbStatement(tr, QStringLiteral("alter table PK_NENHUMA add constraint PK_NENHUMA_X primary key (X)")).execute(tr);
        tr.commit();
    }
    EXPECT_EQ(db.primaryKeyOf(QStringLiteral("PK_NENHUMA")), QStringList{QStringLiteral("X")});
}

// A plain TEST, because the fixture would create a database and so start the engine before the
// file below is written.
TEST(FbEnvironmentConfig, ProgramFolderConfigurationIsTheOneUsed)
{
    // Written before the engine is first used in this process.
    const QByteArray conf = FbEnvironment::builtInConfig().toUtf8() + "\n# ajustado pelo administrador\n";
    QFile programa(test::tempDir() + QStringLiteral("/firebird.conf"));
    ASSERT_TRUE(programa.open(QIODevice::WriteOnly));
    programa.write(conf);
    programa.close();

    FbConnectParams params;
    params.database = test::tempDir() + QStringLiteral("/conf.fdb");
    FbAttachment::createDatabase(params);
    QFile usado(FbEnvironment::configDir() + QStringLiteral("/firebird.conf"));
    ASSERT_TRUE(usado.open(QIODevice::ReadOnly));
    // The extra last line tells this file from the built-in configuration; equal bytes show that
    // it was taken over whole.
    EXPECT_EQ(usado.readAll(), conf);
    EXPECT_EQ(qgetenv("FIREBIRD"), QFile::encodeName(FbEnvironment::configDir()));
}

// Follows one file through being in use, held, copied and replaced. acquire gives nullptr while an
// attachment has it open; the holder it returns otherwise keeps the engine out until it is
// destroyed.
TEST_F(FbDatabase, DatabaseFileIsFreeOnlyWhenNoAttachmentHasItOpen)
{
    // Any attachment, of this process or another, keeps the file from being held.
    EXPECT_EQ(FbExclusiveFile::acquire(params.database, 0), nullptr);
    FbAttachment outra;
    outra.attach(params);
    db.detach();
    EXPECT_EQ(FbExclusiveFile::acquire(params.database, 0), nullptr);
    outra.detach();
    {
        // The engine lets go of the file as the last attachment closes, and opens none while it is held.
        std::unique_ptr<FbExclusiveFile> uso = FbExclusiveFile::acquire(params.database, 0);
        ASSERT_NE(uso, nullptr);
        EXPECT_THROW(db.attach(params), EDatabaseError);
        const QString copia = fb_file::temporarySibling(params.database);
        EXPECT_TRUE(copia.startsWith(params.database + QStringLiteral(".provisorio.")));
        EXPECT_NE(copia, fb_file::temporarySibling(params.database));
        uso->copyTo(copia);
        EXPECT_THROW(uso->copyTo(copia), EInOutError);
        FbConnectParams p = params;
        p.database = copia;
        FbAttachment naCopia;
        naCopia.attach(p);
        // A mark that only the copy has: found through params.database at the end, it proves that
        // the copy took the original's place.
        naCopia.executeImmediate(QStringLiteral("create table NA_COPIA (X integer)"));
        naCopia.detach();
        // A rename that would replace a file does not happen.
        EXPECT_FALSE(fb_file::renameNoReplace(copia, params.database));
        EXPECT_TRUE(QFileInfo::exists(copia));
        fb_file::replace(copia, params.database);
        EXPECT_FALSE(QFileInfo::exists(copia));
    }
    // The holder went out of scope with the block, which lets the engine open the file again.
    db.attach(params);
    EXPECT_TRUE(db.relationExists(QStringLiteral("NA_COPIA")));
}

TEST_F(FbDatabase, ACopyPutInPlaceIsWholeOrNothingAndNeverReplacesADatabase)
{
    db.detach();
    const QString pasta = test::tempDir() + QStringLiteral("/copias");
    ASSERT_TRUE(QDir().mkpath(pasta));
    // Lists the temporaries left in the folder, hidden ones included; an empty list means that
    // nothing was left behind.
    const auto restos = [&] {
        return QDir(pasta).entryList({QStringLiteral("*.provisorio.*")}, QDir::Files | QDir::Hidden);
    };
    const QString banco = pasta + QStringLiteral("/banco.fdb");

    // A source that cannot be read (here a folder) fails the copy and leaves nothing behind.
    EXPECT_THROW(fb_file::copyInPlace(pasta, banco), EInOutError);
    EXPECT_THROW(fb_file::copyInPlace(pasta + QStringLiteral("/nenhum.fdb"), banco), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(banco));
    EXPECT_TRUE(restos().isEmpty());

    // A temporary left by a process that no longer runs is cleared on the way.
    {
        QFile resto(banco + QStringLiteral(".provisorio.999999999.1"));
        ASSERT_TRUE(resto.open(QIODevice::WriteOnly));
    }
    // True says that the copy was made. When a database is already there the same call gives
    // false, without raising, and the file stays.
    ASSERT_TRUE(fb_file::copyInPlace(params.database, banco));
    EXPECT_TRUE(restos().isEmpty());
    EXPECT_EQ(mode(banco), 0600);
    QFile origem(params.database), copia(banco);
    ASSERT_TRUE(origem.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copia.open(QIODevice::ReadOnly));
    EXPECT_EQ(copia.readAll(), origem.readAll());

    // A database that stands by then is kept as it is.
    {
        // Cut down to nine bytes that are no database, so a replacement would show at once in the
        // contents read below.
        QFile f(banco);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("existente");
    }
    EXPECT_FALSE(fb_file::copyInPlace(params.database, banco));
    EXPECT_TRUE(restos().isEmpty());
    QFile existente(banco);
    ASSERT_TRUE(existente.open(QIODevice::ReadOnly));
    EXPECT_EQ(existente.readAll(), QByteArray("existente"));
}

// The lock folders of data folders no running program uses go; one whose marker or engine file a
// program holds stays, and so do this run's own, links and other names.
TEST(FbLockFolders, OnlyTheUnusedOnesAreRemoved)
{
    const QString raiz = test::tempDir() + QStringLiteral("/travas");
    QDir(raiz).removeRecursively();
    const auto cria = [&](const QString &nome, const QStringList &arquivos) {
        const QString pasta = raiz + QLatin1Char('/') + nome;
        EXPECT_TRUE(QDir().mkpath(pasta));
        for (const QString &a : arquivos) {
            QFile f(pasta + QLatin1Char('/') + a);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
        return pasta;
    };
    // Held as a running program holds them: a shared lock on a descriptor of its own.
    std::vector<int> seguros;
    // flock belongs to the open file, not to the process, so this lock stands against an exclusive
    // one tried through another open of the same file, here as from another program. The ASSERTs
    // leave only the lambda, not the test.
    const auto segura = [&](const QString &arquivo) {
        const int fd = ::open(QFile::encodeName(arquivo).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_SH), 0);
        seguros.push_back(fd);
    };
    // Folders 1, 2 and 5 go, which makes three removals: nothing of theirs is held, and an empty
    // folder counts as unused. 3 stays for its held marker, 4 for its held engine file, 6 for its
    // other name, and 7 because it is passed as this run's own.
    const struct
    {
        const char *nome;
        QStringList arquivos;
        const char *seguro; // the file held, or none
        bool fica;
    } casos[] = {
        {"trava-fe00-1", {QStringLiteral("em-uso"), QStringLiteral("fb_init")}, nullptr, false},
        {"trava-fe00-2", {QStringLiteral("fb_init"), QStringLiteral("fb_lock_x")}, nullptr, false},
        {"trava-fe00-3", {QStringLiteral("em-uso"), QStringLiteral("fb_init")}, "em-uso", true},
        {"trava-fe00-4", {QStringLiteral("fb_init"), QStringLiteral("fb_lock_x")}, "fb_lock_x", true},
        {"trava-fe00-5", {}, nullptr, false},
        {"propria-fe00-6", {}, nullptr, true},
        {"trava-fe00-7", {QStringLiteral("em-uso")}, nullptr, true}, // this run's own
    };
    for (const auto &c : casos) {
        const QString pasta = cria(QString::fromLatin1(c.nome), c.arquivos);
        if (c.seguro)
            segura(pasta + QLatin1Char('/') + QString::fromLatin1(c.seguro));
    }
    // The link has the right prefix but points to a folder with another name. It must stay, and
    // its target must keep fb_init, so links are neither removed nor followed.
    const QString alvo = cria(QStringLiteral("fora"), {QStringLiteral("fb_init")});
    ASSERT_TRUE(QFile::link(alvo, raiz + QStringLiteral("/trava-link")));

    EXPECT_EQ(FbEnvironment::removeUnusedLockDirs(raiz, raiz + QStringLiteral("/trava-fe00-7")), 3);
    for (const auto &c : casos)
        EXPECT_EQ(QFileInfo(raiz + QLatin1Char('/') + QString::fromLatin1(c.nome)).isDir(), c.fica) << c.nome;
    EXPECT_TRUE(QFileInfo(raiz + QStringLiteral("/trava-link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(alvo + QStringLiteral("/fb_init")));
    EXPECT_EQ(QDir(raiz).entryList({QStringLiteral(".removendo-*")}, QDir::Dirs | QDir::Hidden), QStringList{});
    // Closing the descriptors drops the locks, which frees 3 and 4 and makes the second count 2.
    for (const int fd : seguros)
        ::close(fd);
    // Once let go, they go too.
    EXPECT_EQ(FbEnvironment::removeUnusedLockDirs(raiz, raiz + QStringLiteral("/trava-fe00-7")), 2);
}

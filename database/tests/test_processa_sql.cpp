/*
 * Feeds lists of SQL lines to TProcessaSQL and checks how they are split into numbered commands,
 * what the callbacks are told and what a failure leaves in the database. A test sets SQLPadrao and
 * the callbacks it needs, then calls Executar. The tables are read back after the run, so the
 * checks cover what was committed as well as what was reported.
 */
#include "platform/firebird/fb_error.h"
#include "database/processa_sql.h"
#include "database/tests/banco_teste.h"

#include <ibase.h>
#include <iberror.h>

using namespace tavir;

namespace {

class ProcessaSQL : public BancoTeste
{
protected:
    void SetUp() override
    {
        BancoTeste::SetUp();
        p.Conexao = &db;
    }
    TProcessaSQL p;
};

} // namespace

TEST_F(ProcessaSQL, RunsEveryCommandInItsOwnTransactionAndTellsTheOwner)
{
    // Six entries give five numbers: the empty one takes none, while the INTRBASE one takes 3 but
    // reaches neither callback, so the events jump from 2 to 4. The last entry has no semicolon
    // and still counts.
    p.SQLPadrao = QStringList{QStringLiteral("create table A (X integer, D DATE);"), QString(),
                              QStringLiteral("insert into A values (1, '2015-03-31');"),
                              QStringLiteral("/* INTRBASE */ insert into A values (99, null);"),
                              QStringLiteral("insert into A values (2, null);"), QStringLiteral("insert into A values (3, null)")};
    QStringList eventos;
    p.AntesExecutarComando = [&](int seq, const QStringList &, const QStringList &convertido, bool &executa) {
        eventos.append(QStringLiteral("antes %1: %2").arg(seq).arg(convertido.join(u' ').trimmed()));
        // Refusing command 5 leaves an "antes 5" without its "depois 5", and no row 3 in the
        // table.
        executa = seq != 5;
    };
    p.AposExecutarComando = [&](int seq, const QStringList &, const QStringList &) {
        eventos.append(QStringLiteral("depois %1").arg(seq));
    };
    p.Executar();
    // The converted text is compared exactly: the semicolon is gone and "D DATE)" comes out as "D
    // Date )".
    EXPECT_EQ(eventos, QStringList({QStringLiteral("antes 1: create table A (X integer, D Date )"), QStringLiteral("depois 1"),
                                    QStringLiteral("antes 2: insert into A values (1, '2015-03-31')"),
                                    QStringLiteral("depois 2"), QStringLiteral("antes 4: insert into A values (2, null)"),
                                    QStringLiteral("depois 4"), QStringLiteral("antes 5: insert into A values (3, null)")}));
    EXPECT_EQ(coluna(QStringLiteral("select X from A order by X")), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(ProcessaSQL, FailingCommandStopsTheRunAndNamesTheCommand)
{
    // Entries three and four form one command, since the first of them has no terminator. It
    // repeats key 1 and so breaks the primary key.
    p.SQLPadrao = QStringList{QStringLiteral("create table A (X integer not null primary key);"),
                              QStringLiteral("insert into A values (1);"), QStringLiteral("insert into"),
                              QStringLiteral("  A values (1);"), QStringLiteral("insert into A values (2);")};
    int erroSeq = 0;
    p.ErroExecutarComando = [&](int seq, const QStringList &, const QStringList &, const TavirError &) { erroSeq = seq; };
    try {
        p.Executar();
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        // The two lines stay separate in the message, without the second one's indentation and the
        // semicolon.
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("\n\nComando Convertido: (3) insert into\nA values (1)")))
            << e.what();
        EXPECT_TRUE(e.isUniqueViolation()) << e.what();
    }
    EXPECT_EQ(erroSeq, 3);
    // The commands before the failing one stay committed; the one after it never ran.
    EXPECT_EQ(coluna(QStringLiteral("select X from A")), QStringList({QStringLiteral("1")}));
}

TEST_F(ProcessaSQL, TriggerBodyWithSetTerm)
{
    // Between the SET TERM lines only ^ ends a command, so the trigger's semicolons do not split
    // it. The SET TERM lines take no number: table 1, trigger 2, insert 3.
    p.SQLPadrao = QStringList{
        QStringLiteral("create table A (X integer, Y varchar(10));"),
        QStringLiteral("SET TERM ^ ;"),
        QStringLiteral("create trigger A_BI for A active before insert position 0 as"),
        QStringLiteral("begin"),
        QStringLiteral("  if (new.Y is null) then new.Y = 'a;b';"),
        QStringLiteral("  new.X = new.X * 10;"),
        QStringLiteral("end^"),
        QStringLiteral("SET TERM ; ^"),
        QStringLiteral("insert into A (X) values (4);"),
    };
    std::vector<int> sequencias;
    p.AposExecutarComando = [&](int seq, const QStringList &, const QStringList &) { sequencias.push_back(seq); };
    p.Executar();
    EXPECT_EQ(sequencias, (std::vector<int>{1, 2, 3}));
    // The trigger made 4 into 40 and filled the null Y.
    EXPECT_EQ(coluna(QStringLiteral("select X || Y from A")), QStringList({QStringLiteral("40a;b")}));
}

TEST_F(ProcessaSQL, WorkBeforeCommitIsPartOfTheCommand)
{
    // Created outside the run, so that the callback can write to it from command 1 on.
    db.executeImmediate(QStringLiteral("create table LOG (SEQ integer)"));
    p.SQLPadrao = QStringList{QStringLiteral("create table A (X integer not null primary key);"),
                              QStringLiteral("insert into A values (1);"), QStringLiteral("insert into A values (1);")};
    p.AntesConfirmarComando = [&](int seq, FbTransaction &tr) {
        tr.execute(QStringLiteral("insert into LOG values (:S)"), {{QStringLiteral("S"), seq}});
    };
    EXPECT_THROW(p.Executar(), EDatabaseError);
    // Command 3 repeats the key and leaves no row here; 1 and 2 were committed with their
    // commands.
    EXPECT_EQ(coluna(QStringLiteral("select SEQ from LOG order by SEQ")), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(ProcessaSQL, NoConnection)
{
    TProcessaSQL semConexao;
    semConexao.SQLPadrao = QStringList{QStringLiteral("create table A (X integer);")};
    EXPECT_THROW(semConexao.Executar(), EDatabaseError);
}

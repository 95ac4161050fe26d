/*
 * Checks the counters of TTabelaAutoIncremento, kept as one row per pair of table and field with
 * the last key drawn. Tests draw keys singly or in blocks, set counters directly, and read them
 * back through the class or straight from the table. Much of it settles which transaction a change
 * belongs to: a draw normally commits on its own, AtualizaID follows the caller's open
 * transaction, and pairs under a chosen prefix are drawn in the caller's transaction too. The last
 * two tests start a helper program, to race two processes and to draw as an unprivileged user.
 */
#include "platform/firebird/fb_error.h"
#include "database/tabela_auto_incremento.h"
#include "database/tests/banco_teste.h"

#include <QFile>
#include <QProcess>
#include <QSet>

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

using namespace tavir;

namespace {

class AutoIncremento : public BancoTeste
{
protected:
    void SetUp() override
    {
        BancoTeste::SetUp();
        chaves.setConexao(&db);
        // A failed draw reports here as well as by exception; the texts are kept so that a test
        // can compare them after the catch.
        chaves.OnFalha = [this](const QString &m, const QString &e) {
            mensagem = m;
            erro = e;
        };
    }

    // Reads the stored value without getID, in a transaction of its own, so another transaction's
    // uncommitted changes do not show. It returns every row of the pair: a list of one also proves
    // that there is no duplicate, and an empty list that the pair has no row.
    QStringList valores(const QString &tabela, const QString &campo)
    {
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, QStringLiteral("select Valor from ControleAutoIncremento where Tabela = :T and Campo = :C"));
        stmt.setParameter(QStringLiteral("T"), tabela);
        stmt.setParameter(QStringLiteral("C"), campo);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.asText(0));
        return out;
    }

    TTabelaAutoIncremento chaves;
    QString mensagem;
    QString erro;
    // The leading 0000012 is the prefix by which the prefix tests select pairs; tables starting
    // with 0000013 must stay out of it.
    const QString tabela = QStringLiteral("0000012T370_LANCNF");
    const QString campo = QStringLiteral("T001_SEQUENCIAL");
};

} // namespace

TEST_F(AutoIncremento, NewPairStartsAtOneAndCounts)
{
    EXPECT_FALSE(db.relationExists(QStringLiteral("ControleAutoIncremento")));
    // The first draw creates the table as well as the row. Firebird stores unquoted names in upper
    // case, hence the spelling in the next check.
    EXPECT_EQ(chaves.NextID(tabela, campo), 1);
    EXPECT_TRUE(db.relationExists(QStringLiteral("CONTROLEAUTOINCREMENTO")));
    EXPECT_EQ(valores(tabela, campo), QStringList({QStringLiteral("1")}));
    EXPECT_EQ(chaves.NextID(tabela, campo), 2);
    EXPECT_EQ(valores(tabela, campo), QStringList({QStringLiteral("2")}));
    // Another pair counts on its own.
    EXPECT_EQ(chaves.NextID(tabela, QStringLiteral("T002_1_INCREMENTO")), 1);
    EXPECT_EQ(chaves.NextID(tabela, campo), 3);
}

TEST_F(AutoIncremento, GetIdReadsWithoutWriting)
{
    // A pair without a row reads as 0, which fits a first draw of 1.
    EXPECT_EQ(chaves.getID(tabela, campo), 0);
    chaves.AtualizaID(tabela, campo, 7);
    EXPECT_EQ(chaves.getID(tabela, campo), 7);
    // Read a second time to show that getID does not advance the counter.
    EXPECT_EQ(chaves.getID(tabela, campo), 7);
    EXPECT_EQ(valores(tabela, campo), QStringList({QStringLiteral("7")}));
}

TEST_F(AutoIncremento, AtualizaIdCreatesRaisesAndLowers)
{
    chaves.AtualizaID(tabela, campo, 40);
    EXPECT_EQ(valores(tabela, campo), QStringList({QStringLiteral("40")}));
    EXPECT_EQ(chaves.NextID(tabela, campo), 41);
    // AtualizaID stores whatever it is given, even below the current 41: after 9 and then 5 the
    // next key is 6. AtualizaIDs, tested below, only raises.
    chaves.AtualizaID(tabela, campo, 9);
    chaves.AtualizaID(tabela, campo, 5);
    EXPECT_EQ(chaves.NextID(tabela, campo), 6);
}

// The import reads all the counters of its period at once and stores those that moved in one go:
// the same values as getID and AtualizaID pair by pair, and only the period's pairs.
TEST_F(AutoIncremento, PairsOfAPrefixReadAndStoredTogether)
{
    const QString outra = QStringLiteral("0000013T370_LANCNF");
    const QString filha = QStringLiteral("0000012T371_LANCNFVALORPARCIAL");
    const QString incremento = QStringLiteral("T002_1_INCREMENTO");
    // Asked before anything was drawn or stored, when the counter table has not been created yet:
    // the answer is empty, not an error.
    EXPECT_TRUE(chaves.valoresComPrefixo(QStringLiteral("0000012")).empty());
    chaves.AtualizaID(tabela, campo, 40);
    chaves.AtualizaID(filha, incremento, 3);
    chaves.AtualizaID(outra, campo, 99);
    // Turns the pairs into texts of the form table.field=value and sorts them, so the checks do
    // not depend on the order in which the rows come back.
    const auto lidos = [&](const QString &prefixo) {
        QStringList r;
        for (const TTabelaAutoIncremento::TValorPar &v : chaves.valoresComPrefixo(prefixo))
            r << v.Tabela + QLatin1Char('.') + v.Campo + QLatin1Char('=') + QString::number(v.Valor);
        r.sort();
        return r;
    };
    EXPECT_EQ(lidos(QStringLiteral("0000012")),
              QStringList({tabela + QStringLiteral(".T001_SEQUENCIAL=40"), filha + QStringLiteral(".T002_1_INCREMENTO=3")}));
    {
        // In the caller's transaction, as AtualizaID: a pair that moved, one that would go down, a new one.
        FbTransaction doCaller(db);
        chaves.AtualizaIDs({{tabela, campo, 41}, {filha, incremento, 2}, {filha, campo, 7}});
        // The rollback must undo the raise to 41 and the new row alike, so the list below is still
        // the one from before.
        doCaller.rollback();
    }
    EXPECT_EQ(lidos(QStringLiteral("0000012")),
              QStringList({tabela + QStringLiteral(".T001_SEQUENCIAL=40"), filha + QStringLiteral(".T002_1_INCREMENTO=3")}));
    // The same list again without a caller's transaction, and this time it stays.
    chaves.AtualizaIDs({{tabela, campo, 41}, {filha, incremento, 2}, {filha, campo, 7}});
    // Raised and created, never lowered: a counter drawn further elsewhere keeps its keys counted.
    EXPECT_EQ(lidos(QStringLiteral("0000012")),
              QStringList({tabela + QStringLiteral(".T001_SEQUENCIAL=41"), filha + QStringLiteral(".T001_SEQUENCIAL=7"),
                           filha + QStringLiteral(".T002_1_INCREMENTO=3")}));
    EXPECT_EQ(valores(filha, incremento), QStringList({QStringLiteral("3")}));
    // Draws 4, so that the next AtualizaIDs offers both pairs exactly the value they already hold.
    EXPECT_EQ(chaves.NextID(filha, incremento), 4);
    // A value equal to the stored one neither changes it nor adds a second row of the pair.
    chaves.AtualizaIDs({{tabela, campo, 41}, {filha, incremento, 4}});
    EXPECT_EQ(valores(tabela, campo), QStringList({QStringLiteral("41")}));
    EXPECT_EQ(valores(filha, incremento), QStringList({QStringLiteral("4")}));
    EXPECT_EQ(chaves.getID(filha, campo), 7);
    EXPECT_EQ(chaves.NextID(tabela, campo), 42);
    EXPECT_EQ(valores(outra, campo), QStringList({QStringLiteral("99")}));
    // An empty list is accepted and raises nothing.
    chaves.AtualizaIDs({});
}

TEST_F(AutoIncremento, KeyTextsWithQuotes)
{
    // Quotes, semicolon and dashes are plain key text here. The second draw must find the row of
    // the first, and "D", the part before the first quote, is a different pair that still reads 0.
    const QString estranha = QStringLiteral("D'Água'; drop table X --");
    EXPECT_EQ(chaves.NextID(estranha, campo), 1);
    EXPECT_EQ(chaves.NextID(estranha, campo), 2);
    EXPECT_EQ(chaves.getID(estranha, campo), 2);
    EXPECT_EQ(chaves.getID(QStringLiteral("D"), campo), 0);
}

TEST_F(AutoIncremento, ReadStatementByProduct)
{
    struct Case
    {
        TTipoBanco tipo;
        const char16_t *sql;
    };
    // The products differ only in how the read locks the row: a clause at the end, a hint after
    // the table name, or nothing for Access. The lock keeps two draws from reading the same value.
    const Case cases[] = {
        {TTipoBanco::tbGenerico, u"select Valor from ControleAutoIncremento where Tabela = :TABELA and Campo = :CAMPO with lock"},
        {TTipoBanco::tbFirebird, u"select Valor from ControleAutoIncremento where Tabela = :TABELA and Campo = :CAMPO with lock"},
        {TTipoBanco::tbOracle, u"select Valor from ControleAutoIncremento where Tabela = :TABELA and Campo = :CAMPO for update"},
        {TTipoBanco::tbMSSQL, u"select Valor from ControleAutoIncremento WITH (ROWLOCK) where Tabela = :TABELA and Campo = :CAMPO"},
        {TTipoBanco::tbAccess, u"select Valor from ControleAutoIncremento where Tabela = :TABELA and Campo = :CAMPO"},
    };
    for (const Case &c : cases) {
        // Only the statement's text is compared; nothing is run, as the test database is Firebird
        // whatever the type says.
        chaves.TipoBanco = c.tipo;
        EXPECT_EQ(chaves.comandoLeituraValor(), QString::fromUtf16(c.sql));
    }
}

TEST_F(AutoIncremento, CallersTransactionIsLeftAlone)
{
    db.executeImmediate(QStringLiteral("create table DOC (ID integer)"));
    {
        FbTransaction doCaller(db);
        doCaller.execute(QStringLiteral("insert into DOC values (1)"));
        // Drawn while the caller has uncommitted work. The draws must neither end that transaction
        // nor take its place as the current one.
        EXPECT_EQ(chaves.NextID(tabela, campo), 1);
        EXPECT_EQ(chaves.NextID(tabela, campo), 2);
        EXPECT_TRUE(doCaller.isActive());
        EXPECT_EQ(db.currentTransaction(), &doCaller);
        doCaller.rollback();
    }
    // An empty DOC shows that the draws did not commit the caller's row along with their own.
    EXPECT_TRUE(coluna(QStringLiteral("select ID from DOC")).isEmpty());
    // Drawn keys stay drawn: a rolled-back caller never gets them handed out again.
    EXPECT_EQ(chaves.NextID(tabela, campo), 3);

    {
        FbTransaction doCaller(db);
        // Unlike a draw, this write belongs to the caller: getID sees 100 while the transaction is
        // open, and 3 is back after the rollback.
        chaves.AtualizaID(tabela, campo, 100);
        EXPECT_EQ(chaves.getID(tabela, campo), 100);
        doCaller.rollback();
    }
    EXPECT_EQ(chaves.getID(tabela, campo), 3);
}

TEST_F(AutoIncremento, NewPairsWhileTheCallerHoldsCounterRows)
{
    // The caller's open transaction has written to the counter table; new pairs can still be
    // created, under the version row's lock, without waiting for it.
    db.executeImmediate(QStringLiteral("create table CONTROLEVERSAO (Id integer)"));
    db.executeImmediate(QStringLiteral("insert into CONTROLEVERSAO values (1)"));
    // Names the table and column of the row that is locked while a new pair is created. That row
    // was inserted just above.
    chaves.setTravaCriacao(QStringLiteral("ControleVersao"), QStringLiteral("Id"));
    // Makes the counter table and this pair exist before the caller's transaction opens.
    EXPECT_EQ(chaves.NextID(tabela, campo), 1);
    FbTransaction doCaller(db);
    // Leaves two uncommitted changes in the caller's hands: a new row at 50 and the existing pair
    // raised from 1 to 70.
    chaves.AtualizaID(QStringLiteral("0000012T380_NOVO"), campo, 50);
    chaves.AtualizaID(tabela, campo, 70);
    QElapsedTimer relogio;
    relogio.start();
    // A third pair, not touched by the caller, so its row can be inserted beside the open changes.
    // The time limit tells a free draw from one that waited for a lock.
    EXPECT_EQ(chaves.NextID(QStringLiteral("0000012T390_OUTRO"), campo), 1);
    EXPECT_LT(relogio.elapsed(), 5000);
    EXPECT_EQ(chaves.getID(QStringLiteral("0000012T380_NOVO"), campo), 50);
    doCaller.commit();
    // These two rows were held by the caller, so they are drawn from only after its commit. They
    // go on from the committed 70 and 50.
    EXPECT_EQ(chaves.NextID(tabela, campo), 71);
    EXPECT_EQ(chaves.NextID(QStringLiteral("0000012T380_NOVO"), campo), 51);
}

TEST_F(AutoIncremento, PairsOfThePrefixGoWithTheCallersTransaction)
{
    // The period being imported draws its own counters in its transaction; any other pair keeps
    // its transaction of its own, beside it.
    const QString outra = QStringLiteral("0000013T370_LANCNF");
    EXPECT_EQ(chaves.NextID(tabela, campo), 1);
    EXPECT_EQ(chaves.NextID(outra, campo), 1);
    // From here on tabela matches the prefix and outra does not.
    chaves.setPrefixoNaTransacao(QStringLiteral("0000012"));
    // The number of the transaction that reads it: one more than the last one started.
    const auto ultimaTransacao = [&] { return coluna(QStringLiteral("select current_transaction from RDB$DATABASE")).value(0).toLongLong(); };
    {
        FbTransaction doCaller(db);
        // The counter stood at 1, so ten keys are 2 to 11; the call returns the first of them and
        // leaves the counter at 11.
        EXPECT_EQ(chaves.ReservaIDs(tabela, campo, 10), 2);
        // A new pair of the prefix starts in it too.
        EXPECT_EQ(chaves.NextID(tabela, QStringLiteral("T002_1_INCREMENTO")), 1);
        // Gives back the end of the block: 11 is the last key reserved and 5 the last one kept, so
        // the next draw is 6.
        EXPECT_TRUE(chaves.DevolveIDs(tabela, campo, 11, 5));
        EXPECT_EQ(chaves.NextID(tabela, campo), 6);
        // Outside the prefix, so this draw commits on its own and survives the rollback below.
        EXPECT_EQ(chaves.NextID(outra, campo), 2);
        EXPECT_EQ(db.currentTransaction(), &doCaller);
        doCaller.rollback();
    }
    // Rolled back with the caller's rows: the pair of the prefix stands where it stood, the other
    // pair keeps its draw.
    EXPECT_EQ(valores(tabela, campo), QStringList({QStringLiteral("1")}));
    EXPECT_TRUE(valores(tabela, QStringLiteral("T002_1_INCREMENTO")).isEmpty());
    EXPECT_EQ(valores(outra, campo), QStringList({QStringLiteral("2")}));
    {
        FbTransaction doCaller(db);
        // Taken after doCaller has begun, so that its number is already counted. Each reading uses
        // up one number itself; a draw that opened its own transaction would push the second
        // reading beyond antes + 1.
        const qint64 antes = ultimaTransacao();
        EXPECT_EQ(chaves.ReservaIDs(tabela, campo, 10), 2);
        EXPECT_EQ(chaves.NextID(tabela, QStringLiteral("T002_1_INCREMENTO")), 1);
        // No transaction of its own was started for them.
        EXPECT_EQ(ultimaTransacao(), antes + 1);
        doCaller.commit();
    }
    // The block 2 to 11 was kept whole this time, so 11 is what the commit stores.
    EXPECT_EQ(valores(tabela, campo), QStringList({QStringLiteral("11")}));
    EXPECT_EQ(valores(tabela, QStringLiteral("T002_1_INCREMENTO")), QStringList({QStringLiteral("1")}));
    // Without a transaction of the caller's the pair commits its draw on its own, as any other.
    EXPECT_EQ(chaves.NextID(tabela, campo), 12);
    EXPECT_EQ(valores(tabela, campo), QStringList({QStringLiteral("12")}));
    // With the prefix cleared the pair draws apart from the caller again, and 13 outlives the
    // rollback.
    chaves.setPrefixoNaTransacao({});
    {
        FbTransaction doCaller(db);
        EXPECT_EQ(chaves.NextID(tabela, campo), 13);
        doCaller.rollback();
    }
    EXPECT_EQ(valores(tabela, campo), QStringList({QStringLiteral("13")}));
}

TEST_F(AutoIncremento, FailureRaisesInsteadOfHandingOutMinusOne)
{
    // The greatest int: the next key would not fit the return type, so the draw has to fail.
    chaves.AtualizaID(tabela, campo, INT_MAX);
    try {
        const int valor = chaves.NextID(tabela, campo);
        FAIL() << "handed out " << valor;
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível obter o proximo valor de sequência")));
    }
    // The callback gets the bare sentence, while the exception's message only has to start with
    // it.
    EXPECT_EQ(mensagem, QStringLiteral("Não foi possível obter o proximo valor de sequência"));
    EXPECT_FALSE(erro.isEmpty());
    // The failed draw leaves the counter as it was.
    EXPECT_EQ(chaves.getID(tabela, campo), INT_MAX);

    // Without a connection the draw must raise as well, not return a number.
    TTabelaAutoIncremento semConexao;
    EXPECT_THROW(semConexao.NextID(tabela, campo), EDatabaseError);
}

TEST_F(AutoIncremento, SincronizeTakesTheGreatestValueOfTheColumn)
{
    db.executeImmediate(QStringLiteral("create table T370_LANCNF (T001_SEQUENCIAL integer)"));
    // The column is still empty, so there is no greatest value and the pair goes on reading 0.
    chaves.Sincronize(QStringLiteral("T370_LANCNF"), QStringLiteral("T001_SEQUENCIAL"));
    EXPECT_EQ(chaves.getID(QStringLiteral("T370_LANCNF"), QStringLiteral("T001_SEQUENCIAL")), 0);
    db.executeImmediate(QStringLiteral("insert into T370_LANCNF values (17)"));
    db.executeImmediate(QStringLiteral("insert into T370_LANCNF values (4)"));
    // Of 17 and 4 the greater counts, not the last inserted, so the next key is 18.
    chaves.Sincronize(QStringLiteral("T370_LANCNF"), QStringLiteral("T001_SEQUENCIAL"));
    EXPECT_EQ(chaves.NextID(QStringLiteral("T370_LANCNF"), QStringLiteral("T001_SEQUENCIAL")), 18);

    // A table name cannot be passed as a parameter of a statement, so a text that is not a plain
    // name must be refused.
    EXPECT_THROW(chaves.Sincronize(QStringLiteral("T370_LANCNF; delete from X"), QStringLiteral("T001_SEQUENCIAL")),
                 EDatabaseError);
    // A table that does not exist raises too, and the check below shows that no counter was left
    // behind for it.
    EXPECT_THROW(chaves.Sincronize(QStringLiteral("NAO_EXISTE"), QStringLiteral("T001_SEQUENCIAL")), EDatabaseError);
    EXPECT_EQ(chaves.getID(QStringLiteral("NAO_EXISTE"), QStringLiteral("T001_SEQUENCIAL")), 0);
}

TEST_F(AutoIncremento, NamesArePropertiesAndChecked)
{
    chaves.NomeTabela = QStringLiteral("CHAVES");
    chaves.NomeCampoValor = QStringLiteral("ULTIMO");
    EXPECT_EQ(chaves.NextID(tabela, campo), 1);
    EXPECT_EQ(coluna(QStringLiteral("select ULTIMO from CHAVES")), QStringList({QStringLiteral("1")}));
    // Changed after a successful draw, so the names have to be checked again on later calls and
    // not only on the first.
    chaves.NomeCampoValor = QStringLiteral("ULTIMO; drop table CHAVES");
    EXPECT_THROW(chaves.NextID(tabela, campo), EDatabaseError);
    EXPECT_TRUE(db.relationExists(QStringLiteral("CHAVES")));
}

TEST_F(AutoIncremento, TwoProcessesNeverDrawTheSameKey)
{
    const int porProcesso = 1000;
    // This process lets go of the database before the helpers open it, and attaches again at the
    // end to read the counter.
    db.detach();
    QProcess a;
    QProcess b;
    for (QProcess *p : {&a, &b}) {
        p->setProgram(QStringLiteral(TAVIR_SORTEIA_CHAVES));
        p->setArguments({params.database, QString::number(porProcesso)});
        p->start();
    }
    for (QProcess *p : {&a, &b}) {
        ASSERT_TRUE(p->waitForStarted(10000));
        // waitForReadyRead may return with part of a line, so it is repeated until a whole one is
        // there.
        while (!p->canReadLine())
            ASSERT_TRUE(p->waitForReadyRead(30000)) << p->readAllStandardError().toStdString();
        EXPECT_EQ(p->readLine().trimmed(), QByteArray("pronto"));
    }
    // The file's appearance is the starting signal. It is created only after both helpers have
    // reported "pronto", so that their draws overlap instead of running one after the other.
    QFile sinal(params.database + QStringLiteral(".go"));
    ASSERT_TRUE(sinal.open(QIODevice::WriteOnly));
    sinal.close();
    // The set drops repeats and lidas counts every line; a key drawn twice would make the set
    // smaller than the count.
    QSet<int> todas;
    int lidas = 0;
    for (QProcess *p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        for (const QByteArray &linha : p->readAllStandardOutput().split('\n')) {
            if (linha.trimmed().isEmpty())
                continue;
            todas.insert(linha.trimmed().toInt());
            ++lidas;
        }
    }
    // 2000 lines, 2000 distinct keys, least 1 and greatest 2000: together they prove that no key
    // was repeated and none was skipped.
    EXPECT_EQ(lidas, 2 * porProcesso);
    EXPECT_EQ(todas.size(), 2 * porProcesso);
    EXPECT_EQ(*std::min_element(todas.begin(), todas.end()), 1);
    EXPECT_EQ(*std::max_element(todas.begin(), todas.end()), 2 * porProcesso);
    db.attach(params);
    EXPECT_EQ(chaves.getID(QStringLiteral("0000001T370_LANCNF"), campo), 2 * porProcesso);
}

TEST(AutoIncrementoUsuarioComum, WorksForAnOrdinaryUser)
{
    // Run as root, the same draws are made by the unprivileged user "nobody" in a folder of its own,
    // with the engine's lock and temporary folders private to that user.
    if (geteuid() != 0)
        GTEST_SKIP() << "already running as an ordinary user";
    // getpwnam gives null when there is no such user; without the user or runuser the test is
    // skipped, not failed.
    const passwd *nobody = getpwnam("nobody");
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    if (!nobody || runuser.isEmpty())
        GTEST_SKIP() << "no user nobody or no runuser";
    // mkdtemp replaces the X's in this buffer, so it must be writable, and it holds the real path
    // afterwards.
    QByteArray modelo = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tavir-nobody-XXXXXX"));
    ASSERT_NE(mkdtemp(modelo.data()), nullptr);
    const QString pasta = QFile::decodeName(modelo);
    // mkdtemp gives access to the owner alone, so the folder is handed over to the user who will
    // create the database in it.
    ASSERT_EQ(chown(modelo.constData(), nobody->pw_uid, nobody->pw_gid), 0);
    // That user must be able to reach its folder inside this test's private one.
    ASSERT_EQ(chmod(QFile::encodeName(QDir::tempPath()).constData(), 0755), 0);

    // The build tree may lie in a folder that user cannot reach: run a copy of the program from its folder.
    const QString programa = pasta + QStringLiteral("/sorteia_chaves");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIR_SORTEIA_CHAVES), programa));
    // The copy belongs to root, so the other user needs the read and execute bits for everyone.
    ASSERT_EQ(chmod(QFile::encodeName(programa).constData(), 0755), 0);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both folders lead to the user's own one, and Firebird settings inherited from this process
    // are removed so that they cannot point the engine elsewhere.
    env.insert(QStringLiteral("TMPDIR"), pasta);
    env.insert(QStringLiteral("TAVIR_HOME"), pasta);
    env.remove(QStringLiteral("FIREBIRD"));
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    env.remove(QStringLiteral("FIREBIRD_TMP"));
    p.setProcessEnvironment(env);
    // After "--" come the program and its arguments: database, number of draws and "criar", which
    // the two-process test leaves out because its database already exists.
    p.start(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), programa,
                      pasta + QStringLiteral("/comum.fdb"), QStringLiteral("3"), QStringLiteral("criar")});
    p.closeWriteChannel();
    // With a single process there is nobody to race, so the signal is given at once, without
    // waiting for "pronto".
    QFile::remove(pasta + QStringLiteral("/comum.fdb.go"));
    QFile go(pasta + QStringLiteral("/comum.fdb.go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray saida = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The whole output is compared: the ready line, then the keys of a new counter from 1 on.
    EXPECT_EQ(saida, QByteArray("pronto\n1\n2\n3\n"));
    const QFileInfo banco(pasta + QStringLiteral("/comum.fdb"));
    // The file's owner proves that the database was really created by that user and not by root.
    EXPECT_EQ(banco.ownerId(), nobody->pw_uid);
    QDir(pasta).removeRecursively();
}

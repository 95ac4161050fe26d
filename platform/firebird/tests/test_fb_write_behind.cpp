#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_insert_batch.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_store_loop.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/firebird/fb_write_behind.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <chrono>
#include <tuple>
#include <vector>

using namespace tavir;

namespace {

class FbWriteBehindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        params.database = test::tempDir() + QStringLiteral("/atras_%1.fdb")
                                                .arg(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        params.userName = QStringLiteral("SYSDBA");
        FbAttachment::createDatabase(params);
        db.attach(params);
        db.executeImmediate(QStringLiteral("create table T (ID integer not null primary key, TEXTO varchar(10), VALOR numeric(15,2))"));
    }

    //! The rows of a query, their columns joined by '|'.
    QStringList linhas(FbTransaction &tr, const QString &sql = QStringLiteral("select ID, TEXTO, VALOR from T order by ID"))
    {
        FbStatement s(tr, sql);
        FbResultSet rs = s.openCursor(tr);
        QStringList out;
        while (rs.next()) {
            QStringList l;
            for (int c = 0; c < rs.columnCount(); ++c)
                l << (rs.isNull(c) ? QStringLiteral("<null>") : rs.asText(c));
            out << l.join(QLatin1Char('|'));
        }
        return out;
    }

    FbConnectParams params;
    FbAttachment db;
};

} // namespace

// Rows posted (more than the queue holds) are all there, in order, for the next query on the
// attachment, with their parameters as they were bound at each post; a RETURNING statement
// whose key is the one given passes.
TEST_F(FbWriteBehindTest, PostedRowsAreThereForTheNextQuery)
{
    FbTransaction tr(db, FbTransaction::Scope::Autonomous);
    FbStatement ins(tr, QStringLiteral("insert into T (ID, TEXTO, VALOR) values (:ID, :TEXTO, :VALOR) returning ID"));
    QStringList esperadas;
    {
        FbWriteBehind atras(db, 8);
        EXPECT_EQ(FbWriteBehind::of(db), &atras);
        for (int i = 1; i <= 100; ++i) {
            ins.setParameter(0, FbValue(i));
            // Texts of changing length and nulls: the message is taken as bound at the post.
            ins.setParameter(1, i % 7 == 0 ? FbValue() : FbValue(QString(i % 10 + 1, QLatin1Char('a' + i % 26))));
            ins.setParameter(2, FbValue::numeric(i * 101, 2));
            atras.post(ins, tr, i, i);
            esperadas << QStringLiteral("%1|%2|%3").arg(i).arg(i % 7 == 0 ? QStringLiteral("<null>") : QString(i % 10 + 1, QLatin1Char('a' + i % 26)))
                             .arg(FbValue::numeric(i * 101, 2).toText());
        }
        EXPECT_EQ(linhas(tr), esperadas);
    }
    EXPECT_EQ(FbWriteBehind::of(db), nullptr);
    tr.commit();
}

// A refused row is raised at the next wait, through onError with its tag, once; the rows posted
// after it are not written, those before it are; the attachment goes on.
TEST_F(FbWriteBehindTest, RefusedRowRaisesWithItsTagAndDropsWhatFollows)
{
    FbTransaction tr(db, FbTransaction::Scope::Autonomous);
    FbStatement ins(tr, QStringLiteral("insert into T (ID, TEXTO) values (?, ?)"));
    FbWriteBehind atras(db);
    std::vector<qint64> tags;
    atras.onError = [&](qint64 tag, const EDatabaseError &e) {
        tags.push_back(tag);
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
    };
    for (int i : {1, 2, 3, 2, 4, 5}) {
        ins.setParameter(0, FbValue(i));
        ins.setParameter(1, FbValue(QStringLiteral("x")));
        atras.post(ins, tr, 10 + i);
    }
    EXPECT_THROW(atras.wait(), EDatabaseError);
    EXPECT_EQ(tags, std::vector<qint64>{12});
    EXPECT_NO_THROW(atras.wait());
    EXPECT_EQ(linhas(tr), (QStringList{QStringLiteral("1|x|<null>"), QStringLiteral("2|x|<null>"), QStringLiteral("3|x|<null>")}));
    // Raised at the next post as well, or by onError's own error.
    ins.setParameter(0, FbValue(1));
    atras.post(ins, tr, 99);
    atras.onError = [](qint64 tag, const EDatabaseError &) { throw std::runtime_error(std::to_string(tag)); };
    ins.setParameter(0, FbValue(6));
    try {
        atras.settle();
        atras.post(ins, tr, 100);
        ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "99");
    }
    // A key the statement does not return as given is a failure.
    FbStatement outra(tr, QStringLiteral("insert into T (ID) values (?) returning ID + 1"));
    outra.setParameter(0, FbValue(7));
    atras.onError = {};
    atras.post(outra, tr, 7, 7);
    EXPECT_THROW(atras.wait(), EDatabaseError);
    tr.rollback();
}

// A rollback drops a failure not raised yet together with the rows; a statement destroyed
// waits for its own rows first.
TEST_F(FbWriteBehindTest, RollbackDropsWhatWasPosted)
{
    FbWriteBehind atras(db);
    {
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        {
            FbStatement ins(tr, QStringLiteral("insert into T (ID) values (?)"));
            // The refused row is the last one posted: however fast the writer is, no post after
            // it raises the failure, which the rollback must then forget.
            for (int i : {1, 2, 1}) {
                ins.setParameter(0, FbValue(i));
                atras.post(ins, tr, i);
            }
        }
        tr.rollback();
    }
    EXPECT_NO_THROW(atras.wait());
    FbTransaction tr(db, FbTransaction::Scope::Autonomous);
    EXPECT_EQ(linhas(tr), QStringList{});
    {
        FbStatement ins(tr, QStringLiteral("insert into T (ID) values (?)"));
        ins.setParameter(0, FbValue(3));
        atras.post(ins, tr, 3);
    }
    tr.commit();
    FbTransaction leitura(db, FbTransaction::Scope::Autonomous);
    EXPECT_EQ(linhas(leitura), QStringList{QStringLiteral("3|<null>|<null>")});
}

// Rows of every kind of parameter (texts, blobs created by the poster while the writer runs,
// numbers, dates, nulls) through rings of one, two and three jobs, with queries, a second
// statement destroyed with rows of its own posted and rows through the same statement of
// another shape in between: every row is there as bound at its post, in order.
TEST_F(FbWriteBehindTest, TinyRingsKeepEveryRowAsBound)
{
    db.executeImmediate(QStringLiteral("create table B (ID integer not null primary key, TEXTO varchar(40), DADOS blob sub_type text, "
                                       "VALOR numeric(15,2), DIA date)"));
    for (const int capacidade : {1, 2, 3}) {
        SCOPED_TRACE(capacidade);
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        FbStatement ins(tr, QStringLiteral("insert into B (ID, TEXTO, DADOS, VALOR, DIA) values (?, ?, ?, ?, ?)"));
        QStringList esperadas;
        FbWriteBehind atras(db, capacidade);
        const auto valores = [](int i) {
            const QString texto = i % 11 == 0 ? QString() : QString(i % 40 + 1, QLatin1Char('a' + i % 26));
            const QString dados = i % 13 == 0 ? QString() : QString(i * 7 % 3000 + 1, QLatin1Char('A' + i % 26));
            return std::tuple{texto, dados, FbValue::numeric(i % 5 == 0 ? -i : i * 1001, i % 3), QDate(2000, 1, 1).addDays(i)};
        };
        int id = 0;
        for (int i = 1; i <= 600; ++i) {
            const auto [texto, dados, valor, dia] = valores(i);
            ins.setParameter(0, FbValue(++id));
            ins.setParameter(1, texto.isNull() ? FbValue() : FbValue(texto));
            ins.setParameter(2, dados.isNull() ? FbValue() : FbValue(dados));
            // A whole number, a number of other scale and a double take other shapes of message.
            ins.setParameter(3, i % 7 == 0 ? FbValue() : i % 4 == 0 ? FbValue(qint64(i)) : valor);
            ins.setParameter(4, i % 9 == 0 ? FbValue() : FbValue(dia));
            atras.post(ins, tr, id);
            esperadas << QStringLiteral("%1|%2|%3|%4|%5")
                             .arg(id)
                             .arg(texto.isNull() ? QStringLiteral("<null>") : texto, dados.isNull() ? QStringLiteral("<null>") : dados,
                                  i % 7 == 0   ? QStringLiteral("<null>")
                                  : i % 4 == 0 ? FbValue::numeric(qint64(i) * 100, 2).toText()
                                               : FbValue::numeric(valor.toNumeric().unscaled * (i % 3 == 0 ? 100 : i % 3 == 1 ? 10 : 1), 2).toText(),
                                  i % 9 == 0 ? QStringLiteral("<null>") : FbValue(dia).toText());
            if (i % 97 == 0) {
                FbStatement conta(tr, QStringLiteral("select count(*) from B"));
                FbResultSet rs = conta.openCursor(tr);
                ASSERT_TRUE(rs.next());
                EXPECT_EQ(rs.asInt64(0), id);
            }
            if (i % 101 == 0) {
                FbStatement outra(tr, QStringLiteral("insert into B (ID, TEXTO) values (?, ?)"));
                for (int k = 0; k < 5; ++k) {
                    outra.setParameter(0, FbValue(++id));
                    outra.setParameter(1, FbValue(QStringLiteral("outra %1").arg(k)));
                    atras.post(outra, tr, id);
                    esperadas << QStringLiteral("%1|outra %2|<null>|<null>|<null>").arg(id).arg(k);
                }
            }
        }
        EXPECT_EQ(linhas(tr, QStringLiteral("select ID, TEXTO, cast(DADOS as varchar(3000)), VALOR, DIA from B order by ID")), esperadas);
        tr.rollback();
    }
}

// The rows an insert batch queued after rows posted go after them: a batch's row whose parent
// was posted before it finds the parent at any flush, also while the parent's row waits for a
// lock (here another attachment's row of the same key, rolled back a moment later).
TEST_F(FbWriteBehindTest, BatchRowsQueuedAfterPostedRowsGoAfterThem)
{
    db.executeImmediate(QStringLiteral("create table FILHA (ID integer not null primary key, PAI integer not null references T (ID))"));
    FbAttachment outra;
    outra.attach(params);
    // The parent posted as a statement's execution, then as a row of a store loop.
    for (const bool porLaco : {false, true}) {
        SCOPED_TRACE(porLaco ? "store loop" : "statement");
        const int pai = porLaco ? 2 : 1;
        FbTransaction segura(outra, FbTransaction::Scope::Autonomous);
        segura.execute(QStringLiteral("insert into T (ID) values (%1)").arg(pai));
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        FbStatement ins(tr, QStringLiteral("insert into T (ID) values (?)"));
        FbStoreLoop laco(tr, QStringLiteral("T"), {QStringLiteral("ID")});
        FbInsertBatch filhas(tr, QStringLiteral("FILHA"), {QStringLiteral("ID"), QStringLiteral("PAI")});
        FbWriteBehind atras(db);
        if (porLaco) {
            laco.parameters().setParameter(0, FbValue(pai));
            atras.post(laco, tr, 1);
        } else {
            ins.setParameter(0, FbValue(pai));
            atras.post(ins, tr, 1);
        }
        const FbValue filha[] = {FbValue(10 * pai), FbValue(pai)};
        filhas.add(tr, filha);
        std::thread solta([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            segura.rollback();
        });
        EXPECT_NO_THROW(tr.commit());
        solta.join();
        FbTransaction leitura(db, FbTransaction::Scope::Autonomous);
        FbStatement s(leitura, QStringLiteral("select count(*) from FILHA where PAI = %1").arg(pai));
        FbResultSet rs = s.openCursor(leitura);
        ASSERT_TRUE(rs.next());
        EXPECT_EQ(rs.asInt64(0), 1);
    }
}

// A failure drops the rows posted after it in other transactions too: the rollback of the
// failed row's transaction does not forget it while those are left to commit without them.
TEST_F(FbWriteBehindTest, RowsOfAnotherTransactionDroppedAfterAFailureDoNotCommitWithoutThem)
{
    FbAttachment outra;
    outra.attach(params);
    // Executions of one statement, then rows of one store loop that goes from one transaction
    // to the other.
    for (const bool porLaco : {false, true}) {
        SCOPED_TRACE(porLaco ? "store loop" : "statement");
        const int k = porLaco ? 10 : 0;
        FbTransaction segura(outra, FbTransaction::Scope::Autonomous);
        segura.execute(QStringLiteral("insert into T (ID) values (%1)").arg(k + 1));
        FbTransaction a(db, FbTransaction::Scope::Autonomous);
        FbTransaction b(db, FbTransaction::Scope::Autonomous);
        FbStatement ins(a, QStringLiteral("insert into T (ID) values (?)"));
        FbStoreLoop laco(a, QStringLiteral("T"), {QStringLiteral("ID")});
        FbWriteBehind atras(db);
        const auto poe = [&](FbTransaction &tr, int id) {
            FbStatement &p = porLaco ? laco.parameters() : ins;
            p.setParameter(0, FbValue(id));
            if (porLaco)
                atras.post(laco, tr, id);
            else
                atras.post(ins, tr, id);
        };
        // A's row waits for the other attachment's row with its key, and is refused once that
        // commits; B's row is posted while it waits.
        poe(a, k + 1);
        poe(b, k + 2);
        segura.commit();
        a.rollback();
        EXPECT_THROW(b.commit(), EDatabaseError);
        b.rollback();
        FbTransaction leitura(db, FbTransaction::Scope::Autonomous);
        EXPECT_EQ(linhas(leitura, QStringLiteral("select ID, TEXTO, VALOR from T where ID > %1 order by ID").arg(k)),
                  QStringList{QStringLiteral("%1|<null>|<null>").arg(k + 1)});
    }
}

// Rows of a store loop posted (more than the queue holds) are stored by the writer as posted,
// across a commit in the middle, with the column the loop does not take at its default; a
// refused row is raised at the next wait with its tag, the rows after it are not stored, those
// before it are, and the loop goes on after it; a rollback takes back that transaction's rows;
// a loop destroyed waits for its own rows first.
TEST_F(FbWriteBehindTest, StoreLoopRowsAreStoredAsPostedAcrossCommitsUpToARefusal)
{
    db.executeImmediate(QStringLiteral("alter table T add PADRAO integer default 5 not null"));
    FbWriteBehind atras(db, 8);
    std::vector<qint64> tags;
    atras.onError = [&](qint64 tag, const EDatabaseError &e) {
        tags.push_back(tag);
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
    };
    const QStringList colunas{QStringLiteral("ID"), QStringLiteral("TEXTO"), QStringLiteral("VALOR")};
    QStringList esperadas;
    const auto poe = [&](FbStoreLoop &laco, FbTransaction &tr, int i) {
        // Texts of changing length and nulls: the message is taken as bound at the post.
        const FbValue texto = i % 7 == 0 ? FbValue() : FbValue(QString(i % 10 + 1, QLatin1Char('a' + i % 26)));
        laco.parameters().setParameter(0, FbValue(i));
        laco.parameters().setParameter(1, texto);
        laco.parameters().setParameter(2, FbValue::numeric(i * 101, 2));
        atras.post(laco, tr, i);
        return QStringLiteral("%1|%2|%3").arg(i).arg(texto.isNull() ? QStringLiteral("<null>") : texto.toText()).arg(FbValue::numeric(i * 101, 2).toText());
    };
    {
        FbTransaction primeira(db, FbTransaction::Scope::Autonomous);
        FbStoreLoop laco(primeira, QStringLiteral("T"), colunas);
        for (int i = 1; i <= 40; ++i)
            esperadas << poe(laco, primeira, i);
        primeira.commit();
        FbTransaction segunda(db, FbTransaction::Scope::Autonomous);
        QStringList daSegunda = esperadas;
        for (int i = 41; i <= 60; ++i)
            daSegunda << poe(laco, segunda, i);
        // Raised at one of the posts after it or at the wait.
        bool recusada = false;
        try {
            poe(laco, segunda, 41);
            for (int i = 61; i <= 70; ++i)
                poe(laco, segunda, i);
            atras.wait();
        } catch (const EDatabaseError &) {
            recusada = true;
        }
        EXPECT_TRUE(recusada);
        EXPECT_EQ(tags, std::vector<qint64>{41});
        EXPECT_EQ(linhas(segunda), daSegunda);
        daSegunda << poe(laco, segunda, 71);
        EXPECT_NO_THROW(atras.wait());
        EXPECT_EQ(linhas(segunda), daSegunda);
        FbStatement padrao(segunda, QStringLiteral("select count(*), min(PADRAO), max(PADRAO) from T"));
        FbResultSet rs = padrao.openCursor(segunda);
        ASSERT_TRUE(rs.next());
        EXPECT_EQ(rs.asText(0) + QLatin1Char('|') + rs.asText(1) + QLatin1Char('|') + rs.asText(2), QStringLiteral("61|5|5"));
        rs.close();
        segunda.rollback();
    }
    FbTransaction terceira(db, FbTransaction::Scope::Autonomous);
    EXPECT_EQ(linhas(terceira), esperadas);
    {
        FbStoreLoop laco(terceira, QStringLiteral("T"), colunas);
        esperadas << poe(laco, terceira, 80);
    }
    terceira.commit();
    FbTransaction leitura(db, FbTransaction::Scope::Autonomous);
    EXPECT_EQ(linhas(leitura), esperadas);
    EXPECT_EQ(tags, std::vector<qint64>{41});
}

// A store loop with a returning column passes the rows stored with the key given; a row a
// trigger stores under another key is a failure, raised with its tag.
TEST_F(FbWriteBehindTest, StoreLoopReturningAnotherKeyThanGivenFails)
{
    db.executeImmediate(QStringLiteral("create trigger TG_CHAVE for T before insert as begin if (new.TEXTO = 'outra') then new.ID = new.ID + 1000; end"));
    FbTransaction tr(db, FbTransaction::Scope::Autonomous);
    FbStoreLoop laco(tr, QStringLiteral("T"), {QStringLiteral("ID"), QStringLiteral("TEXTO")}, QStringLiteral("ID"));
    FbWriteBehind atras(db, 4);
    std::vector<qint64> tags;
    QString motivo;
    atras.onError = [&](qint64 tag, const EDatabaseError &e) {
        tags.push_back(tag);
        motivo = e.message();
    };
    bool recusada = false;
    try {
        for (int i = 1; i <= 12; ++i) {
            laco.parameters().setParameter(0, FbValue(i));
            laco.parameters().setParameter(1, FbValue(i == 9 ? QStringLiteral("outra") : QStringLiteral("x")));
            atras.post(laco, tr, i, i);
        }
        atras.wait();
    } catch (const EDatabaseError &) {
        recusada = true;
    }
    EXPECT_TRUE(recusada);
    EXPECT_EQ(tags, std::vector<qint64>{9});
    EXPECT_TRUE(motivo.contains(QStringLiteral("chave 1009 em vez da chave 9"))) << motivo.toStdString();
    QStringList esperadas;
    for (int i = 1; i <= 8; ++i)
        esperadas << QStringLiteral("%1|x|<null>").arg(i);
    // The row stored under the other key stays, as after an INSERT ... RETURNING checked late.
    esperadas << QStringLiteral("1009|outra|<null>");
    EXPECT_EQ(linhas(tr), esperadas);
    tr.rollback();
}

// A store loop with a returning column goes on after a row refused inside it (the rows after it
// in the same transaction stored once, their keys checked) and across a commit that keeps the
// transaction; the rows a rollback takes back are only those after that commit.
TEST_F(FbWriteBehindTest, StoreLoopReturningGoesOnAfterARefusalAndACommitRetaining)
{
    FbTransaction tr(db, FbTransaction::Scope::Autonomous);
    FbStoreLoop laco(tr, QStringLiteral("T"), {QStringLiteral("ID"), QStringLiteral("TEXTO")}, QStringLiteral("ID"));
    FbWriteBehind atras(db, 4);
    std::vector<qint64> tags;
    atras.onError = [&](qint64 tag, const EDatabaseError &e) {
        tags.push_back(tag);
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
    };
    const auto poe = [&](int id, qint64 tag) {
        laco.parameters().setParameter(0, FbValue(id));
        laco.parameters().setParameter(1, FbValue(QStringLiteral("r%1").arg(tag)));
        atras.post(laco, tr, tag, id);
    };
    QStringList esperadas;
    for (int i = 1; i <= 6; ++i) {
        poe(i, i);
        esperadas << QStringLiteral("%1|r%1|<null>").arg(i);
    }
    bool recusada = false;
    try {
        poe(3, 7);
        poe(50, 8);
        atras.wait();
    } catch (const EDatabaseError &) {
        recusada = true;
    }
    EXPECT_TRUE(recusada);
    EXPECT_EQ(tags, std::vector<qint64>{7});
    for (int i = 7; i <= 12; ++i) {
        poe(i, i + 2);
        esperadas << QStringLiteral("%1|r%2|<null>").arg(i).arg(i + 2);
    }
    EXPECT_NO_THROW(tr.commitRetaining());
    EXPECT_EQ(linhas(tr), esperadas);
    for (int i = 13; i <= 20; ++i)
        poe(i, i + 2);
    EXPECT_NO_THROW(atras.wait());
    tr.rollback();
    FbTransaction leitura(db, FbTransaction::Scope::Autonomous);
    EXPECT_EQ(linhas(leitura), esperadas);
    EXPECT_EQ(tags, std::vector<qint64>{7});
}

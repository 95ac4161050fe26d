#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_store_loop.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/firebird/fb_write_behind.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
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

    QStringList linhas(FbTransaction &tr)
    {
        FbStatement s(tr, QStringLiteral("select ID, TEXTO, VALOR from T order by ID"));
        FbResultSet rs = s.openCursor(tr);
        QStringList out;
        while (rs.next()) {
            QStringList l;
            for (int c = 0; c < 3; ++c)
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
            for (int i : {1, 1, 2}) {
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

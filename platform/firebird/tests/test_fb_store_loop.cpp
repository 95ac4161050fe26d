#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_store_loop.h"
#include "platform/firebird/tests/banco_teste_fb.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace tavir;

// Its own namespace: the unity build packs it beside the insert batch's tests.
namespace test_fb_store_loop {
namespace {

const QStringList kColunas = {QStringLiteral("ID"),   QStringLiteral("TEXTO"), QStringLiteral("FIXO"),    QStringLiteral("VALOR"),
                              QStringLiteral("GRANDE"), QStringLiteral("DIA"), QStringLiteral("HORA"),    QStringLiteral("TAXA"),
                              QStringLiteral("QTD"),  QStringLiteral("NOTA"),  QStringLiteral("BYTES"),   QStringLiteral("MOMENTO"),
                              QStringLiteral("SIM"),  QStringLiteral("PEQ")};

class FbStoreLoopTest : public test::BancoFirebirdTeste
{
protected:
    void SetUp() override
    {
        criaBanco(QStringLiteral("laco"));
        for (const char *t : {"LACO", "DIRETO"})
            db.executeImmediate(QStringLiteral("create table %1 (ID integer not null primary key, TEXTO varchar(30) character set "
                                               "ISO8859_1, FIXO char(3) character set ISO8859_1, VALOR numeric(18,4), GRANDE bigint, "
                                               "DIA date, HORA time, TAXA double precision, QTD smallint, NOTA blob sub_type text, "
                                               "BYTES blob sub_type binary, MOMENTO timestamp, SIM boolean, PEQ numeric(9,2))")
                                    .arg(QLatin1String(t)));
        db.executeImmediate(QStringLiteral("create table FILHA (ID integer not null primary key, PAI integer not null "
                                           "references LACO (ID))"));
    }

    // Every row of a table as text and bytes, in key order.
    static QStringList linhas(FbTransaction &tr, const QString &tabela) { return linhasDe(tr, tabela, kColunas, true); }

    static void poe(FbStatement &st, const std::vector<FbValue> &v)
    {
        for (int c = 0; c < int(v.size()); ++c)
            st.setParameter(c, v[size_t(c)]);
    }

    static std::vector<FbValue> linha(int id)
    {
        std::vector<FbValue> v(size_t(kColunas.size()));
        v[0] = FbValue(id);
        v[1] = FbValue(QStringLiteral("x"));
        return v;
    }
};

} // namespace

// Values of every kind a restore writes (nulls, the greatest and least numbers, dates at both
// ends, Latin-1 text, text and binary BLOBs, long and empty ones) and values of other types that
// the engine converts (a message of its own, the loop compiled again for it and back) give the
// same rows as plain INSERTs of the same values.
TEST_F(FbStoreLoopTest, RowsEqualPlainInsertsWhateverTheValues)
{
    const QDate dia(2015, 3, 31);
    const qint64 maior = std::numeric_limits<qint64>::max(), menor = std::numeric_limits<qint64>::min();
    const QByteArray binario("\0\1\2\xff\xfe\0z", 7);
    const std::vector<std::vector<FbValue>> casos = {
        {1, u"abc", u"AB", FbValue::numeric(123456789012345, 2), qint64(42), dia, QTime(13, 4, 5, 6), 1.5, 7, u"nota", binario,
         FbValue::timestamp(dia, QTime(23, 59, 59, 999)), true, FbValue::numeric(-1234567, 2)},
        {2, FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(),
         FbValue(), FbValue()},
        {3, QStringLiteral("ÁÉÍÓÚáéíóúçÇãõñÑ ª º § ÿ ¼"), u"ção", FbValue::numeric(999999999999999999LL, 4), maior, QDate(1, 1, 1),
         QTime(0, 0), -0.0, FbValue(-32768), QString(70000, u'é'), QByteArray(70000, '\0'), FbValue::timestamp(QDate(9999, 12, 31), QTime(0, 0)),
         false, FbValue::numeric(9999999, 2)},
        {4, u"", u" ", FbValue::numeric(-999999999999999999LL, 4), menor, QDate(9999, 12, 31), QTime(23, 59, 59, 999), 1e300,
         FbValue(32767), u"", QByteArray(), FbValue::timestamp(QDate(1, 1, 1), QTime(0, 0)), FbValue(), FbValue::numeric(0, 2)},
        // Other types than the columns': texts for numbers and a date, an integer for a double and a
        // decimal, a decimal of fewer places, a date for a timestamp.
        {5, u"cinco", u"5", u"12.5", u"-7", u"2024-01-02", FbValue(), qint64(3), FbValue::numeric(120, 1), FbValue(), FbValue(), dia,
         FbValue(), qint64(5)},
        // The columns' own types again.
        {6, u"seis", u"6", FbValue::numeric(1005, 4), qint64(6), dia, FbValue(), 6.25, 6, u"seis", binario, FbValue(), true,
         FbValue::numeric(600, 2)},
        {7, u"sete", u"7", FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(),
         FbValue()},
    };
    FbTransaction tr(db);
    FbStoreLoop laco(tr, QStringLiteral("LACO"), kColunas);
    QStringList marcas;
    for (const QString &c : kColunas)
        marcas << QLatin1Char(':') + c;
    FbStatement direto(tr, QStringLiteral("insert into DIRETO (%1) values (%2)").arg(kColunas.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))));
    for (const auto &v : casos) {
        poe(laco.parameters(), v);
        laco.store(tr);
        poe(direto, v);
        direto.execute(tr);
    }
    laco.finish();
    const QStringList esperado = linhas(tr, QStringLiteral("DIRETO"));
    ASSERT_EQ(esperado.size(), int(casos.size()));
    const QStringList obtido = linhas(tr, QStringLiteral("LACO"));
    ASSERT_EQ(obtido.size(), esperado.size());
    for (int i = 0; i < esperado.size(); ++i)
        EXPECT_EQ(obtido[i], esperado[i]) << "linha " << i + 1;
    tr.commit();
    FbTransaction leitura(db);
    EXPECT_EQ(linhas(leitura, QStringLiteral("LACO")), esperado);
}

// The rows stored are there at once for the transaction's other statements (a child row whose
// foreign key needs them); a refused row raises the engine's error with nothing of itself kept,
// the rows before it stay and the next row starts the loop again; rows of another transaction
// go with that transaction, and a loop dropped unfinished keeps what it stored.
TEST_F(FbStoreLoopTest, RefusedRowLeavesTheRowsBeforeItAndTheLoopGoesOn)
{
    struct Caso
    {
        const char *nome;
        std::vector<FbValue> refusada;
        bool unica;
    };
    std::vector<FbValue> longo = linha(9);
    longo[1] = FbValue(QString(31, u'a'));
    std::vector<FbValue> semChave = linha(0);
    semChave[0] = FbValue();
    const std::vector<Caso> casos = {{"chave repetida", linha(1), true}, {"texto longo demais", longo, false}, {"nulo na chave", semChave, false}};
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        FbTransaction tr(db);
        FbStoreLoop laco(tr, QStringLiteral("LACO"), kColunas);
        for (int id : {1, 2}) {
            poe(laco.parameters(), linha(id));
            laco.store(tr);
        }
        tr.execute(QStringLiteral("insert into FILHA (ID, PAI) values (1, 2)"));
        bool unica = false, recusada = false;
        try {
            poe(laco.parameters(), caso.refusada);
            laco.store(tr);
        } catch (const EDatabaseError &e) {
            recusada = true;
            unica = e.isUniqueViolation();
        }
        EXPECT_TRUE(recusada);
        EXPECT_EQ(unica, caso.unica);
        EXPECT_EQ(conta(tr, QStringLiteral("LACO")), 2);
        poe(laco.parameters(), linha(3));
        laco.store(tr);
        laco.finish();
        EXPECT_EQ(conta(tr, QStringLiteral("LACO")), 3);
        tr.rollback();
    }
    {
        FbTransaction tr(db);
        FbStoreLoop laco(tr, QStringLiteral("LACO"), kColunas);
        poe(laco.parameters(), linha(10));
        laco.store(tr);
        {
            FbTransaction autonoma(db, FbTransaction::Scope::Autonomous);
            poe(laco.parameters(), linha(11));
            laco.store(autonoma);
            laco.finish();
            autonoma.rollback();
        }
        poe(laco.parameters(), linha(12));
        laco.store(tr);
        // Its transaction ended while it waited for rows: what it stored stays, and the next row
        // starts it in the next transaction.
        tr.commit();
        FbTransaction depois(db);
        poe(laco.parameters(), linha(13));
        laco.store(depois);
        // Dropped waiting for rows: what it stored stays in the transaction.
        depois.commit();
    }
    FbTransaction leitura(db);
    const QStringList l = linhas(leitura, QStringLiteral("LACO"));
    ASSERT_EQ(l.size(), 3);
    EXPECT_TRUE(l[0].startsWith(QStringLiteral("10/")));
    EXPECT_TRUE(l[1].startsWith(QStringLiteral("12/")));
    EXPECT_TRUE(l[2].startsWith(QStringLiteral("13/")));
    EXPECT_EQ(conta(leitura, QStringLiteral("FILHA")), 0);
}

} // namespace test_fb_store_loop

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/tests/banco_teste_fb.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_insert_batch.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tavir;

namespace {

const QStringList kColunas = {QStringLiteral("ID"),  QStringLiteral("TEXTO"), QStringLiteral("FIXO"), QStringLiteral("VALOR"),
                              QStringLiteral("DIA"), QStringLiteral("TAXA"),  QStringLiteral("QTD"),  QStringLiteral("NOTA"),
                              QStringLiteral("MOMENTO")};

class FbInsertBatchTest : public test::BancoFirebirdTeste
{
protected:
    void SetUp() override
    {
        criaBanco(QStringLiteral("lote"));
        for (const char *t : {"LOTE", "DIRETO"})
            db.executeImmediate(QStringLiteral("create table %1 (ID integer not null primary key, TEXTO varchar(10), "
                                               "FIXO char(3), VALOR numeric(15,2), DIA date, TAXA double precision, "
                                               "QTD smallint, NOTA blob sub_type text, MOMENTO timestamp)")
                                    .arg(QLatin1String(t)));
        db.executeImmediate(QStringLiteral("create table FILHA (ID integer not null primary key, PAI integer not null "
                                           "references LOTE (ID))"));
    }

    // Every row of a table as text, in key order.
    static QStringList linhas(FbTransaction &tr, const QString &tabela) { return linhasDe(tr, tabela, kColunas); }

    static std::vector<FbValue> linha(int id, FbValue texto = FbValue(QStringLiteral("x")))
    {
        return {FbValue(id), texto, FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue()};
    }
};

} // namespace

// Values of every kind the import binds, some the message takes as they are and some that go
// through the plain INSERT, give the same rows as plain inserts of the same values.
TEST_F(FbInsertBatchTest, RowsEqualPlainInsertsWhateverTheValues)
{
    const auto data = QDate(2024, 3, 31);
    const std::vector<std::vector<FbValue>> casos = {
        {1, u"abc", u"AB", FbValue::numeric(123456789012345, 2), data, 1.5, 7, u"nota", FbValue::timestamp(data, QTime(13, 4, 5))},
        {2, FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue()},
        // Windows-1252 beyond Latin-1, a character outside it, an integer for a double, a decimal for a small
        // integer, a date for a timestamp.
        {3, QStringLiteral("€ação‰"), u"ő", FbValue(qint64(42)), data, FbValue(qint64(3)), FbValue::numeric(120, 1), FbValue(), data},
        {4, u"ab  ", u" ", FbValue::numeric(-1, 2), QDate(1900, 1, 1), -0.0, FbValue(-32768), FbValue(), FbValue()},
        // Through the plain INSERT: a text BLOB, texts for numbers and dates, more decimals than the column keeps.
        {5, u"1234567890", u"xyz", u"12.5", u"2024-01-02", u"2.25", u"9", QString(300, u'n'), FbValue()},
        {6, u"seis", u"6", FbValue::numeric(1005, 3), FbValue(), FbValue(), FbValue(), FbValue(), FbValue()},
        {7, u"final", u"Z", FbValue(), FbValue(), 1e300, FbValue(32767), u"", FbValue()},
        {8, u"oito", u"8", FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue()},
        {9, u"nove", u"9", FbValue(), FbValue(), FbValue(), FbValue(), FbValue(), FbValue()},
    };
    FbTransaction tr(db);
    FbInsertBatch lote(tr, QStringLiteral("LOTE"), kColunas, 4);
    EXPECT_EQ(lote.blockRows(), 4);
    QStringList marcas;
    for (const QString &c : kColunas)
        marcas << QLatin1Char(':') + c;
    FbStatement direto(tr, QStringLiteral("insert into DIRETO (%1) values (%2)").arg(kColunas.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))));
    for (const auto &v : casos)
        lote.add(tr, v.data());
    // The first four went as a block, the three after them alone, and two wait.
    EXPECT_EQ(lote.pending(), 2);
    for (const auto &v : casos) {
        for (int c = 0; c < int(v.size()); ++c)
            direto.setParameter(c, v[size_t(c)]);
        direto.execute(tr);
    }
    EXPECT_EQ(lote.pending(), 0);
    const QStringList esperado = linhas(tr, QStringLiteral("DIRETO"));
    ASSERT_EQ(esperado.size(), 9);
    EXPECT_EQ(linhas(tr, QStringLiteral("LOTE")), esperado);
    tr.commit();
}

// What is queued is there for every later statement of the attachment: a query, a child row
// whose foreign key needs it, and the commit; a rollback drops it with the rest.
TEST_F(FbInsertBatchTest, QueuedRowsGoBeforeAnyOtherStatementAndEndWithTheirTransaction)
{
    {
        FbTransaction tr(db);
        FbInsertBatch lote(tr, QStringLiteral("LOTE"), kColunas);
        lote.add(tr, linha(1).data());
        EXPECT_EQ(lote.pending(), 1);
        tr.execute(QStringLiteral("insert into FILHA (ID, PAI) values (1, 1)"));
        EXPECT_EQ(lote.pending(), 0);
        lote.add(tr, linha(2).data());
        tr.commit();
        EXPECT_EQ(lote.pending(), 0);
    }
    {
        FbTransaction tr(db);
        FbInsertBatch lote(tr, QStringLiteral("LOTE"), kColunas);
        lote.add(tr, linha(3).data());
        tr.rollback();
        EXPECT_EQ(lote.pending(), 0);
        FbTransaction outra(db);
        lote.add(outra, linha(4).data());
        // A transaction dropped unfinished takes its queued rows with it.
    }
    {
        FbTransaction tr(db);
        FbInsertBatch lote(tr, QStringLiteral("LOTE"), kColunas);
        lote.add(tr, linha(5).data());
        // Rows of a new transaction send the ones of the earlier transaction first.
        FbTransaction autonoma(db, FbTransaction::Scope::Autonomous);
        lote.add(autonoma, linha(6).data());
        EXPECT_EQ(lote.pending(), 1);
        autonoma.commit();
        tr.commit();
    }
    FbTransaction leitura(db);
    EXPECT_EQ(linhas(leitura, QStringLiteral("LOTE")),
              QStringList({QStringLiteral("1|x|<null>|<null>|<null>|<null>|<null>|<null>|<null>"),
                           QStringLiteral("2|x|<null>|<null>|<null>|<null>|<null>|<null>|<null>"),
                           QStringLiteral("5|x|<null>|<null>|<null>|<null>|<null>|<null>|<null>"),
                           QStringLiteral("6|x|<null>|<null>|<null>|<null>|<null>|<null>|<null>")}));
    EXPECT_EQ(conta(leitura, QStringLiteral("FILHA")), 1);
}

// A refused row of a block: the rows before it stay, the engine's error names it by its tag and
// label, and the batch goes on serving; a text the column cannot hold fails as a plain insert.
TEST_F(FbInsertBatchTest, RefusedRowIsNamedAndTheRowsBeforeItStay)
{
    struct Caso
    {
        const char *nome;
        std::vector<FbValue> refusada;
        bool unica;
    };
    const std::vector<Caso> casos = {
        {"chave repetida", linha(1), true},
        {"texto longo demais", linha(9, FbValue(QStringLiteral("12345678901"))), false},
        {"nulo na chave", linha(0), false},
    };
    int base = 100;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        FbTransaction tr(db);
        FbInsertBatch lote(tr, QStringLiteral("LOTE"), kColunas, 8);
        std::optional<std::pair<qint64, QString>> nomeada;
        lote.onRowError = [&](qint64 tag, const QString &label, const EDatabaseError &) { nomeada.emplace(tag, label); };
        std::vector<FbValue> refusada = caso.refusada;
        if (refusada[0] == FbValue(0))
            refusada[0] = FbValue();
        else if (caso.unica)
            refusada[0] = FbValue(base);
        else
            refusada[0] = FbValue(base + 2);
        lote.add(tr, linha(base).data(), 1, QStringLiteral("A"));
        lote.add(tr, linha(base + 1).data(), 2, QStringLiteral("B"));
        bool unica = false;
        try {
            lote.add(tr, refusada.data(), 3, QStringLiteral("C"));
            lote.add(tr, linha(base + 3).data(), 4, QStringLiteral("D"));
            lote.flush();
            ADD_FAILURE() << "the refused row went in";
        } catch (const EDatabaseError &e) {
            unica = e.isUniqueViolation();
        }
        EXPECT_EQ(unica, caso.unica);
        ASSERT_TRUE(nomeada.has_value());
        EXPECT_EQ(nomeada->first, 3);
        EXPECT_EQ(nomeada->second, QStringLiteral("C"));
        EXPECT_EQ(lote.pending(), 0);
        EXPECT_EQ(conta(tr, QStringLiteral("LOTE")), 2);
        lote.add(tr, linha(base + 5).data());
        EXPECT_EQ(conta(tr, QStringLiteral("LOTE")), 3);
        tr.rollback();
        base += 100;
    }
}

// A table of many columns takes blocks of fewer rows, as many as its text allows.
TEST_F(FbInsertBatchTest, WideTableTakesShorterBlocks)
{
    QStringList colunas{QStringLiteral("ID")};
    QStringList definicoes{QStringLiteral("ID integer not null primary key")};
    for (int i = 0; i < 300; ++i) {
        colunas << QStringLiteral("COLUNA_DE_NOME_LONGO_%1").arg(i);
        definicoes << colunas.back() + QStringLiteral(" varchar(20)");
    }
    db.executeImmediate(QStringLiteral("create table LARGA (%1)").arg(definicoes.join(QLatin1Char(','))));
    FbTransaction tr(db);
    FbInsertBatch lote(tr, QStringLiteral("LARGA"), colunas);
    EXPECT_GT(lote.blockRows(), 1);
    EXPECT_LT(lote.blockRows(), FbInsertBatch::kMaxRows);
    for (int r = 1; r <= 20; ++r) {
        std::vector<FbValue> v{FbValue(r)};
        for (int i = 0; i < 300; ++i)
            v.push_back(FbValue(QStringLiteral("%1-%2").arg(r).arg(i)));
        lote.add(tr, v.data());
    }
    FbStatement s(tr, QStringLiteral("select count(*), sum(ID), max(COLUNA_DE_NOME_LONGO_299) from LARGA"));
    FbResultSet rs = s.openCursor(tr);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.asInteger(0), 20);
    EXPECT_EQ(rs.asInteger(1), 210);
    EXPECT_EQ(rs.asText(2), QStringLiteral("9-299"));
}

/*
 * Checks that the database itself refuses period rows that may not exist, and that a database
 * lacking those rules gets back the ones its rows allow. The first test sends forbidden commands
 * through erro and tells the refusals apart by the kind of engine error. The second compares the
 * catalogue names read by restricoes before the rules are dropped, after a partial repair and
 * after a full start. It releases the fixture's engine and data module first, because it changes
 * the schema under them.
 */
#include "periods/tests/periodo_teste.h"

#include "database/restricoes_periodo.h"
#include "platform/firebird/fb_error.h"

using namespace tavir;
using namespace tavir::test;

namespace {

class RestricoesPeriodo : public Periodo
{
protected:
    //! The engine's error for the command, run on an attachment of its own.
    std::optional<EDatabaseError> erro(const QString &sql)
    {
        // A refusal becomes a value, so one helper serves commands that must fail and commands
        // that must pass. An exception of another type is not caught here and fails the test.
        try {
            executa({sql});
        } catch (const EDatabaseError &e) {
            return e;
        }
        return std::nullopt;
    }

    // Catalogue names are blank-padded, hence the trim. The fixed order lets the whole list be
    // compared as a snapshot.
    QStringList restricoes()
    {
        return coluna(QStringLiteral("select trim(RDB$INDEX_NAME) from RDB$INDICES where RDB$INDEX_NAME starting with 'UNQ_' "
                                     "union select trim(RDB$CONSTRAINT_NAME) from RDB$RELATION_CONSTRAINTS "
                                     "where RDB$CONSTRAINT_NAME = 'CHK_MOVIMENTO_STATUS' order by 1"));
    }
};

TEST_F(RestricoesPeriodo, OBancoRecusaOQueNuncaPodeHaver)
{
    const int m1 = motor->criarMovimento(novo());
    const int m2 = motor->criarMovimento(novo(u"E"));
    ASSERT_GT(m2, 0);
    // With m1 open, setting m2 to 'A' has a row to collide with.
    ASSERT_TRUE(motor->AbrirMovimento(m1));

    struct Caso
    {
        const char *nome;
        QString sql;
        bool (EDatabaseError::*tipo)() const noexcept;
    };
    // The inserts use T001_SEQUENCIAL 2, so they do not repeat a pair (m1, 1): the refusal has to
    // come from a rule of one row per period.
    const Caso casos[] = {
        {"segundo periodo aberto", QStringLiteral("update MOVIMENTO set STATUS = 'A' where MOVIMENTO = %1").arg(m2),
         &EDatabaseError::isUniqueViolation},
        {"estado fora das letras", QStringLiteral("update MOVIMENTO set STATUS = 'X' where MOVIMENTO = %1").arg(m2),
         &EDatabaseError::isCheckViolation},
        {"estado em minuscula", QStringLiteral("update MOVIMENTO set STATUS = 'f' where MOVIMENTO = %1").arg(m2),
         &EDatabaseError::isCheckViolation},
        // A table of the layout, made with the database, and one added afterwards (upgraded at start).
        {"segunda identificacao", QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 2)").arg(m1),
         &EDatabaseError::isUniqueViolation},
        {"segundo periodo de apuracao", QStringLiteral("insert into T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 2)").arg(m1),
         &EDatabaseError::isUniqueViolation},
        {"segundo QAF", QStringLiteral("insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 2)").arg(m1),
         &EDatabaseError::isUniqueViolation},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const std::optional<EDatabaseError> e = erro(c.sql);
        // Stops here when the command was accepted, since the next line dereferences the optional.
        ASSERT_TRUE(e.has_value());
        EXPECT_TRUE(((*e).*(c.tipo))()) << e->message().toStdString();
    }
    EXPECT_EQ(status(m2), QStringLiteral("F"));
    // What may be: any number of closed periods, and several adjustments of one apuração.
    EXPECT_FALSE(erro(QStringLiteral("update MOVIMENTO set STATUS = 'N' where MOVIMENTO = %1").arg(m2)).has_value());
    EXPECT_FALSE(erro(QStringLiteral("insert into T386_ICMSAJUSTEAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO) "
                                     "values (%1, 1, 2)")
                          .arg(m1))
                     .has_value());
}

TEST_F(RestricoesPeriodo, BancoGuardadoGanhaAsRestricoesQueSuasLinhasPermitem)
{
    // Firebird can refuse to drop an index of a table another attachment is using, so both are
    // released before the schema changes.
    motor.reset();
    dm.reset();
    const QStringList todas = restricoes();
    ASSERT_TRUE(todas.contains(QStringLiteral("UNQ_MOVIMENTO_ABERTO")));
    ASSERT_TRUE(todas.contains(QStringLiteral("UNQ_T382_MOVIMENTO")));
    ASSERT_TRUE(todas.contains(QStringLiteral("CHK_MOVIMENTO_STATUS")));
    // A database of before the constraints, whose rows break two of them.
    executa({QStringLiteral("drop index UNQ_MOVIMENTO_ABERTO"), QStringLiteral("drop index UNQ_T382_MOVIMENTO"),
             QStringLiteral("alter table MOVIMENTO drop constraint CHK_MOVIMENTO_STATUS")});
    // Two open periods and two T382 rows for period 1 break the two unique indexes, while both
    // states are valid letters, so the check constraint can return.
    executa({QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS) values (1, 1, 'A')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS) values (2, 1, 'A')"),
             QStringLiteral("insert into T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 1)"),
             QStringLiteral("insert into T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 2)")});
    {
        FbAttachment a;
        anexa(a);
        // The result names the rules that could not be created, in this order. One failure does
        // not keep the others from being created.
        EXPECT_EQ(garanteRestricoesPeriodo(a, tabelasUmaLinhaPorPeriodo()),
                  (QStringList{QStringLiteral("UNQ_MOVIMENTO_ABERTO"), QStringLiteral("UNQ_T382_MOVIMENTO")}));
    }
    EXPECT_TRUE(restricoes().contains(QStringLiteral("CHK_MOVIMENTO_STATUS")));
    EXPECT_FALSE(restricoes().contains(QStringLiteral("UNQ_MOVIMENTO_ABERTO")));
    // The start-up closes what it can and the next start completes the set.
    executa({QStringLiteral("update MOVIMENTO set STATUS = 'F'"),
             QStringLiteral("delete from T382_ICMSPERIODOAPURACAO where T001_SEQUENCIAL = 2")});
    ASSERT_TRUE(inicia());
    EXPECT_EQ(restricoes(), todas);
}

} // namespace

/*
 * Deletes periods through the engine, against a test database and a data folder, and checks what
 * is left of them. The fixture creates a period with rows, counters and a folder holding a file,
 * and later lists the tables where rows remain. The tests interrupt a deletion by making a write
 * fail through falharEm, then go on with it or refuse it by opening the period. Neighbouring
 * periods are compared as well, so that a deletion reaching too far is noticed.
 */
#include "periods/tests/periodo_teste.h"

#include "platform/firebird/fb_error.h"

using namespace tavir;
using namespace tavir::test;

namespace {

// pasta reads the fiscal period from the database row, so a test has to take the path before the
// deletion removes that row.
class ExclusaoMovimento : public Periodo
{
protected:
    //! A period with rows in the engine's tables, a layout table, its daily CFOPs and its folder.
    int periodoCheio(const char16_t *periodo)
    {
        const int m = motor->criarMovimento(novo(u"D", periodo));
        EXPECT_GT(m, 0);
        // restos looks at these two tables besides tabelasContadas; without a row in each, their
        // clearing would pass untested.
        executa({QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1)").arg(m),
                 QStringLiteral("insert into CFOPDIARIO (T000_MOVIMENTO, T001_SEQUENCIAL, DATA, CFOP_ECF) values (%1, 1, '2024-01-02', 5102)").arg(m)});
        // The file keeps the folder from being empty, so the deletion has to remove contents too.
        // QFile closes it when f goes out of scope.
        QFile f(pasta(m) + QStringLiteral("/relatorio.cds"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return m;
    }

    QString pasta(int m)
    {
        const QString periodo = coluna(QStringLiteral("select PERIODO_FISCAL from MOVIMENTO where MOVIMENTO = %1").arg(m)).value(0);
        // PERIODO_FISCAL holds the month and then the year: for period 5 of 012024, mid(2, 4)
        // gives 2024 and left(2) gives 01, so the folder is Dados/5_202401.
        return pastas.dados + QStringLiteral("/Dados/%1_%2%3").arg(m).arg(periodo.mid(2, 4), periodo.left(2));
    }

    //! The tables that still hold rows of the period, with the period row and daily CFOPs.
    QStringList restos(int m)
    {
        QStringList out;
        QStringList tabelas = tabelasContadas();
        tabelas << QStringLiteral("T110_PARTICIPANTE") << QStringLiteral("CFOPDIARIO");
        for (const QString &t : tabelas)
            if (coluna(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(t).arg(m)).value(0) != QLatin1String("0"))
                out.append(t);
        // The period row is keyed by MOVIMENTO and not by T000_MOVIMENTO, so the loop above cannot
        // count it.
        if (!coluna(QStringLiteral("select MOVIMENTO from MOVIMENTO where MOVIMENTO = %1").arg(m)).isEmpty())
            out.append(QStringLiteral("MOVIMENTO"));
        return out;
    }
};

TEST_F(ExclusaoMovimento, InterrompidaEmQualquerTabelaFicaDERetomaAteOFim)
{
    const int outro = periodoCheio(u"122023");
    const QStringList linhasDoOutro = linhasPorTabela(outro);
    const QStringList contadoresDoOutro = contadores(outro);
    // With an empty list here, the later comparison of counters would hold even if the deletion
    // had touched them.
    ASSERT_FALSE(contadoresDoOutro.isEmpty());

    struct Caso
    {
        const char *tabela;
        const char16_t *periodo;
    };
    // Each case has a month of its own, because a failed EXPECT lets the loop go on and a leftover
    // period of the same month would then make the next creation be refused.
    const Caso casos[] = {
        {"T101_IDENTIFICACAO", u"012024"},
        {"T110_PARTICIPANTE", u"022024"},
        {"T807_QCCCREDITOACUMULADO", u"032024"},
        {"CFOPDIARIO", u"042024"},
        {"ControleAutoIncremento", u"052024"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tabela);
        const int m = periodoCheio(c.periodo);
        const QString pastaDoPeriodo = pasta(m);
        ASSERT_TRUE(QDir(pastaDoPeriodo).exists());
        ASSERT_FALSE(contadores(m).isEmpty());

        // The failure is armed only now, since creating the period writes to some of the same
        // tables and would fail first.
        falharEm = QLatin1String(c.tabela);
        EXPECT_THROW(motor->excluirMovimento(m), EDatabaseError);
        // The mark D outlives the exception; it is what lets a later opening recognise a deletion
        // that was begun and not finished.
        EXPECT_EQ(status(m), QStringLiteral("D"));
        // The counters are still there after a failure at each of the tables tried, the counter
        // table itself included.
        EXPECT_FALSE(contadores(m).isEmpty());

        // Opening it offers to go on; going on leaves nothing of the period.
        falharEm.clear();
        perguntas.clear();
        // False although the continuation succeeds: the period is gone, so there is nothing to
        // open.
        EXPECT_FALSE(motor->AbrirMovimento(m));
        EXPECT_EQ(perguntas, QStringList{QStringLiteral("Este arquivo está sendo excluido. Deseja continuar a exclusão?")});
        EXPECT_EQ(restos(m), QStringList());
        EXPECT_EQ(contadores(m), QStringList());
        EXPECT_FALSE(QDir(pastaDoPeriodo).exists());
        EXPECT_EQ(dm->MovimentoAberto(), -1);

        // The other period is untouched.
        EXPECT_EQ(linhasPorTabela(outro), linhasDoOutro);
        EXPECT_EQ(contadores(outro), contadoresDoOutro);
        EXPECT_EQ(status(outro), QStringLiteral("F"));
        EXPECT_TRUE(QDir(pasta(outro)).exists());
    }
}

TEST_F(ExclusaoMovimento, ContinuacaoRecusadaAbreOPeriodo)
{
    const int m = periodoCheio(u"012024");
    falharEm = QStringLiteral("T382_ICMSPERIODOAPURACAO");
    EXPECT_THROW(motor->excluirMovimento(m), EDatabaseError);
    falharEm.clear();
    // Answers no to the question about going on; the opening then proceeds and the status goes
    // from D to A.
    resposta = false;
    EXPECT_TRUE(motor->AbrirMovimento(m));
    EXPECT_EQ(status(m), QStringLiteral("A"));
    motor->FecharMovimento();
    resposta = true;
    // Refusing once does not rule out a later deletion, which now runs to the end without a
    // failure armed.
    EXPECT_TRUE(motor->excluirMovimento(m));
    EXPECT_EQ(restos(m), QStringList());
}

TEST_F(ExclusaoMovimento, PeriodoDeInventarioLevaAPastaQueUsou)
{
    // An inventory of December for the period of February: its dates are the inventory's.
    TNovoMovimento d = novo(u"P", u"022024");
    d.Inventario.IND_DT = 2;
    // With IND_DT 2 the period's starting date comes from DT_INV, here December 2023, while the
    // fiscal period stays 022024. A folder name built from one need not match a name built from
    // the other.
    d.Inventario.DT_INV = QDate(2023, 12, 31);
    const int m = motor->criarMovimento(d);
    ASSERT_GT(m, 0);
    ASSERT_TRUE(motor->AbrirMovimento(m));
    // The folder the open period uses, where its reports and calculations leave their files.
    dm->cdsMovimento.Close();
    // Both the client dataset and the query behind it are closed, so that Open reads the new row
    // instead of keeping older data. Locate then puts the dataset on the period, as the path
    // method below takes no argument.
    dm->Movimento.sqlds.Close();
    dm->cdsMovimento.Open();
    ASSERT_TRUE(dm->cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(m)));
    const QString usada = dm->DefinirCaminhoDadosDoMovimento();
    ASSERT_TRUE(QDir().mkpath(usada));
    QFile f(usada + QStringLiteral("/relatorio.cds"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    motor->FecharMovimento();

    ASSERT_TRUE(motor->excluirMovimento(m));
    // Looks for the bare number and the number followed by an underscore, so period 3 matches 3
    // and 3_202402 but not 30_202402.
    const QStringList doPeriodo = QDir(pastas.dados + QStringLiteral("/Dados"))
                                      .entryList({QString::number(m), QStringLiteral("%1_*").arg(m)}, QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(doPeriodo, QStringList());
}

// Counter names start with the period number followed by the table name. Searching for the text
// anywhere would also take 11234567T101_IDENTIFICACAO, and comparing only the first seven
// characters would also take 12345678LOTE; both have to survive.
TEST_F(ExclusaoMovimento, SoOsContadoresDoPeriodo)
{
    // Period 1234567 next to period 11234567, whose counters also contain "1234567".
    executa({QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, STATUS) values (1234567, 1, '032024', 'F')"),
             QStringLiteral("insert into CONTROLEAUTOINCREMENTO (TABELA, CAMPO, VALOR) values ('1234567T101_IDENTIFICACAO', 'T001_SEQUENCIAL', 3)"),
             QStringLiteral("insert into CONTROLEAUTOINCREMENTO (TABELA, CAMPO, VALOR) values ('1234567LOTE', 'CODIGO_LOTE', 2)"),
             QStringLiteral("insert into CONTROLEAUTOINCREMENTO (TABELA, CAMPO, VALOR) values ('11234567T101_IDENTIFICACAO', 'T001_SEQUENCIAL', 5)"),
             QStringLiteral("insert into CONTROLEAUTOINCREMENTO (TABELA, CAMPO, VALOR) values ('12345678LOTE', 'CODIGO_LOTE', 1)")});
    ASSERT_TRUE(motor->excluirMovimento(1234567));
    EXPECT_EQ(coluna(QStringLiteral("select TABELA from CONTROLEAUTOINCREMENTO where TABELA containing '1234567' order by 1")),
              (QStringList{QStringLiteral("11234567T101_IDENTIFICACAO"), QStringLiteral("12345678LOTE")}));
    // The row went with the first deletion, so a second one returns false instead of throwing.
    EXPECT_FALSE(motor->excluirMovimento(1234567));
}

TEST_F(ExclusaoMovimento, SemPeriodoFiscalNadaMuda)
{
    executa({QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS) values (77, 1, 'F')"),
             QStringLiteral("insert into CFOPDIARIO (T000_MOVIMENTO, T001_SEQUENCIAL) values (77, 1)")});
    try {
        // The missing fiscal period has to be found before the first change: the status is still F
        // afterwards, not D, and both rows remain.
        motor->excluirMovimento(77);
        ADD_FAILURE() << "sem erro";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Erro: Período Fiscal não informado!"));
    }
    EXPECT_EQ(status(77), QStringLiteral("F"));
    EXPECT_EQ(restos(77), (QStringList{QStringLiteral("CFOPDIARIO"), QStringLiteral("MOVIMENTO")}));
}

} // namespace

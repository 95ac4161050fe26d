// The run of the automatic calculations without a window: when it runs at all, what it completes
// and removes after the engine, and that a failure anywhere - also in a killed process - leaves
// every row as it was with the period's flag "S".

#include "generation/calculos/tests/calculos_teste.h"

#include "database/datamodules/contexto_aplicacao.h"

using namespace tavir;
using namespace tavir::test;

namespace {

// Each test passes its own month of 2015 to periodo(), so the period one test changes, locks or
// leaves flagged "S" is not the one another test works on. The tests compare retrato(m) before and
// after a run to show that nothing was written, and read single values by query when something
// should be.
class PreparaAutomaticos : public Calculos
{
protected:
    // Imports and opens the month, then adds one line of CFOP 1102 and one of 5102. The second has
    // a base lower than its total (7.20 is 18% of 40.00, not of 50.00), so the two amounts can't
    // be mistaken for each other. The CFOP 5102 line is also the one the inconsistency test
    // damages.
    int periodo(int mes)
    {
        const int m = importa(mes, 2015, true, 80, 13);
        abre(m);
        lancamentos(m, {{"1102", "18.00", "100.00", "100.00", "18.00", "0"}, {"5102", "18.00", "50.00", "40.00", "7.20", "0"}});
        return m;
    }
    // Asks the table and not the loaded DadosMovimento, so an assertion on it shows what was
    // really stored.
    static QString flag(int m) { return um(QStringLiteral("select EXEC_CA from MOVIMENTO where MOVIMENTO = %1").arg(m)); }
    // Needed after an SQL update of MOVIMENTO: the update goes past the dataset and the loaded
    // period, and the runner would otherwise decide by the flag and lock read before it.
    static void reabre(int m)
    {
        dm().cdsMovimento.Close();
        dm().ContextoAplicacao()->DadosMovimento().atualizaDados(m);
    }
    struct Execucao
    {
        // The return value of the run. It is also true for runs that had nothing to do, so the
        // tests check janela or the rows beside it.
        bool ok = false;
        // Becomes true just when the runner calls ExecutaRodada, which tells a run that began from
        // one that returned early.
        bool janela = false;
        QStringList mensagens;
        TPreparaAutomaticos::TResultado resultado;
    };
    // Runs the calculations with the hooks a window would supply. prepara is called after the
    // default hooks are set, so a test can add to them or replace them, and the result is copied
    // out before the local runner is destroyed.
    static Execucao executa(bool forca, bool stopOnly, const std::function<void(TPreparaAutomaticos &)> &prepara = {})
    {
        Execucao e;
        TPreparaAutomaticos runner(dm());
        runner.MostraMensagem = [&](const QString &t, bool) { e.mensagens << t; };
        runner.ExecutaRodada = [&](TPreparaAutomaticos &r) {
            // Set before the round starts, so a round that fails still counts as begun.
            e.janela = true;
            r.executaRodada();
        };
        if (prepara)
            prepara(runner);
        e.ok = runner.executaCalculosAutomaticos(forca, stopOnly, false);
        e.resultado = runner.Resultado();
        return e;
    }
};

} // namespace

TEST_F(PreparaAutomaticos, ALockedPeriodReturnsTrueAndWritesNothingForcedOrNot)
{
    const int m = periodo(1);
    // EXEC_CA is "S" here on purpose: the period asks for its calculations, so the lock alone
    // explains why nothing runs.
    Geracao::executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S', EXEC_CA = 'S' where MOVIMENTO = %1").arg(m)});
    reabre(m);
    const auto antes = retrato(m);
    for (bool forca : {false, true}) {
        SCOPED_TRACE(forca);
        const Execucao e = executa(forca, false);
        // EXPECT and not ASSERT, so a failed check still reaches the update after the loop that
        // unlocks the period.
        EXPECT_TRUE(e.ok);
        EXPECT_FALSE(e.janela);
        EXPECT_EQ(retrato(m), antes);
    }
    Geracao::executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = %1").arg(m)});
}

TEST_F(PreparaAutomaticos, UpToDateWithoutForceReturnsTrueAndShowsNothing)
{
    const int m = periodo(2);
    // With the flag at "N" and no force there is nothing to do, the opposite of the locked case,
    // where the flag asks for a run.
    Geracao::executa({QStringLiteral("update MOVIMENTO set EXEC_CA = 'N' where MOVIMENTO = %1").arg(m)});
    reabre(m);
    const auto antes = retrato(m);
    const Execucao e = executa(false, false);
    EXPECT_TRUE(e.ok);
    EXPECT_FALSE(e.janela);
    EXPECT_TRUE(e.mensagens.isEmpty());
    EXPECT_EQ(retrato(m), antes);
    // Forced, it runs and the flag becomes "N".
    const Execucao f = executa(true, false);
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(f.janela);
    EXPECT_EQ(f.resultado.Mensagem, s("Rotina de atualizar cálculos executada com sucesso."));
    EXPECT_EQ(f.resultado.Fases, (QStringList{s("Limpando tabelas do calculo automático"), s("Lendo informações do movimento"),
                                             s("Calculando totais"), s("Gerando registros"), s("Gravando registros na base")}));
    EXPECT_EQ(flag(m), s("N"));
}

TEST_F(PreparaAutomaticos, InconsistenciesWithStopOnlyOnExceptionReturnTrueAndKeepTheFlag)
{
    const int m = periodo(3);
    // Clearing the CFOP of the 5102 rows makes the inconsistency. MOVIMENTO is not touched, so the
    // loaded period needs no reabre().
    Geracao::executa({QStringLiteral("update %1 set %2_CFOP = null where T000_MOVIMENTO = %3 and %2_CFOP = 5102").arg(tabela("E025"), apelido("E025"), m_(m))});
    const auto antes = retrato(m);
    // The same data is run twice, and just stopOnly differs: true gives success without a message,
    // false gives failure with one. In both cases the flag stays "S", so the calculation is still
    // pending.
    const Execucao e = executa(true, true);
    EXPECT_TRUE(e.ok);
    EXPECT_TRUE(e.mensagens.isEmpty());
    EXPECT_EQ(flag(m), s("S"));
    EXPECT_EQ(retrato(m), antes);
    const Execucao f = executa(true, false);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.mensagens, QStringList{s("Há inconsistências nos dados para geração dos cálculos automáticos\r\nUtilize a "
                                         "funcionalidade \"Complementos\\Exportar\" para mais detalhes")});
    EXPECT_EQ(flag(m), s("S"));
}

TEST_F(PreparaAutomaticos, OnlyTheMissingTotalIndicatorsAreAppended)
{
    const int m = periodo(4);
    const QString t = tabela("E330");
    const QString a = apelido("E330");
    // A first run completes the eight; then only two are left, with a value of their own.
    Geracao::executa({QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(t, m_(m))});
    ASSERT_TRUE(executa(true, false).ok);
    EXPECT_EQ(um(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(t, m_(m))), s("8"));
    // Leaves indicators 2 and 5 with 77.00, a value that shows whether the next run kept these
    // rows or made them again.
    Geracao::executa({QStringLiteral("delete from %1 where T000_MOVIMENTO = %2 and %3_IND_TOT not in (2, 5)").arg(t, m_(m), a),
                      QStringLiteral("update %1 set %2_VL_CONT = 77.00 where T000_MOVIMENTO = %3").arg(t, a, m_(m))});
    const QStringList antes = ambiente->coluna(QStringLiteral("select %1_IND_TOT from %2 where T000_MOVIMENTO = %3 order by 1").arg(a, t, m_(m)));
    ASSERT_FALSE(antes.isEmpty()) << "the fixture has no E330";
    const Execucao e = executa(true, false);
    ASSERT_TRUE(e.ok) << e.mensagens.join(QLatin1Char('\n')).toStdString();
    // The expected list names each indicator once, which holds for a period with a single E300
    // row.
    const int apuracoes = um(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(tabela("E300"), m_(m))).toInt();
    ASSERT_EQ(apuracoes, 1);
    // Rows 2 and 5 are listed whatever they hold, the others just while their value is null. A
    // completed row with a value would drop out of the list, and an overwritten 77.00 would show.
    // The coalesce is needed because joining text with null gives null in SQL.
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select %1_IND_TOT || ';' || coalesce(%1_VL_CONT, '') from %2 where T000_MOVIMENTO = %3 "
                                              "and (%1_IND_TOT in (2, 5) or %1_VL_CONT is null) order by %1_IND_TOT")
                                   .arg(a, t, m_(m))),
              (QStringList{s("1;"), s("2;77.00"), s("3;"), s("4;"), s("5;77.00"), s("6;"), s("7;"), s("8;")}));
}

TEST_F(PreparaAutomaticos, ObligationsOfAtMostAThousandthAreRemoved)
{
    const int m = periodo(5);
    const QString t = tabela("E360");
    const QString a = apelido("E360");
    const QString chave = chaveDe(t);
    // The row with the lowest key is the model for the two copies and stays as the third row, with
    // 12.00. Its siblings are deleted so that the final list holds nothing but these three
    // candidates.
    const QString primeira = um(QStringLiteral("select min(%1) from %2 where T000_MOVIMENTO = %3").arg(chave, t, m_(m)));
    ASSERT_FALSE(primeira.isEmpty()) << "the fixture has no E360";
    const QString origem = QStringLiteral("T000_MOVIMENTO = %1 and %2 = %3").arg(m_(m), chave, primeira);
    // The column holds two decimals: 0,0005 is stored as 0,00 and goes; 0,01 stays.
    Geracao::executa({QStringLiteral("delete from %1 where T000_MOVIMENTO = %2 and %3 <> %4").arg(t, m_(m), chave, primeira),
                      copia(t, origem, {{chave, s("900001")}, {a + s("_VL_ICMS_REC"), s("0.0005")}}),
                      copia(t, origem, {{chave, s("900002")}, {a + s("_VL_ICMS_REC"), s("0.01")}}),
                      QStringLiteral("update %1 set %2_VL_ICMS_REC = 12.00 where %3").arg(t, a, origem)});
    const Execucao e = executa(true, false);
    ASSERT_TRUE(e.ok) << e.mensagens.join(QLatin1Char('\n')).toStdString();
    // Of 0.00, 0.01 and 12.00 the last two remain. 0.01 is the smallest amount above the limit
    // that two decimals can hold, so the test sits right at the edge.
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select %1_VL_ICMS_REC from %2 where T000_MOVIMENTO = %3 order by 1").arg(a, t, m_(m))),
              (QStringList{s("0.01"), s("12.00")}));
}

TEST_F(PreparaAutomaticos, QuadroRowsOnlyForTheLettersThatHaveThem)
{
    const int m = periodo(6);
    struct Caso
    {
        char letra;
        bool quadros;
    };
    for (const Caso c : {Caso{'A', false}, Caso{'B', true}, Caso{'C', false}, Caso{'D', true}, Caso{'E', true}, Caso{'F', false},
                         Caso{'G', true}, Caso{'I', true}, Caso{'S', false}}) {
        SCOPED_TRACE(c.letra);
        // Both tables are emptied for each letter, otherwise the rows made for "B" would still be
        // counted when "C" is tested.
        Geracao::executa({QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(tabela("8100"), m_(m)),
                          QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(tabela("8300"), m_(m))});
        // The letter is changed in the loaded period alone, right before the run; the database
        // keeps its own.
        const Execucao e = executa(true, false, [&](TPreparaAutomaticos &) {
            dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char(c.letra);
        });
        // Put back before the assertions, because ASSERT_TRUE leaves the test at once and the
        // shared context would keep the last letter tried.
        dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char('D');
        ASSERT_TRUE(e.ok) << e.mensagens.join(QLatin1Char('\n')).toStdString();
        const QString n8100 = um(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(tabela("8100"), m_(m)));
        EXPECT_EQ(n8100, c.quadros ? s("1") : s("0"));
        if (c.quadros) {
            // The quadro covers the whole month: period 6 of 2015 gives the first and the
            // thirtieth of June.
            EXPECT_EQ(um(QStringLiteral("select %1_DT_INI || ';' || %1_DT_FIN from %2 where T000_MOVIMENTO = %3").arg(apelido("8100"), tabela("8100"), m_(m))),
                      s("2015-06-01;2015-06-30"));
        }
    }
}

TEST_F(PreparaAutomaticos, AFailureInTheE360StepRollsEverythingBack)
{
    const int m = periodo(7);
    // A complete first run gives the period calculated rows, so the rollback has real results to
    // bring back and not just empty tables.
    ASSERT_TRUE(executa(true, false).ok);
    // The changed 99.00 gives the second run different input, so results written before the
    // failure would differ from the snapshot. The flag "S" makes it run without force.
    Geracao::executa({QStringLiteral("update %1 set %2_VL_CONT_P = 99.00 where T000_MOVIMENTO = %3").arg(tabela("E025"), apelido("E025"), m_(m)),
                      QStringLiteral("update MOVIMENTO set EXEC_CA = 'S' where MOVIMENTO = %1").arg(m)});
    reabre(m);
    const auto antes = retrato(m);
    const Execucao e = executa(false, false, [](TPreparaAutomaticos &r) {
        r.AntesRemoverZerados = [] { throw TavirError(QStringLiteral("falha injetada na E360")); };
    });
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.mensagens, QStringList{s("Ocorreu um erro na rotina de cálculos automáticos!\r\nfalha injetada na E360")});
    EXPECT_EQ(retrato(m), antes);
    // The flag in memory must also still be "S", or the next unforced run in this session would
    // take the period for up to date.
    EXPECT_EQ(dm().ContextoAplicacao()->DadosMovimento().ExecutaCalculoAutomatico(), QLatin1Char('S'));
}

TEST_F(PreparaAutomaticos, AKilledCalculationLeavesEveryRowAsItWas)
{
    const int m = periodo(8);
    ASSERT_TRUE(executa(true, false).ok);
    // No reabre() here: the environment is closed and the period opened again further down.
    Geracao::executa({QStringLiteral("update %1 set %2_VL_CONT_P = 99.00 where T000_MOVIMENTO = %3").arg(tabela("E025"), apelido("E025"), m_(m)),
                      QStringLiteral("update MOVIMENTO set EXEC_CA = 'S' where MOVIMENTO = %1").arg(m)});
    const auto antes = retrato(m);
    // This process lets go of the database before the child starts to work on the same folders.
    ambiente->fecha();
    const TPastasPrograma &p = ambiente->folders();
    QProcess filho;
    filho.start(s(TAVIR_CALCULO_INTERROMPIDO), {p.instalacao, p.dados, p.pastaTrava, QString::number(m)});
    ASSERT_TRUE(filho.waitForStarted(30000));
    QByteArray saida;
    // Ends when the child has announced its calculation or has stopped running, so the kill falls
    // in the middle of the work.
    while (!saida.contains("calculando") && filho.state() == QProcess::Running)
        if (filho.waitForReadyRead(120000))
            saida += filho.readAllStandardOutput();
    filho.kill(); // SIGKILL, and nothing when the child has already ended
    filho.waitForFinished(30000);
    // The environment is restarted and the period opened before the first assertion, so a failed
    // one doesn't leave the fixture closed.
    ambiente->reinicia();
    abre(m);
    ASSERT_TRUE(saida.contains("calculando")) << saida.constData() << filho.readAllStandardError().constData();
    // CrashExit proves that the kill ended the child. Had it finished by itself, unchanged rows
    // would say nothing about an interruption.
    EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(retrato(m), antes);
    EXPECT_EQ(flag(m), s("S"));
}

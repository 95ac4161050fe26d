/*
 * Exercises the replacement of one period by another when it fails, is interrupted or completes.
 * The fixture stores an old period, escreveParte commits part of a new one as an import would, and
 * the tests then discard it, complete it or leave it for retomaPendencias. The main proof is a
 * snapshot of the rows of the whole database taken before and compared after. Failures are
 * provoked through falharEm, which the service's hook reads before writing to a table. The service
 * works over the current data module, so it is destroyed before that module and built again after
 * a restart.
 */
#include "periods/tests/periodo_teste.h"

#include "database/tabela_auto_incremento.h"
#include "database/tests/linhas_banco.h"
#include "periods/gravacao_p.h"
#include "periods/substituicao_movimento.h"
#include "platform/firebird/fb_error.h"

#include <QProcess>

#include <signal.h>
#include <sys/types.h>

using namespace tavir;
using namespace tavir::test;

namespace {

class SubstituicaoMovimento : public Periodo
{
protected:
    void SetUp() override
    {
        Periodo::SetUp();
        // A failed ASSERT inside the base SetUp returns from that function alone, so the failure
        // has to be tested here before the engine is used.
        if (HasFatalFailure())
            return;
        criaSubstituicao();
        antigo = motor->criarMovimento(novo(u"D", u"032024"));
        ASSERT_GT(antigo, 0);
        // The old period gets rows in two tables, so its deletion has something to remove. The
        // taxpayer counter stands at 1 beforehand, and discarding a new taxpayer must bring it
        // back to that value.
        executa({QStringLiteral("insert into CONTROLEAUTOINCREMENTO (TABELA, CAMPO, VALOR) values ('CONTRIBUINTE', 'CONTRIBUINTE', 1)"),
                 QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1)").arg(antigo),
                 QStringLiteral("insert into CFOPDIARIO (T000_MOVIMENTO, T001_SEQUENCIAL, DATA, CFOP_ECF) values (%1, 1, '2024-03-01', 5102)")
                     .arg(antigo)});
    }

    //! The service over the current data module, failing at the table named by falharEm.
    void criaSubstituicao()
    {
        // The lambda reads falharEm when it is called, so a test can arm or clear the failure
        // without building the service again.
        TAmbienteMovimento amb;
        amb.AntesDeGravar = [this](const QString &tabela) {
            if (tabela == falharEm)
                throw EDatabaseError(QStringLiteral("falha provocada em ") + tabela);
        };
        substituicao.emplace(*dm, amb);
    }

    void TearDown() override
    {
        // The service refers to the data module, which the base class may release in its own
        // TearDown.
        substituicao.reset();
        Periodo::TearDown();
    }

    //! Every row of every table of the database, each as "TABLE|value|value...", sorted.
    QStringList todasAsLinhas()
    {
        // An attachment of its own sees committed rows and none of what another transaction still
        // holds open.
        FbAttachment a;
        anexa(a);
        return test::todasAsLinhasDoBanco(a);
    }

    //! Part of a new period as an import writes it, committing along the way: a new taxpayer,
    //! the period row, rows of two tables, a key counter and the period's folder.
    void escreveParte(int m)
    {
        FbAttachment &att = dm->sqlCon.attachment();
        const int c = dm->GeradorChaves().NextID(QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"));
        {
            FbTransaction tr(att, FbTransaction::Scope::Connection);
            tr.execute(QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF) values (:C, 'Mercearia Nova Ltda', "
                                      "'987654321', 'BA')"),
                       {{QStringLiteral("C"), c}});
            // Recorded in the transaction that inserts the taxpayer, so there is no committed
            // taxpayer that a later removal would not know about.
            substituicao->registraContribuinteCriado(tr, m, c);
            tr.execute(QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, DATA_INICIAL, DATA_FINAL, STATUS, "
                                      "OBRIGATORIEDADE) values (:M, :C, '032024', '2024-03-01', '2024-03-31', 'N', 'D')"),
                       {{QStringLiteral("M"), m}, {QStringLiteral("C"), c}});
            // Committed on its own, so undoing the period later cannot be a plain rollback.
            tr.commit();
        }
        {
            FbTransaction tr(att, FbTransaction::Scope::Connection);
            tr.execute(QStringLiteral("insert into CFOPDIARIO (T000_MOVIMENTO, T001_SEQUENCIAL, DATA, CFOP_ECF) values (:M, 1, '2024-03-01', 5102)"),
                       {{QStringLiteral("M"), m}});
            for (int i = 1; i <= 3; ++i)
                tr.execute(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (:M, :S, :P)"),
                           {{QStringLiteral("M"), m}, {QStringLiteral("S"), i}, {QStringLiteral("P"), QString::number(i)}});
            // The counter's name starts with the period number padded to seven digits: period 12
            // gives 0000012T110_PARTICIPANTE. Its value, 3, matches the last row inserted above.
            dm->GeradorChaves().AtualizaID(QStringLiteral("%1T110_PARTICIPANTE").arg(m, 7, 10, QLatin1Char('0')),
                                           QStringLiteral("T001_SEQUENCIAL"), 3);
            tr.commit();
        }
        // The folder lies outside the transactions, so the removal has to delete it separately.
        QDir().mkpath(pastaDe(m));
    }

    QString pastaDe(int m) const { return pastas.dados + QStringLiteral("/Dados/%1_202403").arg(m); }

    // Each mark is the period number followed by its situation letter, such as 12I for period 12.
    QStringList marcas() { return coluna(QStringLiteral("select MOVIMENTO || SITUACAO from MOVIMENTOPENDENTE order by MOVIMENTO")); }

    // Optional, so that a test can destroy it before the data module and build it again.
    std::optional<TSubstituicaoMovimento> substituicao;
    int antigo = 0;
};

TEST_F(SubstituicaoMovimento, FalhaDepoisDeParteGravadaDeixaTodasAsLinhasComoAntes)
{
    const QStringList antes = todasAsLinhas();
    const int m = substituicao->iniciaMovimentoNovo(antigo);
    EXPECT_GT(m, antigo);
    EXPECT_TRUE(substituicao->incompleto(m));
    escreveParte(m);
    ASSERT_TRUE(QDir(pastaDe(m)).exists());
    // Shows that the partial write changed the database, without which the later equality would
    // prove nothing.
    ASSERT_NE(todasAsLinhas(), antes);

    EXPECT_TRUE(substituicao->descartaMovimentoNovo(m));
    // The comparison also covers counters, marks and the taxpayer, not just the rows of the
    // period.
    EXPECT_EQ(todasAsLinhas(), antes);
    EXPECT_FALSE(QDir(pastaDe(m)).exists());
    EXPECT_EQ(status(antigo), QStringLiteral("F"));
    // Nothing is left to remove: a second removal does nothing.
    EXPECT_FALSE(substituicao->descartaMovimentoNovo(m));
    EXPECT_EQ(substituicao->retomaPendencias(), 0);
}

TEST_F(SubstituicaoMovimento, RemocaoInterrompidaERetomadaNoProximoInicio)
{
    const QStringList antes = todasAsLinhas();
    struct Caso
    {
        const char *tabela;
    };
    // The removal is stopped at three different tables, to show that resuming does not depend on
    // how far it had gone.
    for (const Caso &c : {Caso{"T110_PARTICIPANTE"}, Caso{"T101_IDENTIFICACAO"}, Caso{"CFOPDIARIO"}}) {
        SCOPED_TRACE(c.tabela);
        const int m = substituicao->iniciaMovimentoNovo(antigo);
        escreveParte(m);
        falharEm = QLatin1String(c.tabela);
        EXPECT_THROW(substituicao->descartaMovimentoNovo(m), EDatabaseError);
        falharEm.clear();
        EXPECT_TRUE(substituicao->incompleto(m));
        // The mark outlives the failed removal, and it is what the next start finds the period by.
        EXPECT_EQ(marcas(), QStringList{QString::number(m) + QLatin1Char('I')});

        // The next start finishes it.
        substituicao.reset();
        // The service and the engine go before the start, and the service is then built over the
        // module in use after it.
        motor.reset();
        ASSERT_TRUE(inicia());
        criaSubstituicao();
        EXPECT_EQ(substituicao->retomaPendencias(), 1);
        // Being back at the first snapshot also gives the next case the same starting point.
        EXPECT_EQ(todasAsLinhas(), antes);
    }
}

TEST_F(SubstituicaoMovimento, ConclusaoTrocaOAntigoPeloNovoNumaTransacao)
{
    const int m = substituicao->iniciaMovimentoNovo(antigo);
    escreveParte(m);

    // A failure among the last writes leaves both as they were: the old whole, the new marked.
    const QStringList antesDaTroca = todasAsLinhas();
    // The callback runs inside the transaction of the swap. Its update of IND_QAF succeeds before
    // the throw, so the equality below shows that it was undone with the rest.
    EXPECT_THROW(substituicao->concluiMovimentoNovo(m,
                                                    [](FbTransaction &tr) {
                                                        tr.execute(QStringLiteral("update CONTRIBUINTE set IND_QAF = 1 where CONTRIBUINTE = 1"));
                                                        throw EDatabaseError(QStringLiteral("falha provocada"));
                                                    }),
                 EDatabaseError);
    EXPECT_EQ(todasAsLinhas(), antesDaTroca);

    // The same callback without the throw: its update, the removed mark and the deletion of the
    // old period all hold afterwards.
    EXPECT_TRUE(substituicao->concluiMovimentoNovo(m, [](FbTransaction &tr) {
        tr.execute(QStringLiteral("update CONTRIBUINTE set IND_QAF = 1 where CONTRIBUINTE = 1"));
    }));
    EXPECT_EQ(marcas(), QStringList());
    EXPECT_FALSE(substituicao->incompleto(m));
    EXPECT_EQ(status(m), QStringLiteral("N"));
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO where MOVIMENTO = %1").arg(antigo)), QStringList{QStringLiteral("0")});
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = %1").arg(antigo)),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = %1").arg(m)), QStringList{QStringLiteral("3")});
    EXPECT_EQ(contadores(antigo), QStringList());
    EXPECT_EQ(coluna(QStringLiteral("select IND_QAF from CONTRIBUINTE where CONTRIBUINTE = 1")), QStringList{QStringLiteral("1")});
    // A completed period is no longer removed as incomplete.
    EXPECT_FALSE(substituicao->descartaMovimentoNovo(m));
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO where MOVIMENTO = %1").arg(m)), QStringList{QStringLiteral("1")});
}

TEST_F(SubstituicaoMovimento, ExclusaoDoSubstituidoInterrompidaTerminaNoProximoInicio)
{
    const int m = substituicao->iniciaMovimentoNovo(antigo);
    escreveParte(m);
    falharEm = QStringLiteral("T110_PARTICIPANTE");
    // The result is false and not an exception because the swap is already committed: the new
    // period counts as complete and just the deletion of the old one is unfinished.
    EXPECT_FALSE(substituicao->concluiMovimentoNovo(m));
    falharEm.clear();
    EXPECT_TRUE(substituicao->substituido(antigo));
    EXPECT_EQ(status(antigo), QStringLiteral("D"));
    EXPECT_FALSE(substituicao->incompleto(m));

    EXPECT_EQ(substituicao->retomaPendencias(), 1);
    EXPECT_EQ(marcas(), QStringList());
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO where MOVIMENTO = %1").arg(antigo)), QStringList{QStringLiteral("0")});
    // Keeps the entries whose count starts with a digit from 1 to 9, so an empty list means no
    // table still has rows of the old period.
    EXPECT_EQ(linhasPorTabela(antigo).filter(QRegularExpression(QStringLiteral("=[1-9]"))), QStringList());
    EXPECT_EQ(status(m), QStringLiteral("N"));
}

TEST_F(SubstituicaoMovimento, CadaEstadoQueOMotorGravaPassaNaConferenciaDoCheckReg)
{
    // The register's rows of the fixture are written by SQL: they get the checksums the forms give them.
    {
        // The checksums are stamped first because the check below would otherwise refuse these
        // rows whatever the state of the period.
        FbTransaction tr(dm->sqlCon.attachment(), FbTransaction::Scope::Connection);
        internal::carimbaCheckReg(*dm, tr, QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"), 1);
        internal::carimbaCheckReg(*dm, tr, QStringLiteral("PERFIL"), QStringLiteral("CODIGO_PERFIL"), 1001);
        tr.commit();
    }
    // Both the client dataset and its query are closed and opened again, so that the check reads
    // the row as stored and not a copy loaded before the engine changed it.
    const auto confere = [this](int m) {
        dm->cdsMovimento.Close();
        dm->Movimento.sqlds.Close();
        dm->cdsMovimento.Open();
        EXPECT_TRUE(dm->cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(m)));
        return dm->VerificaCheckReg(false);
    };
    const auto estado = [this, &confere](int m, const char *situacao) {
        SCOPED_TRACE(situacao);
        EXPECT_EQ(status(m), QLatin1String(situacao));
        EXPECT_TRUE(confere(m));
    };
    estado(antigo, "F");
    ASSERT_TRUE(motor->AbrirMovimento(antigo));
    estado(antigo, "A");
    motor->FecharMovimento();
    estado(antigo, "F");
    ASSERT_TRUE(motor->confirmarMovimento(antigo));
    estado(antigo, "F");

    // A deletion stopped after its mark.
    falharEm = QStringLiteral("T110_PARTICIPANTE");
    // A deletion asked of the engine lets the error out, unlike concluiMovimentoNovo, which
    // returns false for the same failure.
    EXPECT_THROW(motor->excluirMovimento(antigo), EDatabaseError);
    estado(antigo, "D");

    // A replaced period whose deletion stopped after its mark.
    falharEm.clear();
    // The first period is left in state 'D', so another one is needed as the period to replace.
    const int outro = motor->criarMovimento(novo(u"D", u"042024"));
    ASSERT_GT(outro, 0);
    estado(outro, "F");
    const int m = substituicao->iniciaMovimentoNovo(outro);
    escreveParte(m);
    falharEm = QStringLiteral("T110_PARTICIPANTE");
    EXPECT_FALSE(substituicao->concluiMovimentoNovo(m));
    estado(outro, "D");
}

TEST_F(SubstituicaoMovimento, ContadorAtrasadoNaoAlcancaPeriodoExistenteESubstituidoInexistente)
{
    // A counter with no row, behind the periods stored: the number drawn passes them all, and the
    // removal takes the counter row away again.
    executa({QStringLiteral("delete from CONTROLEAUTOINCREMENTO where TABELA = 'MOVIMENTO'")});
    const QStringList antes = todasAsLinhas();
    const int m = substituicao->iniciaMovimentoNovo();
    // With its counter gone, the numbering still continues from the highest stored period, antigo.
    EXPECT_EQ(m, antigo + 1);
    EXPECT_TRUE(substituicao->descartaMovimentoNovo(m));
    EXPECT_EQ(todasAsLinhas(), antes);

    try {
        substituicao->iniciaMovimentoNovo(4242);
        // Reached when no exception came, which must count as a failure.
        ADD_FAILURE() << "sem erro";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("O movimento 4242 a substituir não existe."));
    }
    // The refused call drew no number and left no mark.
    EXPECT_EQ(todasAsLinhas(), antes);
}

TEST_F(SubstituicaoMovimento, ProcessoMortoNoMeioDaGravacaoDeixaOAntigoEORemoveNoInicio)
{
    // The child process opens the same database, so this one lets go of it first.
    substituicao.reset();
    motor.reset();
    dm.reset();
    const QStringList antes = todasAsLinhas();

    QProcess filho;
    filho.start(QStringLiteral(TAVIR_IMPORTACAO_INTERROMPIDA),
                {pastas.instalacao, pastas.dados, pastas.pastaTrava, QString::number(antigo)});
    ASSERT_TRUE(filho.waitForStarted(30000));
    // It says when the period is partly committed and it is writing more in an open transaction.
    QByteArray saida;
    // Output can arrive in pieces, so it is gathered until the word appears or the child ends.
    while (!saida.contains("gravando") && filho.state() == QProcess::Running)
        if (filho.waitForReadyRead(60000))
            saida += filho.readAllStandardOutput();
    ASSERT_TRUE(saida.contains("gravando")) << saida.constData() << filho.readAllStandardError().constData();
    // The offset 9 skips the eight letters of the word and the separator after it: "gravando 12"
    // gives 12. Text that is no number gives 0, which the next assertion rejects.
    const int m = saida.mid(saida.indexOf("gravando") + 9).trimmed().toInt();
    ASSERT_GT(m, antigo);
    filho.kill(); // SIGKILL, and nothing when the child has already ended
    ASSERT_TRUE(filho.waitForFinished(30000));
    // A crash exit confirms that the child was killed while writing and did not end by itself.
    EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);

    // The database opens with the new period still there and marked, then the start removes it.
    ASSERT_TRUE(inicia());
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO where MOVIMENTO = %1").arg(m)), QStringList{QStringLiteral("1")});
    EXPECT_EQ(marcas(), QStringList{QString::number(m) + QLatin1Char('I')});
    // A temporary service without the failure hook is enough here, since nothing is to be
    // interrupted.
    TSubstituicaoMovimento(*dm).retomaPendencias();
    EXPECT_EQ(todasAsLinhas(), antes);
    EXPECT_EQ(status(antigo), QStringLiteral("F"));
    EXPECT_FALSE(QDir(pastaDe(m)).exists());
}

} // namespace

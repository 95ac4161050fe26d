// The fiscal notes, their partial values, the observations and the apurações as the user sees
// them over a period the installed program imported from a file of the record generator ("TAVIR
// --sem-janela --importar"), saved into the build folder when the run asks for it (under
// xvfb-run, with TAVIR_CAPTURAS set to the folder).

#include "forms/entry/tests/lancamentos_teste.h"
#include "periods/operacoes_movimento.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdlib>

namespace tavir::test {
namespace {

// Produces a picture of each ledger form over a real import, so the data passes through two
// processes before a form opens. The record generator and then the program itself run as child
// processes on the test's own data folder, and the movement number printed by the second is the
// only thing handed back. The test then starts its own data module on that folder, opens that
// movement and queues one script per form in the catalogue; the script counts the rows and saves
// the window. Forms that need more rows than the import gives get them by direct inserts made just
// before they open.
class CapturaLancamentos : public Inicio
{
protected:
    //! Runs a program with the test's data folder; its standard output, empty when it failed.
    QString roda(const QString &pPrograma, const QStringList &pArgumentos)
    {
        // The child inherits the whole environment except two settings: the data folder, which
        // makes it write where this test reads later, and the offscreen platform, which spares it
        // a display.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVIR_HOME"), pastas.dados);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(pPrograma, pArgumentos);
        // Starting may take 30 seconds and the run ten minutes. A timeout or a nonzero exit code
        // records a non-fatal failure with the error output, ends a child that still runs, and
        // returns an empty string for the caller to assert on.
        if (!p.waitForStarted(30000) || !p.waitForFinished(600000) || p.exitCode() != 0) {
            ADD_FAILURE() << pPrograma.toStdString() << ": " << p.readAllStandardError().constData();
            p.kill();
            return {};
        }
        // The test searches this text for a message with accented letters, so the decoding has to
        // match the encoding the child prints in.
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    void TearDown() override
    {
        // Unused scripts are dropped first, since they hold references to locals of a test body
        // that has already ended. The operations object and the lookup lists were both built over
        // dm, so they go before the base teardown runs.
        catalogo.roteiros.clear();
        setRespondedorMensagens(nullptr);
        motor.reset();
        combos.reset();
        Inicio::TearDown();
    }
    //! Shows the form's rows on its search page and saves it.
    static void grava(TFrmGenFormMan &pForm, const char *pPasta, const char *pNome)
    {
        // The fixed size gives the pictures equal dimensions. Events are processed after the page
        // change so that the grab shows the search page laid out, and a picture that can't be
        // written fails the test without stopping it.
        pForm.resize(1100, 760);
        pForm.NavItemPesquisarClick();
        QApplication::processEvents();
        EXPECT_TRUE(pForm.grab().save(QDir(QString::fromLocal8Bit(pPasta)).filePath(QLatin1String(pNome))));
    }

    CatalogoRoteiro catalogo;
    std::unique_ptr<TDMCombos> combos;
    // Optional because it is constructed from *dm, which the test uses only after inicia() has
    // succeeded.
    std::optional<TOperacoesMovimento> motor;
};

TEST_F(CapturaLancamentos, CapturaDasNotasEObservacoesDeUmPeriodoImportado)
{
    // The check comes before the child processes, so a run that asks for no pictures skips the
    // costly import.
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    ASSERT_TRUE(QDir().mkpath(pastas.dados));
    const QString arquivo = raiz + QStringLiteral("/registros_042024.txt");
    // An empty result stands for failure here, so the generator must also print something when it
    // succeeds.
    ASSERT_FALSE(roda(QStringLiteral(TAVIR_GERA_REGISTROS), {QStringLiteral("--linhas"), QStringLiteral("600"), QStringLiteral("--mes"),
                                                             QStringLiteral("4"), QStringLiteral("--todos"), arquivo})
                     .isEmpty());
    const QString saida = roda(QStringLiteral(TAVIR_PROGRAMA), {QStringLiteral("--sem-janela"), QStringLiteral("--importar"), arquivo});
    // The digits before the closing full stop are the new movement's number: "movimento 7." gives
    // m = 7. Without a match the whole output goes into the failure text.
    const QRegularExpressionMatch concluido =
        QRegularExpression(QStringLiteral("Processo de importação concluído: movimento (\\d+)\\.")).match(saida);
    ASSERT_TRUE(concluido.hasMatch()) << saida.toStdString();
    const int m = concluido.captured(1).toInt();

    // roda waits for its child to end, so the import is complete before this process opens the
    // same data.
    ASSERT_TRUE(inicia());
    // Plain notices get Ok and every question gets Nao, so a form closing after its picture isn't
    // told to go ahead with anything it asks.
    setRespondedorMensagens([](const TPedidoMensagem &p) {
        return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Nao;
    });
    TAmbienteMovimento amb;
    motor.emplace(*dm, amb);
    ASSERT_TRUE(motor->AbrirMovimento(m));
    combos = std::make_unique<TDMCombos>(dm.get());
    combos->DataModuleCreate();
    preencheListasSemTabela(*combos);
    registraCatalogo(catalogo, dm->Contexto());
    registraClassesForms(catalogo);
    catalogo.SetDM(dm.get());
    catalogo.SetDMFiltro(combos.get());

    // The scripts write these counts by reference and they are checked after the forms close. A
    // script that never ran leaves its count at 0, which fails the check as an empty form would.
    int linhas34 = 0, linhas40 = 0, linhas23 = 0;
    catalogo.roteiros.push_back([&](QWidget &w) {
        // The cast is to a reference, so a code that opened another kind of form throws instead of
        // passing unnoticed. Codes 34 and 40 both open this class and differ only in the notes
        // they list.
        auto &f = dynamic_cast<TfrmLancNF &>(w);
        linhas34 = f.DataSetEditado()->RecordCount();
        grava(f, pasta, "lancamento_nf_entrada.png");
    });
    catalogo.AbrirForm(34, 0, nullptr, nullptr);
    catalogo.roteiros.push_back([&](QWidget &w) {
        auto &f = dynamic_cast<TfrmLancNF &>(w);
        linhas40 = f.DataSetEditado()->RecordCount();
        grava(f, pasta, "lancamento_nf_saida.png");
    });
    catalogo.AbrirForm(40, 0, nullptr, nullptr);
    catalogo.roteiros.push_back([&](QWidget &w) {
        auto &o = dynamic_cast<TFrmObservacoes &>(w);
        linhas23 = o.DataSetEditado()->RecordCount();
        grava(o, pasta, "observacoes.png");
    });
    catalogo.AbrirForm(23, 0, nullptr, nullptr);
    EXPECT_GT(linhas34, 0) << "the imported period has own-issue entry notes";
    EXPECT_GT(linhas40, 0) << "and exit notes";
    EXPECT_GT(linhas23, 0) << "and observations";

    // The other ledger documents: one of each typed into the imported period, beside its rows.
    const QStringList participantes =
        coluna(QStringLiteral("select first 1 T110_COD_PART from T110_PARTICIPANTE where T000_MOVIMENTO = %1").arg(m));
    // Calling first() on an empty list is invalid, so the import must have brought at least one
    // participant.
    ASSERT_FALSE(participantes.isEmpty());
    const QString part = participantes.first();
    // The numbers from 990001 up keep the typed rows apart from the imported ones; the last insert
    // carries its number in T002_1_INCREMENTO instead of T001_SEQUENCIAL. Amounts agree within a
    // row: the totals 1000 and 1500 differ by the gross value 500, and 27 is 18 percent of 150.
    executa({QStringLiteral("insert into T378_LANCNFFORNECIMENTO (T000_MOVIMENTO, T001_SEQUENCIAL, T378_IND_OPER, T378_IND_EMIT, "
                            "T378_COD_PART, T378_COD_MOD, T378_COD_SIT, T378_SER, T378_SUB, T378_NUM_DOC, T378_DT_EMIS, T378_DT_DOC, "
                            "T378_QTD_DOC, T378_VL_CONT, T378_VL_BC_ICMS, T378_VL_ICMS) values (%1, 990001, 0, 1, '%2', '29', 0, '1', 1, "
                            "4711, '2024-04-02', '2024-04-03', 1, 187.40, 150, 27)")
                 .arg(m)
                 .arg(part),
             QStringLiteral("insert into T380_LANCSERVTRANSP (T000_MOVIMENTO, T001_SEQUENCIAL, T380_IND_OPER, T380_IND_EMIT, "
                            "T380_COD_PART, T380_COD_MOD, T380_COD_SIT, T380_SER, T380_SUB, T380_NUM_DOC, T380_DT_DOC, T380_CFOP, "
                            "T380_COP, T380_VL_CONT) values (%1, 990002, 1, 0, '%2', '18', 0, '1', 1, 35, '2024-04-05', 5357, 'SO10', 1280)")
                 .arg(m)
                 .arg(part),
             QStringLiteral("insert into T374_LANCCFREDUCAOZ (T000_MOVIMENTO, T001_SEQUENCIAL, T374_COD_MOD, T374_ECF_CX, T374_CRO, "
                            "T374_CRZ, T374_DT_DOC, T374_NUM_DOC_INI, T374_NUM_DOC_FIN, T374_GT_INI, T374_GT_FIN, T374_VL_BRT, "
                            "T374_VL_LIQ) values (%1, 990003, '2D', 1, 1, 212, '2024-04-06', 5001, 5093, 1000, 1500, 500, 450)")
                 .arg(m),
             QStringLiteral("insert into T251_LANCNFS (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T251_IND_OPER, T251_IND_EMIT, T251_COD_PART, "
                            "T251_COD_MOD, T251_COD_SIT, T251_SER, T251_SUB, T251_NUM_DOC, T251_DT_DOC, T251_VL_CONT) values "
                            "(%1, 1, 990004, 0, 1, '%2', '01', 0, '1', 1, 88, '2024-04-08', 640)")
                 .arg(m)
                 .arg(part)});
    const std::pair<double, const char *> outros[] = {{29, "lancamento_fornecimento.png"},
                                                      {36, "lancamento_resumo_movimento.png"},
                                                      {47, "lancamento_reducao_z.png"},
                                                      {35, "lancamento_nota_servicos.png"}};
    for (const auto &[codigo, imagem] : outros) {
        SCOPED_TRACE(codigo);
        int linhas = 0;
        // The picture name is copied by an init-capture because not every compiler lets a lambda
        // capture a structured binding by reference.
        catalogo.roteiros.push_back([&, imagem = imagem](QWidget &w) {
            auto &f = dynamic_cast<TFrmGenFormMan &>(w);
            linhas = f.DataSetEditado()->RecordCount();
            grava(f, pasta, imagem);
        });
        catalogo.AbrirForm(codigo, 0, nullptr, nullptr);
        EXPECT_GT(linhas, 0);
    }

    // The apurações of the imported period (its E340 and E540 headers with their E350, E360, E550
    // and E560 rows), with adjustments and obligations of codes the tabs show typed beside them.
    const QString icms = coluna(QStringLiteral("select first 1 T001_SEQUENCIAL from T388_ICMSAPURACAO where T000_MOVIMENTO = %1").arg(m)).value(0);
    const QString ipi = coluna(QStringLiteral("select first 1 T001_SEQUENCIAL from T396_IPIAPURACAO where T000_MOVIMENTO = %1").arg(m)).value(0);
    ASSERT_FALSE(icms.isEmpty()) << "the imported period has its ICMS apuração";
    ASSERT_FALSE(ipi.isEmpty()) << "and its IPI apuração";
    // A count is written without leading zeros, so its text starts with 0 only when there are no
    // rows.
    EXPECT_FALSE(coluna(QStringLiteral("select count(*) from T386_ICMSAJUSTEAPURACAO where T000_MOVIMENTO = %1").arg(m)).value(0).startsWith(u'0'));
    // Each arg() fills the lowest marker still left, so the calls must keep the order of the
    // markers. The amount goes in unquoted and has to be a valid SQL number such as 45.10.
    const auto ajuste = [&](int inc, const char *uf, int cod, const char *valor) {
        return QStringLiteral("insert into T386_ICMSAJUSTEAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T386_UF_AJ, "
                              "T386_COD_AJ, T386_VL_AJ) values (%1, %2, %3, '%4', %5, %6)")
            .arg(m)
            .arg(icms)
            .arg(inc)
            .arg(QLatin1String(uf))
            .arg(cod)
            .arg(QLatin1String(valor));
    };
    // The revenue code is quoted, unlike the amount, so that 0990 keeps its leading zero. The
    // reference period is the month the records were generated for.
    const auto obrigacao = [&](int inc, int cod, const char *receita, const char *valor) {
        return QStringLiteral("insert into T387_ICMSOBRIGACAORECOLHER (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T387_UF_OR, "
                              "T387_COD_OR, T387_COD_REC, T387_VL_ICMS_REC, T387_PER_REF) values (%1, %2, %3, 'DV', %4, '%5', %6, '042024')")
            .arg(m)
            .arg(icms)
            .arg(inc)
            .arg(cod)
            .arg(QLatin1String(receita))
            .arg(QLatin1String(valor));
    };
    // Every table typed into here gets at least two rows, which is where the minimum of 2 in the
    // last loop comes from. The increments may repeat between tables but not within one.
    executa({ajuste(990001, "SP", 61, "80"), ajuste(990002, "SP", 210, "20"), ajuste(990003, "GO", 61, "45.10"),
             obrigacao(990001, 850, "0990", "120"), obrigacao(990002, 811, "0094", "35.50"),
             QStringLiteral("insert into T394_IPIAPURACAOAJUSTE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T394_COD_AJ, "
                            "T394_VL_AJ, T394_DESCR_AJ) values (%1, %2, 990001, 103, 12.50, 'Ressarcimento do trimestre')")
                 .arg(m)
                 .arg(ipi),
             QStringLiteral("insert into T394_IPIAPURACAOAJUSTE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, T394_COD_AJ, "
                            "T394_VL_AJ, T394_DESCR_AJ) values (%1, %2, 990002, 103, 40, 'Ressarcimento de exportação')")
                 .arg(m)
                 .arg(ipi)});
    const struct
    {
        double codigo;
        // Serves both as the index of the child page and as the index of its data source, so the
        // two have to stay in the same order in the form.
        int aba;
        const char *imagem;
    } apuracoes[] = {{231, 6, "apuracao_icms.png"}, {262, 5, "apuracao_icms_obrigacoes.png"}, {232, 3, "apuracao_ipi.png"}};
    for (const auto &a : apuracoes) {
        SCOPED_TRACE(a.codigo);
        int linhas = 0;
        catalogo.roteiros.push_back([&](QWidget &w) {
            auto &f = dynamic_cast<TFrmGenFormManEditOBS &>(w);
            f.resize(1100, 760);
            f.Itens.PgcFilhos->setCurrentIndex(a.aba);
            QApplication::processEvents();
            // The rows counted are those of the chosen child tab, not of the form's main data set.
            // A tab without a data set counts as 0 and fails the check below instead of crashing.
            const TDataSet *itens = f.Itens.dtsItem[size_t(a.aba)].DataSet();
            linhas = itens ? itens->RecordCount() : 0;
            EXPECT_TRUE(f.grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(QLatin1String(a.imagem))));
        });
        catalogo.AbrirForm(a.codigo, 0, nullptr, nullptr);
        EXPECT_GE(linhas, 2);
    }
}

} // namespace
} // namespace tavir::test

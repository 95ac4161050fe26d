// The posting window offscreen over a period of the test layout: a run with a document held back
// shows the report window with its explanation and blocks, then the end message; and, under a
// virtual X server, the pictures of the window during a run and of its report.

#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "documents/tests/ambiente_periodo_importado.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "documents/ui/frm_grava_bloco_e.h"
#include "forms/framework/frm_tela_inconsistencias.h"
#include "layout/contexto_zet.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

class AmbienteGravaBlocoE : public TAmbientePeriodoImportado
{
public:
    void prepara() { preparaEm("form_grava_bloco_e"); }
};

// The period's pending documents: for each pair, its sequence and document value ("null": none);
// every document of merchandise 100 with one item of 100 (pRetidoR: the last one's item of 99).
void pendentes(AmbienteGravaBlocoE &pAmbiente, std::initializer_list<std::pair<int, const char *>> pDocumentos, bool pRetidoR = false)
{
    TDM &dm = pAmbiente.fixture->dm();
    trabalho::TComando cmd(dm.sqlCon);
    trabalho::TTransacao t(dm.sqlCon);
    const int mov = pAmbiente.movimento;
    for (const char *tabela : {"T309_DOCNFITEM", "T301_DOCNF", "T371_LANCNFVALORPARCIAL", "T370_LANCNF"})
        cmd.executa(s("DELETE FROM %1 WHERE T000_MOVIMENTO = %2").arg(QString::fromLatin1(tabela)).arg(mov));
    int k = 0;
    for (const auto &[seq, vlDoc] : pDocumentos) {
        ++k;
        cmd.executa(s("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, "
                      "T301_COD_MOD, T301_COD_SIT, T301_SER, T301_NUM_DOC, T301_DT_DOC, T301_VL_DOC, T301_VL_MERC, T301_IND_CONV) "
                      "values (%1, %2, 0, 1, 'PART1', '55', 0, '1', %2, '2015-03-03', %3, 100, 'S')")
                        .arg(mov).arg(seq).arg(s(vlDoc)));
        cmd.executa(s("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, "
                      "T309_COD_ITEM, T309_CFOP, T309_VL_ITEM) values (%1, %2, 1, 1, 'P1', 1102, %3)")
                        .arg(mov).arg(seq).arg(pRetidoR && k == int(pDocumentos.size()) ? 99 : 100));
    }
    t.confirma();
}

TEST(FormGravaBlocoE, RelatorioDosRetidosEMensagemFinal)
{
    AmbienteGravaBlocoE *ambiente = AmbienteCompartilhado<AmbienteGravaBlocoE>::obtem();
    ASSERT_NE(ambiente, nullptr);
    TDM &dm = ambiente->fixture->dm();
    trabalho::TComando cmd(dm.sqlCon);
    pendentes(*ambiente, {{1, "100"}, {2, "null"}});
    QStringList caixas;
    const TRespondedorMensagens anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.texto;
        return TRespostaMensagem::Ok;
    });
    QString mensagem, relatorio;
    QTimer vigia;
    vigia.setInterval(50);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (FrmTelaInconsistencias && FrmTelaInconsistencias->isVisible()) {
            mensagem = FrmTelaInconsistencias->memoMensagem->toPlainText();
            relatorio = FrmTelaInconsistencias->memoRelatorio->toPlainText();
            FrmTelaInconsistencias->close();
        }
    });
    vigia.start();
    TFrmGravaBlocoE::MantemEscrita = false;
    EXPECT_TRUE(TFrmGravaBlocoE::GravaBlocoD(dm));
    vigia.stop();
    setRespondedorMensagens(anterior);
    EXPECT_EQ(mensagem, s("Foram encontradas algumas inconsistências durante o processo de gravar lançamentos\n"
                          "lançamentos abaixo listados não puderam ser aproveitados pelos motivos expostos."));
    EXPECT_TRUE(relatorio.startsWith(s("Inconsistência na nota fiscal. Consulte documentos pendentes!\n"
                                       "Motivo: A(s) nota(s) abaixo possui(em) valor do documento não definido.")))
        << relatorio.toStdString();
    EXPECT_TRUE(relatorio.contains(s("Documento nº: 2")));
    EXPECT_EQ(caixas, QStringList{s("Processo realizado com sucesso!")});
    EXPECT_EQ(cmd.valor(s("SELECT COUNT(*) FROM T370_LANCNF WHERE T000_MOVIMENTO = %1").arg(ambiente->movimento)).toInt(), 1);
}

// The window during a run and the report of the documents held back (one without value, one
// whose item disagrees with its merchandise), as a person sees them; saved as grava_bloco_e.png
// and grava_bloco_e_relatorio.png under a virtual X server.
TEST(FormGravaBlocoE, CapturaDaJanelaEDoRelatorio)
{
    AmbienteGravaBlocoE *ambiente = AmbienteCompartilhado<AmbienteGravaBlocoE>::obtem();
    ASSERT_NE(ambiente, nullptr);
    TDM &dm = ambiente->fixture->dm();
    const QString capturas = QString::fromLocal8Bit(qgetenv("TAVIR_CAPTURAS"));
    pendentes(*ambiente, {{1, "100"}, {2, "null"}, {3, "100"}, {4, "100"}, {5, "100"}, {6, "100"}, {7, "100"}, {8, "100"}},
              true);
    const TRespondedorMensagens anterior = setRespondedorMensagens([](const TPedidoMensagem &) { return TRespostaMensagem::Ok; });
    bool janelaCapturada = false, relatorioCapturado = false;
    QString rotulo, relatorio;
    int posicao = -1, maximo = -1;
    QTimer vigia;
    vigia.setInterval(0);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (FrmTelaInconsistencias && FrmTelaInconsistencias->isVisible()) {
            relatorio = FrmTelaInconsistencias->memoRelatorio->toPlainText();
            if (!capturas.isEmpty()) {
                FrmTelaInconsistencias->resize(760, 560);
                QCoreApplication::processEvents();
                relatorioCapturado = FrmTelaInconsistencias->grab().save(capturas + s("/grava_bloco_e_relatorio.png"));
            }
            FrmTelaInconsistencias->close();
            return;
        }
        // The window in the middle of its run: its label and a progress bar on the way.
        if (janelaCapturada)
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *janela = qobject_cast<TFrmGravaBlocoE *>(w);
            if (!janela || !janela->isVisible() || janela->pgBar->value() <= 0 || janela->pgBar->value() >= janela->pgBar->maximum())
                continue;
            rotulo = janela->lblAguarde->text();
            posicao = janela->pgBar->value();
            maximo = janela->pgBar->maximum();
            janelaCapturada = capturas.isEmpty() || janela->grab().save(capturas + s("/grava_bloco_e.png"));
        }
    });
    vigia.start();
    TFrmGravaBlocoE::MantemEscrita = false;
    // The watcher runs at every pass of the events, which the run lets through at each of its steps.
    TFrmGravaBlocoE janela(dm);
    EXPECT_EQ(janela.windowTitle(), s("Gravar lançamentos"));
    janela.exec();
    vigia.stop();
    setRespondedorMensagens(anterior);
    EXPECT_TRUE(janelaCapturada);
    EXPECT_EQ(rotulo, s("Aguarde alguns instantes..."));
    EXPECT_GT(posicao, 0);
    EXPECT_EQ(maximo, 6 + 4) << "six documents selected, four more steps";
    EXPECT_TRUE(relatorio.contains(s("Documento nº: 2"))) << relatorio.toStdString();
    EXPECT_TRUE(relatorio.contains(s("Documento nº: 8"))) << relatorio.toStdString();
    if (!capturas.isEmpty()) {
        EXPECT_TRUE(relatorioCapturado);
    }
}

} // namespace
} // namespace tavir::test

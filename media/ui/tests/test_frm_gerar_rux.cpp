// The RUX media window offscreen over a real period: the run starts by itself after the window
// shows, once, fills the memo and the bar; Esc closes the window.

#include "media/ui/frm_gerar_rux.h"
#include "periods/tests/periodo_teste.h"
#include "tools/testsupport/texto_teste.h"
#include "util/string_cipher.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace tavir::test {
namespace {

// Drives the RUX media window over a movement with two generation rows. SetUp creates the
// movement, its rows and an encrypted state configuration; janela() then builds the window on the
// same dm, so it has to come after SetUp. The run starts from the window's timer, which means a
// test must pump the event loop through espera() until Fim() holds a value, and only then read the
// memo and the bar. Messages go to the shared dialogos list instead of the screen, so a run ends
// unattended.
class FrmGerarRUX : public Periodo
{
protected:
    void SetUp() override
    {
        Periodo::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would go on to use motor after a failed preparation.
        if (HasFatalFailure())
            return;
        m = motor->criarMovimento(novo());
        ASSERT_GT(m, 0);
        ASSERT_TRUE(motor->AbrirMovimento(m));
        // The movement belongs to SP and gets a substitute registration in BA, with one generation
        // row for each state. Neither ausente.zet nor outra.zet is created here.
        executa(
            {QStringLiteral("update T101_IDENTIFICACAO set T101_UF = 'SP' where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral(
                 "insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) "
                 "values (%1, 1, 'BA', '123456789')")
                 .arg(m),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, LOCAL_GERACAO, NOME_ARQUIVO) values "
                            "(1, %1, 'SP', '%2/', 'ausente.zet')")
                 .arg(m)
                 .arg(pastas.dados),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, LOCAL_GERACAO, NOME_ARQUIVO) values "
                            "(2, %1, 'BA', '%2/', 'outra.zet')")
                 .arg(m)
                 .arg(pastas.dados)});
        // The update above went straight to the table; a data set left open could still hold the
        // rows it had read before.
        dm->cdsIdentificacaoDM.Close();
        const QString config = pastas.dados + s("/config_uf.ini");
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[SP]\r\nMECANISMO_TRANSMISSAO=T\r\n[BA]\r\nMECANISMO_TRANSMISSAO=W\r\n");
        f.close();
        // The file is closed first, so that its whole text is on disk when cifraArquivo takes it
        // by path. SP is given T and BA is given W.
        cifraArquivo(config);
    }

    std::unique_ptr<TFrmGerarRUX> janela()
    {
        // Mensagem captures this, so the window must not outlive the fixture. The fixed clock
        // keeps anything the run derives from the time the same on each execution.
        TAmbienteGeracaoRUX a;
        a.Mensagem = [this](TTipoMensagem, const QString &t) { dialogos.append(t); };
        a.Relogio = [] { return QDateTime(QDate(2024, 4, 5), QTime(8, 9, 10)); };
        a.CaminhoBiblioteca = s(TAVIR_RUX_FALSO);
        a.VersaoPrograma = s("3.1.4.15");
        return std::make_unique<TFrmGerarRUX>(*dm, a);
    }

    static bool espera(const std::function<bool()> &condicao)
    {
        // Timers fire only while events are processed, hence the pumping. After 20 seconds it
        // gives up; the condition is evaluated again on return, so a timeout comes back as false.
        QElapsedTimer t;
        t.start();
        while (!condicao() && t.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return condicao();
    }

    int m = 0;
    QStringList dialogos;
};

TEST_F(FrmGerarRUX, ExecutaAoMostrarUmaVezEFechaComEsc)
{
    auto j = janela();
    EXPECT_EQ(j->windowTitle(), s("Gerando RUX..."));
    EXPECT_EQ(j->minimumSize(), QSize(580, 330));
    EXPECT_TRUE(j->MemoStatus->isReadOnly());
    EXPECT_EQ(j->lblProgresso->text(), s("..."));
    j->show();
    // The run waits for the timer.
    EXPECT_TRUE(j->Timer1->isActive());
    EXPECT_EQ(j->Timer1->interval(), 100);
    // No event loop has run since show(), so the 100 ms timer has not fired and there is no result
    // yet.
    EXPECT_FALSE(j->Fim().has_value());
    ASSERT_TRUE(espera([&] { return j->Fim().has_value(); }));
    EXPECT_EQ(*j->Fim(), TGeracaoMidiaRUX::TFim::ComErros);
    const QString memo = j->MemoStatus->toPlainText();
    EXPECT_TRUE(memo.contains(s("UF: SP\nSituação: Midia não gerada. Mídia TAVIR Não encontrada.")))
        << memo.toStdString();
    EXPECT_FALSE(memo.contains(s("UF: BA")));
    EXPECT_TRUE(memo.endsWith(TGeracaoMidiaRUX::kMsgErros));
    // The maximum equals the two GERACAO rows, although the memo names only SP.
    EXPECT_EQ(j->cxProgressBar1->maximum(), 2);
    EXPECT_EQ(j->cxProgressBar1->value(), 2);
    EXPECT_EQ(dialogos, QStringList{TGeracaoMidiaRUX::kMsgErros});
    // Shown again, it does not run again.
    j->hide();
    j->show();
    QApplication::processEvents();
    EXPECT_FALSE(j->Timer1->isActive());
    EXPECT_EQ(dialogos.size(), 1);

    // The key is sent directly to the window, so the check needs neither keyboard focus nor a
    // window manager.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(j.get(), &esc);
    EXPECT_FALSE(j->isVisible());
}

// The window as the user sees it at the end of a run, saved in the build folder (under xvfb-run).
TEST_F(FrmGerarRUX, CapturaDaJanela)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    auto j = janela();
    j->show();
    ASSERT_TRUE(espera([&] { return j->Fim().has_value(); }));
    // Some rounds more after the end of the run let pending layout and paint events through before
    // the picture is taken.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(j->grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(s("janela_gerar_rux.png"))));
}

} // namespace
} // namespace tavir::test

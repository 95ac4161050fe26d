#include "updater/ui/frm_atualiza_tavir.h"

#include "platform/ui/dialogos.h"
#include "tools/tavir_falso/tavir_falso_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "updater/tests/apoio_teste.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using tavir::TFrmAtualizaTAVIR;
using tavir::TResultadoAtualizacao;

namespace {

// One installation under a program name of its own, with the message boxes answered.
class FrmAtualizaTAVIR : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int conta = 0;
        // The process id and the counter keep names apart between test runs and between tests, as
        // in TAVIRJ_4711_2, so that a lookup of processes by name does not find another test's
        // copy.
        nome = QStringLiteral("TAVIRJ_%1_%2").arg(::getpid()).arg(++conta);
        instalacao = tavir::test::tempDir() + QLatin1Char('/') + nome + QStringLiteral("/instalacao");
        dados = tavir::test::tempDir() + QLatin1Char('/') + nome + QStringLiteral("/dados");
        QDir().mkpath(instalacao);
        QDir().mkpath(dados);
        // The handler records each request and answers Ok, so no box waits for a user. It captures
        // this fixture, so TearDown must put the previous handler back before the fixture is
        // destroyed.
        anterior = tavir::setRespondedorMensagens([this](const tavir::TPedidoMensagem &p) {
            caixas.push_back(p);
            return tavir::TRespostaMensagem::Ok;
        });
    }
    void TearDown() override
    {
        tavir::setRespondedorMensagens(anterior);
        // A copy still running from this test's executable must not outlive the test.
        tavir::MatarExecutavel(executavel());
    }

    tavir::TOpcoesAtualizacao opcoes() const
    {
        return tavir::test::opcoesDeTeste(instalacao, dados, nome);
    }
    QString executavel() const { return instalacao + QLatin1Char('/') + nome; }

    QString nome, instalacao, dados;
    std::vector<tavir::TPedidoMensagem> caixas;
    tavir::TRespondedorMensagens anterior;
};

} // namespace

TEST_F(FrmAtualizaTAVIR, ShowsAFramelessBoxThatSaysTheSystemIsBeingUpdated)
{
    TFrmAtualizaTAVIR frm(opcoes());
    frm.show();
    QApplication::processEvents();
    EXPECT_EQ(QStringLiteral("Atualizando sistema..."), frm.windowTitle());
    EXPECT_TRUE(frm.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(QSize(288, 57), frm.size());
    EXPECT_EQ(QStringLiteral("Atualizando sistema..."), frm.Label1->text());
    // family() gives the requested name, not the face the system found, so this holds without
    // Arial Narrow installed.
    EXPECT_EQ(QStringLiteral("Arial Narrow"), frm.Label1->font().family());
    // 32 pixels where the face is installed; a stand-in face is made as small as the caption needs.
    EXPECT_LE(frm.Label1->font().pixelSize(), 32);
    // The constructor measures against 288 less 8 for the layout's margins and twice the frame
    // width; this checks that the label really received that room.
    EXPECT_LE(QFontMetrics(frm.Label1->font()).horizontalAdvance(frm.Label1->text()), frm.Label1->contentsRect().width());
    EXPECT_EQ(frm.rect(), frm.Panel1->geometry());
    EXPECT_TRUE(frm.Timer1->isActive());
    EXPECT_EQ(1000, frm.Timer1->interval());
    // The first tick is due after 1000 ms, so a single round of events leaves the result empty.
    EXPECT_FALSE(frm.Resultado().has_value());
    EXPECT_FALSE(frm.grab().isNull());
}

TEST_F(FrmAtualizaTAVIR, TheTimerTicksOnceAndWithoutAPackageDoesNothing)
{
    TFrmAtualizaTAVIR frm(opcoes());
    frm.show();
    QElapsedTimer t;
    t.start();
    // No exec() runs here, so the loop itself delivers the timer event. The tick is due after one
    // second; the limit of five keeps a timer that never fires from hanging the test.
    while (!frm.Resultado() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(frm.Resultado().has_value());
    EXPECT_EQ(TResultadoAtualizacao::Nada, *frm.Resultado());
    EXPECT_FALSE(frm.Timer1->isActive());
    EXPECT_TRUE(caixas.empty());
    EXPECT_FALSE(tavir::ExisteProcesso(nome));
}

TEST_F(FrmAtualizaTAVIR, TheTickStopsTheRunningCopyAndInstallsThePackage)
{
    ASSERT_TRUE(tavir::test::copiaFalso(QStringLiteral(TAVIR_FALSO_ANTIGO), executavel()));
    // The old copy has to be running before the update starts, otherwise there would be nothing to
    // stop.
    tavir::test::FalsoEmExecucao rodando(executavel());
    ASSERT_TRUE(rodando.pronto());
    // The digest is taken from the package file itself so the writer accepts it, and the name
    // replaces the default program name to match this installation.
    tavir::gravaPacoteAtualizacao(dados, QStringLiteral(TAVIR_FALSO_NOVO), QStringLiteral("2.0.0"),
                                  tavir::sha256Arquivo(QStringLiteral(TAVIR_FALSO_NOVO)), nome);
    TFrmAtualizaTAVIR frm(opcoes());
    frm.show();
    // Calling the tick directly saves the one-second wait; it stops the timer first, so the update
    // does not run a second time.
    frm.Timer1Timer();
    ASSERT_TRUE(frm.Resultado().has_value());
    EXPECT_EQ(TResultadoAtualizacao::Atualizada, *frm.Resultado());
    EXPECT_TRUE(rodando.terminou(5000));
    EXPECT_EQ(tavir::sha256Arquivo(QStringLiteral(TAVIR_FALSO_NOVO)), tavir::sha256Arquivo(executavel()));
    EXPECT_TRUE(caixas.empty());
}

TEST_F(FrmAtualizaTAVIR, ARefusedPackageIsReportedInAMessageBox)
{
    ASSERT_TRUE(tavir::test::copiaFalso(QStringLiteral(TAVIR_FALSO_ANTIGO), executavel()));
    // The writer accepts this package, its digest being right; the refusal comes from the update
    // run.
    tavir::gravaPacoteAtualizacao(dados, QStringLiteral(TAVIR_FALSO_VELHO), QStringLiteral("0.9.0"),
                                  tavir::sha256Arquivo(QStringLiteral(TAVIR_FALSO_VELHO)), nome);
    TFrmAtualizaTAVIR frm(opcoes());
    frm.Timer1Timer();
    EXPECT_EQ(TResultadoAtualizacao::Falhou, *frm.Resultado());
    // The box comes from the handler the constructor installs when the options bring none.
    ASSERT_EQ(1u, caixas.size());
    EXPECT_EQ(QString::fromUtf16(tavir::kMensagemFalhaAtualizacao), caixas[0].texto);
    EXPECT_EQ(tavir::TIconeMensagem::Erro, caixas[0].icone);
    // A refused package must leave the installed program as it was.
    EXPECT_EQ(tavir::sha256Arquivo(QStringLiteral(TAVIR_FALSO_ANTIGO)), tavir::sha256Arquivo(executavel()));
}

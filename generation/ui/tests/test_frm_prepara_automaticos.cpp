// The window of the automatic calculations on the offscreen platform: it waits 2 s, shows the
// engine's phases in order on its label and bar, refuses to close while the run is under way and
// closes itself when it ends.

#include "generation/calculos/tests/calculos_teste.h"
#include "generation/ui/frm_prepara_automaticos.h"
#include "tools/testsupport/test_support.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>

#include <cstdlib>

using namespace tavir;
using namespace tavir::test;

namespace {

class FrmPreparaAutomaticos : public Calculos
{
};

} // namespace

TEST_F(FrmPreparaAutomaticos, ShowsThePhasesInOrderAndRefusesToCloseDuringTheRun)
{
    const int m = importa(9, 2016, true, 80, 17);
    abre(m);
    lancamentos(m, {{"1102", "18.00", "100.00", "100.00", "18.00", "0"}});
    const PausaDasJanelasComoEnviada pausa;
    TfrmPreparaAutomaticos janela(dm());
    EXPECT_EQ(janela.windowTitle(), s("Atualizar Cálculos"));
    EXPECT_EQ(janela.lblAguarde->text(), s("Aguarde alguns instantes..."));
    EXPECT_EQ(janela.lblMsg->text(), s("Preparando rotina de atualizar cálculos"));
    EXPECT_FALSE(janela.windowFlags() & Qt::WindowCloseButtonHint);
    QStringList textos;
    QList<int> posicoes;
    bool visivelAposFechar = false;
    bool podiaFechar = true;
    const auto mostra = janela.Runner().Progresso;
    QElapsedTimer relogio;
    qint64 inicio = -1;
    janela.Runner().Progresso = [&](const QString &f, int p) {
        mostra(f, p);
        if (inicio < 0) {
            inicio = relogio.elapsed();
            // A close asked for while the run goes on is refused.
            podiaFechar = janela.PodeFechar();
            janela.close();
            visivelAposFechar = janela.isVisible();
            const QPixmap imagem = janela.grab();
            imagem.save(tempDir() + s("/atualizar_calculos.png"));
            // As the user sees it, in the folder the run asks for (under xvfb-run, TAVIR_CAPTURAS).
            if (const char *pasta = std::getenv("TAVIR_CAPTURAS"))
                imagem.save(QString::fromLocal8Bit(pasta) + s("/atualizar_calculos.png"));
        }
        textos << janela.lblMsg->text();
        posicoes << janela.pgBar->value();
    };
    relogio.start();
    EXPECT_TRUE(janela.Runner().executaCalculosAutomaticos(true, false, false));
    EXPECT_GE(inicio, TfrmPreparaAutomaticos::kEsperaMs - 50);
    EXPECT_FALSE(podiaFechar);
    EXPECT_TRUE(visivelAposFechar);
    EXPECT_EQ(textos, (QStringList{s("Limpando tabelas do calculo automático"), s("Lendo informações do movimento"), s("Calculando totais"),
                                   s("Gerando registros"), s("Gravando registros na base"),
                                   s("Rotina de atualizar cálculos executada com sucesso.")}));
    EXPECT_EQ(posicoes, (QList<int>{1, 2, 3, 4, 5, 5}));
    // It closed itself, and may close now.
    EXPECT_FALSE(janela.isVisible());
    EXPECT_TRUE(janela.PodeFechar());
    EXPECT_TRUE(QFile::exists(tempDir() + s("/atualizar_calculos.png")));
    EXPECT_EQ(um(QStringLiteral("select EXEC_CA from MOVIMENTO where MOVIMENTO = %1").arg(m)), s("N"));
}

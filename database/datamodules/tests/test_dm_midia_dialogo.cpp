// The data module's check-box dialog drawn by the widget kit, offscreen.

#include "database/datamodules/dm.h"
#include "platform/ui/dialogo_check.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Once the dialog is up: ticks its check box when asked and presses the button of that caption.
void respondeQuandoAbrir(bool marcar, const QString &botao, QString &textoCheck)
{
    // The zero timer fires only once an event loop runs, which here is the one the modal dialog
    // starts, so a test calls this before the blocking call. The flag and the caption are captured
    // by copy because this function has returned by then; textoCheck is captured by reference and
    // has to outlive the dialog.
    QTimer::singleShot(0, [=, &textoCheck]() {
        auto *caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!caixa) {
            // No modal message box is up yet, so another zero timer is queued and the check
            // repeats on a later turn of the event loop.
            respondeQuandoAbrir(marcar, botao, textoCheck);
            return;
        }
        if (QCheckBox *check = caixa->checkBox()) {
            textoCheck = check->text();
            // The check state is set before the button is pressed, since the click closes the box.
            check->setChecked(marcar);
        }
        for (QAbstractButton *b : caixa->buttons())
            if (b->text() == botao)
                b->click();
    });
}

class DialogoCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pastas.instalacao = test::tempDir() + QStringLiteral("/instalacao");
        pastas.dados = test::tempDir() + QStringLiteral("/dados");
        pastas.pastaTrava = test::tempDir() + QStringLiteral("/trava");
        for (const QString &p : {pastas.instalacao, pastas.dados, pastas.pastaTrava})
            QDir().mkpath(p);
        dm = std::make_unique<TDM>(controle, pastas);
        dm->OnMensagemCheck = [](const TPedidoDialogoCheck &p, bool &marcado) {
            return MessageDlgCheck(nullptr, p, marcado);
        };
    }

    // Declared before dm, the folders and the controller are destroyed after the module built from
    // them.
    TPastasPrograma pastas;
    TDMControleBaseDados controle;
    std::unique_ptr<TDM> dm;
};

TEST_F(DialogoCheckTest, MarcadoChamaOCallbackComVerdadeiro)
{
    QString textoCheck;
    respondeQuandoAbrir(true, QStringLiteral("OK"), textoCheck);
    bool valor = false;
    const int r = dm->MessageDlgCheck(
        QStringLiteral("Confirma a validação?"), TTipoDialogo::mtConfirmation, [&](bool v) { valor = v; },
        QStringLiteral("Não mostrar esta mensagem novamente."), true, true, mrOk, 0, mbOK | mbCancel);
    EXPECT_EQ(r, mrOk);
    EXPECT_TRUE(valor);
    EXPECT_EQ(textoCheck, QStringLiteral("Não mostrar esta mensagem novamente."));
}

TEST_F(DialogoCheckTest, DesmarcadoNaoChamaOCallback)
{
    QString textoCheck;
    respondeQuandoAbrir(false, QStringLiteral("Cancelar"), textoCheck);
    bool chamado = false;
    const int r = dm->MessageDlgCheck(
        QStringLiteral("Confirma?"), TTipoDialogo::mtConfirmation, [&](bool) { chamado = true; },
        QStringLiteral("Não mostrar esta mensagem novamente."), true, true, mrOk, 0, mbOK | mbCancel);
    EXPECT_EQ(r, mrCancel);
    EXPECT_FALSE(chamado);
}

TEST_F(DialogoCheckTest, RespondedorDasCaixasRespondeSemJanela)
{
    // With this responder installed the answer Sim comes back as mrYes, so no timer is armed to
    // press a button.
    setRespondedorMensagens([](const TPedidoMensagem &) { return TRespostaMensagem::Sim; });
    bool chamado = false;
    EXPECT_EQ(dm->MessageDlgCheck(
                  QStringLiteral("Continua?"), TTipoDialogo::mtConfirmation, [&](bool) { chamado = true; },
                  QStringLiteral("Não mostrar"), true, true, mrNo, 0, mbYes | mbNo),
              mrYes);
    EXPECT_FALSE(chamado);
    // The responder is set through a free function and not held by the fixture, so it is taken out
    // for later tests. The checks above are EXPECTs, so a failed one still reaches this line.
    setRespondedorMensagens(nullptr);
}

} // namespace

// The progress dialog of long copies: its two pages, "&Fechar" following the message page, the
// hourglass and the modal close with OK.

#include "forms/framework/frm_processa_backup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavir {
namespace {

TEST(ProcessaBackup, UmDialogoNovoMostraAPrimeiraPaginaComFecharDesabilitado)
{
    TfrmProcessaBackup d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Compactar / Descompactar Dados"));
    EXPECT_EQ(d.size(), QSize(508, 214));
    EXPECT_FALSE(d.isModal());
    EXPECT_EQ(d.pcGeral->currentWidget(), d.tsPrincipal);
    EXPECT_EQ(d.btnOK->text(), QStringLiteral("&Fechar"));
    EXPECT_FALSE(d.btnOK->isEnabled());
    EXPECT_EQ(d.lblAguarde->text(), QStringLiteral("Aguarde processando..."));
    EXPECT_GT(d.lblAguarde->font().pointSizeF(), d.lblDataSet->font().pointSizeF());
    EXPECT_EQ(d.lblDataSet->text(), QStringLiteral("DataSet"));
    EXPECT_TRUE(d.reMensagem->toPlainText().isEmpty());
    EXPECT_TRUE(d.reMensagem->isReadOnly());
    EXPECT_FALSE(d.LigarAmpulheta());
    EXPECT_TRUE(d.AnimateGlass->isHidden());
    EXPECT_EQ(d.AnimateGlass->size(), QSize(32, 32));
}

TEST(ProcessaBackup, FecharSegueAPaginaDeMensagemEOKVoltaAPrimeira)
{
    TfrmProcessaBackup d;
    // Whatever changes the page, "&Fechar" is enabled exactly on the message page.
    const struct
    {
        QWidget *TfrmProcessaBackup::*pagina;
        bool habilitado;
    } trocas[] = {
        {&TfrmProcessaBackup::tsMensagem, true},
        {&TfrmProcessaBackup::tsPrincipal, false},
        {&TfrmProcessaBackup::tsMensagem, true},
        {&TfrmProcessaBackup::tsMensagem, true},
        {&TfrmProcessaBackup::tsPrincipal, false},
    };
    for (size_t i = 0; i < std::size(trocas); ++i) {
        SCOPED_TRACE(i);
        d.pcGeral->setCurrentWidget(d.*trocas[i].pagina);
        EXPECT_EQ(d.btnOK->isEnabled(), trocas[i].habilitado);
    }

    // A run as the forms drive it: the first page while the work goes, the message at the end.
    d.setCaption(QStringLiteral("Atualização dos dados"));
    d.mostraProgresso();
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isModal());
    d.setMaximo(3);
    d.setStatus(QStringLiteral("Atualizando cadastro de item..."));
    for (int i = 0; i < 5; ++i)
        d.avanca();
    EXPECT_EQ(d.prbResgate->value(), 3);
    EXPECT_EQ(d.status(), QStringLiteral("Atualizando cadastro de item..."));
    EXPECT_FALSE(d.btnOK->isEnabled());
    d.StatusBar->showMessage(QStringLiteral("linha 3"));
    d.mostraMensagem(QStringLiteral("Atualização Concluída!"));
    EXPECT_EQ(d.pcGeral->currentWidget(), d.tsMensagem);
    EXPECT_TRUE(d.btnOK->isEnabled());
    EXPECT_EQ(d.prbResgate->value(), 0);
    EXPECT_TRUE(d.StatusBar->currentMessage().isEmpty());
    EXPECT_EQ(d.reMensagem->toPlainText(), QStringLiteral("Atualização Concluída!"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Atualização dos dados"));

    // Shown modally, "&Fechar" ends it with OK and the first page is back.
    d.hide();
    QTimer::singleShot(0, &d, [&d] {
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.pcGeral->currentWidget(), d.tsMensagem);
        d.btnOK->click();
    });
    // A dialog that does not close is ended by the test, which then fails on the result.
    QTimer::singleShot(20000, &d, [&d] { d.reject(); });
    TfrmProcessaBackup::ExibeModal() = nullptr;
    d.setResult(0);
    QElapsedTimer relogio;
    relogio.start();
    d.exibeModal();
    EXPECT_LT(relogio.elapsed(), 30000);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.pcGeral->currentWidget(), d.tsPrincipal);
    EXPECT_FALSE(d.btnOK->isEnabled());
    // The message stays for who reads it after the close.
    EXPECT_EQ(d.reMensagem->toPlainText(), QStringLiteral("Atualização Concluída!"));

    // Not modal, OK returns to the first page as well.
    d.mostraProgresso();
    d.mostraMensagem(QStringLiteral("Outra"));
    d.btnOK->click();
    EXPECT_EQ(d.pcGeral->currentWidget(), d.tsPrincipal);
    EXPECT_FALSE(d.btnOK->isEnabled());
}

TEST(ProcessaBackup, AAmpulhetaGiraSoLigadaEParaAoFechar)
{
    TfrmProcessaBackup d;
    d.mostraProgresso();
    d.setLigarAmpulheta(true);
    EXPECT_TRUE(d.LigarAmpulheta());
    EXPECT_TRUE(d.AnimateGlass->isVisible());
    QStringList quadros{d.AnimateGlass->text()};
    QElapsedTimer relogio;
    relogio.start();
    while (quadros.size() < 3 && relogio.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (d.AnimateGlass->text() != quadros.back())
            quadros.append(d.AnimateGlass->text());
    }
    EXPECT_EQ(quadros.size(), 3) << "the hourglass turns";
    d.setLigarAmpulheta(false);
    EXPECT_FALSE(d.AnimateGlass->isVisible());
    d.setLigarAmpulheta(true);
    d.close();
    EXPECT_FALSE(d.LigarAmpulheta());
    EXPECT_TRUE(d.AnimateGlass->isHidden());
}

} // namespace
} // namespace tavir

#include "forms/framework/msg_espera.h"

#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace tavir {
namespace {

using Espera = TfrmMsgEsperaContextoValidacao;

//! Turns the event loop until `condicao` holds or two seconds pass.
template <class F>
bool esperaQue(F condicao)
{
    QElapsedTimer t;
    t.start();
    while (!condicao() && t.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condicao();
}

TEST(MsgEspera, MensagemPadraoAlturaEUmaSoJanela)
{
    Espera::HideMsgEspera(); // nothing shown: nothing happens
    EXPECT_EQ(Espera::Instancia(), nullptr);
    Espera::ShowMsgEspera(QString(), false);
    Espera *w = Espera::Instancia();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Atualizando informações do movimento"));
    EXPECT_EQ(w->height(), 70);
    EXPECT_TRUE(w->BtnCancelar->isHidden());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Aguarde"));
    EXPECT_TRUE(w->Timer1.isActive());

    Espera::ShowMsgEspera(QStringLiteral("Assinando"), true);
    EXPECT_EQ(Espera::Instancia(), w) << "a second call updates the same window";
    EXPECT_EQ(w->height(), 105);
    EXPECT_FALSE(w->BtnCancelar->isHidden());
    EXPECT_TRUE(w->BtnCancelar->isEnabled());
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Assinando"));
    Espera::HideMsgEspera();
    EXPECT_EQ(Espera::Instancia(), nullptr);
    Espera::HideMsgEspera();
}

TEST(MsgEspera, PontosCircularATresEVoltam)
{
    Espera::ShowMsgEspera(QStringLiteral("Validando"), false);
    Espera *w = Espera::Instancia();
    // Only the ticks made here count: the window's own timer would add some on a slow machine.
    w->Timer1.stop();
    QStringList vistos;
    for (int i = 0; i < 5; ++i) {
        w->Timer1Timer();
        vistos.append(w->Label1->text());
    }
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("Validando."), QStringLiteral("Validando.."), QStringLiteral("Validando..."),
                                   QStringLiteral("Validando"), QStringLiteral("Validando.")}));
    // A message that already ends in "..." loses them at the first tick.
    Espera::ShowMsgEspera(QStringLiteral("Lendo..."), false);
    w->Timer1.stop();
    w->Timer1Timer();
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Lendo"));
    Espera::HideMsgEspera();
}

// The wait (kept on top) never covers what the program shows while it is up: it hides while a
// message box, a question or any other window shows over it, a wait asked for again meanwhile
// stays hidden, and it comes back once the last of them is gone; it also steps aside while
// another program's window (the signer's) is up.
TEST(MsgEspera, AfastaSeParaCaixasEJanelasDeOutroPrograma)
{
    Espera::ShowMsgEspera(QStringLiteral("Assinando o arquivo..."), false);
    Espera *w = Espera::Instancia();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(Espera::Afastada());

    struct Visto
    {
        bool caixa = false, esperaVisivel = true, esperaReaparece = true;
    };
    Visto pergunta, entrada, duas;
    // A question box (the program's own MessageBox), answered once it shows.
    QTimer::singleShot(50, [&] {
        auto *c = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        pergunta.caixa = c && c->isVisible();
        pergunta.esperaVisivel = w->isVisible();
        // Asked for again under the box: it stays hidden.
        Espera::ShowMsgEspera(QStringLiteral("Assinando o arquivo..."), false);
        pergunta.esperaReaparece = w->isVisible();
        if (c)
            c->done(QMessageBox::Yes);
    });
    MessageBox(nullptr, QStringLiteral("Deseja assinar com certificado digital?"), QStringLiteral("Confirmação de Autenticação"),
               TIconeMensagem::Pergunta, TBotoesMensagem::SimNaoCancelar);
    EXPECT_TRUE(pergunta.caixa);
    EXPECT_FALSE(pergunta.esperaVisivel) << "the wait hides while the box shows";
    EXPECT_FALSE(pergunta.esperaReaparece);
    EXPECT_TRUE(esperaQue([&] { return w->isVisible(); })) << "the wait is back after the box";

    // Qt's own input box, and a box over a box: the wait comes back after the last one only.
    QTimer::singleShot(50, [&] {
        auto *primeira = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        entrada.caixa = primeira && primeira->isVisible();
        entrada.esperaVisivel = w->isVisible();
        QTimer::singleShot(50, [&] {
            auto *segunda = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            duas.caixa = segunda && segunda->isVisible();
            duas.esperaVisivel = w->isVisible();
            if (segunda)
                segunda->done(QMessageBox::Ok);
        });
        QMessageBox::information(primeira, QStringLiteral("Aviso"), QStringLiteral("Sobre a outra"));
        QApplication::processEvents();
        duas.esperaReaparece = w->isVisible();
        if (primeira)
            primeira->done(QDialog::Accepted);
    });
    QInputDialog::getText(nullptr, QStringLiteral("Senha"), QStringLiteral("Senha:"));
    EXPECT_TRUE(entrada.caixa);
    EXPECT_FALSE(entrada.esperaVisivel);
    EXPECT_TRUE(duas.caixa);
    EXPECT_FALSE(duas.esperaVisivel);
    EXPECT_FALSE(duas.esperaReaparece) << "the first box is still up";
    EXPECT_TRUE(esperaQue([&] { return w->isVisible(); }));

    // Another program's window.
    Espera::AfastaParaOutroPrograma(true);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Espera::Afastada());
    Espera::ShowMsgEspera(QStringLiteral("Assinando o arquivo..."), false);
    EXPECT_FALSE(w->isVisible()) << "asked for again while the signer's window is up";
    Espera::AfastaParaOutroPrograma(false);
    EXPECT_TRUE(w->isVisible());
    Espera::HideMsgEspera();
}

TEST(GravarLancamentos, ConfirmarSoComOpcaoECancelarDaMenosUm)
{
    {
        TfrmMsgGravarLancamentos d;
        EXPECT_EQ(d.ItemSelecionado, -1);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Gravar Lançamentos"));
        EXPECT_FALSE(d.btnConfirmar->isEnabled());
        d.RgLancamentos[1]->click();
        EXPECT_TRUE(d.btnConfirmar->isEnabled());
        d.btnConfirmar->click();
        EXPECT_EQ(d.ItemSelecionado, 1);
    }
    {
        TfrmMsgGravarLancamentos d;
        d.RgLancamentos[0]->click();
        d.btnCancelar->click();
        EXPECT_EQ(d.ItemSelecionado, -1);
        EXPECT_FALSE(d.RgLancamentos[0]->isChecked());
    }
}

//! The input combo answering with a chosen line, or cancelling (-1).
class ComboRespondido : public TInputCombo
{
public:
    int linha = 0;
    QStringList oferecidas;

protected:
    int executa(QDialog &, QComboBox &pCombo) override
    {
        for (int i = 0; i < pCombo.count(); ++i)
            oferecidas.append(pCombo.itemText(i));
        if (linha < 0)
            return QDialog::Rejected;
        pCombo.setCurrentIndex(linha);
        return QDialog::Accepted;
    }
};

TEST(InputCombo, ChaveDoItemOuTextoDaLinha)
{
    TItem ac(QStringLiteral("AC"), QStringLiteral("AC - Acre"));
    TItem al(QStringLiteral("AL"), QStringLiteral("AL - Alagoas"));
    ComboRespondido c;
    c.FList = {QStringLiteral("AC - Acre"), QStringLiteral("AL - Alagoas"), QStringLiteral("Outra")};
    c.Objetos = {&ac, &al, nullptr};
    c.linha = 1;
    EXPECT_EQ(c.ExecutaTela(QStringLiteral("UF"), QStringLiteral("Escolha a UF")), QStringLiteral("AL"));
    EXPECT_EQ(c.oferecidas, c.FList);
    c.linha = 2;
    EXPECT_EQ(c.ExecutaTela(QStringLiteral("UF"), QStringLiteral("Escolha a UF")), QStringLiteral("Outra"));
    c.linha = -1;
    EXPECT_EQ(c.ExecutaTela(QStringLiteral("UF"), QStringLiteral("Escolha a UF")), QString());
    ComboRespondido vazio;
    EXPECT_EQ(vazio.ExecutaTela(QStringLiteral("UF"), QString()), QString());
}

} // namespace
} // namespace tavir

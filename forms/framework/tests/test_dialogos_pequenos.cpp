#include "forms/framework/msg_espera.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace tavir {
namespace {

using Espera = TfrmMsgEsperaContextoValidacao;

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

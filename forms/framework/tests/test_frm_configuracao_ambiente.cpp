/*
 * Drives the environment settings window as a user would and reads the outcome through the window
 * class's static getters. The window is one shared instance and its settings outlive a test, so
 * changed settings are put back at the end. Showing the window holds the caller until it closes,
 * so the tests first queue a zero-delay timer whose lambda ticks boxes and then applies or
 * rejects.
 */
#include "forms/framework/frm_configuracao_ambiente.h"
#include "forms/framework/frm_gen_form_man.h"

#include "tools/testsupport/print_qt.h"
#include "util/configuracao_ambiente.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Sets the whole list at once: a row whose letter is missing from letras is unchecked, so earlier
// ticks do not linger. "AC" checks rows 0 and 2, and an empty string clears the list.
void marca(TfrmConfiguracaoAmbiente &j, const QString &letras)
{
    // Row i takes letter i, so the list may not have more rows than the six letters here.
    const QString ordem = QStringLiteral("ABCDEF");
    for (int i = 0; i < j.edtPerfilNovoContribuinte->count(); ++i)
        j.edtPerfilNovoContribuinte->item(i)->setCheckState(letras.contains(ordem.at(i)) ? Qt::Checked : Qt::Unchecked);
}

} // namespace

TEST(ConfiguracaoAmbiente, SoAplicarMudaAsConfiguracoes)
{
    // The starting values are part of the test: it needs them unchanged by whatever ran before in
    // the same process.
    EXPECT_TRUE(TfrmConfiguracaoAmbiente::ExecutarRegrasValidacao());
    EXPECT_FALSE(TfrmConfiguracaoAmbiente::IgnorarPerfilBaseLocal());
    EXPECT_EQ(TfrmConfiguracaoAmbiente::PerfilContribuinte(), QString());

    TfrmConfiguracaoAmbiente &j = TfrmConfiguracaoAmbiente::Instancia();
    EXPECT_EQ(&j, &TfrmConfiguracaoAmbiente::Instancia()) << "a janela é feita uma vez e guardada";
    EXPECT_EQ(j.edtPerfilNovoContribuinte->count(), 6);
    EXPECT_EQ(j.edtPerfilNovoContribuinte->item(5)->text(), QStringLiteral("Prumo: Ent. Primeira Via"));

    // Closed without "Aplicar": nothing changes.
    QTimer::singleShot(0, &j, [&j] {
        j.edtExecutarRegrasValidacao->setChecked(false);
        marca(j, QStringLiteral("AC"));
        j.reject();
    });
    EXPECT_FALSE(TfrmConfiguracaoAmbiente::ShowConfiguracoes());
    EXPECT_TRUE(TfrmConfiguracaoAmbiente::ExecutarRegrasValidacao());
    EXPECT_EQ(TfrmConfiguracaoAmbiente::PerfilContribuinte(), QString());

    // Applied: the letters in the order A to F, whatever order they were checked in.
    QTimer::singleShot(0, &j, [&j] {
        j.edtExecutarRegrasValidacao->setChecked(false);
        j.edtIgnorarPerfilBaseLocal->setChecked(true);
        marca(j, QStringLiteral("DA"));
        j.btnAplicar->click();
    });
    EXPECT_TRUE(TfrmConfiguracaoAmbiente::ShowConfiguracoes());
    EXPECT_FALSE(TfrmConfiguracaoAmbiente::ExecutarRegrasValidacao());
    EXPECT_TRUE(TfrmConfiguracaoAmbiente::IgnorarPerfilBaseLocal());
    EXPECT_EQ(TfrmConfiguracaoAmbiente::PerfilContribuinte(), QStringLiteral("AD"));

    // Shown again, the boxes follow the settings; no letter checked gives an empty profile.
    QTimer::singleShot(0, &j, [&j] {
        EXPECT_FALSE(j.edtExecutarRegrasValidacao->isChecked());
        EXPECT_EQ(j.edtPerfilNovoContribuinte->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(j.edtPerfilNovoContribuinte->item(1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(j.edtPerfilNovoContribuinte->item(3)->checkState(), Qt::Checked);
        marca(j, QString());
        j.btnAplicar->click();
    });
    EXPECT_TRUE(TfrmConfiguracaoAmbiente::ShowConfiguracoes());
    EXPECT_EQ(TfrmConfiguracaoAmbiente::PerfilContribuinte(), QString());
    // Both flags go back to their starting values; the profile is already empty from the last
    // apply.
    ambiente::setExecutarRegrasValidacao(true);
    ambiente::setIgnorarPerfilBaseLocal(false);
}

TEST(ConfiguracaoAmbiente, CtrlShiftHomeDosFormsDeManutencaoAbreAJanela)
{
    ASSERT_TRUE(TFrmGenFormMan::MostraConfiguracoesAmbiente()) << "a janela do ambiente é o padrão";
    TfrmConfiguracaoAmbiente &j = TfrmConfiguracaoAmbiente::Instancia();
    // Captured by reference, which holds because the call below returns after reject has closed
    // the window.
    bool abriu = false;
    QTimer::singleShot(0, &j, [&j, &abriu] {
        abriu = j.isVisible();
        j.reject();
    });
    TFrmGenFormMan::MostraConfiguracoesAmbiente()(nullptr);
    EXPECT_TRUE(abriu);
}

/*
 * Drives the proxy settings form without a user. The fixture writes a settings file with known
 * values and calls FormShow last, so the fields hold those values when a test body begins. Tests
 * then change fields and call the form's click handlers directly. Message boxes go to a responder
 * that records the question and returns the answer held in resposta. Results are checked in the
 * fields, in the recorded questions and in the saved file.
 */
#include "shell/frm_config_proxy.h"

#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/print_qt.h"
#include "util/ini_file.h"
#include "webservices/configuracoes_proxy.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

class ConfigProxy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Values left by an earlier test would otherwise still be in the file this one starts
        // from.
        QFile::remove(TConfiguracoesProxy::arquivoConfiguracoes());
        TConfiguracoesProxy inicial;
        inicial.setUtilizarServidorProxy(true);
        inicial.setServidor(QStringLiteral("proxy.local"));
        inicial.setPorta(QStringLiteral("8080"));
        inicial.setUsuario(QStringLiteral("ana"));
        inicial.setSenha(QStringLiteral("segredo"));
        TConfiguracoesProxy::SalvarConfiguracoes(inicial);
        // The lambda reads resposta when a box opens, so a test can change the answer between two
        // clicks.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            perguntas.append(p.texto);
            return resposta;
        });
        janela.FormShow();
    }
    // The responder holds this fixture's address, so the previous one goes back before the fixture
    // is destroyed.
    void TearDown() override { setRespondedorMensagens(anterior); }

    static void tecla(QWidget *w, int k, const QString &texto, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, m, texto);
        QApplication::sendEvent(w, &press);
    }

    // A file that can't be opened gives an empty array, the same as an empty file.
    static QByteArray arquivo()
    {
        QFile f(TConfiguracoesProxy::arquivoConfiguracoes());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TfrmConfigProxy janela;
    TRespondedorMensagens anterior;
    QStringList perguntas;
    TRespostaMensagem resposta = TRespostaMensagem::Nao;
};

} // namespace

TEST_F(ConfigProxy, MostraOQueEstaGravadoEAplicarSoComAlteracoes)
{
    EXPECT_TRUE(janela.cbUtilizar->isChecked());
    EXPECT_EQ(janela.edtServidor->text(), QStringLiteral("proxy.local"));
    EXPECT_EQ(janela.edtPorta->text(), QStringLiteral("8080"));
    EXPECT_EQ(janela.edtSenha->text(), QStringLiteral("segredo"));
    EXPECT_EQ(janela.edtSenha->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(janela.btAplicar->isEnabled());
    // The fields' captions as the user reads them (the key in TAVIR.ini stays "Usuario").
    QStringList rotulos;
    for (QLabel *l : janela.findChildren<QLabel *>())
        rotulos << l->text();
    EXPECT_TRUE(rotulos.contains(QStringLiteral("Usuário"))) << rotulos.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(rotulos.contains(QStringLiteral("Usuario")));

    janela.cbUtilizar->setChecked(false);
    EXPECT_TRUE(janela.btAplicar->isEnabled());
    for (QLineEdit *e : {janela.edtServidor, janela.edtPorta, janela.edtUsuario, janela.edtSenha})
        EXPECT_FALSE(e->isEnabled());

    // Unchecked, the four values are kept and saved with the flag.
    janela.btAplicarClick();
    EXPECT_FALSE(janela.btAplicar->isEnabled());
    const auto gravada = TConfiguracoesProxy::ObterConfiguracoes();
    EXPECT_FALSE(gravada->UtilizarServidorProxy());
    EXPECT_EQ(gravada->Servidor(), QStringLiteral("proxy.local"));
    EXPECT_EQ(gravada->Porta(), QStringLiteral("8080"));
    EXPECT_EQ(gravada->Usuario(), QStringLiteral("ana"));
    EXPECT_EQ(gravada->Senha(), QStringLiteral("segredo"));
    EXPECT_FALSE(arquivo().contains("segredo"));
}

TEST_F(ConfigProxy, PortaSoAceitaDigitosENaoGravaSemNumero)
{
    janela.edtPorta->clear();
    janela.edtPorta->setFocus();
    tecla(janela.edtPorta, Qt::Key_1, QStringLiteral("1"));
    tecla(janela.edtPorta, Qt::Key_A, QStringLiteral("a"));
    tecla(janela.edtPorta, Qt::Key_Minus, QStringLiteral("-"));
    tecla(janela.edtPorta, Qt::Key_2, QStringLiteral("2"));
    // Ctrl+V comes with control character 22 as its text. By now the field has received 1, a, -, 2
    // and this key, and it must hold 12.
    tecla(janela.edtPorta, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
    EXPECT_EQ(janela.edtPorta->text(), QStringLiteral("12"));
    // Backspace also carries a text that isn't a digit, yet it must pass the filter: 12 becomes 1.
    tecla(janela.edtPorta, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(janela.edtPorta->text(), QStringLiteral("1"));

    // Empty, or not an integer, fails even with the proxy off; nothing is saved.
    const QByteArray antes = arquivo();
    janela.cbUtilizar->setChecked(false);
    // setText sends no key events, so 80a gets past the key filter and has to be refused by
    // btAplicarClick.
    for (const QString &porta : {QString(), QStringLiteral("80a")}) {
        janela.edtPorta->setText(porta);
        try {
            // Called directly, not through the button, so the exception reaches the catch below
            // without crossing Qt's event code.
            janela.btAplicarClick();
            ADD_FAILURE() << "a porta " << porta.toStdString() << " foi aceita";
        } catch (const TavirError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("O campo porta deve conter apenas números"));
        }
        // A refused save leaves the changes pending, so the user can correct the port and apply
        // again.
        EXPECT_TRUE(janela.btAplicar->isEnabled());
    }
    EXPECT_EQ(arquivo(), antes);
}

TEST_F(ConfigProxy, FecharComAlteracoesNaoAplicadasPergunta)
{
    janela.show();
    janela.edtUsuario->setText(QStringLiteral("bia"));
    resposta = TRespostaMensagem::Nao;
    janela.btCancelarClick();
    EXPECT_EQ(perguntas, QStringList{QStringLiteral("As alterações não foram aplicadas, deseja realmente cancelar?")});
    EXPECT_TRUE(janela.isVisible()) << "Não mantém a janela aberta";

    // Applying writes both pending edits, the user name and the port, and leaves nothing to ask
    // about on the next close.
    janela.edtPorta->setText(QStringLiteral("3128"));
    janela.btAplicarClick();
    perguntas.clear();
    janela.btCancelarClick();
    EXPECT_TRUE(perguntas.isEmpty()) << "depois de aplicar a pergunta não volta";
    EXPECT_FALSE(janela.isVisible());

    janela.show();
    janela.FormShow();
    janela.edtServidor->setText(QStringLiteral("outro"));
    resposta = TRespostaMensagem::Sim;
    janela.btCancelarClick();
    EXPECT_FALSE(janela.isVisible());
    EXPECT_EQ(TConfiguracoesProxy::ObterConfiguracoes()->Servidor(), QStringLiteral("proxy.local")) << "Sim fecha sem gravar";
    // The user name comes from the earlier apply; the later Sim dropped just the server name.
    EXPECT_EQ(TConfiguracoesProxy::ObterConfiguracoes()->Usuario(), QStringLiteral("bia"));
}

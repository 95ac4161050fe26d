/*
 * Edits the proxy settings in a small dialog: showing it loads them into the fields, and Aplicar
 * writes them back as a whole. The Aplicar button doubles as the record of unsaved changes: edits
 * enable it, loading and saving disable it, and closing asks for confirmation while it is enabled.
 * The check box decides whether the four text fields accept input. Cancelar, Esc and the window's
 * close button all pass through closeEvent, so the question covers each of them.
 */
#include "shell/frm_config_proxy.h"

#include "platform/errors/errors.h"
#include "platform/ui/aplicacao.h"
#include "platform/ui/dialogos.h"
#include "webservices/configuracoes_proxy.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavir {

TfrmConfigProxy::TfrmConfigProxy(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmConfigProxy"));
    setWindowTitle(QStringLiteral("Configurações de Proxy"));
    auto *grupo = new QGroupBox(QStringLiteral("Dados do servidor proxy"), this);
    cbUtilizar = new QCheckBox(QStringLiteral("Utilizar Servidor Proxy"), grupo);
    edtServidor = new QLineEdit(grupo);
    edtPorta = new QLineEdit(grupo);
    edtUsuario = new QLineEdit(grupo);
    edtSenha = new QLineEdit(grupo);
    edtSenha->setEchoMode(QLineEdit::Password);
    // The filter sees the port's key presses before the field does, so an unwanted character never
    // arrives.
    edtPorta->installEventFilter(this);
    auto *campos = new QFormLayout(grupo);
    campos->addRow(cbUtilizar);
    campos->addRow(QStringLiteral("Servidor"), edtServidor);
    campos->addRow(QStringLiteral("Porta"), edtPorta);
    campos->addRow(QStringLiteral("Usuário"), edtUsuario);
    campos->addRow(QStringLiteral("Senha"), edtSenha);

    btAplicar = new QPushButton(QStringLiteral("Aplicar"), this);
    btCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btAplicar);
    botoes->addWidget(btCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grupo);
    layout->addLayout(botoes);

    connect(cbUtilizar, &QCheckBox::toggled, this, [this] {
        habilitaCampos();
        alterou();
    });
    for (QLineEdit *e : {edtServidor, edtPorta, edtUsuario, edtSenha})
        connect(e, &QLineEdit::textChanged, this, [this] { alterou(); });
    connect(btAplicar, &QPushButton::clicked, this, protegido(this, [this] { btAplicarClick(); }));
    connect(btCancelar, &QPushButton::clicked, this, [this] { btCancelarClick(); });
}

void TfrmConfigProxy::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance on restoring the window;
    // reloading then would discard what the user has typed.
    if (!e->spontaneous())
        FormShow();
}

void TfrmConfigProxy::FormShow()
{
    // Setting the fields fires the same signals as typing; the flag makes alterou ignore them
    // while the saved values are loaded.
    m_carregando = true;
    const std::unique_ptr<TConfiguracoesProxy> config = TConfiguracoesProxy::ObterConfiguracoes();
    cbUtilizar->setChecked(config->UtilizarServidorProxy());
    edtServidor->setText(config->Servidor());
    edtPorta->setText(config->Porta());
    edtUsuario->setText(config->Usuario());
    edtSenha->setText(config->Senha());
    m_carregando = false;
    // Called explicitly because toggled fires only on a change: a check box already in the saved
    // state would leave the fields as they were.
    habilitaCampos();
    btAplicar->setEnabled(false);
}

void TfrmConfigProxy::btAplicarClick()
{
    bool numero = false;
    // Only the success flag is used; the port is saved as the text typed.
    edtPorta->text().toInt(&numero);
    if (!numero)
        throw TavirError(QStringLiteral("O campo porta deve conter apenas números"));
    TConfiguracoesProxy config;
    config.setUtilizarServidorProxy(cbUtilizar->isChecked());
    config.setServidor(edtServidor->text());
    config.setPorta(edtPorta->text());
    config.setUsuario(edtUsuario->text());
    config.setSenha(edtSenha->text());
    TConfiguracoesProxy::SalvarConfiguracoes(config);
    btAplicar->setEnabled(false);
}

void TfrmConfigProxy::closeEvent(QCloseEvent *e)
{
    if (btAplicar->isEnabled()
        && !Pergunta(this, QStringLiteral("As alterações não foram aplicadas, deseja realmente cancelar?"), windowTitle())) {
        e->ignore();
        return;
    }
    e->accept();
    // Sets the Rejected result and ends a modal run. reject cannot be called here: it is
    // overridden to call close, which would lead back into this handler.
    QDialog::done(QDialog::Rejected);
}

bool TfrmConfigProxy::eventFilter(QObject *pObjeto, QEvent *pEvento)
{
    // Of the typed characters the port takes digits, Backspace and Ctrl+C only; keys that move or
    // leave the field are no characters and pass.
    if (pObjeto == edtPorta && pEvento->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(pEvento);
        const QString t = k->text();
        const int tecla = k->key();
        const bool navega = tecla == Qt::Key_Tab || tecla == Qt::Key_Backtab || tecla == Qt::Key_Return
            || tecla == Qt::Key_Enter || tecla == Qt::Key_Escape;
        const bool digito = t.size() == 1 && t.at(0) >= u'0' && t.at(0) <= u'9';
        // Returning true consumes the event: "7" reaches the field, "a" does not, and an arrow key
        // passes because its text is empty.
        if (!t.isEmpty() && !navega && !digito && tecla != Qt::Key_Backspace && !k->matches(QKeySequence::Copy))
            return true;
    }
    return QDialog::eventFilter(pObjeto, pEvento);
}

void TfrmConfigProxy::alterou()
{
    if (!m_carregando)
        btAplicar->setEnabled(true);
}

void TfrmConfigProxy::habilitaCampos()
{
    for (QLineEdit *e : {edtServidor, edtPorta, edtUsuario, edtSenha})
        e->setEnabled(cbUtilizar->isChecked());
}

} // namespace tavir

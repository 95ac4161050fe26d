/*
 * Asks for a state's login and password in a small modal dialog and hands the typed texts back to
 * the caller. The constructor builds the fields and ties each button to its own result code.
 * InformaLogin makes the dialog on the stack, runs it, copies the texts out only on "Ok" and
 * returns the code. The texts are not checked here, so empty ones also come back with "Ok".
 */
#include "webservices/ui/frm_identificacao_contribuinte.h"

#include "util/fiscal_codes.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavir {

namespace {
// These values go through done() and exec() and are what InformaLogin returns, so callers depend
// on them. A dialog closed by Esc gives 0, neither of the two, and is mapped to kCancelar.
constexpr int kOk = 1;
constexpr int kCancelar = 2;
} // namespace

TFrmIdentificacaoContribuinte::TFrmIdentificacaoContribuinte(QWidget *pPai) : QDialog(pPai)
{
    setWindowTitle(QStringLiteral("Identificação do contribuinte "));
    setModal(true);
    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    lblUF = new QLabel(this);
    lblUF->setObjectName(QStringLiteral("lblUF"));
    auto *campos = new QFormLayout;
    campos->addRow(QStringLiteral("Login:"), edtLogin);
    campos->addRow(QStringLiteral("Senha:"), edtSenha);
    campos->addRow(QStringLiteral("UF:"), lblUF);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setDefault(true);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnOk);
    botoes->addWidget(btnCancelar);
    auto *tudo = new QVBoxLayout(this);
    tudo->addLayout(campos);
    tudo->addLayout(botoes);
    // Wide enough for its whole title beside the window manager's buttons.
    setMinimumWidth(std::max(sizeHint().width(), QFontMetrics(font()).horizontalAdvance(windowTitle()) * 3 / 2 + 160));
    connect(btnOk, &QPushButton::clicked, this, [this] { done(kOk); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { done(kCancelar); });
}

int TFrmIdentificacaoContribuinte::InformaLogin(QString &pLogin, QString &pSenha, const QString &pUF, QWidget *pPai)
{
    TFrmIdentificacaoContribuinte f(pPai);
    f.lblUF->setText(nomeEstado(pUF));
    // Closing the window counts as "Cancelar".
    const int resultado = f.exec() == kOk ? kOk : kCancelar;
    if (resultado == kOk) {
        pLogin = f.edtLogin->text();
        pSenha = f.edtSenha->text();
    }
    // The field is emptied on both paths; after "Ok" the typed password remains in pSenha, in the
    // caller's hands.
    f.edtSenha->clear();
    return resultado;
}

} // namespace tavir

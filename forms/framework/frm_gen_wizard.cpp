// The generic step-by-step assistant.

#include "forms/framework/frm_gen_wizard.h"

#include "platform/ui/dialogos.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavir {

// The base flags leave the window with a title and a close button; that button leads to
// closeEvent, like Esc and btCancelar.
TfrmGenWizard::TfrmGenWizard(QWidget *pPai) : QDialog(pPai, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmGenWizard"));
    setWindowTitle(QStringLiteral("Wizard"));
    setModal(true);
    auto *l = new QVBoxLayout(this);
    lblTitulo = new QLabel(this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    QFont f = lblTitulo->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    lblTitulo->setFont(f);
    lblDetalhe = new QLabel(this);
    lblDetalhe->setObjectName(QStringLiteral("lblDetalhe"));
    lblDetalhe->setWordWrap(true);
    pgPassos = new QStackedWidget(this);
    pgPassos->setObjectName(QStringLiteral("pgPassos"));
    l->addWidget(lblTitulo);
    l->addWidget(lblDetalhe);
    l->addWidget(pgPassos, 1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    btAnterior = new QPushButton(QStringLiteral("< &Anterior"), this);
    btAnterior->setObjectName(QStringLiteral("btAnterior"));
    btProximo = new QPushButton(QStringLiteral("&Próximo >"), this);
    btProximo->setObjectName(QStringLiteral("btProximo"));
    btProximo->setDefault(true);
    btCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    btCancelar->setObjectName(QStringLiteral("btCancelar"));
    for (QPushButton *b : {btAnterior, btProximo, btCancelar}) {
        // Push buttons in a dialog are auto-default, so the focused one would take Enter. Turning
        // that off leaves Enter with btProximo, the default button set above.
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    l->addLayout(botoes);
    connect(btProximo, &QPushButton::clicked, this, [this] { btProximoClick(); });
    connect(btAnterior, &QPushButton::clicked, this, [this] { btAnteriorClick(); });
    connect(btCancelar, &QPushButton::clicked, this, [this] { close(); });
    resize(560, 380);
}

TfrmGenWizard::~TfrmGenWizard() = default;

int TfrmGenWizard::passoAtual() const
{
    return pgPassos->currentIndex();
}

int TfrmGenWizard::qtdPassos() const
{
    return pgPassos->count();
}

void TfrmGenWizard::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A spontaneous show event comes from the window system, for instance on restoring a minimized
    // window. It must not restart the assistant at step 0.
    if (!e->spontaneous())
        FormShow();
}

void TfrmGenWizard::FormShow()
{
    // The dialog object can be shown again after a finished or cancelled run. m_semPergunta left
    // true from the last run would skip the cancel question.
    flgWizardCancelado = false;
    flgUltimoPasso = false;
    m_semPergunta = false;
    mostraPasso(0);
}

void TfrmGenWizard::ajustaBotoes()
{
    // Without pages, currentIndex() is -1 and count() - 1 is also -1, so the caption becomes
    // "&Finalizar" and btAnterior stays disabled.
    const bool ultimo = passoAtual() == qtdPassos() - 1;
    btProximo->setText(ultimo ? QStringLiteral("&Finalizar") : QStringLiteral("&Próximo >"));
    // Stepping back from the last page withdraws an earlier "&Finalizar".
    if (!ultimo)
        flgUltimoPasso = false;
    btAnterior->setEnabled(passoAtual() > 0);
}

// An index out of range keeps the current page, but the buttons are still brought up to date.
void TfrmGenWizard::mostraPasso(int pIndice)
{
    if (pIndice >= 0 && pIndice < qtdPassos())
        pgPassos->setCurrentIndex(pIndice);
    ajustaBotoes();
}

// On the last page the generic step just sets the flag and leaves the dialog open; closing is up
// to an override, through fechaSemPerguntar().
void TfrmGenWizard::btProximoClick()
{
    if (passoAtual() < qtdPassos() - 1)
        mostraPasso(passoAtual() + 1);
    else
        flgUltimoPasso = true;
}

void TfrmGenWizard::btAnteriorClick()
{
    if (passoAtual() > 0)
        mostraPasso(passoAtual() - 1);
}

void TfrmGenWizard::fechaSemPerguntar()
{
    // Set before accept(), so that a close event arriving from here on takes the branch without
    // the question.
    m_semPergunta = true;
    accept();
}

void TfrmGenWizard::reject()
{
    // Esc and the close button go through the same question.
    close();
}

void TfrmGenWizard::closeEvent(QCloseEvent *e)
{
    if (m_semPergunta) {
        QDialog::closeEvent(e);
        return;
    }
    if (MessageBox(this, QStringLiteral("Deseja realmente cancelar o assistente?"), QString(), TIconeMensagem::Pergunta,
                   TBotoesMensagem::SimNao) != TRespostaMensagem::Sim) {
        e->ignore();
        return;
    }
    flgWizardCancelado = true;
    e->accept();
    // Ends a running exec() with Rejected. The base done() is called directly because reject() is
    // overridden to call close(), which would lead back here.
    QDialog::done(QDialog::Rejected);
}

} // namespace tavir

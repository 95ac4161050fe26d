// The shared progress dialog of long copies.

#include "forms/framework/frm_processa_backup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace tavir {

TfrmProcessaBackup::TfrmProcessaBackup(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmProcessaBackup"));
    setModal(false);
    resize(460, 200);
    auto *l = new QVBoxLayout(this);
    pgcPaginas = new QStackedWidget(this);
    tshProgresso = new QWidget(pgcPaginas);
    auto *lp = new QVBoxLayout(tshProgresso);
    lblStatus = new QLabel(tshProgresso);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    pbProgresso = new QProgressBar(tshProgresso);
    pbProgresso->setObjectName(QStringLiteral("pbProgresso"));
    pbProgresso->setRange(0, 0);
    pbProgresso->setValue(0);
    lp->addWidget(lblStatus);
    lp->addWidget(pbProgresso);
    lp->addStretch();
    tshMensagem = new QWidget(pgcPaginas);
    auto *lm = new QVBoxLayout(tshMensagem);
    memMensagem = new QPlainTextEdit(tshMensagem);
    memMensagem->setObjectName(QStringLiteral("memMensagem"));
    memMensagem->setReadOnly(true);
    lm->addWidget(memMensagem);
    pgcPaginas->addWidget(tshProgresso);
    pgcPaginas->addWidget(tshMensagem);
    l->addWidget(pgcPaginas);
    auto *lb = new QHBoxLayout;
    lb->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setEnabled(false);
    lb->addWidget(btnOK);
    l->addLayout(lb);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

void TfrmProcessaBackup::setCaption(const QString &pCaption) { setWindowTitle(pCaption); }

void TfrmProcessaBackup::setStatus(const QString &pTexto)
{
    lblStatus->setText(pTexto);
    QApplication::processEvents();
}

QString TfrmProcessaBackup::status() const { return lblStatus->text(); }

void TfrmProcessaBackup::setMaximo(int pMaximo) { pbProgresso->setRange(0, qMax(0, pMaximo)); }

void TfrmProcessaBackup::setPosicao(int pPosicao) { pbProgresso->setValue(pPosicao); }

void TfrmProcessaBackup::avanca()
{
    if (pbProgresso->value() < pbProgresso->maximum())
        pbProgresso->setValue(pbProgresso->value() + 1);
}

void TfrmProcessaBackup::mostraProgresso()
{
    btnOK->setEnabled(false);
    pgcPaginas->setCurrentWidget(tshProgresso);
    setModal(false);
    show();
    QApplication::processEvents();
}

void TfrmProcessaBackup::mostraMensagem(const QString &pTexto)
{
    memMensagem->setPlainText(pTexto);
    pgcPaginas->setCurrentWidget(tshMensagem);
    btnOK->setEnabled(true);
}

std::function<void(TfrmProcessaBackup &)> &TfrmProcessaBackup::ExibeModal()
{
    static std::function<void(TfrmProcessaBackup &)> f;
    return f;
}

void TfrmProcessaBackup::exibeModal()
{
    if (ExibeModal()) {
        ExibeModal()(*this);
        return;
    }
    hide();
    exec();
}

void TfrmProcessaBackup::btnOKClick()
{
    if (isModal() && result() == 0 && testAttribute(Qt::WA_WState_Visible))
        accept();
    hide();
}

} // namespace tavir

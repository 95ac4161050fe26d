/*
 * Presents background work as an application-modal dialog, through the TAcompanhamento it shares
 * with that work. The factory registered by instala builds and shows it; atualiza then reads text
 * and counts from the shared object into the label and bar. Cancelling runs the other way: the
 * button, Esc and the window's close event end in reject, which records the request and leaves the
 * dialog open.
 */
#include "platform/ui/dialogo_trabalho.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

// Kilobytes are rounded up, so 1 byte reads as 1 KB and 1500 bytes give 2523 / 1024 = 2 KB.
QString tamanho(qint64 pBytes)
{
    if (pBytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(pBytes) / (1024.0 * 1024.0), 0, 'f', 1);
    return QStringLiteral("%1 KB").arg((pBytes + 1023) / 1024);
}

} // namespace

TDialogoTrabalho::TDialogoTrabalho(const QString &pTitulo, TAcompanhamento &pAcompanhamento, QWidget *pPai)
    : QDialog(pPai), m_acompanhamento(pAcompanhamento)
{
    setObjectName(QStringLiteral("frmTrabalho"));
    setWindowTitle(pTitulo);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *l = new QVBoxLayout(this);
    lblTexto = new QLabel(pTitulo, this);
    lblTexto->setObjectName(QStringLiteral("lblTexto"));
    lblTexto->setMinimumWidth(360);
    prbProgresso = new QProgressBar(this);
    prbProgresso->setObjectName(QStringLiteral("prbProgresso"));
    prbProgresso->setRange(0, 0);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    connect(btnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    l->addWidget(lblTexto);
    l->addWidget(prbProgresso);
    l->addWidget(btnCancelar, 0, Qt::AlignRight);
}

void TDialogoTrabalho::atualiza()
{
    // Once cancelled, the label must keep the text reject put there, so refreshes stop here.
    if (m_acompanhamento.cancelado())
        return;
    const QString texto = m_acompanhamento.texto();
    const qint64 feitos = m_acompanhamento.feitos(), total = m_acompanhamento.total();
    QString linha = texto.isEmpty() ? windowTitle() : texto;
    if (total > 0) {
        prbProgresso->setRange(0, 1000);
        // Thousandths keep large byte counts within the bar's int range: 512 of 2048 gives 250.
        // The clamp holds the bar at its end if more is done than was announced.
        prbProgresso->setValue(int(qBound(qint64(0), feitos * 1000 / total, qint64(1000))));
        linha += QStringLiteral(" (%1 de %2)").arg(tamanho(feitos), tamanho(total));
    }
    lblTexto->setText(linha);
}

void TDialogoTrabalho::reject()
{
    // The dialog stays until the work ends: Cancel asks, the work stops itself.
    m_acompanhamento.cancela();
    btnCancelar->setEnabled(false);
    lblTexto->setText(QStringLiteral("Cancelando..."));
}

void TDialogoTrabalho::closeEvent(QCloseEvent *e)
{
    // Accepting the event would hide the dialog while the work still runs.
    e->ignore();
    reject();
}

void TDialogoTrabalho::instala()
{
    apresentacaoTrabalho() = [](const QString &pTitulo, TAcompanhamento &a) -> std::unique_ptr<TApresentacaoTrabalho> {
        auto d = std::make_unique<TDialogoTrabalho>(pTitulo, a, QApplication::activeWindow());
        d->show();
        return d;
    };
}

} // namespace tavir

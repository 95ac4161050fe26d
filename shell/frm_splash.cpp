/*
 * Shows the start-up progress and steps aside for dialogs. The constructor makes the window an
 * event filter of the whole application; eventFilter then hides the splash at the first dialog
 * shown and brings it back when the last one closes. Start-up code reports its progress through
 * setStatus.
 */
#include "shell/frm_splash.h"

#include "platform/ui/barra_status.h"
#include "shell/imagem_produto.h"
#include "util/file_version_information.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tavir {

TfrmSplash *frmSplash = nullptr;

TfrmSplash::TfrmSplash(const TFileVersionInformation &pVersao, QWidget *pPai)
    : QDialog(pPai, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    auto *coluna = montaJanelaProduto(this, QStringLiteral("frmSplash"), pVersao.ProductName(), 180, QMargins(0, 0, 0, 0), 0);
    lblVersao = new QLabel(textoVersao(pVersao), this);
    lblVersao->setObjectName(QStringLiteral("lblVersao"));
    QFont f = lblVersao->font();
    f.setBold(true);
    lblVersao->setFont(f);
    lblVersao->setContentsMargins(8, 2, 8, 2);
    coluna->addWidget(lblVersao);
    dxStatusBar1 = new TBarraStatus(1, this);
    dxStatusBar1->setObjectName(QStringLiteral("dxStatusBar1"));
    dxStatusBar1->setTexto(0, QStringLiteral("Inicializando..."));
    coluna->addWidget(dxStatusBar1);
    qApp->installEventFilter(this);
}

bool TfrmSplash::eventFilter(QObject *pObjeto, QEvent *pEvento)
{
    const QEvent::Type tipo = pEvento->type();
    if (tipo != QEvent::Show && tipo != QEvent::Hide)
        return false;
    auto *janela = qobject_cast<QWidget *>(pObjeto);
    // Hiding or showing the splash sends these events too, so it has to skip itself.
    if (!janela || janela == this || !janela->isWindow() || janela->windowType() == Qt::ToolTip || janela->windowType() == Qt::Popup)
        return false;
    // A QPointer turns null when its window is destroyed; dropping those entries keeps a dead
    // dialog from holding the list non-empty.
    m_caixas.removeAll(nullptr);
    if (tipo == QEvent::Show) {
        if (!qobject_cast<QDialog *>(janela) || m_caixas.contains(janela))
            return false;
        m_caixas.append(janela);
        hide();
    } else if (m_caixas.removeAll(janela) > 0 && m_caixas.isEmpty()) {
        show();
    }
    return false;
}

QString TfrmSplash::textoVersao(const TFileVersionInformation &pVersao)
{
    return (pVersao.DebugBuild() || pVersao.PreRelease() ? QStringLiteral("PreRelease ") : QStringLiteral("Versão "))
        + pVersao.FileVersion();
}

void TfrmSplash::setStatus(const QString &pTexto)
{
    dxStatusBar1->setTexto(0, pTexto);
    // Start-up code runs without returning to the event loop, so the new text is painted only if
    // pending events are processed here.
    QCoreApplication::processEvents();
}

QString TfrmSplash::Status() const
{
    return dxStatusBar1->Texto(0);
}

} // namespace tavir

#include "shell/frm_splash.h"

#include "platform/ui/barra_status.h"
#include "shell/imagem_produto.h"
#include "util/file_version_information.h"

#include <QCoreApplication>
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
}

QString TfrmSplash::textoVersao(const TFileVersionInformation &pVersao)
{
    return (pVersao.DebugBuild() || pVersao.PreRelease() ? QStringLiteral("PreRelease ") : QStringLiteral("Versão "))
        + pVersao.FileVersion();
}

void TfrmSplash::setStatus(const QString &pTexto)
{
    dxStatusBar1->setTexto(0, pTexto);
    QCoreApplication::processEvents();
}

QString TfrmSplash::Status() const
{
    return dxStatusBar1->Texto(0);
}

} // namespace tavir

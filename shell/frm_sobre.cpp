/*
 * Builds the about box on the shared product window and stacks four labels under its picture. The
 * constructor stores the site before anything else, because both the link text and the later click
 * build the address from it.
 */
#include "shell/frm_sobre.h"

#include "shell/frm_splash.h"
#include "shell/imagem_produto.h"
#include "util/file_version_information.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace tavir {

TfrmSobre::TfrmSobre(const TFileVersionInformation &pVersao, const QString &pVersaoRegras, const QString &pRuf,
                     const QString &pSite, QWidget *pPai)
    : QDialog(pPai, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), m_site(pSite)
{
    auto *coluna = montaJanelaProduto(this, QStringLiteral("frmSobre"), pVersao.ProductName(), 130, QMargins(0, 0, 0, 4), 2);
    auto rotulo = [this, coluna](const QString &nome, const QString &texto) {
        auto *l = new QLabel(texto, this);
        l->setObjectName(nome);
        l->setContentsMargins(8, 0, 8, 0);
        coluna->addWidget(l);
        return l;
    };
    lblVersao = rotulo(QStringLiteral("lblVersao"), TfrmSplash::textoVersao(pVersao));
    QFont f = lblVersao->font();
    f.setBold(true);
    lblVersao->setFont(f);
    lblRegras = rotulo(QStringLiteral("lblRegras"), QStringLiteral("rgv ") + pVersaoRegras);
    lblRegraUF = rotulo(QStringLiteral("lblRegraUF"), QStringLiteral("ruf ") + pRuf);
    Label1 = rotulo(QStringLiteral("Label1"), m_site);
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The address and the visible text are both escaped because the label reads them as rich text,
    // where a raw ampersand or quote could break the link.
    Label1->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(enderecoSite().toHtmlEscaped(), m_site.toHtmlEscaped()));
    // The label emits linkActivated only while openExternalLinks is off, its default, so the click
    // goes through Label1Click.
    connect(Label1, &QLabel::linkActivated, this, [this] { Label1Click(); });
}

QString TfrmSobre::enderecoSite() const
{
    return QStringLiteral("http://") + m_site;
}

void TfrmSobre::Label1Click()
{
    QDesktopServices::openUrl(QUrl(enderecoSite()));
}

} // namespace tavir

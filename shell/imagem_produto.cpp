/*
 * Draws the product picture and lays out the window shared by the splash and the about box. The
 * picture is painted at run time for the height asked, and the returned layout already belongs to
 * the window.
 */
#include "shell/imagem_produto.h"

#include <QDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace tavir {

QPixmap imagemProduto(QSize pTamanho)
{
    QPixmap p(pTamanho);
    p.fill(Qt::white);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fundo(0, 0, 0, pTamanho.height());
    fundo.setColorAt(0, QColor(205, 231, 254));
    fundo.setColorAt(1, QColor(64, 120, 192));
    g.fillRect(p.rect(), fundo);
    QFont f = g.font();
    f.setBold(true);
    // A quarter of the height, but at least 12 pixels: 180 gives 45, 130 gives 32, and anything
    // under 48 gives 12.
    f.setPixelSize(qMax(12, pTamanho.height() / 4));
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("TAVIR"));
    return p;
}

QVBoxLayout *montaJanelaProduto(QDialog *pJanela, const QString &pObjeto, const QString &pTitulo, int pAlturaImagem,
                                QMargins pMargens, int pEspaco)
{
    pJanela->setObjectName(pObjeto);
    pJanela->setWindowTitle(pTitulo);
    pJanela->setFixedSize(375, 230);
    QPalette p = pJanela->palette();
    p.setColor(QPalette::Window, Qt::white);
    pJanela->setPalette(p);
    pJanela->setAutoFillBackground(true);
    auto *coluna = new QVBoxLayout(pJanela);
    coluna->setContentsMargins(pMargens);
    coluna->setSpacing(pEspaco);
    auto *imagem = new QLabel(pJanela);
    imagem->setObjectName(QStringLiteral("Image1"));
    imagem->setAlignment(Qt::AlignCenter);
    imagem->setPixmap(imagemProduto(QSize(375, pAlturaImagem)));
    // The stretch of 1 hands spare height to the picture, so widgets added later without stretch
    // stay at the bottom.
    coluna->addWidget(imagem, 1);
    return coluna;
}

} // namespace tavir

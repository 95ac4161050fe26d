#include "shell/imagem_produto.h"

#include <QLinearGradient>
#include <QPainter>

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
    f.setPixelSize(qMax(12, pTamanho.height() / 4));
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("TAVIR"));
    return p;
}

} // namespace tavir

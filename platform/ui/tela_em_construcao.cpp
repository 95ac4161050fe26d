/*
 * Puts one bold, centred caption in a dialog of fixed size; label and layout are children of the
 * dialog, which deletes them with itself.
 */
#include "platform/ui/tela_em_construcao.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavir {

TfrmTelaEmConstrucao::TfrmTelaEmConstrucao(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmTelaEmConstrucao"));
    setWindowTitle(QStringLiteral("Tela em construção"));
    setFixedSize(445, 180);
    auto *coluna = new QVBoxLayout(this);
    auto *rotulo = new QLabel(QStringLiteral("Tela em construção"), this);
    rotulo->setObjectName(QStringLiteral("Label1"));
    rotulo->setAlignment(Qt::AlignCenter);
    QFont f = rotulo->font();
    // Scaled from the label's own size: 10 points become 16.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    rotulo->setFont(f);
    coluna->addWidget(rotulo);
}

} // namespace tavir

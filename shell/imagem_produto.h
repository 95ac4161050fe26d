#pragma once

#include <QMargins>
#include <QPixmap>
#include <QSize>

class QDialog;
class QVBoxLayout;

namespace tavir {

//! The product's picture at that size: the name over the program's blue.
QPixmap imagemProduto(QSize pTamanho);

//! Dresses a 375 x 230 product window (splash, about): white, titled with the product, the picture of
//! that height on top; returns the column the window goes on filling below the picture.
QVBoxLayout *montaJanelaProduto(QDialog *pJanela, const QString &pObjeto, const QString &pTitulo, int pAlturaImagem,
                                QMargins pMargens, int pEspaco);

} // namespace tavir

#pragma once

#include <QPixmap>
#include <QSize>

namespace tavir {

//! The product's picture at that size: the name over the program's blue.
QPixmap imagemProduto(QSize pTamanho);

} // namespace tavir

#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

class QPainter;

namespace tavir {

//! The text drawn in a symbol's box when its payload does not fit a PDF417 symbol.
QString textoErroSimbolo();

//! A payload encoded as standard PDF417 (zint's compaction, automatic error correction).
struct TSimboloPDF417
{
    //! Columns of data codewords (1 to 30); 0 when the payload does not fit.
    int Colunas = 0;
    int Linhas = 0;
    //! zint's reason when it does not fit.
    QString Erro;
};

//! Encodes the payload with the column count that best fits the box (rows about three modules
//! high once stretched to it).
TSimboloPDF417 codificaPDF417(const QByteArray &pDados, QSizeF pCaixa);
//! Encodes again with those columns and fills the box with the symbol's bars.
void desenhaPDF417(QPainter &pPintor, const QRectF &pCaixa, const QByteArray &pDados, int pColunas);
//! Bytes zint's rectangles of the symbol take (to compare caching them with encoding again).
std::size_t bytesRetangulosPDF417(const QByteArray &pDados, int pColunas);

} // namespace tavir

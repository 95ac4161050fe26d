#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace tavir {

//! The text drawn in a symbol's box when its payload does not fit a PDF417 symbol.
QString textoErroSimbolo();

//! A payload encoded as standard PDF417 (zint's compaction, automatic error correction). A
//! payload longer than one symbol holds is cut into consecutive parts of equal length, one
//! symbol each, side by side in the box from left to right: read in that order and joined they
//! give the payload back.
struct TSimboloPDF417
{
    //! Columns of data codewords (1 to 30) of every part; 0 when the payload does not fit.
    int Colunas = 0;
    //! Rows of the tallest part.
    int Linhas = 0;
    //! Symbols the payload takes (1 when it fits one).
    int Partes = 1;
    //! zint's reason when it does not fit.
    QString Erro;
};

//! Most symbols a payload is cut into.
inline constexpr int kMaximoPartesPDF417 = 4;

//! Encodes the payload with the column count that best fits the box (rows about three modules
//! high once stretched to it), in as few parts as hold it.
TSimboloPDF417 codificaPDF417(const QByteArray &pDados, QSizeF pCaixa);
//! The payload's consecutive parts of equal length (the last one shorter), pPartes of them.
std::vector<QByteArray> partesPDF417(const QByteArray &pDados, int pPartes);
//! The box of part i of pPartes: the box's width shared, a quiet gap between two parts.
QRectF caixaPartePDF417(const QRectF &pCaixa, int i, int pPartes);
//! Draws every part of the payload in its own box.
void desenhaPartesPDF417(QPainter &pPintor, const QRectF &pCaixa, const QByteArray &pDados, int pColunas, int pPartes);
//! Encodes again with those columns and fills the box with the symbol's bars.
void desenhaPDF417(QPainter &pPintor, const QRectF &pCaixa, const QByteArray &pDados, int pColunas);
//! Bytes zint's rectangles of the symbol take (to compare caching them with encoding again).
std::size_t bytesRetangulosPDF417(const QByteArray &pDados, int pColunas);

} // namespace tavir

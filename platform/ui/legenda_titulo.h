#pragma once

#include <QHash>
#include <QString>

namespace tavir {

//! A caption that carries the legend of its codes ("Indicador do tipo de operação: 0 entrada;
//! 1 saída"): the caption before the legend and the meaning of each code. A caption without a
//! legend gives its whole text and no meanings.
struct TLegendaTitulo
{
    QString Titulo;
    QHash<QString, QString> Significados;

    static TLegendaTitulo de(const QString &pTitulo);
    //! The same, read once per caption (the cells of a column share it; the window's thread only).
    static const TLegendaTitulo &lida(const QString &pTitulo);
    //! The code with its meaning ("0 - entrada"); the text as it is when the legend does not know it.
    QString texto(const QString &pCodigo) const;
};

} // namespace tavir

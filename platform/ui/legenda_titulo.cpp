/*
 * Reads the legend of codes a column caption may carry and turns a cell's code into the code with
 * its meaning, keeping the captions already read in a cache.
 */
#include "platform/ui/legenda_titulo.h"

#include <QRegularExpression>
#include <QStringList>

namespace tavir {

TLegendaTitulo TLegendaTitulo::de(const QString &pTitulo)
{
    TLegendaTitulo l{pTitulo, {}};
    const qsizetype doisPontos = pTitulo.indexOf(QLatin1Char(':'));
    if (doisPontos <= 0)
        return l;
    // Each part "code meaning": a code of digits or capitals, then its words.
    static const QRegularExpression par(QStringLiteral("^\\s*([0-9A-Z]{1,3})\\s*[-=]?\\s+(\\S.*?)\\s*\\.?$"));
    QHash<QString, QString> significados;
    for (const QString &parte : pTitulo.mid(doisPontos + 1).split(QLatin1Char(';'))) {
        const QRegularExpressionMatch m = par.match(parte);
        // One part that does not fit leaves the whole caption as the title, with no meanings.
        if (!m.hasMatch())
            return l;
        significados.insert(m.captured(1), m.captured(2));
    }
    // Requires two distinct codes, so a lone "1 Compra" is no legend.
    if (significados.size() < 2)
        return l;
    // "Tipo: 1 Compra; 2 Venda" gives the title "Tipo" with 1 as Compra and 2 as Venda.
    l.Titulo = pTitulo.left(doisPontos).trimmed();
    l.Significados = std::move(significados);
    return l;
}

const TLegendaTitulo &TLegendaTitulo::lida(const QString &pTitulo)
{
    static QHash<QString, TLegendaTitulo> lidas;
    auto l = lidas.constFind(pTitulo);
    if (l == lidas.constEnd())
        l = lidas.insert(pTitulo, de(pTitulo));
    return *l;
}

QString TLegendaTitulo::texto(const QString &pCodigo) const
{
    const QString c = pCodigo.trimmed();
    const auto s = Significados.constFind(c);
    return s == Significados.constEnd() ? pCodigo : c + QStringLiteral(" - ") + *s;
}

} // namespace tavir

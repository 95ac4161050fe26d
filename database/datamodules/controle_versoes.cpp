/*
 * Decides whether a version reaches the minimum set in the object. Rules versions are compared as
 * one number, library versions part by part from the left, where the first difference decides.
 */
#include "database/datamodules/controle_versoes.h"

#include "platform/errors/errors.h"
#include "platform/format/numbers.h"

#include <QStringList>

namespace tavir {

// With a minimum of 3 and 63 the limit is 363, so 362 is refused and 400 accepted.
bool TControleXML::CompararXML(int VersaoDoXML) const noexcept
{
    return VersaoDoXML >= VersaoMinima * 100 + ReleaseMinima;
}

bool TControleXML::CompararXML(const QString &VersaoDoXML) const
{
    QString texto = VersaoDoXML;
    texto.remove(QLatin1Char('.'));
    int valor = 0;
    if (!format::tryStrToInt(texto, valor))
        return false;
    return CompararXML(valor);
}

QString TControleDLL::versaoMinima() const
{
    return QStringList{VersionMinimal, MinorVersionMinimal, ReleaseMinimal, BuildMinimal}.join(QLatin1Char('.'));
}

namespace {

// Parts split at "." where blanks separate as well; runs of separators give no empty parts.
QStringList partes(const QString &texto)
{
    QString t = texto;
    t.replace(QLatin1Char(' '), QLatin1Char('.'));
    return t.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

} // namespace

bool TControleDLL::CompararVersao(const QString &pVersaoDoDLL) const
{
    if (pVersaoDoDLL.trimmed().isEmpty())
        throw TavirError(QStringLiteral("Erro ao comparar versões."));
    const QString minima = versaoMinima();
    if (pVersaoDoDLL.trimmed() == minima.trimmed())
        return true;
    const QStringList dada = partes(pVersaoDoDLL);
    const QStringList minimo = partes(minima);
    // Refused before any part is converted; equal sizes also keep the loop within both lists.
    if (dada.size() != minimo.size())
        return false;
    for (qsizetype i = 0; i < dada.size(); ++i) {
        const int a = format::strToInt(dada[i]);
        const int b = format::strToInt(minimo[i]);
        if (a > b)
            return true;
        if (a < b)
            return false;
    }
    return true;
}

} // namespace tavir

/*
 * Measures how deeply an expression nests, in one pass without recursion, and words the message
 * for texts over the limit.
 */
#include "rules/erro_parser.h"

#include <algorithm>

namespace tavir {

QString mensagemAninhamentoExcessivo()
{
    return QStringLiteral("Aninhamento acima do limite de %1 níveis").arg(ProfundidadeMaximaExpressao);
}

int profundidadeAninhamento(const QString &pExpressao)
{
    int atual = 0;
    int maxima = 0;
    bool emTexto = false;
    for (const QChar c : pExpressao) {
        if (c == QLatin1Char('"')) {
            emTexto = !emTexto;
        } else if (emTexto) {
            continue;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            maxima = std::max(maxima, ++atual);
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
            // An unmatched closing mark cannot take the depth below 0, so ")((" still counts 2.
            atual = std::max(0, atual - 1);
        }
    }
    return maxima;
}

} // namespace tavir

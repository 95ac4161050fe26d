/*
 * Looks for the first non-space; an empty text counts as blank.
 */
#include "platform/text/blanks.h"

namespace tavir {

bool textoVazio(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

} // namespace tavir

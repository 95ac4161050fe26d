// The choice of the records whose lines go into the media index.

#include "reading/arquivo_gerado.h"

namespace tavir {

bool registroEhDoIndice(const QString &pIdRegistro)
{
    static const QString kIds = QStringLiteral(",0000,0001,0005,0007,0020,0025,0030,0035,0040,0045,0100,0120,9020,");
    if (!pIdRegistro.isEmpty() && !pIdRegistro.contains(QLatin1Char(',')) &&
        kIds.contains(QLatin1Char(',') + pIdRegistro + QLatin1Char(',')))
        return true;
    for (const char *parte : {"B4", "E3", "E5", "H020"})
        if (pIdRegistro.contains(QLatin1String(parte)))
            return true;
    return false;
}

} // namespace tavir

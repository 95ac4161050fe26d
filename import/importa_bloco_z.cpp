/*
 * Declares Z025 under Z020 and leaves Z050 and Z200 without a parent; the write steps name the
 * same ids in file order.
 */
#include "import/importa_bloco_z.h"

namespace tavir {

using enum TGuardaRegistro;

TImportaBlocoZ::TImportaBlocoZ()
    : TImportaBlocoColetado({
          {u"Z020", u"", Lista},
          {u"Z025", u"Z020", Colecao},
          {u"Z050", u"", Lista},
          {u"Z200", u"", Lista},
      })
{
}

void TImportaBlocoZ::PersisteBlocoZ()
{
    static const TPassoGravacao passos[] = {{u"Z020", {{u"Z025"}}}, {u"Z050"}, {u"Z200"}};
    for (const TPassoGravacao &passo : passos)
        GravaDocumentos(passo);
}

} // namespace tavir

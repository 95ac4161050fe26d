/*
 * Declares J100 and J150 under J005, and J930 under J900; the write steps repeat the same two
 * trees, so both lists have to change together.
 */
#include "import/importa_bloco_j.h"

namespace tavir {

using enum TGuardaRegistro;

TImportaBlocoJ::TImportaBlocoJ()
    : TImportaBlocoColetado({
          {u"J005", u"", Lista},
          {u"J100", u"J005", Colecao},
          {u"J150", u"J005", Colecao},
          {u"J900", u"", Lista},
          {u"J930", u"J900", Colecao},
      })
{
}

void TImportaBlocoJ::PersisteBlocoJ()
{
    static const TPassoGravacao passos[] = {
        {u"J005", {{u"J100"}, {u"J150"}}},
        {u"J900", {{u"J930"}}},
    };
    for (const TPassoGravacao &passo : passos)
        GravaDocumentos(passo);
}

} // namespace tavir

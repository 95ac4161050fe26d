/*
 * Declares the parent of each block B record for collection and the matching trees for writing, so
 * a new record id needs an entry in both tables.
 */
#include "import/importa_bloco_b.h"

namespace tavir {

using enum TGuardaRegistro;

TImportaBlocoB::TImportaBlocoB()
    : TImportaBlocoColetado({
          {u"B020", u"", Lista},
          {u"B025", u"B020", Colecao},
          {u"B030", u"", Lista},
          {u"B035", u"B030", Colecao},
          {u"B040", u"", Lista},
          {u"B045", u"B040", Colecao},
          {u"B050", u"", Lista},
          {u"B055", u"B050", Colecao},
          {u"B350", u"", Lista},
          {u"B400", u"", Lista},
          {u"B405", u"B400", Colecao},
          {u"B450", u"B400", Colecao},
          {u"B455", u"B400", Colecao},
          {u"B460", u"B455", Colecao},
          {u"B465", u"B460", Colecao},
          {u"B475", u"B455", Colecao},
          {u"B490", u"B455", Colecao},
          {u"B700", u"", Lista},
      })
{
}

void TImportaBlocoB::PersisteBlocoB()
{
    // The steps run in this order, parents before the branches nested in them. B400 goes deepest,
    // with four levels: B400, B455, B460, B465. B350 and B700 have no children, so their steps
    // carry no branches.
    static const TPassoGravacao passos[] = {
        {u"B020", {{u"B025"}}},
        {u"B030", {{u"B035"}}},
        {u"B040", {{u"B045"}}},
        {u"B050", {{u"B055"}}},
        {u"B350"},
        {u"B400", {{u"B405"}, {u"B450"}, {u"B455", {{u"B460", {{u"B465"}}}, {u"B475"}, {u"B490"}}}}},
        {u"B700"},
    };
    for (const TPassoGravacao &passo : passos)
        GravaDocumentos(passo);
}

} // namespace tavir

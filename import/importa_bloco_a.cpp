/*
 * Declares how the records of block A nest while they are collected and in which order the
 * finished trees are written, leaving both jobs to the base class.
 */
#include "import/importa_bloco_a.h"

namespace tavir {

using enum TGuardaRegistro;

TImportaBlocoA::TImportaBlocoA()
    : TImportaBlocoColetado({
          {u"A020", u"", Lista},
          {u"A035", u"A020", Unico},
          {u"A040", u"A020", Unico},
          {u"A045", u"A040", Colecao},
          {u"A050", u"A020", Colecao},
          {u"A055", u"A050", Colecao},
          {u"A200", u"A020", Colecao},
          {u"A300", u"", Lista},
          {u"A310", u"A300", Colecao},
          {u"A350", u"", Lista},
          {u"A355", u"A350", Mesclado},
          {u"A360", u"A350", Colecao},
          {u"A365", u"A360", Mesclado},
      })
{
}

// A355 and A365 have no step of their own: being Mesclado, their data is already part of the A350
// or A360 being written.
void TImportaBlocoA::PersisteBlocoA()
{
    // A bill is posted before its instalments; a transport row after its places.
    static const TPassoGravacao passos[] = {
        {u"A020", {{u"A035"}, {u"A040", {{u"A045"}}}, {u"A050", {{u"A055"}}, true}, {u"A200"}}},
        {u"A300", {{u"A310"}}},
        {u"A350", {{u"A360"}}},
    };
    for (const TPassoGravacao &passo : passos)
        GravaDocumentos(passo);
}

} // namespace tavir

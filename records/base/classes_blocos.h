#pragma once

#include "records/base/classe_registro.h"

#include <vector>

namespace tavir {

// The class table of each block (records/block<x>/); the catalogue reads them in this order.
const std::vector<TDefinicaoClasse> &classesBloco0();
const std::vector<TDefinicaoClasse> &classesBlocoC();
const std::vector<TDefinicaoClasse> &classesBlocoH();

//! Every block's class table, in catalogue order.
inline std::vector<const std::vector<TDefinicaoClasse> *> tabelasDeClasses()
{
    return {&classesBloco0(), &classesBlocoC(), &classesBlocoH()};
}

} // namespace tavir

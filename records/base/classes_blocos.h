#pragma once

#include "records/base/classe_registro.h"

#include <vector>

namespace tavir {

// The class table of each block (records/block<x>/); the catalogue reads them in this order.
const std::vector<TDefinicaoClasse> &classesBloco0();
const std::vector<TDefinicaoClasse> &classesBlocoA();
const std::vector<TDefinicaoClasse> &classesBlocoB();
const std::vector<TDefinicaoClasse> &classesBlocoC();
const std::vector<TDefinicaoClasse> &classesBlocoD();
const std::vector<TDefinicaoClasse> &classesBlocoELancamentos();
const std::vector<TDefinicaoClasse> &classesBlocoEApuracao();
const std::vector<TDefinicaoClasse> &classesBlocoF();
const std::vector<TDefinicaoClasse> &classesBlocoG();
const std::vector<TDefinicaoClasse> &classesBlocoH();
const std::vector<TDefinicaoClasse> &classesBlocoI();
const std::vector<TDefinicaoClasse> &classesBlocoJ();
const std::vector<TDefinicaoClasse> &classesBlocoZ();
const std::vector<TDefinicaoClasse> &classesBloco8();
const std::vector<TDefinicaoClasse> &classesBloco9();

//! Every block's class table, in catalogue order.
inline std::vector<const std::vector<TDefinicaoClasse> *> tabelasDeClasses()
{
    return {&classesBloco0(),         &classesBlocoA(), &classesBlocoB(),
            &classesBlocoC(),         &classesBlocoD(), &classesBlocoELancamentos(),
            &classesBlocoEApuracao(), &classesBlocoF(), &classesBlocoG(),
            &classesBlocoH(),         &classesBlocoI(), &classesBlocoJ(),
            &classesBlocoZ(),         &classesBloco8(), &classesBloco9()};
}

} // namespace tavir

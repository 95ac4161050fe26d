#pragma once

#include "records/base/classe_registro.h"

#include <vector>

namespace tavir {

//! The short names the class tables give the value kinds, and the access key's length.
namespace tipos_campo {
constexpr auto C = TTipoAtributo::Texto;
constexpr auto I = TTipoAtributo::Inteiro;
constexpr auto L = TTipoAtributo::Inteiro64;
constexpr auto R = TTipoAtributo::Real;
constexpr auto D = TTipoAtributo::Data;
//! An electronic document's access key.
constexpr int kTamanhoChaveNFe = 44;
} // namespace tipos_campo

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

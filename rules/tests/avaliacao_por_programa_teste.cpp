// The rule-language tests run a second time with the evaluation by node kinds: the variant sets
// TAVIR_TESTE_AVALIACAO_POR_PROGRAMA, and the program turns that evaluation on before any test.

#include "rules/exp_fzs.h"

#include <QtGlobal>

namespace {

const bool porPrograma = [] {
    const bool ligada = !qEnvironmentVariableIsEmpty("TAVIR_TESTE_AVALIACAO_POR_PROGRAMA");
    if (ligada)
        tavir::TExpFzs::defineAvaliacaoPorPrograma(true);
    return ligada;
}();

} // namespace

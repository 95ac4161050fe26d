// The rule-language tests run a second time with the evaluation by node kinds and a third time
// with the nodes' own evaluation alone, without the plans of the logical roots: the variants set
// TAVIR_TESTE_AVALIACAO_POR_PROGRAMA or TAVIR_TESTE_AVALIACAO_SEM_PLANOS, and the program turns
// that evaluation on before any test.

#include "rules/exp_fzs.h"

#include <QtGlobal>

namespace {

const bool porPrograma = [] {
    const bool ligada = !qEnvironmentVariableIsEmpty("TAVIR_TESTE_AVALIACAO_POR_PROGRAMA");
    if (ligada)
        tavir::TExpFzs::defineAvaliacaoPorPrograma(true);
    return ligada;
}();

const bool semPlanos = [] {
    const bool ligada = !qEnvironmentVariableIsEmpty("TAVIR_TESTE_AVALIACAO_SEM_PLANOS");
    if (ligada)
        tavir::TExpFzs::defineAvaliacaoPorPlanos(false);
    return ligada;
}();

} // namespace

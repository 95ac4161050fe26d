#include "records/base/classes_blocos.h"

namespace tavir {

// Block E entries.
const std::vector<TDefinicaoClasse> &classesBlocoELancamentos()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

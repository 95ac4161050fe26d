#include "records/base/classes_blocos.h"

namespace tavir {

// Block E ICMS and IPI ledgers.
const std::vector<TDefinicaoClasse> &classesBlocoEApuracao()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

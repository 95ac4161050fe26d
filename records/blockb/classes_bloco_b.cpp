#include "records/base/classes_blocos.h"

namespace tavir {

// Block B ISS entries and ledger.
const std::vector<TDefinicaoClasse> &classesBlocoB()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

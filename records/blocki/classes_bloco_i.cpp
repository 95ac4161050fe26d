#include "records/base/classes_blocos.h"

namespace tavir {

// Block I accounting book records.
const std::vector<TDefinicaoClasse> &classesBlocoI()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

#include "records/base/classes_blocos.h"

namespace tavir {

// Block A service documents.
const std::vector<TDefinicaoClasse> &classesBlocoA()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

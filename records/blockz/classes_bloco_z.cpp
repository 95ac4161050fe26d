#include "records/base/classes_blocos.h"

namespace tavir {

// Block Z payables and assets.
const std::vector<TDefinicaoClasse> &classesBlocoZ()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

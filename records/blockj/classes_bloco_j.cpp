#include "records/base/classes_blocos.h"

namespace tavir {

// Block J financial statements.
const std::vector<TDefinicaoClasse> &classesBlocoJ()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

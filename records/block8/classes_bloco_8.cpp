/*
 * Supplies an empty class table, so iterating over it visits no entry.
 */
#include "records/base/classes_blocos.h"

namespace tavir {

// Block 8 quadros.
const std::vector<TDefinicaoClasse> &classesBloco8()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

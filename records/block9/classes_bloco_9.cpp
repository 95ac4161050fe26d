#include "records/base/classes_blocos.h"

namespace tavir {

// Block 9 associated files and signatories.
const std::vector<TDefinicaoClasse> &classesBloco9()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

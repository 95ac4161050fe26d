#include "records/base/classes_blocos.h"

namespace tavir {

// Block D transport and communication documents.
const std::vector<TDefinicaoClasse> &classesBlocoD()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

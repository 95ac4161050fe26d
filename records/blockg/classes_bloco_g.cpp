#include "records/base/classes_blocos.h"

namespace tavir {

// Block G GIEF documents, ISS and STDA.
const std::vector<TDefinicaoClasse> &classesBlocoG()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

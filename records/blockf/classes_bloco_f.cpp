#include "records/base/classes_blocos.h"

namespace tavir {

// Block F print authorisations and fuel station.
const std::vector<TDefinicaoClasse> &classesBlocoF()
{
    static const std::vector<TDefinicaoClasse> tabela{};
    return tabela;
}

} // namespace tavir

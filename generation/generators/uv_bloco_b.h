#pragma once

#include "generation/uv_bloco.h"

namespace tavir {

//! Block B: the ISS ledger entries, the ISS apuração and the registered contracts. Only its record-id map: the block is never written whole, its
//! generators serve the validation of one document from its form.
class TuvBlocoB : public TuvBloco
{
public:
    explicit TuvBlocoB(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('B')) {}
    //! B020, B030, B040, B050, B350, B400 and B700 give their generators; any other id none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
};

} // namespace tavir

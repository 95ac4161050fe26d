#pragma once

#include "generation/uv_bloco.h"

namespace tavir {

//! Block Z: payables and receivables, results by movement type and the register of assets. Only its record-id map: the block is never written whole, its
//! generators serve the validation of one document from its form.
class TuvBlocoZ : public TuvBloco
{
public:
    explicit TuvBlocoZ(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('Z')) {}
    //! Z020, Z050 and Z200 give their generators; any other id none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
};

} // namespace tavir

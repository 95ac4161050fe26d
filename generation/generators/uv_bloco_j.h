#pragma once

#include "generation/uv_bloco.h"

namespace tavir {

//! Block J: the financial statements and the closing term. Only its record-id map: the block is never written whole, its
//! generators serve the validation of one document from its form.
class TuvBlocoJ : public TuvBloco
{
public:
    explicit TuvBlocoJ(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('J')) {}
    //! J005 and J900 give the statements generator; any other id none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
};

} // namespace tavir

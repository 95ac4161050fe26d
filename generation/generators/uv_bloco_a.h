#pragma once

#include "generation/uv_bloco.h"

namespace tavir {

//! Block A: the service documents (service invoices, simplified service invoices, service coupons). Only its record-id map: the block is never written whole, its
//! generators serve the validation of one document from its form.
class TuvBlocoA : public TuvBloco
{
public:
    explicit TuvBlocoA(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('A')) {}
    //! A020, A300 and A350 give their document generators; any other id none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
};

} // namespace tavir

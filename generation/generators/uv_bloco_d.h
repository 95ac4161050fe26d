#pragma once

#include "generation/uv_bloco.h"

namespace tavir {

//! Block D: the transport and communication documents. Only its record-id map: the block is never written whole, its
//! generators serve the validation of one document from its form.
class TuvBlocoD : public TuvBloco
{
public:
    explicit TuvBlocoD(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('D')) {}
    //! D020, D200, D260 and D400 give their document generators; any other id none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
};

} // namespace tavir

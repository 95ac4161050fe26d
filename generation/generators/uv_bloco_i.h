#pragma once

#include "generation/uv_bloco.h"

namespace tavir {

//! Block I: the accounting books. Only its record-id map: the block is never written whole, its
//! generators serve the validation of one document from its form.
class TuvBlocoI : public TuvBloco
{
public:
    explicit TuvBlocoI(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('I')) {}
    //! I010 gives the identification; I012, I030, I050, I075, I100, I150 and I200 their generators; any other id none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
};

} // namespace tavir

#pragma once

#include "generation/generators/uv_documento.h"
#include "generation/uv_bloco.h"

namespace tavir {

// The block C document generators (TuvDocNF, TuvDocNFVC, TuvDocCF, TuvDocNFEE): one row each of
// the block's declarative table.
const TClasseUtilValidacao &classeTuvDocNF();
const TClasseUtilValidacao &classeTuvDocNFVC();
const TClasseUtilValidacao &classeTuvDocCF();
const TClasseUtilValidacao &classeTuvDocNFEE();

//! Block C: only its record-id map (no operation writes block C whole).
class TuvBlocoC : public TuvBloco
{
public:
    explicit TuvBlocoC(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('C')) {}
    //! C020, C550, C600 and C700 give their document generators; any other id none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
};

} // namespace tavir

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

//! Block C: its record-id map, and its four document generators in file order for the file of
//! a whole period.
class TuvBlocoC : public TuvBloco
{
public:
    using TuvBloco::TuvBloco;
    explicit TuvBlocoC(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('C')) {}
    //! TuvDocNF, TuvDocNFVC, TuvDocCF and TuvDocNFEE, each over every document row.
    void gerarRegistrosBloco() override;
    static const TClasseBloco &classe();
    //! C020, C550, C600 and C700 give their document generators; any other id none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
};

} // namespace tavir

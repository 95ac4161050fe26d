#pragma once

#include "generation/generators/uv_documento.h"
#include "generation/uv_bloco.h"

namespace tavir {

//! The inventory generator (H020 with its details and totals).
const TClasseUtilValidacao &classeTuvInventario();

//! Block H: the inventories; its opening and closing records are the frame's.
class TuvBlocoH : public TuvBloco
{
public:
    using TuvBloco::TuvBloco;
    explicit TuvBlocoH(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('H')) {}
    void gerarRegistrosBloco() override;
    //! TuvInventario for H020; none for any other id.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
    static const TClasseBloco &classe();
};

} // namespace tavir

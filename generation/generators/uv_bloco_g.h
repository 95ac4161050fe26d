#pragma once

#include "generation/generators/uv_documento.h"
#include "generation/uv_bloco.h"

namespace tavir {

// The block G generators: the GIEF form (G025 to G460) and the STDA declarations (G600 to G625).
const TClasseUtilValidacao &classeTuvGIEFDocumento();
const TClasseUtilValidacao &classeTuvGIEFCupomRegistrado();
const TClasseUtilValidacao &classeTuvGIEFMapaResumo();
const TClasseUtilValidacao &classeTuvGIEFISSNaturezaOperacao();
const TClasseUtilValidacao &classeTuvGIEFISSValorAliquota();
const TClasseUtilValidacao &classeTuvGIEFISSOperacoesMunicipio();
const TClasseUtilValidacao &classeTuvGIEFISSTotalAquisPrest();
const TClasseUtilValidacao &classeTuvGIEFISSSaldoApurado();
const TClasseUtilValidacao &classeTuvGIEFISSObrigacaoRecFilial();
const TClasseUtilValidacao &classeTuvGIEFISSObrigacaoRecolher();
const TClasseUtilValidacao &classeTuvGIEFISSValorRetidoTomador();
const TClasseUtilValidacao &classeTuvGIEFICMSConsolidadoCFOP();
const TClasseUtilValidacao &classeTuvGIEFICMSTotalEntradaSaida();
const TClasseUtilValidacao &classeTuvGIEFICMSSaldoApuracao();
const TClasseUtilValidacao &classeTuvGIEFICMSTotalAjuApuracao();
const TClasseUtilValidacao &classeTuvGIEFICMSTotalObrigacaoRec();
const TClasseUtilValidacao &classeTuvGIEFICMSInterEstadualES();
const TClasseUtilValidacao &classeTuvGIEFSTDADA();
const TClasseUtilValidacao &classeTuvGIEFSTDAAT();
const TClasseUtilValidacao &classeTuvGIEFSTDAST();
//! The G610 of a substitute UF's file: that UF's totals where filled, and its first G615 only.
const TClasseUtilValidacao &classeTuvGIEFSTDAAT_OutraUF();
//! The G620 of a substitute UF's file: that UF's ST totals where filled, and every G625 of it.
const TClasseUtilValidacao &classeTuvGIEFSTDAST_OutraUF();

//! Block G: G001 and G020 from the period's identification, the GIEF generators, then G600,
//! G610 and G620, or in a substitute UF's file the two per-UF STDA generators and no G600.
class TuvBlocoG : public TuvBloco
{
public:
    using TuvBloco::TuvBloco;
    explicit TuvBlocoG(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('G')) {}
    void gerarRegistrosBloco() override;
    //! G020 gives the identification; each GIEF and STDA record its generator; any other none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
    static const TClasseBloco &classe();

private:
    //! The four G625 lines of zeros of the substitute UF, under the G620 just written.
    void linhasZeradasST();
};

} // namespace tavir

#pragma once

#include "generation/generators/uv_documento.h"
#include "generation/uv_bloco.h"

namespace tavir {

// The block E generators: the ledger entries of goods, consumer-sale, Z-reduction, summary-map,
// utility-supply, transport-service and ticket documents, and the ICMS and IPI apurações.
const TClasseUtilValidacao &classeTuvLancNF();
const TClasseUtilValidacao &classeTuvLancNFVC();
const TClasseUtilValidacao &classeTuvLancCFReducaoZ();
const TClasseUtilValidacao &classeTuvLancMR();
const TClasseUtilValidacao &classeTuvLancNFFornecimento();
const TClasseUtilValidacao &classeTuvLancServTransp();
const TClasseUtilValidacao &classeTuvLancBilhete();
const TClasseUtilValidacao &classeTuvICMSPeriodoApuracao();
const TClasseUtilValidacao &classeTuvIPIPeriodoApuracao();

//! Block E: its opening record always carries IND_DAD "0" and, ahead of the first document,
//! the seven E003 field-definition lines.
class TuvBlocoE : public TuvBloco
{
public:
    using TuvBloco::TuvBloco;
    explicit TuvBlocoE(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('E')) {}
    //! E001 with IND_DAD "0" whatever was asked; the E003 lines only when "0" was asked.
    void adicionaAberturaBloco(QChar pBloco, QChar pIndDad) override;
    //! One E003 line (UF "DV") through the obligation.
    void adicionaRegistroE003(const QString &pLinNom, const QString &pCampoIni, const QString &pQtdCampo);
    //! The nine generators in file order.
    void gerarRegistrosBloco() override;
    //! The generator of a block E document record id, or none (E026 included).
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
    static const TClasseBloco &classe();
};

} // namespace tavir

#pragma once

#include "generation/generators/uv_documento.h"
#include "generation/uv_bloco.h"

namespace tavir {

// The quadro generators of the state's monthly form.
const TClasseUtilValidacao &classeTuvQVA();
const TClasseUtilValidacao &classeTuvQAB();
//! QCC: IND_QCA from its first accumulated-credit row; rows without a positive value are left
//! out with their dependents.
const TClasseUtilValidacao &classeTuvQCC();
const TClasseUtilValidacao &classeTuvQVC();
const TClasseUtilValidacao &classeTuvQAF();

//! The incentive-programme quadro: 8500 and, only when that line was written, its benefits,
//! entries and apurações; with two reduced variants for validating E026 entries and benefits.
class TuvQAF : public TuvDocumento
{
public:
    explicit TuvQAF(TContextoZET *pContexto);
    //! 8001, 8500 and, when 8500 was written, the 8505 and 8530 trees, then 8990.
    std::unique_ptr<TZetReg> gerarClasseZetE026();
    //! 8001, 8500 and, when 8500 was written, the 8505 tree, then 8990.
    std::unique_ptr<TZetReg> gerarClasseZet8505();
};

//! Block 8: QVA, QAB, QCC, QVC and QAF in that order; 8001 carries UF "DV".
class TuvBloco8 : public TuvBloco
{
public:
    using TuvBloco::TuvBloco;
    explicit TuvBloco8(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('8')) {}
    void gerarRegistrosBloco() override;
    //! 8020, 8100, 8160, 8300 and 8500 give their generators; any other id none.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
    static const TClasseBloco &classe();
};

} // namespace tavir

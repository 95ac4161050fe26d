#pragma once

#include "generation/generators/uv_documento.h"
#include "generation/uv_bloco.h"

namespace tavir {

// The block F generators; they serve the validation of one document from its form.
//! F025 under an F020 header when framed.
const TClasseUtilValidacao &classeTuvSolicitacaoImpressao();
//! One pump (F205).
const TClasseUtilValidacao &classeTuvCadastroBomba();
//! A fuel item: every pump of the period ahead of its F210, under an F200 header when framed.
const TClasseUtilValidacao &classeTuvCombustivel();
//! A vehicle movement (F255); while it is being edited, under an F250 header and between the
//! markers.
const TClasseUtilValidacao &classeTuvVeiculoMovimentacao();

//! The vehicle movement generator.
class TuvVeiculoMovimentacao : public TuvDocumento
{
public:
    explicit TuvVeiculoMovimentacao(TContextoZET *pContexto);
    std::unique_ptr<TZetReg> gerarClasseZet(bool pGerarInicioFimBloco) override;
};

//! Block F: only its record-id map (block F is never written whole).
class TuvBlocoF : public TuvBloco
{
public:
    explicit TuvBlocoF(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('F')) {}
    //! F020, F200 and F250 give the identification; F025, F205, F210 and F255 their generators.
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
};

} // namespace tavir

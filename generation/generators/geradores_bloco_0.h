#pragma once

#include "generation/generators/uv_documento.h"

namespace tavir {

// The generator classes of block 0's registries, of the identification and of block 9's
// associated files, each one row of a declarative table served by TuvDocumento.
const TClasseUtilValidacao &classeTuvParticipante();
const TClasseUtilValidacao &classeTuvProduto();
const TClasseUtilValidacao &classeTuvNaturezaOperacao();
const TClasseUtilValidacao &classeTuvObservacao();
const TClasseUtilValidacao &classeTuvArquivoAssociado();
const TClasseUtilValidacao &classeTuvIdentificacao();
const TClasseUtilValidacao &classeTuvIdentificacao_OutraUF();

//! The identification records of block 0 that follow 0001 (0002 to 0120); gerarClasseZet
//! returns the period's TIdentificacao and never writes an opening or closing record.
class TuvIdentificacao : public TuvDocumento
{
public:
    explicit TuvIdentificacao(TContextoZET *pContexto);
    std::unique_ptr<TZetReg> gerarClasseZet(bool pGerarInicioFimBloco) override;
    //! The identification object of the last run (owned by whoever took gerarClasseZet's result).
    TRegistroDeclarado *Identificacao() const noexcept { return fIdentificacao; }

protected:
    TuvIdentificacao(TContextoZET *pContexto, const TDefinicaoGerador &pDefinicao);

private:
    TRegistroDeclarado *fIdentificacao = nullptr;
};

//! The identification of the file of one substitute UF: only that UF's 0002.
class TuvIdentificacao_OutraUF : public TuvIdentificacao
{
public:
    TuvIdentificacao_OutraUF(TContextoZET *pContexto, const QString &pUF);
    const QString &UF() const noexcept { return ValorCriacao(); }
};

} // namespace tavir

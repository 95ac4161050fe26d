#pragma once

#include "reports/books/livro_observacao.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

namespace tavir {

class TColecaoForms;

//! The window of the book of observations ("Registro de Observações (RO)").
class TrptLivroObservacao : public TComLivroObservacao<TrptGenLivroRodape>
{
public:
    TrptLivroObservacao(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
};

//! Makes the window of the book of observations available to the catalogue (entry 122).
void registraLivrosObservacao(TColecaoForms &pColecao);

} // namespace tavir

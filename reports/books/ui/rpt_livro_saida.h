#pragma once

#include "reports/books/livro_saida.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

namespace tavir {

class TColecaoForms;

//! The window of the book of exits ("Livro Registro de Saída").
class TrptLivroSaida : public TComLivroSaida<TrptGenLivroRodape>
{
public:
    TrptLivroSaida(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
};

//! Makes the windows of the books of exits available to the catalogue (entry 116).
void registraLivrosSaida(TColecaoForms &pColecao);

} // namespace tavir

#pragma once

#include "reports/books/livro_entrada.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

namespace tavir {

class TColecaoForms;

//! The window of the book of entries ("Livro Registro de Entrada").
class TrptLivroEntrada : public TComLivroEntrada<TrptGenLivroRodape>
{
public:
    TrptLivroEntrada(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
};

//! Makes the windows of the books of entries available to the catalogue (entry 114).
void registraLivrosEntrada(TColecaoForms &pColecao);

} // namespace tavir

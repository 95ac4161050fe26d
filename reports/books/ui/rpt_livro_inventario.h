#pragma once

#include "reports/books/impressao_inventario.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

namespace tavir {

class TColecaoForms;

//! The window of the inventory book ("Livro Registro de Inventário"): prepared at its first show
//! ("Não existem dados para impressão." and the window closes when the period has no items),
//! previewed or printed once; closing it frees the shared sheet counters.
class TrptLivroInventario : public TComLivroInventario<TrptGenLivroRodape>
{
public:
    TrptLivroInventario(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

protected:
    void closeEvent(QCloseEvent *e) override;
};

//! Makes the window of the inventory book available to the catalogue (entry 115).
void registraLivrosInventario(TColecaoForms &pColecao);

} // namespace tavir

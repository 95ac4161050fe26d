#pragma once

#include "reports/books/registro_veiculos.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

namespace tavir {

class TColecaoForms;

//! The window of the vehicle register ("Livro Registro de Veículos").
class TrptRegistroVeiculos : public TComRegistroVeiculos<TrptGenLivroRodape>
{
public:
    TrptRegistroVeiculos(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    //! The book base's preparation; a period without movements says "Não existem dados para
    //! impressão." and the window closes.
    void FormPaint() override;
};

//! Makes the vehicle register's window available to the catalogue (entry 118).
void registraRegistroVeiculos(TColecaoForms &pColecao);

} // namespace tavir

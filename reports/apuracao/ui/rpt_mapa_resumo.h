#pragma once

#include "reports/apuracao/mapa_resumo.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

namespace tavir {

class TColecaoForms;

//! The window of the ECF summary map.
class TrptMapaResumo : public TrptGenLivroRodape
{
    Q_OBJECT
public:
    TrptMapaResumo(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    void Geracao(QString &Campo, QString &Valor, QString &Indice) override { Mapa.Geracao(Campo, Valor, Indice); }
    void GeracaoCdgBarra() override { Mapa.GeracaoCdgBarra(); }

    TMapaResumo Mapa;
};

//! Makes the summary maps' windows available to the catalogue.
void registraMapasResumo(TColecaoForms &pColecao);

} // namespace tavir

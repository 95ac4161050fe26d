#pragma once

#include "reports/apuracao/guia_giam.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

namespace tavir {

class TColecaoForms;

//! The window of the state's monthly form: it prepares the identification sheet and the six
//! sheets that follow it at its first show, then previews or prints the eight reports once and
//! closes.
class TrptGIAM final : public TrptGenLivroRodape
{
    Q_OBJECT
public:
    //! pRelogio dates the incentive decrees (today when empty).
    TrptGIAM(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr, std::function<QDate()> pRelogio = {});

    void Geracao(QString &Campo, QString &Valor, QString &Indice) override { Guia.Geracao(Campo, Valor, Indice); }
    //! The identification sheet writes no payload of its own.
    void GeracaoCdgBarra() override {}
    void montaRelatorio(TRelatorio &pRelatorio) override { Guia.montaRelatorio(pRelatorio); }
    void compoe(TRelatorioComposto &pComposto, TRelatorio &pLivro) override { Guia.compoe(pComposto, pLivro); }

    TGuiaGIAM Guia;
};

//! Makes the monthly form's window available to the catalogue (entry 121).
void registraGuiaGiam(TColecaoForms &pColecao);

} // namespace tavir

#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TColecaoForms;

//! "Tabela de Padrões de Codificação Fiscal e Contábil para MR-ECF" (menu code 212): the
//! preponderant CFOPs of each day of the period for the Z reductions, the consumer sale notes
//! and the tickets. The days are written when the period is read; here only their CFOPs change.
class TfrmCFOPDiario : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmCFOPDiario(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmCFOPDiario() override;

    //! The CFOPs a Z reduction's day may take (with 0).
    static const QList<int> &cfopsECF();

    TPadraoLancamento Padrao;
    TDBEdit *dbdData = nullptr;
    TDBLookupComboBox *dlcCFOP_ECF = nullptr, *dlcCFOP_NFVC = nullptr, *dlcCFOP_BILHETE = nullptr;

    void dtsGenericoStateChange() override;
    void NavItemNovoClick() override;
    bool ValidaRegistroEmEdicao() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void restringeECF();
    void liberaECF();
};

//! Makes the form available to its catalogue entry.
void registraFormCFOPDiario(TColecaoForms &pColecao);

} // namespace tavir

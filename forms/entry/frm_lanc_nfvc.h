#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The batches of consumer sale notes (record E050) with their partial values and observation: a
//! batch is not saved without partial value, its operation follows the first partial value's
//! CFOP and its exempt and other ICMS values are split over the partial values.
class TfrmLancNfvc : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancNfvc(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmLancNfvc() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeNUM_LCTO, *dbeDT_DOC, *dbeCOD_MOD, *dbeSER, *dbeSUB, *dbeNUM_DOC_INI, *dbeNUM_DOC_FIN, *dbeQTD_CANC, *dbeVL_CONT,
        *dbeVL_BC_ICMS, *dbeVL_ICMS, *dbeVL_ISNT_ICMS, *dbeVL_OUT_ICMS;
    TDBLookupComboBox *dlcCOP, *dlcCOD_MOD;
    QWidget *pnlFilhos;

    TDataSet *valoresParciais() const;

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void travaControles();
    bool m_mostrado = false;
};

//! One partial value of a consumer-note batch (record E055) per CFOP and rate: the exit CFOPs of
//! model "02"; a new one takes the period's daily sales-note CFOP for the batch's date.
class TfrmLancNfvcValorParcial : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmLancNfvcValorParcial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmLancNfvcValorParcial() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCFOP, *dbeVL_CONT_P, *dbeVlBcIcmsP, *dbeAliqIcms, *dbeVlIcmsP, *dbeVL_ISNT_ICMS_P, *dbeVL_OUT_ICMS_P, *dbeIndImun;
    TDBLookupComboBox *dlcCFOP, *dlcIndImun;

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void configuraEditores();
    bool m_mostrado = false;
};

} // namespace tavir

#pragma once

#include "forms/entry/eventos_emprestados.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The Z reductions of the cash registers (record E060) with their partial values and
//! observation: the gross and net sales and the ICMS totals are recomputed as the reduction is
//! typed and as each partial value is saved or deleted (the shared partial-value dataset's own
//! handlers run first and are given back when the form closes).
class TfrmLancCFReducaoZ : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancCFReducaoZ(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmLancCFReducaoZ() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCOD_MOD, *dbeECF_FAB, *dbeECF_CX, *dbeCRO, *dbeCRZ, *dbeNUM_DOC_INI, *dbeNUM_DOC_FIN, *dbeDT_DOC, *dbeGT_INI, *dbeGT_FIN,
        *dbeVL_BRT, *dbeVL_CANC_ICMS, *dbeVL_DESC_ICMS, *dbeVL_ACMO_ICMS, *dbeVL_OP_ISS, *dbeVL_LIQ, *dbeVL_BC_ICMS, *dbeVL_ICMS,
        *dbeVL_ST, *dbeVL_NT, *dbeVL_ISN;
    TDBLookupComboBox *dlcCOD_MOD;
    QWidget *pnlFilhos;

    //! The model of the menu code (47 "2D", 97 "02", 187 "2E"); empty for another code.
    QString Codigo() const;
    TDataSet *valoresParciais() const;
    //! The reduction's derived values from its fields and partial values (not re-entered).
    void Recalcular();
    bool Recalculando() const noexcept { return m_atualizando; }

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void travaControles();
    void devolveEventos();
    bool m_mostrado = false;
    bool m_atualizando = false;
    TDataSet *m_e065 = nullptr;
    TEventosEmprestados m_eventosE065;
};

//! One partial value of a Z reduction (record E065) per CFOP and rate: its ICMS follows its base
//! and rate; a new one takes the period's daily CFOP for the reduction's date.
class TfrmLancCFReducaoZVlParcial : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmLancCFReducaoZVlParcial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmLancCFReducaoZVlParcial() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCFOP, *dbeVL_BC_ICMS_P, *dbeALIQ_ICMS, *dbeVL_ICMS_P, *dbeIND_IMUN;
    TDBLookupComboBox *dlcCFOP, *dlcIND_IMUN;

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_mostrado = false;
};

} // namespace tavir

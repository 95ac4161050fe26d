#pragma once

#include "forms/entry/calculos/calculos_documentos.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! One partial value of a supply note (record E105) per CFOP and rate, edited inside the note's
//! edit: the CFOPs of the side and of the note's model; on the entry side the period's fuel rule
//! over the fuel indicator. Its ISS, ICMS-ST, exempt and other shares come from the note.
class TfrmLancNFFornecimentoVlParc : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmLancNFFornecimentoVlParc(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai = nullptr);
    ~TfrmLancNFFornecimentoVlParc() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCFOP, *dbeVL_BC_ICMS_P, *dbeALIQ_ICMS, *dbeVL_ICMS_P, *dbeVL_CONT_P, *dbeIND_PETR = nullptr, *dbeVL_OP_ISS_P,
        *dbeVL_ICMS_ST_P, *dbeVL_ISNT_ICMS_P, *dbeVL_OUT_ICMS_P;
    TDBLookupComboBox *dlcCFOP, *dlcIND_PETR = nullptr;

    bool Saida() const noexcept { return m_saida; }
    //! The fuel rule (entry side): the codes offered, the indicator and the editors.
    void AtIndPetr();
    //! Leaving the CFOP lookup: the fuel rule, then the indicator 0 for a period without fuels.
    void dlcCFOPExit();
    const lancamento::TRegraCombustivelFornecimento &RegraCombustivel() const noexcept { return m_regra; }

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void configuraEditores();
    bool m_saida;
    bool m_mostrado = false;
    lancamento::TRegraCombustivelFornecimento m_regra;
};

class TfrmLancNFFornecimentoVlParc_Entrada : public TfrmLancNFFornecimentoVlParc
{
    Q_OBJECT
public:
    TfrmLancNFFornecimentoVlParc_Entrada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmLancNFFornecimentoVlParc(pDM, pCombos, false, pPai)
    {
    }
};

class TfrmLancNFFornecimentoVlParc_Saida : public TfrmLancNFFornecimentoVlParc
{
    Q_OBJECT
public:
    TfrmLancNFFornecimentoVlParc_Saida(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmLancNFFornecimentoVlParc(pDM, pCombos, true, pPai)
    {
    }
};

} // namespace tavir

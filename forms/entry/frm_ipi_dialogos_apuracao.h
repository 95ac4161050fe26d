#pragma once

#include "forms/entry/calculos/calculos_apuracao.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TDM;
class TDMCombos;

//! One adjustment of the IPI apuração (record E550), opened by the apuração form and its view: the
//! label of the code says which kind of adjustment the tab takes.
class TFrmIPIApuracaoAjuste : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmIPIApuracaoAjuste(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmIPIApuracaoAjuste() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeCOD_AJ, *dbeVL_AJ, *dbeNUM_DOC, *dbeDESCR_AJ;
    TDBLookupComboBox *dlcCOD_AJ, *dlcIND_DOC;
    QLabel *lblAjuste = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! One obligation to pay of the IPI apuração (record E560), with the apuração's debit balance shown
//! beside it for reference.
class TFrmIPIObrigacoesRecolher : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmIPIObrigacoesRecolher(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmIPIObrigacoesRecolher() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeCOD_OR_IPI, *dbePER_REF, *dbeCOD_REC_IPI, *dbeVL_IPI_REC, *dbdDT_VCTO, *dbeNUM_DOC, *dbeDESCR_AJ;
    TDBLookupComboBox *dlcCOD_REC_IPI, *dlcIND_DOC;
    //! "Saldo Devedor" of the apuração header (T396_VL_016), never typed.
    TDBEdit *dbeVL_016;

    //! Entering the obligation code keeps the balance disabled.
    void dbeCOD_OR_IPIEnter();

protected:
    void showEvent(QShowEvent *e) override;

private:
    //! The header the balance is read from: the open apuração form's, else the data module's.
    void ligaSaldo();
    TDataSource m_fonteSaldo;
    bool m_mostrado = false;
};

} // namespace tavir

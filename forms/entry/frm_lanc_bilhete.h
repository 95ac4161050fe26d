#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The batches of passenger tickets the taxpayer issued (record E140): the model comes from the
//! menu code, the CFOP from the period's daily CFOP table for the batch's date and the operation
//! from the CFOP when the batch is saved.
class TfrmLancBilhete : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancBilhete(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmLancBilhete() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCOD_MOD, *dbeSER, *dbeSUB, *dbeNUM_DOC_INI, *dbeNUM_DOC_FIN, *dbeQTD_CANC, *dbeDT_DOC, *dbeCFOP, *dbeCOD_MUN_SERV,
        *dbeVL_CONT, *dbeVL_BC_ICMS, *dbeALIQ_ICMS, *dbeVL_ICMS, *dbeVL_ISNT_ICMS, *dbeVL_OUT_ICMS;
    TDBLookupComboBox *dlcCOD_MOD, *dlcCOP, *dlcCFOP;
    QLineEdit *txtCOD_MUN_SERV;

    //! The ticket model of the menu code ("14", "16", "13", "15", "30"); empty for another code.
    QString modeloDoCodigo() const;
    //! The date changed: the daily ticket CFOP of the new date (kept when the day has none).
    void dbeDT_DOCChange();

    void NavItemNovoClick() override;
    void NavItemConfirmarClick() override;
    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_mostrado = false;
};

} // namespace tavir

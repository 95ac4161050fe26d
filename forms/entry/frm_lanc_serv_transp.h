#pragma once

#include "forms/entry/calculos/calculos_documentos.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <optional>

class QGroupBox;
class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The transport service documents (record E120), one row per document with its own CFOP and
//! observation: the model, side and issuer come from the menu code, the model and CFOP lists are
//! restricted to the model, the operation follows the CFOP, and the exit daily movement summary
//! takes its CFOP from the period's daily CFOP table.
class TfrmLancServTransp : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancServTransp(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai = nullptr);
    ~TfrmLancServTransp() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCOD_MOD, *dbeSER, *dbeSUB, *dbeNUM_DOC, *dbeCHV_CTE, *dbeCOD_SIT, *dbeNUM_LCTO, *dbdDT_DOC, *dbdDT_EMIS = nullptr,
        *dbeCFOP, *dbeIND_PGTO, *dbeCOD_MUN_SERV, *dbeCOD_PART, *dbeVL_CONT, *dbeVL_BC_ICMS, *dbeALIQ_ICMS, *dbeVL_ICMS,
        *dbeVL_ICMS_ST, *dbeVL_ISNT_ICMS, *dbeVL_OUT_ICMS;
    TDBLookupComboBox *dlcCOD_MOD, *dlcCOD_SIT, *dlcCFOP, *dlcCOP, *dlcIND_PGTO;
    QLineEdit *txtCOD_MUN_SERV;
    TCaixasParticipante Participante;
    //! The group of the document's own fields.
    QGroupBox *GroupBox5;

    bool Saida() const noexcept { return m_saida; }
    std::optional<lancamento::TTipoTransporte> tipo() const { return lancamento::tipoTransporte(Padrao.codigoMenu()); }

    //! The model list to the menu code's model and the CFOP list to that model on the form's side.
    void RestringirListas();
    //! Entry side: the side and the operation of the typed CFOP (a CFOP without operation keeps it).
    void AtualizarCOP();
    //! Exit movement summary (36): the CFOP of the daily table for the document's date.
    void dbdDT_DOCChange();
    void AtualizarCompanheiros();
    //! The group "Documento" double-clicked: the dataset's current filter expression in a box.
    void GroupBox5DblClick();

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void configuraControles();
    bool resumoDiario() const;
    bool m_saida;
    bool m_mostrado = false;
};

class TfrmLancServTransp_Entrada : public TfrmLancServTransp
{
    Q_OBJECT
public:
    TfrmLancServTransp_Entrada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr) : TfrmLancServTransp(pDM, pCombos, false, pPai) {}
};

class TfrmLancServTransp_Saida : public TfrmLancServTransp
{
    Q_OBJECT
public:
    TfrmLancServTransp_Saida(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr) : TfrmLancServTransp(pDM, pCombos, true, pPai) {}
};

} // namespace tavir

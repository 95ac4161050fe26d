#pragma once

#include "forms/entry/calculos/calculos_documentos.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <optional>

class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The supply and communication notes and the energy notes (record E100) with their partial
//! values and observation: the model and side come from the menu code, the ICMS base and ICMS are
//! typed on the note, and its ISS, ICMS-ST, exempt and other values are split over the partial
//! values on saving. On the entry side the entry date may not precede the issue date; on the
//! exit side some consumption classes give the note its number.
class TfrmLancNFFornecimento : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancNFFornecimento(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai = nullptr);
    ~TfrmLancNFFornecimento() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCOD_MOD, *dbeSER, *dbeSUB, *dbeCOD_CONS, *dbeNUM_DOC, *dbeQTD_DOC, *dbeQTD_CANC, *dbeCOD_SIT, *dbeNUM_LCTO,
        *dbeDT_DOC, *dbeDT_EMIS = nullptr, *dbeCOD_MUN_SERV, *dbeCOD_PART, *dbeVL_CONT, *dbeVL_OP_ISS, *dbeVL_BC_ICMS, *dbeVL_ICMS,
        *dbeVL_ICMS_ST, *dbeVL_ISNT_ICMS, *dbeVL_OUT_ICMS;
    TDBLookupComboBox *dlcCOD_MOD, *dlcCOD_CONS, *dlcCOD_SIT, *dlcCOP;
    QLineEdit *txtCOD_MUN_SERV;
    TCaixasParticipante Participante;
    QWidget *pnlFilhos;

    bool Saida() const noexcept { return m_saida; }
    //! The kind of the menu code the form was opened with.
    std::optional<lancamento::TTipoFornecimento> tipo() const { return lancamento::tipoFornecimento(Padrao.codigoMenu()); }
    TDataSet *valoresParciais() const;

    //! The date-order check on leaving the entry-date (pEditor dbeDT_DOC) or issue-date editor:
    //! false, with the editor's message and the focus back on it, when the entry date is earlier.
    bool verificaDatas(TDBEdit *pEditor);
    //! The exit side's consumption class: a class of the menu code's list gives the number.
    void classeConsumoAlterada(const QString &pClasse);
    //! The participant boxes and the municipality's description of the current row.
    void AtualizarCompanheiros();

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
    void configuraControles();
    void liberaModelos();
    bool m_saida;
    bool m_mostrado = false;
};

class TfrmLancNFFornecimento_Entrada : public TfrmLancNFFornecimento
{
    Q_OBJECT
public:
    TfrmLancNFFornecimento_Entrada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmLancNFFornecimento(pDM, pCombos, false, pPai)
    {
    }
};

class TfrmLancNFFornecimento_Saida : public TfrmLancNFFornecimento
{
    Q_OBJECT
public:
    TfrmLancNFFornecimento_Saida(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmLancNFFornecimento(pDM, pCombos, true, pPai)
    {
    }
};

} // namespace tavir

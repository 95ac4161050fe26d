#pragma once

#include "documents/lancamento_giaf.h"
#include "forms/entry/frm_lanc_nf.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"

#include <optional>

class QLineEdit;
class QTimer;

namespace tavir {

class TColecaoForms;
class TDBEdit;
class TDBLookupComboBox;
class TMemData;

//! The fiscal notes of the incentive workflow (record E020), typed or corrected by hand with
//! their incentivised items (record E026, the item buffer) on a second child tab: the items
//! become the note's partial values, one per CFOP and rate, and the note's entry in the
//! incentive quadro (T812 with its items T814). Notes of situation 80, 81, 90, 91 and 99 carry
//! no items and no entry: their partial values are typed by hand, and a new note offers only
//! those situations. The note, its partial values, its items and its entry are saved as one
//! command; deleting a note takes its entry with it.
class TfrmLancNF_GIAF : public TfrmLancNF
{
    Q_OBJECT
public:
    TfrmLancNF_GIAF(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai = nullptr);
    ~TfrmLancNF_GIAF() override;

    //! The situations of notes without items, as the situation list restricts itself to them.
    static constexpr int kSituacoesSemItens[] = {80, 81, 90, 91, 99};
    //! True for those situations.
    static bool situacaoSemItens(int pSituacao);

    QString modeloDoCodigo() const override;
    int emitenteDoCodigo() const override;

    //! The buffered items of the current note.
    TDataSet *itens() const;
    //! The current note's situation is one of those without items.
    bool documentoSemItens() const;
    //! The items become the note's partial values (not in a blocked period); then its operation
    //! and totals follow.
    void ConsolidarValoresParciais();
    //! The child buttons of the items tab: the item form or the deletion, then the consolidation.
    void BtnNovo02Click();
    void BtnAlterar02Click();
    void BtnExcluir02Click();
    //! The items tab enabled and shown, the partial values tab disabled, or the other way round.
    void mostraItens(bool pItens);
    //! The tab of the items and the one of the partial values.
    QWidget *TshItem01() const { return Itens.TshItem[0]; }
    QWidget *TshItem02() const { return Itens.TshItem[1]; }

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    void NavItemExcluirClick() override;
    bool ValidaRegistroEmEdicao() override;
    bool ConfirmaRegistro() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    //! Only the situations without items in the situation list; or every situation again.
    void restringeSituacoes(bool pRestringe);
    //! The note, its items and its entry in one transaction; false leaves the note in edit.
    bool gravaComLancamento();
    void regrasAbas();
    void depoisDosItens();
    bool m_saida;
    bool m_mostradoGiaf = false;
    //! The key the note had when its edit began, so that a changed key takes the old entry away.
    std::optional<documents::TChaveLancamentoQAF> m_chaveInicial;
};

class TfrmLancNF_Entrada_GIAF : public TfrmLancNF_GIAF
{
    Q_OBJECT
public:
    TfrmLancNF_Entrada_GIAF(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr) : TfrmLancNF_GIAF(pDM, pCombos, false, pPai) {}
};

class TfrmLancNF_Saida_GIAF : public TfrmLancNF_GIAF
{
    Q_OBJECT
public:
    TfrmLancNF_Saida_GIAF(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr) : TfrmLancNF_GIAF(pDM, pCombos, true, pPai) {}
};

//! One incentivised item of a GIAF note in the item buffer, typed inside the note's edit: its
//! number proposed (the note's largest plus one), its code picked from the product registry and
//! fixed once typed, the CFOP list of the note's model and direction, and the special indicator
//! offering only 1 and 2.
class TfrmLancNFItem_GIAF : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmLancNFItem_GIAF(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmLancNFItem_GIAF() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeNUM_ITEM, *dbeCOD_ITEM, *dbeCFOP, *dbeVL_BC_ICMS_I, *dbeALIQ_ICMS, *dbeVL_ICMS_I, *dbeVL_BC_ST_I, *dbeVL_ICMS_ST_I,
        *dbeVL_BC_IPI, *dbeVL_IPI_I, *dbeVL_CONT_I, *dbeIND_AP, *dbeIND_ESP, *dbeIND_PETR_I;
    TDBLookupComboBox *dlcCFOP, *dlcIND_AP, *dlcIND_ESP, *dlcIND_PETR_I;
    QLineEdit *txtDescricao;

    //! The description of the item code from the period's incentivised items (bound query).
    void atualizarDesc();
    //! The product registry as key picker; the picked code goes into the item.
    void dbeCOD_ITEMPropertiesButtonClick();

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void dtsGenericoStateChange() override;
    //! The item's line in its QAF entry checked with the layout rules, then the lookup check; the
    //! framework's field checks do not run here.
    bool ValidaRegistroEmEdicao() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void configuraEditores();
    bool m_mostrado = false;
};

//! Registers the GIAF note forms and the item form with the catalogue.
void registraFormsGIAF(TColecaoForms &pColecao);

} // namespace tavir

#pragma once

#include "forms/entry/eventos_emprestados.h"
#include "forms/entry/grade_filho_agrupada.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <functional>

class QLineEdit;
class QPushButton;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The period's inventory (record H005): a header whose totals are never typed but added from
//! its items when it is confirmed, the items filled in one step from the period's products, and
//! after a save that changed items the inventory part of the automatic calculations.
class TFrmInventario : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TFrmInventario(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmInventario() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeIND_DT, *dbeDT_INV, *dbeNUM_LCTO, *dbeVL_ESTQ, *dbeVL_ICMS_REC, *dbeVL_IPI_REC, *dbeVL_PIS_REC, *dbeVL_COFINS_REC,
        *dbeVL_TRIB_NC, *dbeVL_ESTQ_NC;
    TDBLookupComboBox *dlcIND_DT;
    QPushButton *btnImportarProdutos;
    //! The item grid, grouped by possession (built at the first show).
    TGradeFilhoAgrupada *GrdItens = nullptr;

    //! Set when an item is saved changed or deleted; cleared when an item form opens and after
    //! the inventory calculations ran.
    static bool &ItemAlterado();
    //! The inventory part of the automatic calculations (force on, inventory only); the main
    //! window sets it. False when they gave up.
    static std::function<bool(TDM &)> &CalculosInventario();
    //! Runs before the n-th product of an import is written (tests make it fail).
    static std::function<void(int)> &AntesDoProduto();
    //! The item rows of the inventory.
    TDataSet *itens() const;

    //! Asks, then replaces the items by the period's products in one write.
    void btnImportarProdutosClick();
    //! The header's totals from its items, into the header (put into edit); false after the error.
    bool totalizaCabecalho();

    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void travaControles();
    bool m_mostrado = false;
    TEventosEmprestados m_eventosItens;
};

//! One item of the inventory (record H010): its non-cumulative recoverable value is the sum of
//! the four recoverable values; the item, NCM and participant keys have pickers and show their
//! registry's data beside them.
class TfrmInventarioDetalhe : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmInventarioDetalhe(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmInventarioDetalhe() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeIND_POSSE, *dbeCOD_PART, *dbeIND_ITEM, *dbeCOD_ITEM, *dbeCOD_NCM, *dbeUNID, *dbeVL_UNIT, *dbeQTD, *dbeVL_ITEM,
        *dbeVL_ICMS_REC_I, *dbeVL_IPI_REC_I, *dbeVL_PIS_REC_I, *dbeVL_COFINS_REC_I, *dbeVL_TRIB_NC_I;
    TDBLookupComboBox *dlcIND_POSSE, *dlcIND_ITEM;
    TCaixasParticipante Participante;
    QLineEdit *txtDescrItem, *txtDescrNCM;

    //! Fills the participant, item and NCM boxes from the row's codes.
    void atualizaCaixas();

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

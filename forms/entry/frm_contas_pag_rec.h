#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

class QLineEdit;

namespace tavir {

class TClientDataSet;
class TDBEdit;
class TDBLookupComboBox;

//! The largest instalment number of the current title, shared by the title and instalment forms:
//! recomputed when the title dataset scrolls, grown by one with each instalment saved.
int &maiorParcelaContas();

//! The titles payable and receivable (record Z020) with their instalments: the movement indicator
//! comes from the menu code (110 receivable, else payable) and every save numbers the instalments
//! 1, 2, 3 ... in order of due date. Title and instalments are written in one transaction: a row
//! the database refuses leaves both as they were and the form in edit.
class TfrmContasPagRec : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmContasPagRec(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmContasPagRec() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCOD_PART, *dbeIND_TIT, *dbeDESCR_TIT, *dbeNUM_TIT, *dbeDT_TIT, *dbeQTD_PARC, *dbeQTD_PGTO, *dbeDT_QUIT, *dbeNUM_LCTO;
    TDBLookupComboBox *dlcCOD_PART, *dlcIND_TIT;
    QList<TDBEdit *> Valores;

    //! The instalments of the title (the main data module's), or null.
    TClientDataSet *Parcelas() const;

    void NavItemConfirmarClick() override;
    void cdsGenericoAfterScroll(TDataSet &DataSet) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    //! Moves the saved rows of the instalments about to be renumbered above every number of the
    //! title, inside the save's transaction (the table keeps each number once per title).
    void deslocaParcelasGravadas();
    bool m_mostrado = false;
};

//! One instalment of a title (record Z025), edited inside the title's edit: its number is never
//! typed, it follows the largest number of the title.
class TfrmContasPagRecParcelas : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmContasPagRecParcelas(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmContasPagRecParcelas() override;

    TPadraoLancamento Padrao;

    TDBLookupComboBox *dlcIND_PGTO;
    TDBEdit *dbeIND_PGTO;
    QList<TDBEdit *> Campos;

    void NavItemConfirmarClick() override;
};

} // namespace tavir

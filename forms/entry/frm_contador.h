#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The taxpayer's accountant (one row of CONTADOR per taxpayer): its own fixed checks in place of
//! the layout's rules, and the municipality list of the taxpayer form's accountant tab restricted
//! to the accountant's UF (a restriction that outlasts this form on purpose).
class TFrmContador : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmContador(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmContador() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeUF;
    TDBLookupComboBox *dlcUF;
    QList<TDBEdit *> Campos;
    //! The outcome of the last validation.
    bool fManutencaoValida = false;

    //! The checks of the edited row; the critiques go to the errors page.
    bool ValidaRegistroEmEdicao() override;
    //! Restricts mdtMunicipio1 to the UF typed (any earlier restriction dropped first).
    void FiltraMunicipio();
    //! Leaving the UF box: a UF of the list restricts the municipalities, another sends the
    //! focus to the UF list.
    void dbeUFExit();
};

} // namespace tavir

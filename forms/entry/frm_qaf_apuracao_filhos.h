#pragma once

// The plain child forms of the incentive apuração: the consolidation by CFOP, the totals of
// entries and exits, the balances with their adjustments, and the rows of the CALDRIM groups
// with the import group's rate bands. Each shows its row in labelled boxes over the rows of its
// dataset; none adds a rule of its own.

#include "forms/entry/editores_lancamento.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <initializer_list>

namespace tavir {

class TColecaoForms;

namespace qaf {

//! Captions of the CALDRIM groups' columns, index = column number (0 unused).
inline constexpr const char *kRotulosG1[] = {"",
                                             "Percentual de Crédito",
                                             "Não Incentivadas",
                                             "Incentivadas ",
                                             "Incentivadas p/fora NE",
                                             "Saldo devedor antes das deduções do Caldrim",
                                             "Saldo devedor relativo à faixa incentivada",
                                             "Crédito presumido nas saídas para fora do NE ",
                                             "Saldo Devedor após crédito nas saídas p/fora do NE ",
                                             "Crédito Presumido Caldrim",
                                             "Total Incentivo Caldrim",
                                             "ICMS após deduções  do Caldrim"};
inline constexpr const char *kRotulosG3[] = {"",
                                             "Importações ICMS - Operações",
                                             "Importações ICMS  - Imposto",
                                             "Saídas não Incent. Prod. Incent.",
                                             "Percentual de Incentivo",
                                             "Incentivadas de Prod. Incent.",
                                             "ICMS Incent. Prod. Incent.",
                                             "Crédito Presumido Caldrim",
                                             "Saldo Devedor ICMS",
                                             "Saldo a Recolher após Deduções"};
//! G3_10, G3_11 and G3_12 of a band.
inline constexpr const char *kRotulosFaixa[] = {"Saídas Incent. Prod. Incent.", "Base Crédito Presumido", "Crédito Presumido"};

} // namespace qaf

//! A plain child form of the incentive apuração over the fields given; the child tabs the
//! catalogue gives it (the adjustments of the balances, the bands of the import group) show below
//! the fields.
class TfrmQAFApuracaoFilho : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmQAFApuracaoFilho(TDM &pDM, TDMCombos *pCombos, const QString &pNome, const QString &pTitulo,
                         const QList<entrada::TCampoRotulo> &pCampos, QWidget *pPai = nullptr);
    ~TfrmQAFApuracaoFilho() override;

    TPadraoLancamento Padrao;
    //! The boxes, in the order of the fields given.
    QList<TDBEdit *> Editores;
};

//! Registers the child forms' classes under their catalogue names.
void registraFormsApuracaoIncentivadaFilhos(TColecaoForms &pColecao);

} // namespace tavir

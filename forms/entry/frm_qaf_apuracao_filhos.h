#pragma once

// The plain child forms of the incentive apuração: the consolidation by CFOP, the totals of
// entries and exits, the balances with their adjustments, and the rows of the CALDRIM groups
// with the import group's rate bands. Each shows its row in labelled boxes over the rows of its
// dataset; none adds a rule of its own.

#include "forms/entry/editores_lancamento.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <initializer_list>
#include <iterator>

class QTableView;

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

//! The columns of the view's tables with their captions.
inline constexpr entrada::TCampoRotulo kColunasConsolidaCFOP[] = {{"T816_CFOP", "CFOP"},
                                                                  {"T816_VL_CONT", "Vl. contábil"},
                                                                  {"T816_VL_ICMS", "Vl. ICMS"},
                                                                  {"T816_VL_OP_ISS", "Vl. oper. ISS"},
                                                                  {"T816_VL_ICMS_ST", "Vl. ICMS-ST"}};
inline constexpr entrada::TCampoRotulo kColunasTotais[] = {{"T817_IND_INC", "Tipo"},
                                                           {"T817_VL_CONT", "Vl. contábil"},
                                                           {"T817_VL_ICMS", "Vl. ICMS"},
                                                           {"T817_VL_OP_ISS", "Vl. oper. ISS"},
                                                           {"T817_VL_ICMS_ST", "Vl. ICMS-ST"}};
inline constexpr entrada::TCampoRotulo kColunasSaldo[] = {{"T830_VL_01", "ICMS crédito"},
                                                          {"T830_VL_05", "Out. créditos"},
                                                          {"T830_VL_06", "Est. débito"},
                                                          {"T830_VL_07", "Saldo anterior"},
                                                          {"T830_VL_08", "Vl. créditos"},
                                                          {"T830_VL_09", "ICMS débito"},
                                                          {"T830_VL_10", "Out. débitos"},
                                                          {"T830_VL_11", "Est. crédito"},
                                                          {"T830_VL_12", "Vl. débitos"},
                                                          {"T830_VL_13", "Saldo credor"},
                                                          {"T830_VL_14", "Saldo devedor antes das deduções"}};
inline constexpr entrada::TCampoRotulo kColunasAjuste[] = {{"T818_COD_AJ", "Código do ajuste"}, {"T818_VL_AJ", "Valor do ajuste"}};

//! A list of those columns.
template <size_t N>
QList<entrada::TCampoRotulo> lista(const entrada::TCampoRotulo (&pColunas)[N])
{
    return QList<entrada::TCampoRotulo>(std::begin(pColunas), std::end(pColunas));
}
//! A grid shows only those columns, in that order, under those captions.
void mostraColunas(QTableView *pGrade, const QList<entrada::TCampoRotulo> &pColunas);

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

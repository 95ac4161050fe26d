#pragma once

// The period's incentive entries by kind of benefit and sub-apuração, with their incentivised
// items and partial values; the item's and the partial value's own forms.

#include "forms/entry/frm_totalizacoes.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <array>

class QTabBar;
class QTableView;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TGradeFilhoAgrupada;

//! "Lançamento com Item Incentivado" (menu code 76): a view of the period's incentive entries,
//! one page per kind of benefit, entries and exits on tabs, per sub-apuração on the benefit
//! pages; the items and partial values of the entry under it, of its sub-apuração only. An entry
//! whose items fall into two sub-apurações is listed under each. It changes nothing.
class TfrmQAFLanc : public TfrmTotalizacao
{
    Q_OBJECT
public:
    static constexpr int kPaginas = 4;

    TfrmQAFLanc(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQAFLanc() override;

    //! The five queries of the open period.
    TConsultaPeriodo cdsSubApuracoes{QStringLiteral("cdsSubApuracoes")};
    TConsultaPeriodo cdsLancamentos{QStringLiteral("cdsLancamentos")};
    TConsultaPeriodo cdsItens{QStringLiteral("cdsItens")};
    TConsultaPeriodo cdsValoresParciais{QStringLiteral("cdsValoresParciais")};
    TConsultaPeriodo cdsItensSemIncentivo{QStringLiteral("cdsItensSemIncentivo")};

    //! The pages in order (the data page and the three further ones), their "Entrada"/"Saída"
    //! tabs, their sub-apuração lists and their entry grids.
    std::array<QWidget *, kPaginas> Paginas{};
    std::array<QTabBar *, kPaginas> AbasOperacao{};
    std::array<QTableView *, kPaginas> GrdSubApuracoes{};
    std::array<TGradeAgrupada *, kPaginas> GrdLancamentos{};
    //! The grids of the items and of the partial values in the child panel.
    TGradeFilhoAgrupada *GrdItens = nullptr, *GrdValoresParciais = nullptr;

    //! The page shown (0 to 3), -1 on another tab.
    int PaginaAtiva() const;
    //! The benefit kind of a page's sub-apuração filter.
    static int TipoBeneficio(int pPagina);
    //! The page a child panel is on.
    int PaginaDoPainelFilhos() const;

    //! The entry filter of page pPagina and operation tab pAba, then the child filters; the
    //! page's column filters are cleared.
    void AplicaFiltroLancamentos(int pPagina, int pAba);
    //! The children of the current entry, of the page's sub-apuração.
    void AplicaFiltrosFilhos();
    //! The page shown changed.
    void PgcPageChange(int pIndice);
    //! Another sub-apuração was selected on a benefit page.
    void SubApuracaoAlterada();
    //! The list of the items without incentive moved (page 0).
    void ItensSemIncentivoAlterado();
    //! A double click on an entry: the framework's detail, or the key pick when opened for it.
    void DbgLancamentosDblClick();
    //! A double click on a sub-apuração: the child tab's "&Alterar" when it is enabled.
    void DbgSubApuracaoDblClick();

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void carrega() override;

private:
    //! The T832_IND_AP of the selected sub-apuração, "0" without one.
    QString codigoSubApuracao() const;
    void moveFilhos(int pPagina);
    void aplicaFormatos();
    void ligaGradeLancamentos(int pPagina);
    int m_codigoSubApuracao = -1;
    int m_paginaAnterior = 0;
    bool m_ligado = false;
    std::array<QWidget *, kPaginas> m_paineisFilhos{}, m_conteineres{};
    std::array<TDataSource, kPaginas> m_fontesSub;
    TDataSource m_fonteSub, m_fonteSemIncentivo;
};

//! "Itens Incentivados" (76.02): one incentivised item of an incentive entry; its code comes from
//! the item registry (21) and Delete empties it.
class TfrmQAFLancItem : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmQAFLancItem(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;
    TDBEdit *dbeNUM_ITEM, *dbeCOD_ITEM, *dbeCFOP, *dbeVL_BC_ICMS_I, *dbeALIQ_ICMS, *dbeVL_ICMS_I, *dbeIND_AP, *dbeIND_ESP;
    TDBLookupComboBox *dlcCFOP, *dlcIND_AP, *dlcIND_ESP;

    //! The item registry's pick into the item code (the editor's button).
    void dbeCOD_ITEMPropertiesButtonClick();

protected:
    void showEvent(QShowEvent *e) override;
};

//! "Valores Parciais" (76.01): one partial value of an incentive entry.
class TfrmQAFLancValorParcial : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmQAFLancValorParcial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;
};

} // namespace tavir

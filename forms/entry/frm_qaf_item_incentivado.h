#pragma once

#include "forms/entry/frm_totalizacoes.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QTableView;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TDM;
class TDMCombos;
class TfrmFiltrarItem;

//! One incentivised item of a sub-apuração, opened for the code the selection grid hands over.
class TfrmQAFItemIncentivado : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmQAFItemIncentivado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQAFItemIncentivado() override;

    //! The code of the item the next opening edits; cleared when the form closes.
    static QString &CodigoEntregue();

    TPadraoLancamento Padrao;
    TDBEdit *edCOD_ITEM = nullptr, *edPCT_BF = nullptr;
    //! The validator reads the benefit with all its children.
    bool ValidaRegistroEmEdicao() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TDM &m_dm;
};

//! The choice of the items of the sub-apuração being edited among those of sub-apuração 1: the
//! items checked move into it with its percentage when confirmed; items of other incentivised
//! sub-apurações are listed apart and are never candidates.
class TfrmQAFItemIncentivadoGrid : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmQAFItemIncentivadoGrid(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQAFItemIncentivadoGrid() override;

    TPadraoLancamento Padrao;
    TConsultaPeriodo cdsItens{QStringLiteral("cdsItens")};
    TConsultaPeriodo cdsItensOutrasSubAouracoes{QStringLiteral("cdsItensOutrasSubAouracoes")};
    TDataSource dtsItens, dtsOutras, dtsPai;
    QTableView *grdItens = nullptr, *grdOutras = nullptr;
    QCheckBox *btSelecionarTodos = nullptr;
    QPushButton *btFiltrar = nullptr, *BtnAlterar01 = nullptr;
    QGroupBox *grpPai = nullptr;
    QString FiltroDescricaoDoItem;

    //! The candidates shown (the filter applied), in order.
    QStringList codigosCandidatos();
    //! Checks or unchecks the candidate of that code.
    void marca(const QString &pCodigo, bool pMarcado);
    void btSelecionarTodosClick();
    void btFiltrarClick();
    //! The filter applied to the candidates' descriptions (empty: all).
    void aplicaFiltro(const QString &pFiltro);
    void BtnAlterar01Click();
    void NavItemConfirmarClick() override;
    bool ValidaRegistroEmEdicao() override { return true; }
    //! The parent sub-apuração is only shown.
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void carregaCandidatos();
    //! The items in edit and the buttons of a choice to confirm or cancel.
    void aguardaEscolha();
    void atualizaBotoes();
    TDataSet *itens() const;
    //! The program's system name as it was before the grid showed, given back when it closes.
    void devolveSistema();
    TDM &m_dm;
    std::unique_ptr<TfrmFiltrarItem> m_dialogo;
    std::optional<QString> m_sistemaAnterior;
};

//! An amendment of a benefit's decree.
class TfrmQAFAjusteBeneficio : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmQAFAjusteBeneficio(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQAFAjusteBeneficio() override;
    TPadraoLancamento Padrao;
    TDBLookupComboBox *cbIND_NAT_AJ = nullptr;
};

//! The period's items by benefit, a view: the incentivised ones and those of sub-apuração 1.
class TFrmQAFItemIncentivadoPorBeneficio : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmQAFItemIncentivadoPorBeneficio(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmQAFItemIncentivadoPorBeneficio() override;

    TPadraoLancamento Padrao;
    TConsultaPeriodo cdsIncentivados{QStringLiteral("cdsItensIncentivados")};
    TConsultaPeriodo cdsNaoIncentivados{QStringLiteral("cdsItensNaoIncentivados")};
    TDataSource dtsIncentivados, dtsNaoIncentivados;
    QTableView *grdIncentivados = nullptr, *grdNaoIncentivados = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    TDM &m_dm;
};

} // namespace tavir

#pragma once

#include "forms/entry/calculos/calculos_beneficios.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <functional>

class QTabBar;
class QSpacerItem;
class QTableView;

namespace tavir {

class TDM;
class TDMCombos;

//! The period's fiscal benefits of the incentive programme, one tab per benefit kind, with their
//! sub-apurações: a sub-apuração removed in an edit only disappears from the list until the
//! benefit is confirmed, when its items go back to sub-apuração 1 and it is deleted together with
//! the benefit's own changes; a cancel brings it back with its items.
class TfrmQAFBeneficioFiscal : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmQAFBeneficioFiscal(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQAFBeneficioFiscal() override;
    //! The benefit form open now (its screens run modally under it), or null.
    static TfrmQAFBeneficioFiscal *aberto();

    TPadraoLancamento Padrao;
    //! The kinds' tabs ("Erros Validação" last, shown after a refused save) above the child panel.
    QTabBar *pgcBeneficios = nullptr;
    QWidget *pnlBeneficios = nullptr, *campos = nullptr, *pnlFilhos = nullptr;
    QTableView *TshErrosBeneficio = nullptr;
    //! The critiques of the last refused save show among the benefit's tabs.
    bool CriticasVisiveis() const;
    beneficios::TRemocoesBeneficio Remocoes;

    //! The benefit kind of the active tab (1, 3 or 4).
    int TipoAtivo() const;
    //! The sub-apurações of the benefit (the first child tab), or null.
    TDataSet *subApuracoes() const;
    //! The key and code of the current sub-apuração.
    std::optional<std::pair<beneficios::TChaveSubApuracao, int>> subApuracaoAtual() const;

    void PgcBeneficiosFiscaisPageChanging(int pNova);
    void BtnNovo01Click();
    void BtnExcluir01Click();
    //! Without incentive every change is refused, whatever the buttons show.
    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemExcluirClick() override;
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    bool ConfirmaRegistro() override;
    bool ValidaRegistroEmEdicao() override;
    void dtsGenericoStateChange() override;
    //! True when the taxpayer has no incentive for the period: nothing can be changed.
    bool SomenteLeitura() const { return m_somenteLeitura; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    //! The period's QAF row when it has none and the taxpayer's profile has the incentive; then
    //! whether the form is read-only.
    void criaQAFDoPeriodo();
    //! The page under the kinds' tabs: the fields and the child panel, or the critiques alone.
    void arrumaAba(int pAba);
    void mostraCriticas();
    void escondeCriticas();
    void aplicaSomenteLeitura();
    void ligaFiltro(bool pLigado);
    void atualizaExcluir();
    void releSubApuracoes();
    //! The benefit's children as they were read: their pending changes dropped.
    void descartaFilhos();
    //! The code list of a new sub-apuração: the codes the period does not use yet.
    void restringeCodigos();
    //! The period's quadro into edit with the benefit, or back when the benefit did not go.
    void editaQuadro();
    void largaQuadroSemEdicao();
    TDM &m_dm;
    QSpacerItem *m_folga = nullptr;
    int m_abaTipo = 0;
    bool m_mostrado = false, m_filtroLigado = false, m_somenteLeitura = false;
    TDataSet::TFilterRecordEvent m_filtroAnterior;
};

} // namespace tavir

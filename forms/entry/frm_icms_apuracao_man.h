#pragma once

#include "forms/entry/calculos/calculos_apuracao.h"
#include "forms/entry/eventos_emprestados.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <array>

class QGroupBox;
class QPushButton;

namespace tavir {

class TDBEdit;
class TDM;
class TDMCombos;

//! The period's ICMS apuração (record E340) under its period-apuração row, with its adjustments
//! (E350) in seven item tabs: the menu code it was opened with picks the tabs and header groups
//! shown, blocked codes cannot be touched, and every adjustment saved or deleted puts the tab's
//! total into its header value and recomputes the totals that follow from it.
class TfrmICMSApuracaoMan : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmICMSApuracaoMan(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmICMSApuracaoMan() override;

    TPadraoLancamento Padrao;
    QGroupBox *grpCredito, *grpDebito, *grpSaldoApuracao, *grpSaldoApuradoICMS_ST;
    //! The header editors: VL_01 to VL_22 (index = number) and VL_99.
    std::array<TDBEdit *, 23> dbeVL{};
    TDBEdit *dbeVL_99 = nullptr;

    //! The menu code the form serves (the entry's auxiliary code, else its own).
    int MenuCodigo() const;
    //! The active item tab, 1 to 7; 0 without one.
    int abaAtiva() const;
    //! The adjustments dataset of the data module, or null.
    TDataSet *ajustes() const;
    //! The period-apuração dataset of the data module, or null.
    TDataSet *periodoApuracao() const;
    //! True when the automatic calculations of the first paint failed (the form closes).
    bool CalculosFalharam() const noexcept { return m_falhou; }

    //! "&Novo", "&Excluir" and "Con&sultar" off; the header edits painted as calculated.
    void TravaCabecalho();
    //! Shows the tabs and groups of the menu code.
    void VisibilidadeAbas();
    //! The active tab's filter, dialog caption, code and UF lists.
    void PgcFilhosChange();
    //! The tab's total into its header value, then the totals that follow.
    void AtualizaTotalAba();

    //! A critique's row among the tab's rows (pDataSet as filtered for it): when the key's fields
    //! are all the dataset's and its row is found, the form goes into edit and the row's dialog
    //! opens. True when the dialog was opened.
    bool LocalizarFilho(TDataSet *pDataSet, QPushButton *pBotaoAlterar);
    //! True while a critique's row is to be located (the entry asked for it when the form showed).
    bool LocalizandoFilho() const noexcept { return m_localizarFilho; }

    void BtnAlterar01Click();
    void BtnExcluir01Click();
    void BtnNovo01Click();

    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    bool ConfirmaRegistro() override;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QList<apuracao::TLinhaAjuste> linhasDaAba() const;
    apuracao::TApuracaoICMS leCabecalho() const;
    void gravaCabecalho(const apuracao::TApuracaoICMS &pAp);
    void instalaEventos();
    void devolveEventos();
    void restringeCodigos(const QList<int> &pCodigos);
    void restringeUFs(bool pSemDV);
    void liberaCodigos();
    void abreItem(bool pNovo);
    TDataSet *m_ajustes = nullptr;
    TEventosEmprestados m_eventos;
    bool m_primPaint = true;
    bool m_falhou = false;
    bool m_localizarFilho = false;
    TChaveBusca m_chaveFilho;
};

} // namespace tavir

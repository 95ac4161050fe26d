#pragma once

#include "forms/entry/calculos/calculos_caldrim.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <array>
#include <functional>
#include <map>

#include <QSize>

class QAction;
class QGroupBox;
class QLabel;
class QTableView;

namespace tavir {

class TDBEdit;
class TDM;
class TDMCombos;
class TField;

//! The period's incentive apuração by benefit and sub-apuração. Under menu 199 a read-only view;
//! under 82, 283 and 284 the CALDRIM group of one benefit kind (industry G1, import G3, distribution
//! centre G4) is corrected by hand: the dependent values follow as the user types, the checks run
//! before the save, every group changed is marked so that later calculations keep it, and
//! "Recalcular" throws the manual values away.
class TfrmQAFApuracao : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmQAFApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQAFApuracao() override;

    TPadraoLancamento Padrao;
    QAction *NavItemRecalcular = nullptr;
    QGroupBox *grp8570 = nullptr, *grp8580 = nullptr, *grp8585 = nullptr, *grp8590 = nullptr;
    QLabel *lblMensagem = nullptr;
    //! The group editors, index = column number (G1_01.., G3_01.., G4_01..).
    std::array<TDBEdit *, 12> edG1{};
    std::array<TDBEdit *, 10> edG3{};
    std::array<TDBEdit *, 15> edG4{};
    //! The band editors G3_10, G3_11 and G3_12 (index 0..2) over the band of the current tab.
    std::array<TDBEdit *, 3> edFaixa{};
    QTabWidget *pgc8585 = nullptr;
    TDataSource dtsG1, dtsG3, dtsFaixa, dtsG4;

    //! The menu code the form serves (the entry's auxiliary code, else its own).
    int MenuCodigo() const;
    //! 82, 283 or 284: a CALDRIM group is edited.
    bool EditaGrupo() const noexcept { return flgNaoEh8545; }
    bool EmAlteracao() const noexcept { return flgEmAlteracao; }
    bool ErroCalculo() const noexcept { return flgErroCalculo; }
    //! The dataset of the group the menu code edits (T819, T821 or T823), or null.
    TDataSet *grupoEditado() const;
    TDataSet *dataSetGrupo(const QString &pNome) const;

    void NavItemAlterarClick() override;
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    void NavItemRecalcularClick();
    bool ValidaRegistroEmEdicao() override;
    bool CarregaCriticas() override;
    void cdsGenericoAfterScroll(TDataSet &DataSet) override;
    //! The child tab changed: under menu 199 the entries tab (1) shows the entries, the exits
    //! tab (8) the exits.
    void PgcFilhosPageChanging(int pNova);
    //! The sub-apurações (the apuração dataset), chosen outside an edit, beside the message in
    //! the message panel.
    QTableView *grdApuracao = nullptr;
    QWidget *pnlMensagem = nullptr;
    //! The sub-apurações' width and the message panel's height for a menu code and a screen height.
    static QSize tamanhoPainelMensagem(int pMenu, int pAlturaTela);
    void ajustaPainelMensagem(int pMenu);
    //! Menu 199: the balances of the sub-apuração with their adjustments, and the consolidation
    //! by CFOP shown in the direction tab.
    QGroupBox *grpSaldos = nullptr;
    QTableView *grdSaldo = nullptr, *grdAjuste = nullptr, *grdConsolidaCFOP = nullptr;
    TDataSource dtsSaldo, dtsAjuste, dtsConsolidaCFOP;
    //! The band tab changed (0..3).
    void pgc8585PageChanging(int pNova);

    //! Band-dataset names and captions.
    static const QString kApuracao, kQAF, kG1, kG3, kFaixas, kG4, kConsolidaCFOP, kTotais, kSaldo, kAjuste;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void ModoEdicao(bool pLigado);
    //! The child tabs of the menu code, after the framework showed them.
    void arrumaAbas();
    void LigarRecalculo(bool pLigado);
    void GarantirLinhaFaixa(int pAba);
    void MarcarGruposAlterados();
    void recalculaCampo(const QString &pGrupo, TField &pCampo);
    void saiCaixa(const QString &pGrupo, int pCampo);
    void aplicaEscritas(TDataSet &pDs, const QString &pPrefixo, caldrim::TGrupoCaldrim &pGrupo);
    void habilitaRecalcular();
    void atualizaAlterar();
    void restauraConsulta();
    bool salva();
    void cancela();
    //! After a save the database did not keep: the datasets read again what it holds, and the
    //! form leaves edit mode.
    void devolveGravados();
    bool executaCalculos(bool pForca);
    TDataSet *faixas() const { return dataSetGrupo(kFaixas); }

    TDM &m_dm;
    //! The groups the save marks as changed, worked out by MarcarGruposAlterados just before it.
    bool flg8570 = false, flg8580 = false, flg8590 = false;
    //! A band was edited since the edit began: the save completes the bands and marks them.
    bool flg8585 = false;
    bool flgErroCalculo = false, flgSomandoNetos = false, flgEmAlteracao = false, flgNaoEh8545 = false;
    bool m_primPaint = true, m_mostrado = false, m_consultaTrocada = false, m_ligado = false, m_gravando = false;
    QString sql_QafApuracao;
    int movimento = 0, sequencial = 0;
    //! Fields whose handlers the on-screen recalculation borrowed, with the handlers they had.
    std::map<TField *, std::function<void(TField &)>> m_emprestados;
    //! Fields changed in this edit, per group dataset.
    std::map<QString, QStringList> m_modificados;
};

} // namespace tavir

#pragma once

#include "forms/entry/calculos/calculos_stda.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <memory>

class QLabel;
class QTabWidget;
class QTableView;

namespace tavir {

class TDBEdit;
class TDataSetTableModel;
class TColecaoForms;

//! "Totalizações do ICMS" of the DeSTDA (menu code 303): the ST values per state and kind in a
//! grid of one row per state, the DA values per kind, and their totals. The save validates and
//! writes both in one transaction: a refused validation or a failed write leaves the tables as
//! they were and the form in edit with what was typed.
class TfrmLancamentosSTDA : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancamentosSTDA(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmLancamentosSTDA() override;

    TPadraoLancamento Padrao;
    TClientDataSet cdsSTSubstTrib{QStringLiteral("cdsSTSubstTrib")};
    TClientDataSet cdsICMSEntrada{QStringLiteral("cdsICMSEntrada")};
    TDataSource dsSTSubstTrib, dsICMSEntrada, dsDA, dsST, dsIdentificacao;
    QTabWidget *Abas = nullptr;
    QTableView *dbgSTSubstitutoTributario = nullptr;
    TDBEdit *dbeAtFix = nullptr, *dbeUsoECon = nullptr, *dbeCEncer = nullptr, *dbeSEncer = nullptr, *dbeVl_Rec = nullptr, *dbeUF = nullptr;
    TDBEdit *dbeTotalST = nullptr;
    QString UFOriginal;
    bool Validando = false, Salvando = false;

    //! The DeSTDA tables of the period.
    stda::TTabelasSTDA tabelas() const;
    //! Builds both pivots from the tables.
    void LerRegistros();
    //! The keys Alt+A, Alt+C and Alt+L; true when the key was taken.
    bool teclaAlt(int pTecla);

    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    bool ValidaRegistroEmEdicao() override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool editandoTabelas() const;
    void recarregaTabelas();
    void entraEmEdicao();
    void somaDA();
    TDataSet *inscSubst() const;
    bool temInscricaoSubstituta() const;

    std::unique_ptr<TDataSetTableModel> m_modeloST;
    bool m_mostrado = false;
};

void registraFormLancamentosSTDA(TColecaoForms &pColecao);

} // namespace tavir

#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"

#include <optional>

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TDM;
class TDMCombos;

//! One partial value of a fiscal note (record E025), per CFOP and rate, edited inside the note's
//! edit: the CFOP list of the side, the IPI values only for IPI taxpayers, and on the entry side
//! the period's fuel rule over the fuel indicator.
class TfrmLancNfValorParcial : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmLancNfValorParcial(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai = nullptr);
    ~TfrmLancNfValorParcial() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCFOP, *dbeVL_CONT_P, *dbeVlBcIcmsP, *dbeAliqIcms, *dbeVlIcmsP, *dbeVlBcStP = nullptr, *dbeVlIcmsStP, *dbeVlBcIpiP,
        *dbeVlIpiP, *dbeIndPetr, *dbeIndImun;
    TDBLookupComboBox *dlcCFOP, *dlcIndPetr, *dlcIndImun;

    bool Saida() const noexcept { return m_saida; }
    //! The open period's fuel indicator (IND_PETR of its row); none when it has none.
    std::optional<int> indPetrPeriodo() const;
    //! The fuel rule (entry side): the codes offered, the indicator and its editors.
    void AtIndPetr();
    //! Leaving the CFOP editor.
    void dbeCFOPExit();
    //! The IPI editors by the period identification's IPI indicator.
    void regraIPI();
    //! The fuel rule's last answer.
    const lancamento::TRegraCombustivel &RegraCombustivel() const noexcept { return m_regra; }

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void configuraEditores();
    bool m_saida;
    bool m_mostrado = false;
    lancamento::TRegraCombustivel m_regra;
};

class TfrmLancNfValorParcial_Entrada : public TfrmLancNfValorParcial
{
    Q_OBJECT
public:
    TfrmLancNfValorParcial_Entrada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmLancNfValorParcial(pDM, pCombos, false, pPai)
    {
    }
};

class TfrmLancNfValorParcial_Saida : public TfrmLancNfValorParcial
{
    Q_OBJECT
public:
    TfrmLancNfValorParcial_Saida(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmLancNfValorParcial(pDM, pCombos, true, pPai)
    {
    }
};

} // namespace tavir

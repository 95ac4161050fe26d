#pragma once

// The forms of the ISS books: the service documents, the daily summary of ISS operations, the
// ISS period's totals and balances with the obligations per branch, and the building contracts.

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

class QTableView;

namespace tavir {

class TGradeAgrupada;

class TDBEdit;
class TDBLookupComboBox;

//! The service invoices (record B020), entries or exits by the form: the side is set on a new row
//! and locked, the model list offers "01" and "03".
class TfrmLancNFS : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancNFS(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai = nullptr);
    ~TfrmLancNFS() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeIND_OPER, *dbeNUM_DOC, *dbeCOD_MOD;
    TDBLookupComboBox *dlcIND_OPER, *dlcCOD_MOD, *dlcCOD_PART, *dlcCOP, *dlcCOD_SIT, *dlcIND_PGTO;

    bool Saida() const noexcept { return m_saida; }
    void NavItemNovoClick() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_saida;
    bool m_mostrado = false;
};

class TfrmLancNFSEntrada : public TfrmLancNFS
{
    Q_OBJECT
public:
    TfrmLancNFSEntrada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr) : TfrmLancNFS(pDM, pCombos, false, pPai) {}
};

class TfrmLancNFSSaida : public TfrmLancNFS
{
    Q_OBJECT
public:
    TfrmLancNFSSaida(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr) : TfrmLancNFS(pDM, pCombos, true, pPai) {}
};

//! The simplified service invoices (record B030), of model "3A".
class TfrmLancNFSS : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancNFSS(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmLancNFSS() override;

    TPadraoLancamento Padrao;
    TDBLookupComboBox *dlcCOD_MOD, *dlcCOP;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_mostrado = false;
};

//! The Z reductions of the service cash registers (record B040).
class TfrmLancCFSReducaoZ : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancCFSReducaoZ(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;
    TDBLookupComboBox *dlcCOD_MOD;
};

//! The summary maps of coupons (record B050); a new map starts without observation (IND_OBS 0).
class TfrmLancMRS : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancMRS(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;
    TDBLookupComboBox *dlcIND_TOT, *dlcCOD_MOD, *dlcCOP;

    void NavItemNovoClick() override;
};

//! The daily summary of ISS operations (record B405), shown only: acquisitions and services on
//! their own tabs, the indicators by their names.
class TfrmISSLancamentoDiario : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmISSLancamentoDiario(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;
    //! The two sides, each grouped by operation and summary kind, with the sums.
    TGradeAgrupada *grdAquisicao, *grdPrestacao;

    //! The display text of T261_IND_OPER or T261_IND_MRO for a value; other values unchanged.
    static QString textoIndicador(const QString &pCampo, const QString &pValor);

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! The totals of acquisitions and services of the ISS period (record B450).
class TfrmISSTotalAquisicoes : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmISSTotalAquisicoes(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;

protected:
    void showEvent(QShowEvent *e) override;
};

//! The ISS balance of the period (record B455) with its deductions and obligations.
class TfrmISSSaldoApurado : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmISSSaldoApurado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_colunasPesquisa = false;
};

//! The ISS owed per branch (record B475).
class TfrmISSObrigacaoRecFilial : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmISSObrigacaoRecFilial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;
    TDBLookupComboBox *dlcCOD_PART, *dlcCOD_MUN_SERV;
};

//! The building contracts (record B700).
class TFrmISSRegistroContrato : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TFrmISSRegistroContrato(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;
    TDBLookupComboBox *dlcCOD_PART, *dlcUF;
};

} // namespace tavir

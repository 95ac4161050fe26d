#pragma once

#include <QHash>
#include <QStringList>

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TDM;
class TDMCombos;

//! The fiscal notes of the entries and exits ledger (record E020) with their partial values on
//! the first tab and their observation: the model, issuer and side come from the menu code, the
//! ICMS and IPI bases and taxes are the sums of the partial values, the operation follows the
//! first partial value's CFOP, and a note without operation or partial value is not saved.
class TfrmLancNF : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmLancNF(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai = nullptr);
    ~TfrmLancNF() override;

    TPadraoLancamento Padrao;

    TDBEdit *dbeCOD_SIT, *dbeNUM_LCTO, *dbdDT_EMIS = nullptr, *dbdDT_DOC, *dbeCOD_NAT, *dbeIND_PGTO, *dbeModelo, *dbeSER,
        *dbeNUM_DOC, *dbeCHV_NFE, *dbeCOD_PART, *dbeVL_CONT, *dbeVL_OP_ISS, *dbeVL_BC_ICMS, *dbeVL_ICMS, *dbeVL_ICMS_ST,
        *dbeVL_ST_E, *dbeVL_ST_S, *dbeVL_AT, *dbeVL_ISNT_ICMS, *dbeVL_OUT_ICMS, *dbeVL_BC_IPI, *dbeVL_IPI, *dbeVL_ISNT_IPI,
        *dbeVL_OUT_IPI;
    TDBLookupComboBox *dlcCOD_SIT, *dlcCOP, *dlcIND_PGTO, *dlcModelo;
    //! The nature's description and the participant's boxes.
    QLineEdit *txtCOd_NAT;
    TCaixasParticipante Participante;
    //! The panel of the partial values under the note's fields.
    QWidget *pnlFilhos;

    bool Saida() const noexcept { return m_saida; }
    //! The model the menu code gives ("01", "04", "55"); empty for a code the form does not list.
    virtual QString modeloDoCodigo() const;
    //! The issuer the menu code gives (0 own, 1 third party), -1 when it gives none.
    virtual int emitenteDoCodigo() const;
    //! The partial values of the current note.
    TDataSet *valoresParciais() const;

    //! The note's totals from its partial values (full distribution).
    void CalcularTotais();
    //! The note's operation from the first partial value.
    void AtualizarCOP();
    //! The participant boxes and the nature's description of the current row.
    void AtualizarCompanheiros();

    //! The child buttons: the partial value form or the deletion, then operation and totals.
    void BtnNovo01Click();
    void BtnAlterar01Click();
    void BtnExcluir01Click();

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void restringeModelos();
    void configuraControles();
    bool m_saida;
    bool m_mostrado = false;
    //! The search grid's model column: the short name of the model code.
    QString siglaModelo(const QString &pCodigo) const;
    //! The search grid's participant columns: 0 name, 1 CNPJ, 2 IE, 3 UF of the code.
    QString participante(const QString &pCodigo, int pQual) const;
};

class TfrmLancNF_Entrada : public TfrmLancNF
{
    Q_OBJECT
public:
    TfrmLancNF_Entrada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr) : TfrmLancNF(pDM, pCombos, false, pPai) {}
};

class TfrmLancNF_Saida : public TfrmLancNF
{
    Q_OBJECT
public:
    TfrmLancNF_Saida(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr) : TfrmLancNF(pDM, pCombos, true, pPai) {}
};

} // namespace tavir

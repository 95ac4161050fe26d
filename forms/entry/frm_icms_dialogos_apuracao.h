#pragma once

#include "forms/entry/calculos/calculos_apuracao.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

class QGroupBox;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TDM;
class TDMCombos;

//! One adjustment of the ICMS apuração (record E350), opened by the apuração forms with their
//! settings: the code decides which UFs may be typed, rows of blocked codes are refused, and on
//! the ST tabs the value may not pass the balance it adjusts.
class TfrmICMSAjusteApuracao : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmICMSAjusteApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmICMSAjusteApuracao() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeCOD_AJ, *dbeUF_AJ, *dbeVL_AJ, *dbeNUM_DA, *dbeNUM_PROC, *dbeDESCR_PROC;
    TDBLookupComboBox *dlcCOD_AJ, *dlcUF_AJ, *dlcIND_AP, *dlcIND_PROC;

    //! The UF rule on the code typed.
    void RegraUF();
    //! A blank UF is stored as null.
    void dbeUF_AJExit();

    void NavItemAlterarClick() override;
    void NavItemConfirmarClick() override;
    void NavItemExcluirClick() override;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    bool bloqueado(const QString &pPalavra);
    bool m_mostrado = false;
};

//! One obligation to pay of the ICMS apuração (record E360), opened by the obligations form with
//! the kind of its tab: the codes, revenue codes and UFs of the kind, the period as reference,
//! and on "ICMS-ST p/ entradas" an amount no larger than the ST owed on entries. The kinds whose
//! process is typed (2, 4 and 5) also take an observation.
class TfrmICMSObrigacaoRecolher : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmICMSObrigacaoRecolher(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmICMSObrigacaoRecolher() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeUF_OR, *dbeCOD_OR, *dbePER_REF, *dbeCOD_REC, *dbeVL_ICMS_REC, *dbdDT_VCTO, *dbeIND_PROC, *dbeNUM_PROC, *dbeDESCR_PROC;
    TDBLookupComboBox *dlcUF_OR, *dlcCOD_OR, *dlcCOD_REC, *dlcIND_PROC;
    //! The group of the obligation's editors, captioned by the kind's tab title.
    QGroupBox *grpInfornacoesObrigacaoaRecolher = nullptr;
    //! The process controls (origin, number, description), inside the obligation's group.
    QGroupBox *grpProcesso = nullptr;

    //! "Outras obrigações": the revenue codes of the obligation code and its preset.
    void dbeCOD_ORExit();

    void NavItemConfirmarClick() override;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    bool m_mostrado = false;
};

} // namespace tavir

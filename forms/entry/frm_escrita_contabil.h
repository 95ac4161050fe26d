#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The accounting closing term (record J900) with its signatories: a new term is started as
//! the form opens and is marked as the closing term.
class TfrmTermoEncerramentoContabil : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmTermoEncerramentoContabil(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmTermoEncerramentoContabil() override;

    TPadraoLancamento Padrao;
    QList<TDBEdit *> Campos;

    void NavItemNovoClick() override;
};

//! One signatory of the bookkeeping (record J930), inside the closing term's edit.
class TfrmSignatarioEscrituracao : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmSignatarioEscrituracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmSignatarioEscrituracao() override;

    TPadraoLancamento Padrao;
    QList<TDBEdit *> Campos;
};

//! What the chart of accounts and the standard histories do on every showing: their dataset is
//! read again and the form opens on the search page when it holds rows, browsing when empty.
void escolheAcaoAbertura(TFrmGenFormMan &pForm, TDM &pDM, const QString &pDataSet);

//! The chart of accounts (record I050) with the referential accounts of each account.
class TfrmPlanoContas : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmPlanoContas(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmPlanoContas() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeCOD_NAT, *dbeIND_CTA;
    TDBLookupComboBox *dlcCOD_NAT, *dlcIND_CTA;
    QList<TDBEdit *> Campos;

protected:
    void showEvent(QShowEvent *e) override;
};

//! One referential account of an account (record I051).
class TfrmPlanoContasReferencial : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmPlanoContasReferencial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmPlanoContasReferencial() override;

    TPadraoLancamento Padrao;
    QList<TDBEdit *> Campos;
};

//! The standard histories (record I075).
class TfrmHistoricoPadronizado : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmHistoricoPadronizado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmHistoricoPadronizado() override;

    TPadraoLancamento Padrao;
    QList<TDBEdit *> Campos;

protected:
    void showEvent(QShowEvent *e) override;
};

} // namespace tavir

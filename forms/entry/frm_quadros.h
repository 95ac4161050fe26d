#pragma once

#include "forms/entry/eventos_emprestados.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <functional>

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;

//! The period header row of a quadro kept by its form: created with the period's dates on the
//! first new row, written with its rows in one transaction, deleted with the last row.
class TCabecalhoQuadro
{
public:
    //! pNome: the header dataset; pPrefixo: its columns' prefix ("T805_"); pIndicador: the
    //! indicator column's suffix ("IND_QCA").
    TCabecalhoQuadro(TPadraoLancamento &pPadrao, QString pNome, QString pPrefixo, QString pIndicador);

    TDataSet *dataSet() const;
    //! Closes and reopens the header dataset.
    void reabre();
    //! Puts the period's header into edit, or inserts it (indicator 0, the period's first and last
    //! day); with pGrava the new row is posted at once.
    void prepara(bool pGrava);
    //! Cancels the header's pending change.
    void cancela();
    //! pPasso (the form's own save or delete of its rows) and the header's post, or with
    //! pApagarSemLinhas and no row left the header's deletion, in one transaction; a refused or
    //! failed step rolls it back and reloads the header. False when it did not go through.
    bool grava(const std::function<bool()> &pPasso, const std::function<bool()> &pSemLinhas = {});
    //! The datasets under the header, parents first, whose pending rows the save writes.
    QStringList Arvore;

private:
    TPadraoLancamento &m_padrao;
    QString m_nome, m_prefixo, m_indicador;
};

//! The goods bought for use, consumption or fixed assets (quadro QAB) of the period.
class TfrmQABAquisicaoBem : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmQABAquisicaoBem(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQABAquisicaoBem() override;

    TPadraoLancamento Padrao;
    TCabecalhoQuadro Cabecalho;
    TDBEdit *dbeIND_ORIG, *dbeVL_EEL, *dbeVL_COM, *dbeVL_ATV, *dbeVL_OUT;
    TDBLookupComboBox *dlcIND_ORIG;

    void NavItemNovoClick() override;
    void NavItemConfirmarClick() override;
    void NavItemExcluirClick() override;
    void NavItemCancelarClick() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! The accumulated-credit control (quadro QCC) of the period: its balances follow the credits of
//! the period and the utilisations as they are saved or deleted, and a remaining credit below zero
//! is refused.
class TfrmQCCCreditoAcumulado : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmQCCCreditoAcumulado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQCCCreditoAcumulado() override;

    TPadraoLancamento Padrao;
    TCabecalhoQuadro Cabecalho;
    TDBEdit *dbeVL_REM, *dbeVL_ACUM, *dbeVL_PU, *dbeVL_TUT, *dbeVL_SLD;

    //! The child tab of the credits of the period (0) or of the utilisations (1) is the active one.
    bool abaAtiva(int pAba) const;
    //! After a credit of the period was saved or deleted.
    void recalculaCreditos();
    //! After a utilisation was saved or deleted.
    void recalculaUtilizacoes();

    void NavItemNovoClick() override;
    void NavItemAlterarClick() override;
    void NavItemCancelarClick() override;
    void NavItemConfirmarClick() override;
    void NavItemExcluirClick() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void travaSaldos();
    TDataSet *filho(int pAba) const;
    bool m_mostrado = false;
    TEventosEmprestados m_eventosCreditos, m_eventosUtilizacoes;
};

//! One credit of the period.
class TfrmQCCCreditoAcumuladoPer : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmQCCCreditoAcumuladoPer(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQCCCreditoAcumuladoPer() override;

    TPadraoLancamento Padrao;
};

//! One utilisation of the accumulated credit: only a debit compensation keeps compensation rows.
class TfrmQCCCreditoAcumuladoUtiliz : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmQCCCreditoAcumuladoUtiliz(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQCCCreditoAcumuladoUtiliz() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeIE, *dbeIND_UT, *dbeVL_UT, *dbeCOMENT;
    TDBLookupComboBox *dlcIND_UT;

    //! The compensation tab's buttons follow the kind chosen.
    void ajustaBotoesCompensacao();
    bool ValidaRegistroEmEdicao() override;
    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;
};

//! One debit compensation of a utilisation, among the revenue codes it may use.
class TfrmQCCCreditoAcumuladoCompDb : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmQCCCreditoAcumuladoCompDb(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQCCCreditoAcumuladoCompDb() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeIND_CD, *dbeCOD_REC, *dbeIE, *dbeVL_DEB, *dbeCOMENT;
    TDBLookupComboBox *dlcIND_CD, *dlcCOD_REC;

    //! The revenue codes a compensation may use.
    static inline const QString kCodigosReceita =
        QStringLiteral("0086,0094,0116,0175,0434,0574,0582,0612,0701,0710,0728,0906,0973,1073,1081");

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};

//! The "_IE" fields of a dataset edited as seven digits, a hyphen and two digits.
void aplicaMascaraIE(TDataSet *pDataSet);

} // namespace tavir

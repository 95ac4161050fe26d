#pragma once

#include "forms/entry/eventos_emprestados.h"
#include "forms/entry/grade_filho_agrupada.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <functional>

class QTableView;

namespace tavir {

//! A field and its caption.
struct TCampoQuadro
{
    const char *campo;
    const char *rotulo;
};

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

namespace tavir {

//! The value-added quadro (QVA) of the period: its header is only edited, and of its detail by
//! municipality only the kinds the user types (5, 6, 7 and 9) are changed, deleted or detailed.
//! The automatic calculations run at its first paint; the form closes when they give up.
class TfrmQVA : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmQVA(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQVA() override;

    TPadraoLancamento Padrao;

    //! The child tab (from 0) of the detail by municipality and of the adjustments by CFOP: the
    //! value-added entries do not list their tabs in the same order.
    int ItemDetalhe = 0, ItemAjustes = 1;
    //! The detail grid, grouped by operation and totalisation, and the adjustment grid, grouped
    //! by the CFOP indicator (both built at the first show).
    TGradeFilhoAgrupada *GrdDetalhe = nullptr, *GrdAjustes = nullptr;

    //! The detail tab's Alterar, Excluir and Detalhar follow the current row's kind.
    void ajustaBotoesDetalhe();
    //! Both grids with every group expanded.
    void expandeGrades();
    void NavItemAlterarClick() override;
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void filhoMudou(int pItem, bool pEstado);
    bool m_mostrado = false, m_pintado = false;
};

//! One detail row by municipality of the value-added quadro, among the kinds the user types.
class TfrmQVADetalhamentoMunicipio : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmQVADetalhamentoMunicipio(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmQVADetalhamentoMunicipio() override;

    TPadraoLancamento Padrao;
    TDBLookupComboBox *dlcIND_DET, *dlcCOD_MUN;

    //! The detail-kind list the form offers.
    static inline const QString kListaTipos = QStringLiteral("mdtQVADetalhamentoMunicipio_IND_DET");

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_mostrado = false;
};

//! A plain child form of the value-added quadro over the named fields.
class TfrmQVAFilho : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TfrmQVAFilho(TDM &pDM, TDMCombos *pCombos, const QString &pTitulo, std::initializer_list<TCampoQuadro> pCampos,
                 QWidget *pPai = nullptr);
    ~TfrmQVAFilho() override;
    TPadraoLancamento Padrao;
};

//! The consumption values (quadro QVC) of the period, a view: the automatic calculations run
//! first, and the form closes after its first paint when they give up.
class TFrmQVCValor : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmQVCValor(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmQVCValor() override;

    TPadraoLancamento Padrao;
    //! The period's values.
    QTableView *grdValores = nullptr;
    //! The calculations gave up: the form closes after its first paint.
    bool FecharAposPintar = false;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_mostrado = false, m_calculado = false;
};

} // namespace tavir

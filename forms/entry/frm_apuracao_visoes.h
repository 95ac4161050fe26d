#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <functional>
#include <initializer_list>
#include <utility>

namespace tavir {

class TDM;
class TDMCombos;

//! The read-only view of a period's apuração: run the automatic calculations on the first paint
//! (closing when they fail), offer no insert, edit, delete or search, and show each item tab's
//! slice of the adjustments.
class TfrmApuracaoVisao : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmApuracaoVisao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

    TPadraoLancamento Padrao;
    bool CalculosFalharam() const noexcept { return m_falhou; }
    //! The adjustments filter of an item tab (index from 0); empty for an unfiltered tab.
    virtual QString filtroDaAba(int pIndice) const = 0;
    //! The adjustments dataset of the view.
    virtual TDataSet *ajustes() const = 0;
    //! The period-apuração dataset the view reopens on showing.
    virtual TDataSet *periodoApuracao() const = 0;
    void PgcFilhosPageChanging();
    void dtsGenericoStateChange() override;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void travaNavegacao();
    //! A group of the header's values (field number, caption), four to a line.
    struct TGrupoValores
    {
        const char *nome, *titulo;
        std::initializer_list<std::pair<int, const char *>> campos;
    };
    //! The header's values in read-only groups above the item tabs; pCampo names a value's field.
    void grupos(std::initializer_list<TGrupoValores> pGrupos, const std::function<QString(int)> &pCampo);

private:
    bool m_primPaint = true;
    bool m_falhou = false;
    bool m_mostrado = false;
};

//! "Saldos Apurado do ICMS" (menu code 56): credits, debits and balances of the adjustments, and
//! the obligations; the first four grids load every row.
class TfrmICMSApuracao : public TfrmApuracaoVisao
{
    Q_OBJECT
public:
    TfrmICMSApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    QString filtroDaAba(int pIndice) const override;
    TDataSet *ajustes() const override;
    TDataSet *periodoApuracao() const override;
    void AtivaModoGrade(int pItem, QTableView *pView) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_colunas = false;
};

//! "Apuração do IPI" (menu code 59): credits, debits and obligations.
class TfrmIPIApuracao : public TfrmApuracaoVisao
{
    Q_OBJECT
public:
    TfrmIPIApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    QString filtroDaAba(int pIndice) const override;
    TDataSet *ajustes() const override;
    TDataSet *periodoApuracao() const override;
};

} // namespace tavir

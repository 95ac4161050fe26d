#pragma once

#include "forms/framework/frm_gen_form_man.h"

#include <QByteArray>
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavir {

class TDMManutencao;

//! Texts of the consultation query, set by the paged edit form.
struct TQueryConsultaInfo
{
    QString QueryOriginal, QueryPaginacao, QueryTotalReg, Select, From, Where, OrderBy, OrderByGrid, GroupBy;
};

//! The filter in force.
struct TQueryFiltroInfo
{
    QString TextFiltro, QueryFiltro, QueryTotalReg;
};

//! The paging state.
struct TControlePaginacaoInfo
{
    int qtd_reg_total = 0, qtd_reg_pagina = 0, qtd_paginas = 0, pagina_atual = 0;
};

//! The maintenance form of tables too large to load whole: the search grid shows one page of a
//! consultation query (the dataset of DtsGenericoConsulta) and the data page edits a single-row
//! dataset reopened for the row chosen, by period and row key.
class TFrmPadFormMan : public TFrmGenFormMan
{
    Q_OBJECT
public:
    explicit TFrmPadFormMan(QWidget *pPai = nullptr);

    //! The maintenance data module the entries' datasets come from (not owned), or null.
    TDMManutencao *DMManutencao = nullptr;
    //! The single row was edited, inserted or searched since the consultation was refreshed.
    bool TeveAltesracoes = false;
    //! The last editing state the single row went through.
    TDataSetState StateAnterior = TDataSetState::dsBrowse;
    TQueryConsultaInfo queryConsultaInfo;
    TQueryFiltroInfo queryFiltroInfo;
    TControlePaginacaoInfo controlePaginacaoInfo;

    QWidget *pnlFiltro = nullptr;
    QLabel *lbFiltro = nullptr;
    QPushButton *btnLimparFiltro = nullptr;
    QSpinBox *spnRegistrosPorPagina = nullptr;
    QPushButton *btnPrimeiraPagina = nullptr, *btnPaginaAnterior = nullptr, *btnProximaPagina = nullptr,
                *btnUltimaPagina = nullptr, *btnFiltro = nullptr;
    QComboBox *cbxPaginaAtual = nullptr;
    QLineEdit *edtQtdPaginas = nullptr;

    //! Shows the active filter in the filter bar; a blank text hides the bar.
    void showFiltro(const QString &filterLabel);
    //! Reopens the single row for the consultation's current row.
    void recarregaLinha();
    //! Refreshes the consultation and positions it on the single row's key.
    void atualizaConsulta();

    void NavItemAlterarClick() override;
    void NavItemExcluirClick() override;
    void NavItemPesquisarClick() override;
    void NavItemSelecionarClick() override;
    void dtsGenericoStateChange() override;
    bool ConfirmaRegistro() override;

protected:
    void showEvent(QShowEvent *e) override;
    TDataSet *dataSetDaEntrada(const TConfigForm &pEntrada) override;
    TDataSet *dataSetDoModulo(const QString &pNome) const override;
    bool confirmaAoFechar() override;
    //! The row count of the whole consultation (not of the page), asked of the database.
    bool temLinhas() const override;

private:
    void reabreLinha(const FbValue &pSequencial);
};

//! The filter dialog of the paged form: the filter text being built, the one last applied kept
//! to undo the edits of a cancelled use.
class TFrmPadFormManFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPadFormManFilter(QWidget *pPai = nullptr);
    //! The filter being built (stands where the filter-building control stands).
    QLineEdit *filterControl = nullptr;
    //! The filter the dialog last applied; empty for none.
    QByteArray msFiltroAnterior;
    QPushButton *btnAplicar = nullptr, *btnCancelar = nullptr;

    void FormShow();
    void btnAplicarClick();
    void btnCancelarClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_carregado = false;
};

} // namespace tavir

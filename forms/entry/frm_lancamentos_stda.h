#pragma once

#include "forms/entry/calculos/calculos_stda.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <QColor>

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
    //! The footer of the ST grid: the sum of each kind's column.
    QWidget *RodapeST = nullptr;
    //! The text of the footer under a column of the ST grid (empty but under the value columns).
    QString textoRodapeST(int pColuna) const;
    QString UFOriginal;
    bool Validando = false, Salvando = false;
    //! A cell of the ST grid is being edited; the fuels column's cell is.
    bool EditandoGrid = false, focadoInic = false;

    //! The edit mask of every value editor and grid column; that of the DA total.
    static const QString kMascaraValor, kMascaraTotal;
    //! The backgrounds of the ST grid: the taxpayer's own UF's row, a selected cell.
    static const QColor kCorUFOriginal, kCorSelecao;
    //! The columns of the ST grid's model: the UF, a kind's value (0-3; 3 is the fuels column).
    int colunaUF() const;
    int colunaValor(int pTipo) const;
    //! Whether a row of the ST grid is the taxpayer's own UF's.
    bool linhaDaUFOriginal(int pLinha) const;
    //! Tab in the fuels column: toggles focadoInic; true when it was on (the key is then taken).
    bool alternaFocadoInic();
    //! The next row's first value column (after the last row, the first row's).
    void vaiParaProximaLinha();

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
    //! The identification, and with it the DeSTDA tables, being edited.
    bool editandoTabelas() const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    //! Closing with pending edits answered "Sim": the save; the form closes only when it saved.
    bool confirmaAoFechar() override;

private:
    void recarregaTabelas();
    //! The display and edit formats of the totals.
    void aplicaFormatos();
    void entraEmEdicao();
    void somaDA();
    TDataSet *inscSubst() const;
    bool temInscricaoSubstituta() const;

    std::unique_ptr<TDataSetTableModel> m_modeloST;
    bool m_mostrado = false;
    bool m_fechando = false;
};

void registraFormLancamentosSTDA(TColecaoForms &pColecao);

} // namespace tavir

#pragma once

// The read-only views of what the apurações were computed from: the summary map of operations,
// the ICMS and IPI values by CFOP and by origin or destination, and the period's entry and exit
// documents. Each grid groups its rows by hidden columns and sums its value columns.

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/ui/grade_agrupada.h"

#include <memory>
#include <vector>

class QTabWidget;

namespace tavir {

class TDataSetTableModel;
class TSQLConnection;

//! A query of the open period (parameter MOVIMENTO) into a client dataset of the form's own.
struct TConsultaPeriodo
{
    explicit TConsultaPeriodo(const QString &pNome);
    TSQLDataSet sqlds;
    TDataSetProvider dsp;
    TClientDataSet cds;
    //! Runs the query for the period (closing what was open).
    void abre(TSQLConnection &pConexao, const QString &pSql, int pMovimento);
};

//! What the views share: no insert, edit, delete or search; the automatic calculations on the
//! first paint when the form asks for them (closing the form when they fail); grouped grids over
//! datasets; the filters put on shared datasets given back when the form closes.
class TfrmTotalizacao : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmTotalizacao(TDM &pDM, TDMCombos *pCombos, bool pCalculaNoPrimeiroPaint, QWidget *pPai = nullptr);
    ~TfrmTotalizacao() override;

    TPadraoLancamento Padrao;
    bool CalculosFalharam() const noexcept { return m_falhou; }
    //! The grids of the form, in the order they were made.
    const std::vector<TGradeAgrupada *> &grades() const noexcept { return m_grades; }
    void dtsGenericoStateChange() override;
    //! The grid the user sees (the first grid shown; the first grid when none is).
    TGradeAgrupada *gradeAtiva() const;
    //! The export of the grid the user sees, as the framework writes its grids: its visible
    //! columns, its group rows and data rows as listed with every group expanded, the footer.
    void exportaCSV(const QString &pArquivo) override;
    void exportaXlsx(const QString &pArquivo) override;

protected:
    //! A grouped grid over pDataSet in pPai: grouped by pGrupos, the value fields summed, the
    //! key fields of the period hidden; a column filter change expands or collapses it.
    TGradeAgrupada *criaGrade(QWidget *pPai, TDataSet *pDataSet, const QStringList &pGrupos,
                              TGradeAgrupada::TAoFiltrar pAoFiltrar = TGradeAgrupada::TAoFiltrar::Expandir);
    //! The column of a field shows, for its value, the shown column of that lookup's list (the
    //! list's rows as they show now); a value the list does not have, or has no text for, shows
    //! as it is.
    void lookupNaGrade(TGradeAgrupada *pGrade, const QString &pCampo, const QString &pLookup);
    //! A grid's amounts in the layout's format when their query has none, and its codes of the
    //! standard lists with their meaning.
    void leiauteNaGrade(TGradeAgrupada &pGrade, TDataSet &pDataSet);
    //! Filters a dataset, a shared one getting its filter back when the form closes.
    void filtra(TDataSet *pDataSet, const QString &pFiltro);
    //! The tab pages of the form's data page.
    QTabWidget *criaAbas(QWidget *pPai, const QStringList &pTitulos);
    //! The open period.
    int movimento() const;
    TSQLConnection &conexao() const;
    //! The form's own queries and grids, opened the first time the form shows.
    virtual void carrega() = 0;
    void expandeTudo();

    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void travaNavegacao();

private:
    struct TFiltroGuardado
    {
        TDataSet *dataSet;
        QString filtro;
        bool filtrado;
    };
    bool m_calcula;
    bool m_primPaint = true, m_falhou = false, m_carregado = false;
    std::vector<TGradeAgrupada *> m_grades;
    std::vector<std::unique_ptr<TDataSource>> m_fontes;
    std::vector<std::unique_ptr<TDataSetTableModel>> m_modelos;
    std::vector<TFiltroGuardado> m_filtros;
};

//! "MAPA-RESUMO DE OPERAÇÕES" (menu codes 53 and 63): entries and exits of the summary map.
class TfrmICMSMapaResumo : public TfrmTotalizacao
{
    Q_OBJECT
public:
    TfrmICMSMapaResumo(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    TConsultaPeriodo cdsEntradas{QStringLiteral("cdsEntradas")};
    QTabWidget *Abas = nullptr;
    TGradeAgrupada *GrdEntradas = nullptr, *GrdSaidas = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void carrega() override;
};

//! "Operações do ICMS" (menu code 55) and "Operações do IPI" (58, 57): entries by origin and by
//! CFOP, exits by destination and by CFOP.
class TfrmValorCFOP : public TfrmTotalizacao
{
    Q_OBJECT
public:
    TfrmValorCFOP(TDM &pDM, TDMCombos *pCombos, bool pIPI, QWidget *pPai = nullptr);
    TConsultaPeriodo cdsEntradasCFOP{QStringLiteral("cdsEntradasCFOP")};
    TConsultaPeriodo cdsEntradasTOT{QStringLiteral("cdsEntradasTOT")};
    TConsultaPeriodo cdsSaidasTOT{QStringLiteral("cdsSaidasTOT")};
    //! The exits by CFOP when the form's own dataset is the totals (the "Valores" entry).
    TConsultaPeriodo cdsSaidasCFOP{QStringLiteral("cdsSaidasCFOP")};
    QTabWidget *Abas = nullptr;
    TGradeAgrupada *GrdEntradasTOT = nullptr, *GrdEntradasCFOP = nullptr, *GrdSaidasTOT = nullptr, *GrdSaidasCFOP = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void carrega() override;

private:
    bool m_ipi;
};

class TfrmICMSValorCFOP : public TfrmValorCFOP
{
    Q_OBJECT
public:
    TfrmICMSValorCFOP(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
};

class TfrmIPIValorCFOP : public TfrmValorCFOP
{
    Q_OBJECT
public:
    TfrmIPIValorCFOP(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
};

//! "Totalizações do ICMS" (menu codes 87 and 83): the period's entry documents, its exit
//! documents and its Z reductions.
class TfrmLancamentoICMSIPI : public TfrmTotalizacao
{
    Q_OBJECT
public:
    TfrmLancamentoICMSIPI(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    TConsultaPeriodo cdsEntradas{QStringLiteral("cdsEntradas")};
    TConsultaPeriodo cdsSaidas{QStringLiteral("cdsSaidas")};
    TConsultaPeriodo cdsReducaoZ{QStringLiteral("cdsReducaoZ")};
    QTabWidget *Abas = nullptr;
    TGradeAgrupada *GrdEntradas = nullptr, *GrdSaidas = nullptr, *GrdReducaoZ = nullptr;
    static QString sqlEntradas();
    static QString sqlSaidas();
    static QString sqlReducaoZ();

protected:
    void carrega() override;
};

//! Makes the views available to their catalogue entries.
void registraFormsTotalizacao(TColecaoForms &pColecao);

} // namespace tavir

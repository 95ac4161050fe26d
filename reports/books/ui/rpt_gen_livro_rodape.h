#pragma once

#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_relatorio.h"
#include "reports/books/base_livro.h"

#include <functional>

class QLabel;
class QProgressBar;
class QTableView;

namespace tavir {

class TDM;
class TDMCombos;

//! The window of every legal book: it prepares the book at its first show (with progress and
//! cancel), then Visualizar previews and Imprimir prints the composite opening term + book +
//! closing term once, and the window closes.
class TrptGenLivroRodape : public TfrmGenRelatorioQR, public TBaseLivro
{
    Q_OBJECT
public:
    TrptGenLivroRodape(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TrptGenLivroRodape() override;

    //! The search grid of the spreadsheet export (no book binds it).
    QTableView *dbgPesquisa = nullptr;

    //! The preparation, at the first show only; a failure shows "Erro na rotina de Form Paint."
    //! and leaves Visualizar and Imprimir disabled.
    virtual void FormPaint();
    void NavItemVisualizarClick(QObject *Sender) override;

    //! "Gerar XLS": the search grid into an .xlsx workbook.
    void NavItemGerarXLSClick();
    //! The search grid into that .xlsx workbook, opened afterwards when asked; false (after saying
    //! why) when it could not be written.
    bool GeraPlanilha(const QString &arquivo, bool ver);
    //! Writes the grid's titles at row r and its rows after them, a new sheet every 65,000 rows.
    virtual void ExportaPesquisaExcel(QTableView &pGrade, int &r);
    //! The name of a new sheet: every ":" of the proposed name becomes "-".
    static QString gtExcelEngineNeedSheetName(const QString &pProposto);
    //! The file the export writes; empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *)> &EscolheArquivo();
    //! Opens the written file; tests replace it.
    static std::function<void(const QString &)> &AbreArquivo();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct TPlanilha;
    TPlanilha *m_planilha = nullptr;
    bool m_pintou = false;
    bool m_preparando = false;
    bool m_cancelar = false;
};

//! Makes a book's window available to the catalogue entries that name its class.
template <class TLivro>
void registraLivro(TColecaoForms &pColecao, const QString &pClasse)
{
    pColecao.registraClasse(pClasse, [&pColecao](TConfigForm &) -> QWidget * { return new TLivro(pColecao.GetDM(), pColecao.DMFiltro()); });
}

} // namespace tavir

/*
 * Hosts the IPI apuração book in a window and handles saving from its preview. The book object
 * supplies the data and the sheets, while the base window drives previewing and printing. For the
 * length of a preview or print, a hook shared by the whole application sends saves to SavePreview,
 * which writes a PDF or a workbook. The book is released only once the window has really closed.
 */
#include "reports/apuracao/ui/rpt_ipi_livro_apuracao.h"

#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QAbstractItemModel>
#include <QCloseEvent>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>

namespace tavir {

TrptIPILivroApuracao::TrptIPILivroApuracao(TDM *pDM, TDMCombos *pCombos, QWidget *pPai)
    : TrptGenLivroRodape(pDM, pCombos, pPai), m_livro(*this, pDM, pCombos)
{
    setWindowTitle(TLivroApuracaoIPI::kTitulo);
    setWindowState(windowState() | Qt::WindowMaximized);
    m_livro.FormCreate();
    qrpRelatorio.Titulo = TLivroApuracaoIPI::kTitulo;
    qrcRelatorio.Titulo = TLivroApuracaoIPI::kTitulo;
}

TrptIPILivroApuracao::~TrptIPILivroApuracao() = default;

void TrptIPILivroApuracao::montaRelatorio(TRelatorio &pRelatorio) { pRelatorio.Titulo = TLivroApuracaoIPI::kTitulo; }

void TrptIPILivroApuracao::compoe(TRelatorioComposto &pComposto, TRelatorio &)
{
    m_livro.qcrLivrosApuracaoIPIAddReports(pComposto);
}

void TrptIPILivroApuracao::NavItemVisualizarClick(QObject *Sender)
{
    // One preview or one print per opening; the book closes afterwards in any case. While the
    // preview is shown, saving from it comes here.
    struct Gancho
    {
        // Keeps the hook found on entry, so it must be built before the assignment below. Its
        // destructor puts that hook back even when the base method throws; otherwise the shared
        // hook would keep a lambda pointing to a closed window.
        TfrmGenFormPDFPrev::TGravaPrevia anterior = TfrmGenFormPDFPrev::GravaPrevia();
        ~Gancho() { TfrmGenFormPDFPrev::GravaPrevia() = anterior; }
    } gancho;
    TfrmGenFormPDFPrev::GravaPrevia() = [this](const QString &pArquivo, const std::vector<int> &pPaginas, bool pVisualizar,
                                               bool &pTratado, const TPlanoRelatorio &pPlano) {
        SavePreview(pArquivo, pPaginas, pVisualizar, pTratado, &pPlano);
    };
    TrptGenLivroRodape::NavItemVisualizarClick(Sender);
}

void TrptIPILivroApuracao::SavePreview(const QString &pArquivo, const std::vector<int> &pPaginas, bool pVisualizar,
                                       bool &pTratado, const TPlanoRelatorio *pPlano)
{
    const QString maiusculo = pArquivo.toUpper();
    // Tested before PDF, so a name holding both goes to the spreadsheet. ".XLS" also matches
    // ".xlsx".
    const bool planilha = maiusculo.contains(QStringLiteral(".XLS"));
    if (!planilha && !maiusculo.contains(QStringLiteral(".PDF")))
        return;
    // Set before anything is written, so a TavirError reported below still counts as handled and
    // the preview does not try the save itself.
    pTratado = true;
    try {
        // The preview's own pages when it asks; else the four sheets prepared now.
        TPlanoRelatorio proprio;
        if (!pPlano)
            proprio = qrcRelatorio.prepara();
        const TPlanoRelatorio &plano = pPlano ? *pPlano : proprio;
        if (!planilha) {
            std::vector<int> paginas;
            // Callers count pages from 1 and the renderer from 0: pages 1 and 3 become 0 and 2.
            for (int p : pPaginas)
                paginas.push_back(p - 1);
            renderizaPDF(plano, pArquivo, paginas);
            if (pVisualizar)
                AbreArquivo()(pArquivo);
            return;
        }
        // The spreadsheet export writes .xlsx: one row per text of a sheet, with its sheet.
        QString arquivo = pArquivo;
        // "livro.xls" becomes "livro.xlsx"; a name already ending in ".xlsx" does not match and
        // stays as it is.
        if (maiusculo.endsWith(QStringLiteral(".XLS")))
            arquivo = arquivo.chopped(4) + QStringLiteral(".xlsx");
        auto *modelo = new QStandardItemModel(0, 2, dbgPesquisa);
        modelo->setHorizontalHeaderLabels({QStringLiteral("Folha"), QStringLiteral("Texto")});
        for (int p = 0; p < plano.quantidadePaginas(); ++p) {
            if (!pPaginas.empty() && std::find(pPaginas.begin(), pPaginas.end(), p + 1) == pPaginas.end())
                continue;
            // The sheet label keeps the position in the whole plan even when pages are skipped:
            // the second of four reads "2/4".
            const QString folha = QStringLiteral("%1/%2").arg(p + 1).arg(plano.quantidadePaginas());
            for (const QString &t : plano.textoPagina(p).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                modelo->appendRow({new QStandardItem(folha), new QStandardItem(t)});
        }
        QAbstractItemModel *anterior = dbgPesquisa->model();
        // The texts reach the export through the search grid, so the grid's own model is put back
        // before the temporary one is deleted.
        dbgPesquisa->setModel(modelo);
        GeraPlanilha(arquivo, pVisualizar);
        dbgPesquisa->setModel(anterior);
        delete modelo;
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    }
}

void TrptIPILivroApuracao::closeEvent(QCloseEvent *e)
{
    // The base class may refuse the close, so it decides first; releasing the book before that
    // would leave an open window without its data.
    TrptGenLivroRodape::closeEvent(e);
    // The terms and the register pages go with the window.
    if (e->isAccepted())
        m_livro.FormClose();
}

void registraLivroApuracaoIPI(TColecaoForms &pColecao)
{
    registraLivro<TrptIPILivroApuracao>(pColecao, QStringLiteral("TrptIPILivroApuracao"));
}

} // namespace tavir

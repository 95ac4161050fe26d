/*
 * Prepares a fiscal book after its window is shown, then lets the user preview it, print it or
 * export a grid to an xlsx workbook. The first show queues FormPaint, which gathers the data, lays
 * out the report and enables the preview and print actions only if that succeeds. A close request
 * during this work just raises a flag, which the preparation sees through the Cancelado callback,
 * and FormPaint closes the window afterwards. The export runs apart from this: GeraPlanilha opens
 * and closes the workbook and lends it to ExportaPesquisaExcel through m_planilha.
 */
#include "reports/books/ui/rpt_gen_livro_rodape.h"

#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "util/text_routines.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include <cmath>

namespace tavir {

//! The workbook being written.
struct TrptGenLivroRodape::TPlanilha
{
    lxw_workbook *Livro = nullptr;
    lxw_worksheet *Folha = nullptr;
    lxw_format *Borda = nullptr;
    int Folhas = 0;
    QString Titulo;
    // Keeps the first write error only; writing goes on, and GeraPlanilha reports it at the end.
    lxw_error Erro = LXW_NO_ERROR;

    void novaFolha()
    {
        ++Folhas;
        // Excel allows 31 characters in a sheet name: 24 of the title, a space and up to six
        // digits of the running number. The number also keeps the names distinct.
        const QString nome = gtExcelEngineNeedSheetName(QStringLiteral("%1 %2").arg(Titulo.left(24)).arg(Folhas));
        Folha = workbook_add_worksheet(Livro, nome.toUtf8().constData());
        // The library returns null for a name it refuses; a null name makes it choose a default
        // one.
        if (!Folha)
            Folha = workbook_add_worksheet(Livro, nullptr);
    }
    void escreve(int r, int c, const QString &t)
    {
        const lxw_error e = worksheet_write_string(Folha, lxw_row_t(r), lxw_col_t(c), t.toUtf8().constData(), Borda);
        if (e != LXW_NO_ERROR && Erro == LXW_NO_ERROR)
            Erro = e;
    }
};

TrptGenLivroRodape::TrptGenLivroRodape(TDM *pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmGenRelatorioQR(pPai), TBaseLivro(pDM, pCombos)
{
    setWindowTitle(QStringLiteral("Livro fiscal"));
    criaPainelAguarde();
    dbgPesquisa = new QTableView(TshDados);
    dbgPesquisa->hide();
    if (auto *l = qobject_cast<QVBoxLayout *>(TshDados->layout()))
        l->insertWidget(3, dbgPesquisa);
    // Nothing to do until the book is prepared.
    NavItemVisualizar->setEnabled(false);
    NavItemImprimir->setEnabled(false);
    NavItemFechar->setEnabled(false);
    connect(NavItemGerarXLS, &QAction::triggered, this, [this] { NavItemGerarXLSClick(); });
    qrcRelatorio.OnAddReports = [this](TRelatorioComposto &c) { compoe(c, qrpRelatorio); };
    OnAndamento = [this](const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal) {
        mostraAndamento(pEtapa, pStatus, pFeitas, pTotal);
    };
    Cancelado = [this] { return m_cancelar; };
}

// The callback captures this, so it is removed before the object's parts are destroyed.
TrptGenLivroRodape::~TrptGenLivroRodape() { qrcRelatorio.OnAddReports = nullptr; }

// Returns a reference to the one function that all these windows share, so a caller can replace
// the file dialog by assigning to it. An empty result means that the user gave up.
std::function<QString(QWidget *)> &TrptGenLivroRodape::EscolheArquivo()
{
    static std::function<QString(QWidget *)> f = [](QWidget *pPai) {
        return QFileDialog::getSaveFileName(pPai, QStringLiteral("Selecione arquivo paea exportação"), QString(),
                                            QStringLiteral("Arquivos excell (*.xlsx)"));
    };
    return f;
}

// Replaceable in the same way. The default does nothing, so a written file is opened only where a
// function has been assigned.
std::function<void(const QString &)> &TrptGenLivroRodape::AbreArquivo()
{
    static std::function<void(const QString &)> f = [](const QString &) {};
    return f;
}

void TrptGenLivroRodape::showEvent(QShowEvent *e)
{
    TfrmGenRelatorioQR::showEvent(e);
    // The zero timer lets the show event finish before the long preparation starts. Several shows
    // may queue several calls, which is why FormPaint tests m_pintou again.
    if (!m_pintou)
        QTimer::singleShot(0, this, [this] { FormPaint(); });
}

void TrptGenLivroRodape::closeEvent(QCloseEvent *e)
{
    // Closing while the book is prepared stops the preparation; the window closes then.
    if (m_preparando) {
        // The event is ignored because FormPaint is still running on this object. It calls close()
        // itself once m_preparando is false, and that request reaches the base class.
        m_cancelar = true;
        e->ignore();
        return;
    }
    TfrmGenRelatorioQR::closeEvent(e);
}

void TrptGenLivroRodape::FormPaint()
{
    if (m_pintou)
        return;
    // Set before the work and not after it, so a call that arrives meanwhile cannot start a second
    // preparation.
    m_pintou = true;
    if (tiraEspacos(NomeCDS).isEmpty()) {
        MessageBox(this, QStringLiteral("Falta definir o NomeCDS"), QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
        NavItemFechar->setEnabled(true);
        return;
    }
    m_preparando = true;
    bool cancelado = false;
    QString semDados;
    try {
        Prepara();
        // Prepara may have set a title of its own; the book's name is used only when it did not,
        // and the layout comes after that choice.
        if (qrpRelatorio.Titulo.isEmpty())
            qrpRelatorio.Titulo = NomeLivro;
        montaRelatorio(qrpRelatorio);
        lblAguarde->setText(QStringLiteral("Processamento realizado com sucesso"));
        lblDataSet->setText(QStringLiteral("Selecione a opção desejada"));
        StatusBar->showMessage(QStringLiteral("Visualizar ou Imprimir ?"));
        prbResgate->setRange(0, 1);
        prbResgate->setValue(0);
        NavItemVisualizar->setEnabled(true);
        NavItemImprimir->setEnabled(true);
        // What the user must know before the first page.
        if (!AvisosPreparacao.isEmpty())
            MessageBox(this, AvisosPreparacao.join(QLatin1Char('\n')), QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    } catch (const ERelatorioCancelado &) {
        // Cancellation and missing data are only noted here. Calling close() now would meet
        // m_preparando still true, and closeEvent would ignore it.
        cancelado = true;
    } catch (const ESemDadosLivro &e) {
        semDados = e.message();
    } catch (const EAbort &) {
        // The footer has told the user why the period cannot be printed.
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Erro na rotina de Form Paint.\rErro: ") + e.message(), QApplication::applicationDisplayName(),
                   TIconeMensagem::Erro);
    }
    m_preparando = false;
    // Closing is allowed whatever the outcome, while the preview and print actions stay disabled
    // after a failure.
    NavItemFechar->setEnabled(true);
    // A book with nothing to print says so and the window closes.
    if (!semDados.isEmpty())
        MessageBox(this, semDados, QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
    if (cancelado || !semDados.isEmpty())
        close();
}

void TrptGenLivroRodape::NavItemVisualizarClick(QObject *Sender) { TfrmGenRelatorioQR::NavItemVisualizarClick(Sender); }

// Excel does not accept a colon in a sheet name, so "Livro: A 1" becomes "Livro- A 1". Other
// refused characters are left to the unnamed fallback in novaFolha.
QString TrptGenLivroRodape::gtExcelEngineNeedSheetName(const QString &pProposto)
{
    QString s = pProposto;
    s.replace(QLatin1Char(':'), QLatin1Char('-'));
    return s;
}

void TrptGenLivroRodape::NavItemGerarXLSClick()
{
    QString arquivo = EscolheArquivo()(this);
    if (arquivo.isEmpty())
        return;
    // Only a name without a suffix is completed: "livro" becomes "livro.xlsx", while "livro.xls"
    // stays as typed.
    if (QFileInfo(arquivo).suffix().isEmpty())
        arquivo += QStringLiteral(".xlsx");
    const bool ver = Pergunta(this, QStringLiteral("Deseja visualizar arquivo gerado?"), QApplication::applicationDisplayName());
    GeraPlanilha(arquivo, ver);
}

bool TrptGenLivroRodape::GeraPlanilha(const QString &arquivo, bool ver)
{
    // The workbook state lives on this stack frame, so m_planilha may point to it only while the
    // export runs and is cleared right after.
    TPlanilha p;
    p.Titulo = windowTitle();
    p.Livro = workbook_new(QFile::encodeName(arquivo).constData());
    if (!p.Livro) {
        MessageBox(this, QStringLiteral("Não foi possível criar o arquivo %1").arg(arquivo), QApplication::applicationDisplayName(),
                   TIconeMensagem::Erro);
        return false;
    }
    p.Borda = workbook_add_format(p.Livro);
    format_set_border(p.Borda, LXW_BORDER_THIN);
    format_set_border_color(p.Borda, 0xC0C0C0);
    p.novaFolha();
    m_planilha = &p;
    int r = 0;
    QString falha;
    try {
        ExportaPesquisaExcel(*dbgPesquisa, r);
    } catch (const TavirError &e) {
        falha = e.message();
    }
    m_planilha = nullptr;
    // The document ends also when the export failed.
    const lxw_error fim = workbook_close(p.Livro);
    // An exception from the export takes precedence, then the first cell error, then the error of
    // closing. Closing has already freed the workbook and its sheets, so only p.Erro may still be
    // read from p.
    if (falha.isEmpty() && (p.Erro != LXW_NO_ERROR || fim != LXW_NO_ERROR))
        falha = QStringLiteral("Erro ao gravar o arquivo %1: %2").arg(arquivo, QString::fromUtf8(lxw_strerror(p.Erro != LXW_NO_ERROR ? p.Erro : fim)));
    if (!falha.isEmpty()) {
        MessageBox(this, falha, QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return false;
    }
    if (ver)
        AbreArquivo()(arquivo);
    return true;
}

void TrptGenLivroRodape::ExportaPesquisaExcel(QTableView &pGrade, int &r)
{
    QAbstractItemModel *m = pGrade.model();
    if (!m_planilha || !m)
        return;
    TPlanilha &p = *m_planilha;
    // Hidden columns are left out and the rest close up: with model columns 0 and 2 visible,
    // column 2 lands in sheet column 1.
    std::vector<int> colunas;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!pGrade.isColumnHidden(c))
            colunas.push_back(c);
    if (!pGrade.horizontalHeader()->isHidden()) {
        // Column widths are counted in characters, so pixels are divided by the width of an "a",
        // held to at least 1 to avoid a division by zero. With 99 pixels and a letter of 7, w is
        // 14 + 1 = 15; a 10-letter heading gives width 16, a 20-letter one 21.
        const double letra = std::max(1.0, double(pGrade.fontMetrics().horizontalAdvance(QLatin1Char('a'))));
        int c = -1;
        for (int k : colunas) {
            const int w = int(std::trunc((pGrade.columnWidth(k) + 1) / letra)) + 1;
            ++c;
            const QString titulo = m->headerData(k, Qt::Horizontal).toString();
            p.escreve(r, c, titulo);
            worksheet_set_column(p.Folha, lxw_col_t(c), lxw_col_t(c), titulo.size() > w ? titulo.size() + 1 : w + 1, nullptr);
        }
    }
    for (int linha = 0; linha < m->rowCount(); ++linha) {
        // Advancing before the write keeps row 0 for the headings; it stays empty when the grid's
        // header is hidden.
        ++r;
        int c = -1;
        for (int k : colunas) {
            ++c;
            const QVariant v = m->index(linha, k).data(Qt::DisplayRole);
            if (v.isValid())
                p.escreve(r, c, v.toString());
        }
        // After sheet row 65000 the export moves to a new sheet, where the next record goes to row
        // 1.
        if (r == 65000) {
            p.novaFolha();
            r = 0;
        }
    }
}

} // namespace tavir

#pragma once

#include "reports/engine/relatorio.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfSearchModel;
class QPrinter;
class QScrollArea;
class QTemporaryDir;
class QTimer;
class QToolButton;

namespace tavir {

//! The preview of every report: the prepared report written to a private temporary PDF file and
//! shown from it page by page (only the page in view is drawn, at its zoom), with page navigation,
//! text search in the PDF, printing of the prepared report, saving of the PDF and a status line
//! with the open period. The temporary file goes when the window closes.
class TfrmGenFormPDFPrev : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGenFormPDFPrev(QWidget *pPai = nullptr);
    ~TfrmGenFormPDFPrev() override;

    //! Previews a report, the whole composite when it belongs to one: the caption is its title
    //! ("Termo de Abertura" takes the title of its composite's second report). Returns when the
    //! window closes, also when it was closed while the report was being prepared (nothing shown).
    static void ShowQRPreview(TRelatorio &pQR);
    //! Previews a composite report, captioned with its second report's title (its only report's
    //! when it has one).
    static void ShowQRPreview(TRelatorioComposto &pQR);
    //! The status text of every preview (the open period's description, or empty).
    static void atualizaBarraStatus(const QString &pTexto);
    static const QString &textoBarraStatus();
    //! Shows the window modally; tests replace it.
    static std::function<void(TfrmGenFormPDFPrev &)> &Executa();
    //! The save hook of the report being previewed: the chosen file, the pages (from 1), whether
    //! to open it afterwards, a handled flag and the prepared report shown; left unhandled (or
    //! unset), the shown PDF is copied to the file.
    using TGravaPrevia = std::function<void(const QString &pArquivo, const std::vector<int> &pPaginas, bool pVisualizar,
                                            bool &pTratado, const TPlanoRelatorio &pPlano)>;
    static TGravaPrevia &GravaPrevia();
    //! The file to save to; empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *)> &EscolheArquivo();
    //! Opens a saved file in the system's viewer; tests replace it.
    static std::function<void(const QString &)> &AbreArquivo();
    //! The printer the preview prints on (the first installed one), or null when there is none;
    //! tests replace it.
    static std::function<QPrinter *()> &Impressora();

    //! Takes the prepared report: writes it to the temporary PDF file and shows its first page.
    //! Raises EInOutError when the file cannot be written or read back.
    void carrega(TPlanoRelatorio pPlano);
    //! The prepared report, which printing draws.
    const TPlanoRelatorio &Plano() const noexcept { return m_plano; }
    //! The PDF shown, and its temporary file (empty when nothing is shown or the window closed).
    QPdfDocument *Documento() const noexcept { return m_documento; }
    QString ArquivoPdf() const;
    //! The pages of the PDF shown.
    int QuantidadePaginas() const;
    //! The page in view as drawn (white, at the zoom), null when nothing is shown.
    const QImage &ImagemPagina() const noexcept { return m_imagemPagina; }
    //! True while the report is being prepared; closing the window then cancels it.
    bool Preparando() const noexcept { return m_preparando; }
    bool Cancelado() const noexcept { return m_cancelado; }

    QToolButton *BtnPrint, *BtnFitPage, *BtnActualSize, *btnFitWidth, *SearchButton, *BtnSaveFile, *SpeedButton1;
    QToolButton *BtnFirstPage, *BtnPriorPage, *BtnNextPage, *BtnLastPage, *BtnZoomIn, *BtnZoomOut;
    QLineEdit *EdtGotoPage, *edZoom, *edLocalizar;
    QLabel *Label2, *pnlBarraStatus, *stPagina;
    QWidget *gtPDFSearchPanel1;
    QTimer *Timer1;

    //! The page shown (1-based) and the zoom in percent.
    int PaginaAtual() const noexcept { return m_pagina; }
    double Zoom() const noexcept { return m_zoom; }
    void setZoom(double pZoom);
    void irParaPagina(int pPagina);

    void BtnFirstPageClick();
    void BtnPriorPageClick();
    void BtnNextPageClick();
    void BtnLastPageClick();
    void BtnFitPageClick();
    void BtnActualSizeClick();
    void btnFitWidthClick();
    //! "Menos Zoom".
    void BtnZoomInClick();
    //! "Mais Zoom".
    void BtnZoomOutClick();
    void Timer1Timer();
    void SearchButtonClick();
    //! Finds the next page, from the current one on, holding the text (the PDF's search); its
    //! findings are marked on the page.
    void localiza(const QString &pTexto);
    void BtnPrintClick();
    void BtnSaveFileClick();
    void UpdateButton();
    void UpdateStatusBar();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    enum class TZoomPadrao { Nenhum, TamanhoReal, PaginaInteira, Largura };
    //! Prepares the report with the window in view, then shows it modally unless it was closed.
    void preparaEExibe(const std::function<TPlanoRelatorio()> &pPrepara);
    void desenha();
    double zoomPadrao(TZoomPadrao p) const;
    double valorZoomDigitado(bool &pVazio) const;
    //! Closes the PDF and removes its temporary folder.
    void liberaArquivo();

    TPlanoRelatorio m_plano;
    QPdfDocument *m_documento = nullptr;
    QPdfSearchModel *m_busca = nullptr;
    std::unique_ptr<QTemporaryDir> m_pastaTemporaria;
    QImage m_imagemPagina;
    QScrollArea *m_area = nullptr;
    QLabel *m_imagem = nullptr;
    int m_pagina = 0;
    bool m_preparando = false;
    bool m_cancelado = false;
    //! The engine's progress and cancel token of the preparation in course.
    TProgressoRelatorio m_progresso;
    bool m_localizando = false;
    double m_zoom = 100;
    TZoomPadrao m_padrao = TZoomPadrao::TamanhoReal;
    bool m_primeiraPintura = true;
    bool m_atualizando = false;
};

} // namespace tavir

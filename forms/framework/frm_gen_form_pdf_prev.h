#pragma once

#include "reports/engine/relatorio.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QTimer;
class QToolButton;

namespace tavir {

//! The preview of every report: the prepared pages shown page by page with zoom, page
//! navigation, text search, printing and saving as PDF, and a status line with the open period.
class TfrmGenFormPDFPrev : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGenFormPDFPrev(QWidget *pPai = nullptr);

    //! Previews a report: the caption is its title ("Termo de Abertura" takes the title of its
    //! composite's second report).
    static void ShowQRPreview(TRelatorio &pQR);
    //! Previews a composite report, captioned with its second report's title.
    static void ShowQRPreview(TRelatorioComposto &pQR);
    //! The status text of every preview (the open period's description, or empty).
    static void atualizaBarraStatus(const QString &pTexto);
    static const QString &textoBarraStatus();
    //! Shows the window modally; tests replace it.
    static std::function<void(TfrmGenFormPDFPrev &)> &Executa();
    //! The file to save to; empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *)> &EscolheArquivo();
    //! Opens a saved file in the system's viewer; tests replace it.
    static std::function<void(const QString &)> &AbreArquivo();
    //! The printer the preview prints on (the first installed one), or null when there is none;
    //! tests replace it.
    static std::function<QPrinter *()> &Impressora();

    //! Takes the prepared pages.
    void carrega(TPlanoRelatorio pPlano);
    const TPlanoRelatorio &Plano() const noexcept { return m_plano; }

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
    //! Finds the next page, from the current one on, holding the text.
    void localiza(const QString &pTexto);
    void BtnPrintClick();
    void BtnSaveFileClick();
    void UpdateButton();
    void UpdateStatusBar();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    enum class TZoomPadrao { Nenhum, TamanhoReal, PaginaInteira, Largura };
    void desenha();
    double zoomPadrao(TZoomPadrao p) const;
    double valorZoomDigitado(bool &pVazio) const;

    TPlanoRelatorio m_plano;
    QScrollArea *m_area = nullptr;
    QLabel *m_imagem = nullptr;
    int m_pagina = 0;
    double m_zoom = 100;
    TZoomPadrao m_padrao = TZoomPadrao::TamanhoReal;
    bool m_primeiraPintura = true;
    bool m_atualizando = false;
};

} // namespace tavir

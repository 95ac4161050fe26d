#pragma once

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;
class QPainter;
class QPrinter;

namespace tavir {

enum class TTipoElemento { Texto, Linha, Retangulo };

//! One thing drawn on a page, in millimetres from the page's top left corner.
struct TElementoPagina
{
    TTipoElemento Tipo = TTipoElemento::Texto;
    QRectF Area;
    QString Texto;
    Qt::Alignment Alinhamento = Qt::AlignLeft | Qt::AlignVCenter;
    QFont Fonte;
};

//! A prepared page: what goes on it, nothing left to compute.
struct TPaginaRelatorio
{
    std::vector<TElementoPagina> Elementos;
    //! The page's texts, for searching.
    QString texto() const;
};

//! Every page of a report prepared before anything is drawn; the same plan goes to PDF, printer
//! or image.
struct TPlanoRelatorio
{
    QString Titulo;
    QPageLayout::Orientation Orientacao = QPageLayout::Portrait;
    std::vector<TPaginaRelatorio> Paginas;
    //! The page's size in millimetres (A4 in the orientation).
    QSizeF tamanhoMm() const;
};

//! What a band draws, in millimetres from the band's top left corner inside the margins.
class TDesenhoBanda
{
public:
    TDesenhoBanda(TPaginaRelatorio &pPagina, QPointF pOrigem, double pLargura) : m_pagina(pPagina), m_origem(pOrigem), m_largura(pLargura) {}
    //! A text in a box; "{pagina}" and "{paginas}" become the page number and the page count.
    void texto(double x, double y, double w, double h, const QString &pTexto, Qt::Alignment pAlinhamento = Qt::AlignLeft | Qt::AlignVCenter,
               const QFont &pFonte = QFont(QStringLiteral("Tahoma"), 8));
    void linha(double x1, double y1, double x2, double y2);
    void retangulo(double x, double y, double w, double h);
    //! The width inside the margins.
    double largura() const noexcept { return m_largura; }

private:
    TPaginaRelatorio &m_pagina;
    QPointF m_origem;
    double m_largura;
};

class TRelatorioComposto;

//! A banded report on A4 paper: a header on the first page, a header on every page, one detail
//! band per row, a footer on every page and one after the last row. Preparing it lays out every
//! page first.
class TRelatorio
{
public:
    struct TBanda
    {
        double AlturaMm = 0;
        std::function<void(TDesenhoBanda &, int pLinha)> Desenha;
        bool ativa() const { return AlturaMm > 0 && Desenha; }
    };

    QString Titulo;
    QPageLayout::Orientation Orientacao = QPageLayout::Portrait;
    double MargemMm = 10;
    TBanda CabecalhoPrimeiraPagina, CabecalhoPagina, Detalhe, RodapePagina, RodapeUltimaPagina;
    int QuantidadeLinhas = 0;
    //! The composite report holding it, or null.
    TRelatorioComposto *Composto = nullptr;

    //! Every page, the page numbers resolved.
    TPlanoRelatorio prepara() const;
    //! Appends the pages to a plan (numbers resolved by the caller).
    void preparaEm(TPlanoRelatorio &pPlano) const;
};

//! Reports printed one after the other as one document.
class TRelatorioComposto
{
public:
    QString Titulo;
    std::vector<TRelatorio *> Relatorios;
    //! Rebuilds the list before preparing.
    std::function<void(TRelatorioComposto &)> OnAddReports;
    //! The pages of every report in order, numbered across the document; the orientation is the
    //! first report's.
    TPlanoRelatorio prepara();
};

//! Resolves "{pagina}" and "{paginas}" on every page.
void numeraPaginas(TPlanoRelatorio &pPlano);
//! Draws one page at the painter's scale (device pixels per millimetre).
void desenhaPagina(QPainter &pPintor, const TPaginaRelatorio &pPagina, double pPixelsPorMm);
//! Writes the plan as an A4 PDF; raises EInOutError when the file cannot be written.
void renderizaPDF(const TPlanoRelatorio &pPlano, const QString &pArquivo);
//! Prints every page on the printer, in the plan's orientation.
void renderizaImpressora(const TPlanoRelatorio &pPlano, QPrinter &pImpressora);
//! One page as a white image at that resolution.
QImage renderizaImagem(const TPlanoRelatorio &pPlano, int pPagina, double pDpi);

} // namespace tavir

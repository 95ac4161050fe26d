#pragma once

#include "platform/errors/errors.h"

#include <QByteArray>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QTemporaryFile;

namespace tavir {

//! A report that cannot be prepared (a missing font, bands taller than the page); the message says why.
class ERelatorio : public TavirError
{
public:
    using TavirError::TavirError;
};

//! Preparation or drawing given up at the user's request: nothing was printed.
class ERelatorioCancelado : public TavirError
{
public:
    ERelatorioCancelado();
};

//! Progress of a long preparation or drawing, and the user's wish to stop it. `Informa` is called
//! at most ten times a second with the pages done and the pages expected (0 while unknown);
//! setting `Cancelado` (from the callback, a slot or another thread) stops the work at the next
//! page with ERelatorioCancelado.
struct TProgressoRelatorio
{
    std::function<void(int pFeitas, int pTotal)> Informa;
    std::atomic<bool> Cancelado{false};
};

//! Units of a report's bands and elements: millimetres, or screen pixels of 1/96 inch.
enum class TUnidade { Milimetro, Pixel };
//! The proportional face prints in Liberation Sans, the fixed-pitch one in Liberation Mono.
enum class TFace { Proporcional, Fixa };

struct TFonte
{
    TFace Face = TFace::Proporcional;
    double Pontos = 8;
    bool Negrito = false;
};

//! How a text sits in its box.
struct TEstiloTexto
{
    //! Breaks lines at word boundaries to the box's width (line feeds always break).
    bool Quebra = true;
    //! Cuts what leaves the box.
    bool Corta = true;
    //! Degrees counter-clockwise; 90 and 270 read upwards and downwards in the box.
    double Rotacao = 0;
};

//! The half of a facing pair a page shows; `Unico` on a report without facing pages.
enum class TLado : std::uint8_t { Unico, Esquerdo, Direito };

namespace internal {
class TDestinoDesenho;
//! One page's decisions.
struct TPaginaPlano
{
    std::uint32_t PrimeiroTrecho = 0;
    std::uint16_t Trechos = 0;
    TLado Lado = TLado::Unico;
    bool Paisagem = false;
    std::int32_t Folha = 0;
    std::uint64_t SimboloInicio = 0;
    std::uint32_t SimboloTamanho = 0;
    //! Columns fitted to the symbol's box; 0 when the payload does not fit.
    std::uint8_t Colunas = 0;
    //! Symbols the payload is cut into, side by side in the box.
    std::uint8_t Partes = 1;
};
} // namespace internal

class TPlanoRelatorio;

//! One thing a page places, in millimetres from the page's top left corner: what the checks of
//! a layout read (a text's box and the part of it its glyphs take, rules, frames, pictures, the
//! symbol's box) with the band that placed it.
struct TElementoPagina
{
    enum class TTipo : std::uint8_t { Texto, Linha, Retangulo, Imagem, Simbolo };
    TTipo Tipo = TTipo::Texto;
    //! The box; a line's from its first point to its second; a symbol's box also on a page without
    //! payload, where nothing is drawn.
    QRectF Mm;
    //! A text: what it prints, how and where its glyphs go in its font (aligned in the box, cut
    //! to it when the text is cut), and whether it fits the box whole.
    QString Texto;
    Qt::Alignment Alinhamento;
    TFonte Fonte;
    TEstiloTexto Estilo;
    QRectF Tinta;
    bool Cabe = true;
    //! The band: its area on the page, its place among the page's bands, and whether it is the
    //! page footer.
    QRectF BandaMm;
    int Banda = 0;
    bool Rodape = false;
};

//! What a band draws when its page is drawn, in the report's unit from the band's top left corner
//! inside the margins; the page's decisions (row, number, sheet, side) come from the plan.
//! Texts may hold "{pagina}", "{paginas}", "{folha}" and "{folhas}".
class TDesenhoBanda
{
public:
    void texto(double x, double y, double w, double h, const QString &pTexto, Qt::Alignment pAlinhamento = Qt::AlignLeft | Qt::AlignVCenter,
               const TFonte &pFonte = {}, const TEstiloTexto &pEstilo = {});
    //! A line; the thickness in the report's unit, 0 for a hairline of 0.2 mm.
    void linha(double x1, double y1, double x2, double y2, double pEspessura = 0);
    //! A frame, with rounded corners when the radius is above 0.
    void retangulo(double x, double y, double w, double h, double pRaio = 0);
    //! A picture stretched to the box.
    void imagem(double x, double y, double w, double h, const QImage &pImagem);
    //! The page's PDF417 symbol stretched to the box (the box the report declared for it), or
    //! the error text when its payload did not fit.
    void simbolo(double x, double y, double w, double h);

    //! The width inside the margins, in the report's unit.
    double largura() const noexcept { return m_largura; }
    //! The row this band draws, or -1 for headers and footers.
    int linhaAtual() const noexcept { return m_linha; }
    //! The first row of the page (of its first segment with rows), or -1 when it has none: what
    //! a header shows of the rows below it.
    int primeiraLinhaPagina() const noexcept;
    //! The page's number across the document, from 1, and the document's page count.
    int pagina() const noexcept;
    int totalPaginas() const noexcept;
    //! The sheet (a facing pair is one sheet) and the document's sheet count.
    int folha() const noexcept;
    int totalFolhas() const noexcept;
    TLado lado() const noexcept;

private:
    friend class TPlanoRelatorio;
    TDesenhoBanda(internal::TDestinoDesenho &pDestino, const TPlanoRelatorio &pPlano, int pPagina, double pMmPorUnidade, QPointF pOrigemMm,
                  double pLargura, int pLinha);
    QRectF mm(double x, double y, double w, double h) const;
    QString resolve(const QString &pTexto) const;

    internal::TDestinoDesenho &m_destino;
    const TPlanoRelatorio &m_plano;
    int m_pagina;
    double m_porUnidade;
    QPointF m_origem;
    double m_largura;
    int m_linha;
};

class TRelatorioComposto;

//! A banded report on A4 paper: a header on its first page, a header on every page, one detail
//! band per row, a footer on every page and a summary after the last row. Rows flow until the
//! page is full, or a fixed number of rows goes on each page, optionally on facing pages (every
//! page of rows drawn twice: left bands, then right bands). Preparing decides every page;
//! the bands draw only when a page is drawn, from those decisions.
class TRelatorio
{
public:
    struct TBanda
    {
        //! In the report's unit.
        double Altura = 0;
        std::function<void(TDesenhoBanda &, int pLinha)> Desenha;
        bool ativa() const { return Altura > 0 && Desenha; }
    };
    enum class TPaginacao { Fluxo, LinhasFixas };

    QString Titulo;
    QPageLayout::Orientation Orientacao = QPageLayout::Portrait;
    TUnidade Unidade = TUnidade::Milimetro;
    //! Left, top, right, bottom, in millimetres.
    QMarginsF MargensMm{10, 10, 10, 10};
    TBanda CabecalhoPrimeiraPagina, CabecalhoPagina, Detalhe, RodapePagina, RodapeUltimaPagina;
    //! The right page's header and detail on facing pages (the left ones are CabecalhoPagina and Detalhe).
    TBanda CabecalhoDireito, DetalheDireito;
    int QuantidadeLinhas = 0;
    TPaginacao Paginacao = TPaginacao::Fluxo;
    //! Rows on each page with fixed rows.
    int LinhasPorPagina = 0;
    //! Every page of rows on two facing pages (fixed rows only).
    bool PaginasEspelhadas = false;
    //! False: the report goes on in the previous report's last page when its bands fit there
    //! (flowing reports of the same orientation).
    bool NovaPagina = true;
    //! The payload of the symbol of a page (its number across the document), asked once per page
    //! while preparing; none when empty.
    std::function<QByteArray(int pPagina)> Simbolo;
    //! The box the symbol is drawn in, in the report's unit; the symbol's columns are fitted to
    //! it. Empty: the footer's box of 561 x 62 pixels.
    QSizeF CaixaSimbolo;
    //! The composite report holding it, or null.
    TRelatorioComposto *Composto = nullptr;

    //! Every page decided, numbered; raises ERelatorio when it cannot be laid out.
    TPlanoRelatorio prepara(TProgressoRelatorio *pProgresso = nullptr) const;
    //! Millimetres per unit of the report.
    double mmPorUnidade() const noexcept;
};

//! Reports printed one after the other as one document, numbered across it.
class TRelatorioComposto
{
public:
    QString Titulo;
    std::vector<TRelatorio *> Relatorios;
    //! Rebuilds the list before preparing.
    std::function<void(TRelatorioComposto &)> OnAddReports;
    //! The pages of every report in order; the orientation is the first report's.
    TPlanoRelatorio prepara(TProgressoRelatorio *pProgresso = nullptr);
};

//! The decisions of every page of a document: which report, which rows, which side, which
//! sheet, the symbol's payload. Kept compact: a page is drawn from these alone, so preview,
//! printer and PDF show the same page and drawing computes nothing. It keeps copies of the
//! reports' bands: what they read (a print dataset) must outlive the plan.
class TPlanoRelatorio
{
public:
    TPlanoRelatorio();
    ~TPlanoRelatorio();
    TPlanoRelatorio(TPlanoRelatorio &&) noexcept;
    TPlanoRelatorio &operator=(TPlanoRelatorio &&) noexcept;

    QString Titulo;
    //! The first page's orientation.
    QPageLayout::Orientation Orientacao = QPageLayout::Portrait;
    //! Found while preparing (a payload too long for its symbol, naming the page).
    QStringList Avisos;

    int quantidadePaginas() const noexcept;
    int quantidadeFolhas() const noexcept { return m_folhas; }
    //! The page's texts (0-based page), in drawing order, one per line; empty out of range.
    QString textoPagina(int pPagina) const;
    QPageLayout::Orientation orientacaoPagina(int pPagina) const;
    //! The page's size in millimetres (A4 in the first page's orientation).
    QSizeF tamanhoMm() const;
    //! What the page places (0-based page), in drawing order; empty out of range.
    std::vector<TElementoPagina> elementosPagina(int pPagina) const;
    //! The page's symbol payload, empty when it has none.
    QByteArray simboloPagina(int pPagina) const;
    //! Bytes the plan keeps in memory.
    std::size_t bytesUsados() const noexcept;

    //! Draws page pPagina (0-based) with the painter, at that many device pixels per millimetre.
    void desenhaPagina(QPainter &pPintor, int pPagina, double pPixelsPorMm) const;

private:
    friend class TDesenhoBanda;
    friend class TRelatorio;
    friend class TRelatorioComposto;
    friend struct PreparacaoPlano;
    void desenha(internal::TDestinoDesenho &pDestino, int pPagina) const;

    std::vector<std::shared_ptr<const TRelatorio>> m_relatorios;
    std::vector<internal::TPaginaPlano> m_paginas;
    //! Segments: a report's part of a page.
    struct TTrecho
    {
        float Y;
        std::int32_t PrimeiraLinha, Linhas;
        std::uint16_t Relatorio;
        std::uint8_t Bandas;
    };
    std::vector<TTrecho> m_trechos;
    //! The symbols' payloads, one after the other, in a private temporary file: a page keeps
    //! only where its payload lies, so memory does not grow with them.
    std::unique_ptr<QTemporaryFile> m_simbolos;
    std::uint64_t m_tamanhoSimbolos = 0;
    int m_folhas = 0;
};

//! Writes the plan as a PDF, page by page, fonts embedded as subsets; raises EInOutError when
//! the file cannot be written and ERelatorioCancelado (the file removed) when cancelled.
void renderizaPDF(const TPlanoRelatorio &pPlano, const QString &pArquivo, TProgressoRelatorio *pProgresso = nullptr);
//! The same for the pages listed (0-based, in the order given; pages outside the plan are
//! skipped; an empty list is every page); raises ERelatorio when no page is left.
void renderizaPDF(const TPlanoRelatorio &pPlano, const QString &pArquivo, const std::vector<int> &pPaginas,
                  TProgressoRelatorio *pProgresso = nullptr);
//! Prints every page on A4 in each page's orientation, with the same drawing.
void renderizaImpressora(const TPlanoRelatorio &pPlano, QPrinter &pImpressora, TProgressoRelatorio *pProgresso = nullptr);
//! One page (0-based) as a white image at that resolution.
QImage renderizaImagem(const TPlanoRelatorio &pPlano, int pPagina, double pDpi);

//! The folder the report fonts are read from (the installed Liberation fonts; tests change it).
void definePastaFontesRelatorio(const QString &pPasta);
//! Registers the report fonts once; raises ERelatorio naming a missing font file.
void registraFontesRelatorio();

//! What of a text prints in a box of w × h report pixels (1/96 inch) with line breaks at word
//! boundaries and at line feeds: the whole text when it fits, else the longest beginning of it
//! that fits followed by "…". pCortado, when given, says whether the text was cut.
QString ajustaTextoCaixa(const QString &pTexto, double w, double h, const TFonte &pFonte, bool *pCortado = nullptr);

//! A report the program offers under a menu code: it prepares its document.
using TFabricaRelatorio = std::function<TPlanoRelatorio(TProgressoRelatorio *)>;
void registraRelatorio(int pCodigoMenu, const QString &pNome, TFabricaRelatorio pFabrica);
bool relatorioRegistrado(int pCodigoMenu);
//! Prepares the report of that menu code; raises ERelatorio when it has not been built.
TPlanoRelatorio preparaRelatorio(int pCodigoMenu, TProgressoRelatorio *pProgresso = nullptr);

} // namespace tavir

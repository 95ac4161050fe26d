/*
 * Lays out reports made of bands on A4 pages and draws them to a PDF, a printer or an image, or
 * lists what a page holds. Preparation works with band heights and row counts only: it records
 * pages and their sections, then encodes and stores the barcode payloads. Drawing replays the
 * sections of one page, running the band callbacks through TDesenhoBanda, which hands millimetre
 * positions to a destination. Both passes must add up the same heights, or bands would land off
 * their planned places. Fonts have to be registered before text is measured or painted, and a
 * cancel leaves either stage as an exception.
 */
#include "reports/engine/relatorio.h"

#include "reports/engine/simbolo_pdf417.h"

#include "platform/paths/app_paths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <map>

#include <unistd.h>

namespace tavir {

namespace {

constexpr double kMmPorPolegada = 25.4;
// Thickness used when a line is asked for with 0.
constexpr double kLinhaFinaMm = 0.2;

// Bands a report's part of a page draws.
enum : std::uint8_t { kCabPrimeira = 1, kCabPagina = 2, kResumo = 4, kRodape = 8 };

QSizeF tamanhoA4(bool pPaisagem) { return pPaisagem ? QSizeF(297, 210) : QSizeF(210, 297); }

// The margins are zero because drawing adds each report's own MargensMm to the positions.
QPageLayout layoutA4(bool pPaisagem)
{
    return QPageLayout(QPageSize(QPageSize::A4), pPaisagem ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Reports progress at most ten times a second and stops at the user's request.
class Andamento
{
public:
    explicit Andamento(TProgressoRelatorio *p) : m_p(p)
    {
        if (m_p)
            m_relogio.start();
    }
    // Without a progress object this does nothing, so such work cannot be cancelled. A cancel
    // leaves as ERelatorioCancelado, and callers clean up while it passes through.
    void passo(int pFeitas, int pTotal)
    {
        if (!m_p)
            return;
        // Relaxed order is enough: the flag carries no other data with it.
        if (m_p->Cancelado.load(std::memory_order_relaxed))
            throw ERelatorioCancelado();
        if (m_p->Informa && m_relogio.elapsed() >= 100) {
            m_relogio.restart();
            m_p->Informa(pFeitas, pTotal);
            // Informa may itself have led to the cancel, so it is looked at again instead of at
            // the next step.
            if (m_p->Cancelado.load(std::memory_order_relaxed))
                throw ERelatorioCancelado();
        }
    }

private:
    TProgressoRelatorio *m_p;
    QElapsedTimer m_relogio;
};

// ---- fonts ----------------------------------------------------------------------------------

struct Fontes
{
    QString Pasta = QStringLiteral("/usr/share/fonts/truetype/liberation2");
    bool Registradas = false;
    QString Proporcional, Fixa;
};

// One set of fonts for the whole process, built on first use and so independent of the order in
// which static objects start.
Fontes &fontes()
{
    static Fontes f;
    return f;
}

// The family names are empty until registraFontesRelatorio has run, so callers register first.
// Measuring and painting both take their font from here, which keeps their widths in agreement.
QFont fonteQt(const TFonte &pFonte)
{
    const Fontes &r = fontes();
    QFont f(pFonte.Face == TFace::Fixa ? r.Fixa : r.Proporcional);
    f.setPointSizeF(pFonte.Pontos);
    f.setBold(pFonte.Negrito);
    f.setKerning(false);
    return f;
}

} // namespace

// Returns the text unchanged if it fits when wrapped, else its longest beginning plus an ellipsis.
// The box is given in pixels of 96 per inch; pCortado may be null.
QString ajustaTextoCaixa(const QString &pTexto, double w, double h, const TFonte &pFonte, bool *pCortado)
{
    registraFontesRelatorio();
    // Measured at the resolution the documents are drawn at, where the glyphs keep their design widths.
    constexpr double kDpi = 600;
    // 600 / 96 = 6.25, so a box of 80 by 16 pixels is measured as 500 by 100.
    constexpr double kEscala = kDpi / 96;
    // Nothing is drawn on this image. It only lends its resolution to the font metrics: 600 / 25.4
    // * 1000 gives 23622 dots per metre.
    static const QImage tela = [] {
        QImage i(4, 4, QImage::Format_RGB32);
        i.setDotsPerMeterX(qRound(kDpi / kMmPorPolegada * 1000));
        i.setDotsPerMeterY(qRound(kDpi / kMmPorPolegada * 1000));
        return i;
    }();
    const QFontMetricsF m(fonteQt(pFonte), &tela);
    // The height is practically unlimited, so the measured rectangle shows how tall the wrapped
    // text really gets. The width is compared as well, because a word longer than the line cannot
    // be wrapped.
    const QRectF caixa(0, 0, w * kEscala, 1e7);
    const auto cabe = [&](const QString &t) {
        const QRectF r = m.boundingRect(caixa, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t);
        return r.height() <= h * kEscala && r.width() <= caixa.width();
    };
    if (pCortado)
        *pCortado = false;
    if (pTexto.isEmpty() || cabe(pTexto))
        return pTexto;
    if (pCortado)
        *pCortado = true;
    const QString reticencias = QStringLiteral("…");
    const auto inicio = [&](qsizetype n) {
        // Spaces before the cut are dropped, so the ellipsis follows the last visible character.
        QString t = pTexto.left(n);
        while (!t.isEmpty() && t.back().isSpace())
            t.chop(1);
        return t + reticencias;
    };
    // The longest beginning that fits with the ellipsis.
    qsizetype dentro = 0, fora = pTexto.size();
    while (fora - dentro > 1) {
        const qsizetype meio = (dentro + fora) / 2;
        (cabe(inicio(meio)) ? dentro : fora) = meio;
    }
    return inicio(dentro);
}

namespace {

// ---- registry -------------------------------------------------------------------------------

struct RelatorioMenu
{
    QString Nome;
    TFabricaRelatorio Fabrica;
};

// A local static exists from its first use, so reports may register while other static objects are
// still being built.
std::map<int, RelatorioMenu> &registro()
{
    static std::map<int, RelatorioMenu> r;
    return r;
}

} // namespace

ERelatorioCancelado::ERelatorioCancelado() : TavirError(QStringLiteral("Preparação do relatório cancelada.")) {}

// Clearing the flag makes the next registration load from the new folder; until then the family
// names found earlier remain in use.
void definePastaFontesRelatorio(const QString &pPasta)
{
    fontes().Pasta = pPasta;
    fontes().Registradas = false;
}

// Costs nothing after the first success, so each entry point that measures or renders can call it.
void registraFontesRelatorio()
{
    Fontes &f = fontes();
    if (f.Registradas)
        return;
    struct Arquivo
    {
        const char *nome;
        QString *familia;
    };
    // Regular and bold files write to the same family name; fonteQt then picks the bold face with
    // setBold.
    const Arquivo arquivos[] = {{"LiberationSans-Regular.ttf", &f.Proporcional},
                                {"LiberationSans-Bold.ttf", &f.Proporcional},
                                {"LiberationMono-Regular.ttf", &f.Fixa},
                                {"LiberationMono-Bold.ttf", &f.Fixa}};
    for (const Arquivo &a : arquivos) {
        const QString caminho = f.Pasta + QLatin1Char('/') + QLatin1String(a.nome);
        if (!QFile::exists(caminho))
            throw ERelatorio(QStringLiteral("A fonte %1 dos relatórios não foi encontrada (pacote fonts-liberation2). O relatório não pode ser "
                                            "preparado.")
                                 .arg(caminho));
        // Qt returns -1 for a file it cannot load, which ends in the same error as a file without
        // families.
        const int id = QFontDatabase::addApplicationFont(caminho);
        const QStringList familias = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (familias.isEmpty())
            throw ERelatorio(QStringLiteral("A fonte %1 dos relatórios não pôde ser lida. O relatório não pode ser preparado.").arg(caminho));
        *a.familia = familias.front();
    }
    // Set only after the four files are loaded, so a failure leaves it false and the next call
    // starts over.
    f.Registradas = true;
}

// Registering a menu code again replaces the earlier report.
void registraRelatorio(int pCodigoMenu, const QString &pNome, TFabricaRelatorio pFabrica)
{
    registro()[pCodigoMenu] = {pNome, std::move(pFabrica)};
}

bool relatorioRegistrado(int pCodigoMenu) { return registro().count(pCodigoMenu) > 0; }

TPlanoRelatorio preparaRelatorio(int pCodigoMenu, TProgressoRelatorio *pProgresso)
{
    const auto it = registro().find(pCodigoMenu);
    // An entry with an empty factory counts as registered for relatorioRegistrado but is refused
    // here.
    if (it == registro().end() || !it->second.Fabrica)
        throw ERelatorio(QStringLiteral("O relatório do menu %1 ainda não foi construído nesta versão do programa.").arg(pCodigoMenu));
    return it->second.Fabrica(pProgresso);
}

// ---- drawing destinations -------------------------------------------------------------------

namespace internal {

//! Where a page's elements go as its bands make them: a painter, or the page's texts.
class TDestinoDesenho
{
public:
    virtual ~TDestinoDesenho() = default;
    virtual void texto(const QRectF &pMm, const QString &pTexto, Qt::Alignment pAlinhamento, const TFonte &pFonte, const TEstiloTexto &pEstilo) = 0;
    // The empty defaults let a destination override only what it keeps; the text destination
    // ignores lines, rectangles and images this way.
    virtual void linha(QPointF, QPointF, double) {}
    virtual void retangulo(const QRectF &, double) {}
    virtual void imagem(const QRectF &, const QImage &) {}
    virtual void simbolo(const QRectF &, const QByteArray &, int, int) {}
    //! The box a symbol takes on a page without payload: nothing is drawn there.
    virtual void caixaSimbolo(const QRectF &) {}
    //! The band whose elements follow.
    virtual void banda(const QRectF &, bool) {}
};

} // namespace internal

namespace {

// Turns millimetres into the painter's pixels. The painter is borrowed and must outlive this
// object.
class DestinoPintor final : public internal::TDestinoDesenho
{
public:
    DestinoPintor(QPainter &p, double pPorMm) : m_p(p), m_porMm(pPorMm) {}

    void texto(const QRectF &pMm, const QString &pTexto, Qt::Alignment pAlinhamento, const TFonte &pFonte, const TEstiloTexto &pEstilo) override
    {
        if (pTexto.isEmpty())
            return;
        m_p.setFont(fonteQt(pFonte));
        m_p.setPen(Qt::black);
        int flags = int(pAlinhamento);
        if (pEstilo.Quebra)
            flags |= Qt::TextWordWrap;
        // Qt clips text to its rectangle unless told otherwise, so the flag is set when the text
        // may run past its box.
        if (!pEstilo.Corta)
            flags |= Qt::TextDontClip;
        const QRectF r = px(pMm);
        if (pEstilo.Rotacao == 0) {
            m_p.drawText(r, flags, pTexto);
            return;
        }
        // Turned about the box's centre; a quarter turn swaps the box's sides.
        m_p.save();
        m_p.translate(r.center());
        // QPainter turns clockwise for positive angles; the minus sign makes a positive Rotacao
        // counterclockwise.
        m_p.rotate(-pEstilo.Rotacao);
        // 90 and 270 both leave 90 after division by 180, while 0 and 180 leave 0. For a quarter
        // turn, a box 10 wide and 60 high is laid out as 60 by 10.
        const bool deLado = std::fmod(std::abs(pEstilo.Rotacao), 180.0) == 90.0;
        const QSizeF s = deLado ? QSizeF(r.height(), r.width()) : r.size();
        // Centred on the origin, which translate has moved to the middle of the box.
        m_p.drawText(QRectF(QPointF(-s.width() / 2, -s.height() / 2), s), flags, pTexto);
        m_p.restore();
    }
    void linha(QPointF a, QPointF b, double pEspMm) override
    {
        m_p.setPen(caneta(pEspMm));
        m_p.drawLine(a * m_porMm, b * m_porMm);
    }
    void retangulo(const QRectF &pMm, double pRaioMm) override
    {
        m_p.setPen(caneta(0));
        m_p.setBrush(Qt::NoBrush);
        if (pRaioMm > 0)
            m_p.drawRoundedRect(px(pMm), pRaioMm * m_porMm, pRaioMm * m_porMm);
        else
            m_p.drawRect(px(pMm));
    }
    void imagem(const QRectF &pMm, const QImage &pImagem) override { m_p.drawImage(px(pMm), pImagem); }
    void simbolo(const QRectF &pMm, const QByteArray &pDados, int pColunas, int pPartes) override
    {
        // Zero columns marks a payload that could not be encoded, so the error text takes the
        // symbol's place.
        if (pColunas > 0)
            desenhaPartesPDF417(m_p, px(pMm), pDados, pColunas, pPartes);
        else
            texto(pMm, textoErroSimbolo(), Qt::AlignCenter, TFonte{TFace::Proporcional, 8, true}, TEstiloTexto{});
    }

private:
    QRectF px(const QRectF &r) const { return QRectF(r.topLeft() * m_porMm, r.size() * m_porMm); }
    QPen caneta(double pEspMm) const
    {
        QPen c(Qt::black);
        // No line gets thinner than a pixel. The fine 0.2 mm line is 4.7 pixels at 600 dpi, but at
        // 96 dpi it would be 0.76 and is raised to 1.
        c.setWidthF(std::max(1.0, (pEspMm > 0 ? pEspMm : kLinhaFinaMm) * m_porMm));
        return c;
    }
    QPainter &m_p;
    double m_porMm;
};

// Collects texts in the order the bands draw them, one to a line. An empty text adds an empty line
// here, although the painter skips it.
class DestinoTexto final : public internal::TDestinoDesenho
{
public:
    QString Texto;
    void texto(const QRectF &, const QString &pTexto, Qt::Alignment, const TFonte &, const TEstiloTexto &) override
    {
        Texto += pTexto;
        Texto += QLatin1Char('\n');
    }
    void simbolo(const QRectF &r, const QByteArray &, int pColunas, int) override
    {
        if (pColunas == 0)
            texto(r, textoErroSimbolo(), {}, {}, {});
    }
};

} // namespace

// ---- bands ----------------------------------------------------------------------------------

TDesenhoBanda::TDesenhoBanda(internal::TDestinoDesenho &pDestino, const TPlanoRelatorio &pPlano, int pPagina, double pMmPorUnidade, QPointF pOrigemMm,
                             double pLargura, int pLinha)
    : m_destino(pDestino), m_plano(pPlano), m_pagina(pPagina), m_porUnidade(pMmPorUnidade), m_origem(pOrigemMm), m_largura(pLargura), m_linha(pLinha)
{
}

// Converts from the report's unit, measured from the band's corner, to millimetres on the page. In
// a pixel report x = 96 lies 25.4 mm right of the origin, which already includes the left margin.
QRectF TDesenhoBanda::mm(double x, double y, double w, double h) const
{
    return QRectF(m_origem.x() + x * m_porUnidade, m_origem.y() + y * m_porUnidade, w * m_porUnidade, h * m_porUnidade);
}

int TDesenhoBanda::pagina() const noexcept { return m_pagina + 1; }
// The final count, because bands are drawn only after the whole plan is laid out.
int TDesenhoBanda::totalPaginas() const noexcept { return m_plano.quantidadePaginas(); }
// The two pages of a mirrored pair share one sheet number.
int TDesenhoBanda::folha() const noexcept { return m_plano.m_paginas[size_t(m_pagina)].Folha; }
int TDesenhoBanda::totalFolhas() const noexcept { return m_plano.m_folhas; }

// Takes the first section of the page that has rows, since a page may hold sections of several
// reports. The index counts within that section's report; -1 means the page has no rows.
int TDesenhoBanda::primeiraLinhaPagina() const noexcept
{
    const internal::TPaginaPlano &p = m_plano.m_paginas[size_t(m_pagina)];
    for (std::uint32_t t = p.PrimeiroTrecho; t < p.PrimeiroTrecho + p.Trechos; ++t)
        if (m_plano.m_trechos[t].Linhas > 0)
            return m_plano.m_trechos[t].PrimeiraLinha;
    return -1;
}
TLado TDesenhoBanda::lado() const noexcept { return m_plano.m_paginas[size_t(m_pagina)].Lado; }

// Fills in page and sheet numbers at drawing time, when the totals are known. Texts without a
// brace return at once. The closing brace keeps "{pagina}" from matching inside "{paginas}", so
// the order of the replacements does not matter.
QString TDesenhoBanda::resolve(const QString &pTexto) const
{
    if (!pTexto.contains(QLatin1Char('{')))
        return pTexto;
    QString t = pTexto;
    t.replace(QStringLiteral("{paginas}"), QString::number(totalPaginas()));
    t.replace(QStringLiteral("{pagina}"), QString::number(pagina()));
    t.replace(QStringLiteral("{folhas}"), QString::number(totalFolhas()));
    t.replace(QStringLiteral("{folha}"), QString::number(folha()));
    return t;
}

void TDesenhoBanda::texto(double x, double y, double w, double h, const QString &pTexto, Qt::Alignment pAlinhamento, const TFonte &pFonte,
                          const TEstiloTexto &pEstilo)
{
    m_destino.texto(mm(x, y, w, h), resolve(pTexto), pAlinhamento, pFonte, pEstilo);
}

void TDesenhoBanda::linha(double x1, double y1, double x2, double y2, double pEspessura)
{
    // The rectangle may have a negative width or height. QRectF does not normalise it, so its
    // corners are still the two end points, also for a line drawn leftwards or upwards.
    const QRectF r = mm(x1, y1, x2 - x1, y2 - y1);
    m_destino.linha(r.topLeft(), r.bottomRight(), pEspessura * m_porUnidade);
}

void TDesenhoBanda::retangulo(double x, double y, double w, double h, double pRaio) { m_destino.retangulo(mm(x, y, w, h), pRaio * m_porUnidade); }

void TDesenhoBanda::imagem(double x, double y, double w, double h, const QImage &pImagem) { m_destino.imagem(mm(x, y, w, h), pImagem); }

void TDesenhoBanda::simbolo(double x, double y, double w, double h)
{
    const internal::TPaginaPlano &p = m_plano.m_paginas[size_t(m_pagina)];
    // Zero size means the page has no payload. A payload that failed to encode has a size and goes
    // on to the destination with zero columns.
    if (p.SimboloTamanho == 0) {
        // The box is the page's all the same: what lies under it would lie under a payload's symbol.
        m_destino.caixaSimbolo(mm(x, y, w, h));
        return;
    }
    m_destino.simbolo(mm(x, y, w, h), m_plano.simboloPagina(m_pagina), p.Colunas, p.Partes);
}

// ---- preparation ----------------------------------------------------------------------------

double TRelatorio::mmPorUnidade() const noexcept { return Unidade == TUnidade::Pixel ? kMmPorPolegada / 96 : 1.0; }

//! Lays out the reports of a document page by page into a plan.
struct PreparacaoPlano
{
    // Filled in place and owned by the caller.
    TPlanoRelatorio &Plano;
    Andamento Progresso;
    int Pagina = -1;      // the page being filled
    double Y = 0;         // where the next band goes, mm from the page's top
    double Limite = 0;    // the bottom the bands may reach, mm from the page's top
    bool PaginaPar = false;

    // The section being filled. There must be one already, which novaPagina sees to.
    TPlanoRelatorio::TTrecho &trecho() { return Plano.m_trechos.back(); }

    // Opens a page, its first section and the space for its headers. The page has to be stored
    // before novoTrecho, which counts the section into the last page.
    void novaPagina(int pRelatorio, const TRelatorio &r, TLado pLado, std::uint8_t pBandas)
    {
        internal::TPaginaPlano p;
        // Index of the section that is about to be added; a page's sections lie next to each other
        // from here.
        p.PrimeiroTrecho = std::uint32_t(Plano.m_trechos.size());
        p.Trechos = 0;
        p.Lado = pLado;
        p.Paisagem = r.Orientacao == QPageLayout::Landscape;
        // A right page is the back of the sheet its left page opened. Two mirrored pairs therefore
        // give pages 1 to 4 the sheets 1, 1, 2, 2.
        if (pLado != TLado::Direito)
            ++Plano.m_folhas;
        p.Folha = Plano.m_folhas;
        Plano.m_paginas.push_back(p);
        Pagina = int(Plano.m_paginas.size()) - 1;
        const double u = r.mmPorUnidade();
        const double alturaPagina = tamanhoA4(p.Paisagem).height();
        Y = r.MargensMm.top();
        // Keeps the footer's space free. Landscape A4 with a bottom margin of 10 mm and a footer
        // of 20 pixels leaves 210 - 10 - 5.29 = 194.71 mm.
        Limite = alturaPagina - r.MargensMm.bottom() - (r.RodapePagina.ativa() ? r.RodapePagina.Altura * u : 0);
        // Recorded before Y moves past the headers, because drawing starts at the section's Y and
        // draws the headers from there.
        novoTrecho(pRelatorio, pBandas | (r.RodapePagina.ativa() ? kRodape : 0));
        if ((pBandas & kCabPrimeira) && r.CabecalhoPrimeiraPagina.ativa())
            Y += r.CabecalhoPrimeiraPagina.Altura * u;
        if (pBandas & kCabPagina)
            Y += alturaCabecalho(r, pLado) * u;
        // The total is 0 because the number of pages is not known until the layout ends.
        Progresso.passo(int(Plano.m_paginas.size()), 0);
    }
    // Starts a section at the current Y. Only novaPagina asks for a footer, so on a shared page
    // the footer is that of the report that opened it.
    void novoTrecho(int pRelatorio, std::uint8_t pBandas)
    {
        Plano.m_trechos.push_back({float(Y), 0, 0, std::uint16_t(pRelatorio), pBandas});
        ++Plano.m_paginas.back().Trechos;
    }
    // A right page falls back to the common header when the report has no right header; drawing
    // makes the same choice.
    static double alturaCabecalho(const TRelatorio &r, TLado pLado)
    {
        const TRelatorio::TBanda &b = pLado == TLado::Direito && r.CabecalhoDireito.ativa() ? r.CabecalhoDireito : r.CabecalhoPagina;
        return b.ativa() ? b.Altura : 0;
    }
    // A section keeps only its first row and a count, so rows must be added in sequence.
    void adicionaLinha(int pLinha)
    {
        TPlanoRelatorio::TTrecho &t = trecho();
        if (t.Linhas == 0)
            t.PrimeiraLinha = pLinha;
        ++t.Linhas;
    }

    // Places rows one below another and breaks pages as they fill up. The report may start on the
    // page where the previous one ended.
    void fluxo(int m, const TRelatorio &r)
    {
        const double u = r.mmPorUnidade();
        // Sharing needs a page already open, the same orientation and a page that is not half of a
        // mirrored pair.
        const bool continua = !r.NovaPagina && Pagina >= 0 && Plano.m_paginas[size_t(Pagina)].Paisagem == (r.Orientacao == QPageLayout::Landscape)
                              && Plano.m_paginas[size_t(Pagina)].Lado == TLado::Unico;
        const double cab1 = r.CabecalhoPrimeiraPagina.ativa() ? r.CabecalhoPrimeiraPagina.Altura * u : 0;
        // On a shared page only the first-page header is drawn, without the page header. If it
        // does not fit above the limit, the report opens a page of its own.
        if (continua && Y + cab1 <= Limite) {
            novoTrecho(m, kCabPrimeira);
            Y += cab1;
        } else {
            novaPagina(m, r, TLado::Unico, kCabPrimeira | kCabPagina);
        }
        const double det = r.Detalhe.ativa() ? r.Detalhe.Altura * u : 0;
        bool linhaNaPagina = false;
        // Without a detail band of some height no row is placed, whatever the row count.
        for (int i = 0; i < r.QuantidadeLinhas && det > 0; ++i) {
            // A row that does not fit goes to a new page; a row taller than a page is drawn anyway.
            if (linhaNaPagina && Y + det > Limite) {
                novaPagina(m, r, TLado::Unico, kCabPagina);
                linhaNaPagina = false;
            }
            // Rows of 5.29 mm starting at 30 mm with a limit of 194.71 mm fill the page with 31;
            // the next one would end at 199.33 mm and opens a new page.
            adicionaLinha(i);
            Y += det;
            linhaNaPagina = true;
        }
        resumo(m, r);
    }

    // Puts the closing band right after the last row, or on a further page with the page header
    // when it does not fit. It becomes part of the last section, where drawing places it after the
    // rows.
    void resumo(int m, const TRelatorio &r)
    {
        if (!r.RodapeUltimaPagina.ativa())
            return;
        const double h = r.RodapeUltimaPagina.Altura * r.mmPorUnidade();
        if (Y + h > Limite)
            novaPagina(m, r, TLado::Unico, kCabPagina);
        trecho().Bandas |= kResumo;
        Y += h;
    }

    // Each page gets the same number of rows, so the room for a full page is checked once, before
    // any page is made.
    void linhasFixas(int m, const TRelatorio &r)
    {
        const double u = r.mmPorUnidade();
        // A setting of zero or less counts as one row, which also keeps the division below valid.
        const int porPagina = std::max(1, r.LinhasPorPagina);
        const double det = std::max(r.Detalhe.ativa() ? r.Detalhe.Altura : 0.0, r.DetalheDireito.ativa() ? r.DetalheDireito.Altura : 0.0) * u;
        // Counts the first-page header for all pages and the taller of the two sides' headers, so
        // that passing the check once covers each page.
        const double cab = (r.CabecalhoPrimeiraPagina.ativa() ? r.CabecalhoPrimeiraPagina.Altura : 0)
                           + std::max(alturaCabecalho(r, TLado::Esquerdo), alturaCabecalho(r, TLado::Direito));
        const double rod = r.RodapePagina.ativa() ? r.RodapePagina.Altura : 0;
        const double ocupado = (cab + rod) * u + porPagina * det;
        const double util = tamanhoA4(r.Orientacao == QPageLayout::Landscape).height() - r.MargensMm.top() - r.MargensMm.bottom();
        // The small tolerance lets an exact fit pass despite rounding. With 277 mm between the
        // margins and 27 mm of header and footer, 50 rows of 5 mm fit exactly and 51 throw.
        if (ocupado > util + 1e-6)
            throw ERelatorio(QStringLiteral("O relatório \"%1\" não cabe na página: cabeçalho, %2 linhas e rodapé ocupam %3 mm e a página tem %4 mm "
                                            "entre as margens.")
                                 .arg(r.Titulo)
                                 .arg(porPagina)
                                 .arg(ocupado, 0, 'f', 1)
                                 .arg(util, 0, 'f', 1));
        // Rounds up: at 50 rows a page, 100 rows need 2 pages and 101 need 3. No rows still give
        // one page.
        const int paginasDeLinhas = std::max(1, (r.QuantidadeLinhas + porPagina - 1) / porPagina);
        const std::vector<TLado> lados = r.PaginasEspelhadas ? std::vector<TLado>{TLado::Esquerdo, TLado::Direito} : std::vector<TLado>{TLado::Unico};
        for (int k = 0; k < paginasDeLinhas; ++k) {
            const int primeira = k * porPagina;
            // The last page takes the remainder, for instance 101 - 100 = 1 row, and an empty
            // report takes 0.
            const int n = std::clamp(r.QuantidadeLinhas - primeira, 0, porPagina);
            for (TLado lado : lados) {
                // Both halves of a mirrored pair carry the same rows, and on the first pair both
                // get the first-page header.
                novaPagina(m, r, lado, std::uint8_t((k == 0 ? kCabPrimeira : 0) | kCabPagina));
                trecho().PrimeiraLinha = primeira;
                trecho().Linhas = n;
                Y += n * det;
            }
        }
        resumo(m, r);
    }

    // Runs after the layout, when each page is known. The report of a page's first section
    // supplies the payload, asked for by page number from 1; an empty payload leaves the page
    // without a symbol.
    void simbolos()
    {
        const int n = int(Plano.m_paginas.size());
        for (int p = 0; p < n; ++p) {
            internal::TPaginaPlano &pg = Plano.m_paginas[size_t(p)];
            const TRelatorio &r = *Plano.m_relatorios[Plano.m_trechos[pg.PrimeiroTrecho].Relatorio];
            if (!r.Simbolo)
                continue;
            const QByteArray dados = r.Simbolo(p + 1);
            if (dados.isEmpty())
                continue;
            // The default box of 561 by 62 pixels is about 148.4 by 16.4 mm. A box set by the
            // report is in the report's own unit.
            const QSizeF caixa = r.CaixaSimbolo.isEmpty() ? QSizeF(561, 62) * (kMmPorPolegada / 96) : r.CaixaSimbolo * r.mmPorUnidade();
            const TSimboloPDF417 s = codificaPDF417(dados, caixa);
            // Stored even if the encoding failed: a size above zero is what makes drawing show the
            // error text instead of leaving the box empty.
            guardaCarga(pg, dados);
            pg.Colunas = std::uint8_t(s.Colunas);
            pg.Partes = std::uint8_t(s.Partes);
            if (s.Colunas == 0)
                Plano.Avisos << QStringLiteral("Página %1: os dados do código de barras (%2 caracteres) não cabem num símbolo PDF417 (%3).")
                                    .arg(p + 1)
                                    .arg(dados.size())
                                    .arg(s.Erro);
            Progresso.passo(p + 1, n);
        }
    }

    // Appends a payload to a temporary file that the plan owns, so a long document does not hold
    // its barcodes in memory. The file is created with the first payload, and plans without
    // symbols have none.
    void guardaCarga(internal::TPaginaPlano &pg, const QByteArray &pDados)
    {
        if (!Plano.m_simbolos) {
            Plano.m_simbolos = std::make_unique<QTemporaryFile>(AppPaths::privateScratchDir() + QStringLiteral("/simbolos-XXXXXX"));
            if (!Plano.m_simbolos->open())
                throw EInOutError(QStringLiteral("Não foi possível criar o arquivo temporário dos códigos de barras: %1")
                                      .arg(Plano.m_simbolos->errorString()));
        }
        if (Plano.m_simbolos->write(pDados) != pDados.size())
            throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo temporário dos códigos de barras: %1")
                                  .arg(Plano.m_simbolos->errorString()));
        // Payloads lie end to end: after one of 1200 bytes the next starts at 1200, and 900 more
        // bring the total to 2100.
        pg.SimboloInicio = Plano.m_tamanhoSimbolos;
        pg.SimboloTamanho = std::uint32_t(pDados.size());
        Plano.m_tamanhoSimbolos += std::uint64_t(pDados.size());
    }

    void prepara(const std::vector<const TRelatorio *> &pRelatorios)
    {
        registraFontesRelatorio();
        for (const TRelatorio *r : pRelatorios) {
            // The plan draws from its own copies, so later changes to the caller's report object
            // do not reach it. Whatever the band callbacks refer to must still exist when pages
            // are drawn.
            auto copia = std::make_shared<TRelatorio>(*r);
            // The copy must not point back to a composite report that the plan may outlive.
            copia->Composto = nullptr;
            Plano.m_relatorios.push_back(std::move(copia));
        }
        for (size_t m = 0; m < Plano.m_relatorios.size(); ++m) {
            const TRelatorio &r = *Plano.m_relatorios[m];
            if (r.Paginacao == TRelatorio::TPaginacao::LinhasFixas)
                linhasFixas(int(m), r);
            else
                fluxo(int(m), r);
        }
        if (!Plano.m_paginas.empty())
            Plano.Orientacao = Plano.m_paginas.front().Paisagem ? QPageLayout::Landscape : QPageLayout::Portrait;
        simbolos();
        // Drawing reads the file through its descriptor, past Qt's write buffer, so bytes still in
        // that buffer would be missing.
        if (Plano.m_simbolos && !Plano.m_simbolos->flush())
            throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo temporário dos códigos de barras: %1")
                                  .arg(Plano.m_simbolos->errorString()));
        // bytesUsados counts capacity, so the spare room left by growing is given back.
        Plano.m_paginas.shrink_to_fit();
        Plano.m_trechos.shrink_to_fit();
    }
};

// Lays out this report alone. The helper fills `p` by reference, and an exception discards the
// half-made plan.
TPlanoRelatorio TRelatorio::prepara(TProgressoRelatorio *pProgresso) const
{
    TPlanoRelatorio p;
    p.Titulo = Titulo;
    p.Orientacao = Orientacao;
    PreparacaoPlano{p, Andamento(pProgresso)}.prepara({this});
    return p;
}

TPlanoRelatorio TRelatorioComposto::prepara(TProgressoRelatorio *pProgresso)
{
    // Runs at each preparation, before the list is read, so the callback can fill Relatorios. If
    // the list stays empty the plan has no pages.
    if (OnAddReports)
        OnAddReports(*this);
    TPlanoRelatorio p;
    p.Titulo = Titulo;
    if (!Relatorios.empty())
        p.Orientacao = Relatorios.front()->Orientacao;
    PreparacaoPlano{p, Andamento(pProgresso)}.prepara(std::vector<const TRelatorio *>(Relatorios.begin(), Relatorios.end()));
    return p;
}

// ---- the plan -------------------------------------------------------------------------------

TPlanoRelatorio::TPlanoRelatorio() = default;
// Defaulted here, where QTemporaryFile is a complete type, as the owning pointer needs in order to
// delete it.
TPlanoRelatorio::~TPlanoRelatorio() = default;
// Moving hands over the payload file together with the pages that hold offsets into it.
TPlanoRelatorio::TPlanoRelatorio(TPlanoRelatorio &&) noexcept = default;
TPlanoRelatorio &TPlanoRelatorio::operator=(TPlanoRelatorio &&) noexcept = default;

int TPlanoRelatorio::quantidadePaginas() const noexcept { return int(m_paginas.size()); }

QSizeF TPlanoRelatorio::tamanhoMm() const { return tamanhoA4(Orientacao == QPageLayout::Landscape); }

// Outside the plan the document's orientation is returned, which gives the renderers a page size
// even for a plan without pages.
QPageLayout::Orientation TPlanoRelatorio::orientacaoPagina(int pPagina) const
{
    if (pPagina < 0 || pPagina >= quantidadePaginas())
        return Orientacao;
    return m_paginas[size_t(pPagina)].Paisagem ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QByteArray TPlanoRelatorio::simboloPagina(int pPagina) const
{
    if (pPagina < 0 || pPagina >= quantidadePaginas())
        return {};
    const internal::TPaginaPlano &p = m_paginas[size_t(pPagina)];
    if (p.SimboloTamanho == 0 || !m_simbolos)
        return {};
    // pread keeps no file position: pages may be drawn from more than one thread.
    QByteArray b(qsizetype(p.SimboloTamanho), Qt::Uninitialized);
    qsizetype lidos = 0;
    // pread may deliver fewer bytes than asked for, so it is repeated. Zero, the end of the file,
    // counts as an error too, or the loop would not end.
    while (lidos < b.size()) {
        const ssize_t n = ::pread(m_simbolos->handle(), b.data() + lidos, size_t(b.size() - lidos), off_t(p.SimboloInicio) + lidos);
        if (n <= 0)
            throw EInOutError(QStringLiteral("Não foi possível ler o arquivo temporário dos códigos de barras %1.").arg(m_simbolos->fileName()));
        lidos += n;
    }
    return b;
}

std::size_t TPlanoRelatorio::bytesUsados() const noexcept
{
    // Leaves out the report copies and the payload file.
    return m_paginas.capacity() * sizeof(internal::TPaginaPlano) + m_trechos.capacity() * sizeof(TTrecho);
}

// Draws the sections of one page to a destination. The page number is not checked here; the public
// methods that call it do so first.
void TPlanoRelatorio::desenha(internal::TDestinoDesenho &pDestino, int pPagina) const
{
    const internal::TPaginaPlano &pg = m_paginas[size_t(pPagina)];
    const QSizeF folhaMm = tamanhoA4(pg.Paisagem);
    for (std::uint32_t t = pg.PrimeiroTrecho; t < pg.PrimeiroTrecho + pg.Trechos; ++t) {
        const TTrecho &tr = m_trechos[t];
        const TRelatorio &r = *m_relatorios[tr.Relatorio];
        const double u = r.mmPorUnidade();
        // The width is given in the report's unit: landscape A4 with side margins of 10 mm has 277
        // mm, or about 1047 pixels.
        const double largura = (folhaMm.width() - r.MargensMm.left() - r.MargensMm.right()) / u;
        double y = tr.Y;
        const auto banda = [&](const TRelatorio::TBanda &b, int pLinha) {
            // `b` refers to the report's own band, so comparing addresses tells the footer from
            // the others.
            pDestino.banda(QRectF(r.MargensMm.left(), y, largura * u, b.Altura * u), &b == &r.RodapePagina);
            TDesenhoBanda d(pDestino, *this, pPagina, u, QPointF(r.MargensMm.left(), y), largura, pLinha);
            // Runs again each time the page is drawn, and pages may be drawn alone or out of
            // order, so a callback cannot count on having drawn the page before. Bands other than
            // rows get -1.
            b.Desenha(d, pLinha);
            y += b.Altura * u;
        };
        const bool direito = pg.Lado == TLado::Direito;
        if ((tr.Bandas & kCabPrimeira) && r.CabecalhoPrimeiraPagina.ativa())
            banda(r.CabecalhoPrimeiraPagina, -1);
        if (tr.Bandas & kCabPagina) {
            const TRelatorio::TBanda &b = direito && r.CabecalhoDireito.ativa() ? r.CabecalhoDireito : r.CabecalhoPagina;
            if (b.ativa())
                banda(b, -1);
        }
        const TRelatorio::TBanda &det = direito && r.DetalheDireito.ativa() ? r.DetalheDireito : r.Detalhe;
        if (det.ativa())
            for (int i = tr.PrimeiraLinha; i < tr.PrimeiraLinha + tr.Linhas; ++i)
                banda(det, i);
        if ((tr.Bandas & kResumo) && r.RodapeUltimaPagina.ativa())
            banda(r.RodapeUltimaPagina, -1);
        if (tr.Bandas & kRodape) {
            // The footer hangs from the bottom margin, wherever the rows ended, in the space
            // novaPagina kept out of the limit.
            y = folhaMm.height() - r.MargensMm.bottom() - r.RodapePagina.Altura * u;
            banda(r.RodapePagina, -1);
        }
    }
}

namespace {

//! Records what a page places, with where each text's glyphs go.
class DestinoElementos final : public internal::TDestinoDesenho
{
public:
    std::vector<TElementoPagina> Elementos;

    void banda(const QRectF &pMm, bool pRodape) override
    {
        m_banda = pMm;
        m_rodape = pRodape;
        // Starts at -1, so the first band of the page is 0. The elements that follow carry this
        // index until the next band.
        ++m_indice;
    }
    void texto(const QRectF &pMm, const QString &pTexto, Qt::Alignment pAlinhamento, const TFonte &pFonte, const TEstiloTexto &pEstilo) override
    {
        if (pTexto.isEmpty())
            return;
        TElementoPagina e = novo(TElementoPagina::TTipo::Texto, pMm);
        e.Texto = pTexto;
        e.Alinhamento = pAlinhamento;
        e.Fonte = pFonte;
        e.Estilo = pEstilo;
        // Measured as the painter lays it out, at the documents' resolution.
        constexpr double kPorMm = 600 / kMmPorPolegada;
        static const QImage tela = [] {
            QImage i(4, 4, QImage::Format_RGB32);
            i.setDotsPerMeterX(qRound(kPorMm * 1000));
            i.setDotsPerMeterY(qRound(kPorMm * 1000));
            return i;
        }();
        const QFontMetricsF m(fonteQt(pFonte), &tela);
        const bool deLado = std::fmod(std::abs(pEstilo.Rotacao), 180.0) == 90.0;
        // The text is measured in the box as it stands before the turn, the same swap of sides the
        // painter makes.
        const QSizeF caixa = deLado ? QSizeF(pMm.height(), pMm.width()) : pMm.size();
        int flags = int(pAlinhamento);
        if (pEstilo.Quebra)
            flags |= Qt::TextWordWrap;
        const QRectF px(QPointF(0, 0), caixa * kPorMm);
        const QRectF tinta = m.boundingRect(px, flags, pTexto);
        // Half a pixel of the metrics' rounding is no overflow.
        e.Cabe = tinta.width() <= px.width() + 0.5 && tinta.height() <= px.height() + 0.5;
        QRectF t(tinta.topLeft() / kPorMm, tinta.size() / kPorMm);
        // Clipped text leaves ink only inside its box, but `Cabe` was decided before this and
        // still tells that the text was too large.
        if (pEstilo.Corta)
            t = t.intersected(QRectF(QPointF(0, 0), caixa));
        if (deLado) {
            // Turned about the box's centre: offsets from the centre swap.
            const QPointF c(caixa.width() / 2, caixa.height() / 2);
            const QPointF d = t.center() - c;
            // At 90 degrees counterclockwise, with y growing downwards, an offset of 10 mm to the
            // right becomes 10 mm up; the other branch makes it 10 mm down.
            const QPointF girado = pEstilo.Rotacao > 0 && std::fmod(pEstilo.Rotacao, 360.0) == 90.0 ? QPointF(d.y(), -d.x()) : QPointF(-d.y(), d.x());
            const QPointF centro = pMm.center() + girado;
            // Width and height change places along with the turn.
            t = QRectF(centro.x() - t.height() / 2, centro.y() - t.width() / 2, t.height(), t.width());
        } else {
            t.translate(pMm.topLeft());
        }
        e.Tinta = t;
        Elementos.push_back(std::move(e));
    }
    void linha(QPointF a, QPointF b, double) override { Elementos.push_back(novo(TElementoPagina::TTipo::Linha, QRectF(a, b))); }
    void retangulo(const QRectF &pMm, double) override { Elementos.push_back(novo(TElementoPagina::TTipo::Retangulo, pMm)); }
    void imagem(const QRectF &pMm, const QImage &) override { Elementos.push_back(novo(TElementoPagina::TTipo::Imagem, pMm)); }
    void simbolo(const QRectF &pMm, const QByteArray &, int pColunas, int) override
    {
        if (pColunas == 0)
            texto(pMm, textoErroSimbolo(), Qt::AlignCenter, TFonte{TFace::Proporcional, 8, true}, TEstiloTexto{});
        else
            Elementos.push_back(novo(TElementoPagina::TTipo::Simbolo, pMm));
    }
    void caixaSimbolo(const QRectF &pMm) override { Elementos.push_back(novo(TElementoPagina::TTipo::Simbolo, pMm)); }

private:
    TElementoPagina novo(TElementoPagina::TTipo pTipo, const QRectF &pMm) const
    {
        TElementoPagina e;
        e.Tipo = pTipo;
        e.Mm = pMm;
        e.BandaMm = m_banda;
        e.Banda = m_indice;
        e.Rodape = m_rodape;
        return e;
    }
    QRectF m_banda;
    bool m_rodape = false;
    int m_indice = -1;
};

} // namespace

std::vector<TElementoPagina> TPlanoRelatorio::elementosPagina(int pPagina) const
{
    if (pPagina < 0 || pPagina >= quantidadePaginas())
        return {};
    registraFontesRelatorio();
    DestinoElementos d;
    desenha(d, pPagina);
    // A member of a local object is not moved on return by itself, so the move avoids copying the
    // list.
    return std::move(d.Elementos);
}

QString TPlanoRelatorio::textoPagina(int pPagina) const
{
    if (pPagina < 0 || pPagina >= quantidadePaginas())
        return {};
    DestinoTexto d;
    desenha(d, pPagina);
    return d.Texto;
}

// Does nothing for a page outside the plan. Fonts are not registered here; the renderers do that
// before calling it.
void TPlanoRelatorio::desenhaPagina(QPainter &pPintor, int pPagina, double pPixelsPorMm) const
{
    if (pPagina < 0 || pPagina >= quantidadePaginas())
        return;
    DestinoPintor d(pPintor, pPixelsPorMm);
    desenha(d, pPagina);
}

// ---- renderers ------------------------------------------------------------------------------

void renderizaPDF(const TPlanoRelatorio &pPlano, const QString &pArquivo, TProgressoRelatorio *pProgresso)
{
    renderizaPDF(pPlano, pArquivo, {}, pProgresso);
}

void renderizaPDF(const TPlanoRelatorio &pPlano, const QString &pArquivo, const std::vector<int> &pPaginas,
                  TProgressoRelatorio *pProgresso)
{
    std::vector<int> paginas;
    // An empty list means the whole document. Otherwise pages keep the order given, repeats
    // included, and numbers outside the plan are dropped: {5, 5, 99} on ten pages prints index 5
    // twice.
    if (pPaginas.empty()) {
        for (int i = 0; i < pPlano.quantidadePaginas(); ++i)
            paginas.push_back(i);
    } else {
        for (int i : pPaginas)
            if (i >= 0 && i < pPlano.quantidadePaginas())
                paginas.push_back(i);
    }
    // Checked before the file is opened, so a request without valid pages does not truncate an
    // existing file.
    if (paginas.empty())
        throw ERelatorio(QStringLiteral("Nenhuma página do relatório foi pedida."));
    registraFontesRelatorio();
    QFile f(pArquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(pArquivo, f.errorString()));
    constexpr int kDpi = 600;
    Andamento andamento(pProgresso);
    const int n = int(paginas.size());
    try {
        QPdfWriter w(&f);
        w.setTitle(pPlano.Titulo);
        w.setCreator(QStringLiteral("TAVIR"));
        w.setResolution(kDpi);
        // Set before the painter starts, because starting it begins the first page.
        w.setPageLayout(layoutA4(pPlano.orientacaoPagina(paginas[0]) == QPageLayout::Landscape));
        QPainter p(&w);
        for (int k = 0; k < n; ++k) {
            andamento.passo(k, n);
            if (k > 0) {
                // The layout applies to the page that newPage opens, so it has to come first;
                // documents may mix portrait and landscape.
                w.setPageLayout(layoutA4(pPlano.orientacaoPagina(paginas[size_t(k)]) == QPageLayout::Landscape));
                w.newPage();
            }
            pPlano.desenhaPagina(p, paginas[size_t(k)], kDpi / kMmPorPolegada);
        }
        // Ending the painter finishes the document, so the flush below covers its last bytes.
        p.end();
    } catch (...) {
        // Painter and writer were already destroyed on leaving the try block, so nothing writes to
        // the file any more. A cancelled or failed document leaves no partial file.
        f.close();
        f.remove();
        throw;
    }
    // A full disk may show up only when the buffered bytes are written out.
    if (!f.flush() || f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo %1: %2").arg(pArquivo, f.errorString()));
}

void renderizaImpressora(const TPlanoRelatorio &pPlano, QPrinter &pImpressora, TProgressoRelatorio *pProgresso)
{
    registraFontesRelatorio();
    // Puts the origin at the corner of the paper instead of the printable area, since the plan's
    // positions already contain the margins.
    pImpressora.setFullPage(true);
    pImpressora.setPageLayout(layoutA4(pPlano.orientacaoPagina(0) == QPageLayout::Landscape));
    QPainter p;
    if (!p.begin(&pImpressora))
        throw EInOutError(QStringLiteral("Não foi possível iniciar a impressão do relatório \"%1\".").arg(pPlano.Titulo));
    Andamento andamento(pProgresso);
    const int n = pPlano.quantidadePaginas();
    try {
        for (int i = 0; i < n; ++i) {
            andamento.passo(i, n);
            if (i > 0) {
                pImpressora.setPageLayout(layoutA4(pPlano.orientacaoPagina(i) == QPageLayout::Landscape));
                pImpressora.newPage();
            }
            // The scale follows the printer's own resolution: 1200 dpi gives 47.24 pixels per
            // millimetre.
            pPlano.desenhaPagina(p, i, pImpressora.resolution() / kMmPorPolegada);
        }
    } catch (...) {
        // A cancelled job is dropped, not sent half done.
        pImpressora.abort();
        throw;
    }
    p.end();
}

QImage renderizaImagem(const TPlanoRelatorio &pPlano, int pPagina, double pDpi)
{
    registraFontesRelatorio();
    const double porMm = pDpi / kMmPorPolegada;
    const QSizeF mm = tamanhoA4(pPlano.orientacaoPagina(pPagina) == QPageLayout::Landscape);
    // At 96 dpi a portrait page becomes 794 by 1123 pixels; a tiny resolution still gives at least
    // one pixel each way.
    QImage img(std::max(1, int(std::lround(mm.width() * porMm))), std::max(1, int(std::lround(mm.height() * porMm))), QImage::Format_RGB32);
    // Fonts are sized in points, so the image needs the right resolution for the letters to match
    // the millimetre layout: 96 dpi is 3780 dots per metre.
    const int dpm = int(std::lround(pDpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    // A page outside the plan gives a blank sheet, not an error.
    if (pPagina < 0 || pPagina >= pPlano.quantidadePaginas())
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    pPlano.desenhaPagina(p, pPagina, porMm);
    return img;
}

} // namespace tavir

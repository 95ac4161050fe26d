// A synthetic book (--paginas N; without it, 1,000 and then 7,000 pages): 29 rows a page on
// facing pages, a footer with "k/n" and a PDF417 symbol of 900 digits and 340 capitals (the shape
// of a full page of the book of exits) on every page. Prepared, then drawn to a PDF file. Prints
// the preparation's and the drawing's pages per second, the PDF's bytes per page, the plan's
// bytes and the peak memory of both phases (the high-water mark reset just before them), and
// what keeping every drawn symbol would cost against encoding it again when its page is drawn.

#include "../comum/memoria.h"

#include "reports/engine/relatorio.h"
#include "reports/engine/simbolo_pdf417.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

using namespace tavir;

namespace {

// The result depends on the page number alone, so asking again for the same page gives the same
// bytes.
QByteArray carga(int pPagina)
{
    QByteArray b;
    b.reserve(1240);
    // Mixing in the page number gives each page its own starting state, hence its own symbol.
    quint32 x = 2166136261u ^ quint32(pPagina);
    for (int i = 0; i < 1240; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The characters
        // come from the top byte because the low bits of such a generator repeat after short
        // periods.
        x = x * 1664525u + 1013904223u;
        // A top byte of 200 gives '0' among the digits (200 % 10 = 0) and 'S' among the capitals
        // (200 % 26 = 18).
        b.append(i < 900 ? char('0' + (x >> 24) % 10) : char('A' + (x >> 24) % 26));
    }
    return b;
}

// Only describes the book; the bands are drawn later through the stored lambdas, which therefore
// hold the font by value instead of referring to this function's local.
TRelatorio livro(int pPaginas)
{
    const TFonte corpo{TFace::Fixa, 8, false};
    TRelatorio r;
    r.Titulo = QStringLiteral("Livro sintético");
    r.Orientacao = QPageLayout::Landscape;
    r.Unidade = TUnidade::Pixel;
    r.MargensMm = QMarginsF(20, 18, 25, 17);
    r.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
    // The bands of a page add up to 660 pixels: 84 of header, 29 rows of 17 (493) and 83 of
    // footer. A change to a height or to the row count changes that sum.
    r.LinhasPorPagina = 29;
    r.PaginasEspelhadas = true;
    // Two facing pages show the same 29 rows, so 1,000 pages need 500 × 29 = 14,500 rows. An odd
    // page count is rounded down to whole pairs.
    r.QuantidadeLinhas = pPaginas / 2 * 29;
    r.CabecalhoPagina = {84, [corpo](TDesenhoBanda &d, int) {
                             d.retangulo(0, 0, d.largura(), 80, 6);
                             d.texto(10, 4, 400, 16, QStringLiteral("LIVRO REGISTRO DE SAÍDAS"), Qt::AlignLeft | Qt::AlignVCenter, corpo);
                             d.texto(10, 24, 600, 16, QStringLiteral("CONTRIBUINTE: COMÉRCIO DE TESTE LTDA"), Qt::AlignLeft | Qt::AlignVCenter, corpo);
                             d.linha(0, 82, d.largura(), 82);
                         }};
    r.CabecalhoDireito = r.CabecalhoPagina;
    r.Detalhe = {17, [corpo](TDesenhoBanda &d, int i) {
                     d.texto(4, 0, 120, 17, QStringLiteral("%1").arg(i + 1, 9, 10, QLatin1Char('0')), Qt::AlignLeft | Qt::AlignVCenter, corpo);
                     d.texto(130, 0, 300, 17, QStringLiteral("NF 1 %1/%2").arg(i % 31 + 1).arg(3), Qt::AlignLeft | Qt::AlignVCenter, corpo);
                     d.texto(440, 0, 400, 17, QStringLiteral("DESTINATÁRIO %1").arg(i % 977), Qt::AlignLeft | Qt::AlignVCenter, corpo);
                 }};
    // Continues row i of the left page. Eight cells start 120 pixels apart, the last spanning 844
    // to 954; row 10 shows "73,10" in its fourth cell (10 × 7 + 3, then 10 % 100).
    r.DetalheDireito = {17, [corpo](TDesenhoBanda &d, int i) {
                            for (int c = 0; c < 8; ++c)
                                d.texto(4 + c * 120, 0, 110, 17, QStringLiteral("%1,%2").arg((i * 7 + c) % 100000).arg(i % 100, 2, 10, QLatin1Char('0')),
                                        Qt::AlignRight | Qt::AlignVCenter, corpo);
                        }};
    r.RodapePagina = {83, [corpo](TDesenhoBanda &d, int) {
                          d.retangulo(0, 0, d.largura(), 81, 6);
                          // The braces stay in the text as placeholders, since the page total is
                          // not known while the book is being described.
                          d.texto(5, 63, 180, 14, QStringLiteral("FOLHA   : {folha}/{folhas}"), Qt::AlignLeft | Qt::AlignVCenter, corpo);
                          // comparaCache measures a symbol of this same 561 × 62 box; change both
                          // together or its figures stop describing this footer.
                          d.simbolo(188, 7, 561, 62);
                          d.texto(760, 2, 170, 14, QStringLiteral("ger 01/04/2015 * 10:00:00"), Qt::AlignRight | Qt::AlignVCenter, TFonte{TFace::Fixa, 7, true});
                      }};
    r.Simbolo = carga;
    return r;
}

struct TMedida
{
    int paginas = 0;
    double sPreparo = 0, sDesenho = 0;
    long long bytesPdf = 0;
    std::size_t bytesPlano = 0;
    // The two peaks are readings of one rising mark, so picoKb also covers the preparation;
    // inicioKb is the level both start from.
    long picoPreparoKb = 0, picoKb = 0, inicioKb = 0;
    int avisos = 0;
};

// Measures one book from preparation to PDF. The plan stays alive while drawing, so its memory is
// part of the final peak.
TMedida mede(int pPaginas, const QString &pPasta)
{
    TMedida m;
    // Hands freed heap back to the system first, so that memory left by a smaller book weighs less
    // on the next one's figures.
    malloc_trim(0);
    // Without the reset, the mark would still hold the peak of earlier work, and the comparison
    // between sizes would mean nothing.
    if (!bench::zeraPico())
        throw std::runtime_error("/proc/self/clear_refs cannot be written");
    m.inicioKb = bench::picoKb();
    const TRelatorio r = livro(pPaginas);
    QElapsedTimer t;
    t.start();
    const TPlanoRelatorio plano = r.prepara();
    m.sPreparo = double(t.nsecsElapsed()) / 1e9;
    // Has to be read before drawing starts, because drawing can raise the mark.
    m.picoPreparoKb = bench::picoKb();
    m.paginas = plano.quantidadePaginas();
    m.bytesPlano = plano.bytesUsados();
    m.avisos = int(plano.Avisos.size());
    const QString pdf = pPasta + QStringLiteral("/livro_%1.pdf").arg(pPaginas);
    // Restarted here so that the queries on the plan are left out of the drawing time, which does
    // include writing the file.
    t.restart();
    renderizaPDF(plano, pdf);
    m.sDesenho = double(t.nsecsElapsed()) / 1e9;
    m.picoKb = bench::picoKb();
    m.bytesPdf = QFile(pdf).size();
    QFile::remove(pdf);
    return m;
}

void imprime(const TMedida &m)
{
    std::printf("%d páginas: preparo %.2f s (%.0f páginas/s), desenho em PDF %.2f s (%.0f páginas/s); %.0f bytes/página de PDF; plano %.1f kB "
                "(%.0f bytes/página); pico de memória %.1f MB (preparo %.1f MB, início %.1f MB); avisos %d\n",
                m.paginas, m.sPreparo, m.paginas / m.sPreparo, m.sDesenho, m.paginas / m.sDesenho, double(m.bytesPdf) / m.paginas,
                double(m.bytesPlano) / 1024.0, double(m.bytesPlano) / m.paginas, m.picoKb / 1024.0, m.picoPreparoKb / 1024.0, m.inicioKb / 1024.0,
                m.avisos);
    std::fflush(stdout);
}

// What a cache of drawn symbols would hold, against the time of encoding one again.
void comparaCache(int pPaginas)
{
    const QByteArray c = carga(1);
    // Converts the footer's box from pixels at 96 per inch to millimetres: 561 × 62 becomes about
    // 148.4 × 16.4.
    const TSimboloPDF417 s = codificaPDF417(c, QSizeF(561 * 25.4 / 96, 62 * 25.4 / 96));
    const std::size_t porSimbolo = bytesRetangulosPDF417(c, s.Colunas);
    QImage img(800, 200, QImage::Format_RGB32);
    QPainter p(&img);
    constexpr int kVezes = 200;
    QElapsedTimer t;
    t.start();
    // Each turn starts from the raw characters with the column count already chosen, so choosing
    // it is not in the time. The target is an image, which keeps PDF writing out as well.
    for (int i = 0; i < kVezes; ++i)
        desenhaPDF417(p, QRectF(0, 0, 561, 62), c, s.Colunas);
    const double ms = double(t.nsecsElapsed()) / 1e6 / kVezes;
    std::printf("símbolo de %lld caracteres: %d colunas x %d linhas; codificar e desenhar de novo %.3f ms; guardar os retângulos %.1f kB por "
                "página, %.1f MB a %d páginas\n",
                static_cast<long long>(c.size()), s.Colunas, s.Linhas, ms, double(porSimbolo) / 1024.0, double(porSimbolo) * pPaginas / 1048576.0,
                pPaginas);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<int> tamanhos{1000, 7000};
    // Stops one short of the end so that argv[i + 1] is always a real value; a trailing --paginas
    // is ignored, and of several the last wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--paginas") == 0)
            tamanhos = {std::atoi(argv[i + 1])};
    try {
        // Declared inside the try, so the folder is removed on leaving it, by an exception too.
        QTemporaryDir pasta;
        registraFontesRelatorio();
        std::vector<TMedida> medidas;
        for (int n : tamanhos) {
            medidas.push_back(mede(n, pasta.path()));
            imprime(medidas.back());
        }
        // Only the default pair of sizes has a ratio. Peaks of 100 and 120 MB would print 1.200,
        // little growth for seven times the pages.
        if (medidas.size() == 2)
            std::printf("pico a %d páginas / a %d páginas: %.3f\n", medidas[1].paginas, medidas[0].paginas,
                        double(medidas[1].picoKb) / double(medidas[0].picoKb));
        comparaCache(tamanhos.back());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

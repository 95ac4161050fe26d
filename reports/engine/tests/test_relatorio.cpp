/*
 * Tests the report engine from its definition to its output: a report or composite is prepared
 * into a plan, the plan's page texts and payloads are compared with counts worked out by hand, and
 * the plan is then drawn to a PDF, an image or a printer and read back. Two sources feed the
 * tests, a flowing list in millimetres and the demo document in pixels. Plan pages are indexed
 * from 0, while the PDF helpers and the payload callbacks count pages from 1, so the same page
 * appears under both numbers. The font folder is shared by all the tests, so the one that changes
 * it has to put it back.
 */
#include "platform/errors/errors.h"
#include "reports/engine/relatorio.h"
#include "reports/engine/simbolo_pdf417.h"
#include "reports/engine/tests/demo_relatorio.h"
#include "tools/testsupport/pdf_teste.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavir {
namespace {

using test::executa;
using test::paginasPdf;
using test::simbolosDaPagina;
using test::textoPdf;

// A simple flowing list, in millimetres.
TRelatorio lista(int pLinhas, const QString &pTitulo = QStringLiteral("Relação de teste"))
{
    // The band heights set here, 20 for the title, 8 for the header, 6 for a row and 8 for the
    // footer, are what the page counts in the tests below are worked out from; changing one
    // changes those counts.
    TRelatorio r;
    r.Titulo = pTitulo;
    r.CabecalhoPrimeiraPagina = {20, [pTitulo](TDesenhoBanda &d, int) {
                                     d.texto(0, 0, d.largura(), 12, pTitulo, Qt::AlignCenter, TFonte{TFace::Proporcional, 14, true});
                                 }};
    r.CabecalhoPagina = {8, [](TDesenhoBanda &d, int) {
                             // The column title is the bare word, without a number, so the tests
                             // can tell it from the rows "Linha 1", "Linha 2" and so on.
                             d.texto(0, 0, 40, 8, QStringLiteral("Linha"));
                             d.linha(0, 8, d.largura(), 8);
                         }};
    r.Detalhe = {6, [](TDesenhoBanda &d, int i) { d.texto(0, 0, 80, 6, QStringLiteral("Linha %1").arg(i + 1)); }};
    r.RodapePagina = {8, [](TDesenhoBanda &d, int) {
                          d.texto(0, 0, d.largura(), 8, QStringLiteral("Página {pagina} de {paginas}"), Qt::AlignRight | Qt::AlignVCenter);
                      }};
    r.QuantidadeLinhas = pLinhas;
    return r;
}

// The plan gives a page's texts separated by line feeds; empty ones are dropped. pPagina counts
// from 0.
QStringList linhasDe(const TPlanoRelatorio &p, int pPagina)
{
    return p.textoPagina(pPagina).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(Relatorio, FluxoPreencheAsPaginasAntesDeDesenhar)
{
    // 277 mm between the margins: the first page holds 20 + 8 + 8 of bands, so 40 rows; the others 43.
    struct Caso
    {
        int linhas, paginas, naUltima;
    };
    // The cases sit on the page limits. The first page has 277 - 36 = 241 mm for rows of 6, so 40;
    // the next ones 277 - 16 = 261 mm, so 43. Thus 83 = 40 + 43 fills two pages, 84 opens a third
    // for one row, and 110 leaves 110 - 83 = 27 on it. No rows still make one page.
    const Caso casos[] = {{0, 1, 0}, {40, 1, 40}, {41, 2, 1}, {83, 2, 43}, {84, 3, 1}, {110, 3, 27}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.linhas);
        const TPlanoRelatorio p = lista(k.linhas).prepara();
        ASSERT_EQ(p.quantidadePaginas(), k.paginas);
        const QStringList ultima = linhasDe(p, p.quantidadePaginas() - 1);
        // The digits in the pattern keep the column title "Linha" out of the count.
        EXPECT_EQ(ultima.filter(QRegularExpression(QStringLiteral("^Linha \\d+$"))).size(), k.naUltima);
        // One arg() replaces both %1, as the last page's number equals the page count.
        EXPECT_TRUE(ultima.contains(QStringLiteral("Página %1 de %1").arg(k.paginas)));
        QStringList todas;
        for (int i = 0; i < p.quantidadePaginas(); ++i)
            todas << linhasDe(p, i).filter(QRegularExpression(QStringLiteral("^Linha \\d+$")));
        // This has to stop the test on a wrong count, since the loop below indexes the list up to
        // k.linhas.
        ASSERT_EQ(todas.size(), k.linhas);
        for (int i = 0; i < k.linhas; ++i)
            EXPECT_EQ(todas.at(i), QStringLiteral("Linha %1").arg(i + 1));
    }
    const TPlanoRelatorio p = lista(100).prepara();
    EXPECT_TRUE(linhasDe(p, 0).contains(QStringLiteral("Relação de teste")));
    EXPECT_FALSE(linhasDe(p, 1).contains(QStringLiteral("Relação de teste")));
}

TEST(Relatorio, CompostoNumeraEContinuaNaPaginaAnterior)
{
    TRelatorio a = lista(10, QStringLiteral("Primeiro")), b = lista(50, QStringLiteral("Segundo")), c = lista(3, QStringLiteral("Terceiro"));
    b.Orientacao = QPageLayout::Landscape;
    c.Orientacao = QPageLayout::Landscape;
    // With NovaPagina off the report goes on below the previous one's last row instead of starting
    // a page.
    c.NovaPagina = false;
    TRelatorioComposto composto;
    composto.OnAddReports = [&](TRelatorioComposto &x) { x.Relatorios = {&a, &b, &c}; };
    const TPlanoRelatorio p = composto.prepara();
    // 10 rows on one page; 50 landscape rows: 25 on the first, 25 on the next; the third goes on
    // below them: 190 - 8 - 8 - 25 * 6 = 24 mm left, its 20 + 3 * 6 = 38 mm do not all fit, so its
    // title goes on page 3 and its rows flow onto a new page.
    ASSERT_EQ(p.quantidadePaginas(), 4);
    // The plan's own orientation is portrait, like its first member's, while each page keeps the
    // orientation of the report it came from; index 1 is the second report's first page.
    EXPECT_EQ(p.Orientacao, QPageLayout::Portrait);
    EXPECT_EQ(p.orientacaoPagina(1), QPageLayout::Landscape);
    EXPECT_TRUE(linhasDe(p, 0).contains(QStringLiteral("Página 1 de 4")));
    EXPECT_TRUE(linhasDe(p, 2).contains(QStringLiteral("Terceiro")));
    // Once the 20 mm title is placed, 4 of the 24 mm are left, less than a row of 6, so the rows
    // start the fourth page.
    EXPECT_TRUE(linhasDe(p, 3).contains(QStringLiteral("Página 4 de 4")));

    // A member that fits goes on in the same page.
    TRelatorio d = lista(2, QStringLiteral("Quarto"));
    d.NovaPagina = false;
    // The callback assigns the whole list, so the second preparation starts from these two members
    // and not from the three used before. The first report is prepared again with them.
    composto.OnAddReports = [&](TRelatorioComposto &x) { x.Relatorios = {&a, &d}; };
    const TPlanoRelatorio q = composto.prepara();
    ASSERT_EQ(q.quantidadePaginas(), 1);
    EXPECT_TRUE(linhasDe(q, 0).contains(QStringLiteral("Quarto")));
    // The rows of both, the second without a page header of its own.
    EXPECT_EQ(linhasDe(q, 0).filter(QStringLiteral("Linha ")).size(), 10 + 2);
    // count() compares whole strings, so it finds the column title alone, while the filter above
    // looks for "Linha " with its space and finds the rows alone.
    EXPECT_EQ(linhasDe(q, 0).count(QStringLiteral("Linha")), 1);
}

TEST(Relatorio, LinhasQueNaoCabemNaPaginaParamAPreparacao)
{
    // Ten rows would fit easily, 84 + 83 + 10 * 17 = 337 pixels; what is refused is the declared
    // number of rows a page, even when the data would not fill it.
    test::TDocumentoDemo d(10);
    // 84 + 83 + 30 * 17 = 677 pixels; A4 landscape has 661 between margins of 18 and 17 mm.
    d.Livro.LinhasPorPagina = 30;
    try {
        d.prepara();
        FAIL() << "preparou um livro que não cabe na página";
    } catch (const ERelatorio &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("não cabe na página"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("30 linhas"))) << e.what();
    }
}

// The "k/n" sheet labels of each page of the test document, for a number of rows.
TEST(Relatorio, DocumentoDeTesteFolhasNasPaginasEspelhadas)
{
    struct Caso
    {
        const char *nome;
        int linhas;
        std::vector<const char *> folhas; // the label of each page
    };
    // Each term takes one sheet and each facing pair one sheet for its two pages. Without rows the
    // book still has one pair, so four pages on three sheets; a 30th row adds a second pair, hence
    // six pages on four sheets.
    const Caso casos[] = {
        {"sem linhas", 0, {"1/3", "2/3", "2/3", "3/3"}},
        {"uma pagina cheia", 29, {"1/3", "2/3", "2/3", "3/3"}},
        {"uma linha a mais", 30, {"1/4", "2/4", "2/4", "3/4", "3/4", "4/4"}},
        {"sessenta linhas", 60, {"1/5", "2/5", "2/5", "3/5", "3/5", "4/5", "4/5", "5/5"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        test::TDocumentoDemo d(c.linhas);
        const TPlanoRelatorio p = d.prepara();
        ASSERT_EQ(p.quantidadePaginas(), int(c.folhas.size()));
        // The match starts at the colon because the terms and the book's footer put a different
        // number of spaces before it.
        for (int k = 0; k < p.quantidadePaginas(); ++k)
            EXPECT_TRUE(p.textoPagina(k).contains(QStringLiteral(": %1").arg(QLatin1String(c.folhas[size_t(k)])))) << k << p.textoPagina(k).toStdString();
    }

    // 60 rows in the PDF: each page's label read back, the same rows on the left and the right page.
    test::TDocumentoDemo d(60);
    const TPlanoRelatorio p = d.prepara();
    const QString pdf = test::tempDir() + QStringLiteral("/demo.pdf");
    renderizaPDF(p, pdf);
    ASSERT_EQ(paginasPdf(pdf), 8);
    const char *folhas[] = {"1/5", "2/5", "2/5", "3/5", "3/5", "4/5", "4/5", "5/5"};
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const QString t = textoPdf(pdf, k);
        // Text read back from a PDF may come with other spacing, so any white space is accepted
        // around the colon.
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("FOLHA\\s*:\\s*%1").arg(QRegularExpression::escape(QLatin1String(folhas[k - 1]))))))
            << t.toStdString();
        // Pages 1 and 8 are the terms, which have no "pág" text.
        if (k >= 2 && k <= 7) {
            EXPECT_TRUE(t.contains(QStringLiteral("pág %1 de 8").arg(k))) << t.toStdString();
        }
    }
    // PDF pages 4 and 5 are the second pair, with rows 30 to 58; the two rows left, 59 and 60, are
    // on pages 6 and 7.
    const QString esquerda = textoPdf(pdf, 4), direita = textoPdf(pdf, 5);
    EXPECT_TRUE(esquerda.contains(QStringLiteral("PÁGINA ESQUERDA")));
    EXPECT_TRUE(esquerda.contains(QStringLiteral("DOC 0030")) && esquerda.contains(QStringLiteral("DOC 0058")));
    EXPECT_FALSE(esquerda.contains(QStringLiteral("DOC 0059")));
    EXPECT_TRUE(direita.contains(QStringLiteral("PÁGINA DIREITA")));
    EXPECT_TRUE(direita.contains(QStringLiteral("VALOR 300,00")) && direita.contains(QStringLiteral("VALOR 580,00")));
    EXPECT_FALSE(direita.contains(QStringLiteral("DOC 0030")));
    EXPECT_TRUE(textoPdf(pdf, 6).contains(QStringLiteral("DOC 0060")));
    EXPECT_TRUE(textoPdf(pdf, 8).contains(QStringLiteral("TERMO DE ENCERRAMENTO DE LIVRO FISCAL")));
}

// A header knows the first row of its page: on both pages of a facing pair, after another report,
// and -1 on a page without rows.
TEST(Relatorio, CabecalhoConheceAPrimeiraLinhaDaPagina)
{
    const auto cabecalho = [](TDesenhoBanda &d, int) { d.texto(0, 0, 100, 8, QStringLiteral("primeira %1").arg(d.primeiraLinhaPagina())); };
    TRelatorio capa;
    // The cover has no rows, which is the case that must give -1.
    capa.CabecalhoPrimeiraPagina = {20, cabecalho};
    TRelatorio r;
    r.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
    r.LinhasPorPagina = 10;
    r.PaginasEspelhadas = true;
    // 25 rows at 10 a page make three pairs with 10, 10 and 5 rows, so six pages after the cover's
    // one.
    r.QuantidadeLinhas = 25;
    r.CabecalhoPagina = r.CabecalhoDireito = {10, cabecalho};
    r.Detalhe = r.DetalheDireito = {5, [](TDesenhoBanda &d, int i) { d.texto(0, 0, 50, 5, QString::number(i)); }};
    TRelatorioComposto c;
    c.Relatorios = {&capa, &r};
    const TPlanoRelatorio p = c.prepara();
    ASSERT_EQ(p.quantidadePaginas(), 7);
    // First rows are counted from 0 within their own report: the cover before them does not shift
    // them, and both pages of a pair get the same value.
    const int esperadas[] = {-1, 0, 0, 10, 10, 20, 20};
    // The line feed closes the number, so that a longer one starting with the same digits would
    // not pass. The header has to be the page's first text.
    for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(p.textoPagina(k).startsWith(QStringLiteral("primeira %1\n").arg(esperadas[k]))) << k << p.textoPagina(k).toStdString();
}

TEST(Relatorio, MesmoTextoDesenhadoDuasVezesENaImpressora)
{
    test::TDocumentoDemo d(60);
    const TPlanoRelatorio p = d.prepara();
    const QString um = test::tempDir() + QStringLiteral("/um.pdf"), dois = test::tempDir() + QStringLiteral("/dois.pdf"),
                  impresso = test::tempDir() + QStringLiteral("/impresso.pdf");
    renderizaPDF(p, um);
    renderizaPDF(p, dois);
    {
        // The block destroys the printer before its file is read back.
        QPrinter impressora(QPrinter::HighResolution);
        impressora.setOutputFormat(QPrinter::PdfFormat);
        impressora.setOutputFileName(impresso);
        renderizaImpressora(p, impressora);
    }
    ASSERT_EQ(paginasPdf(impresso), 8);
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const QString t = textoPdf(um, k);
        EXPECT_FALSE(t.trimmed().isEmpty());
        EXPECT_EQ(textoPdf(dois, k), t);
        EXPECT_EQ(textoPdf(impresso, k), t);
        EXPECT_EQ(p.textoPagina(k - 1), p.textoPagina(k - 1));
    }
    // The page image has the page's size at its resolution, in the page's orientation.
    EXPECT_EQ(renderizaImagem(p, 0, 96).size(), QSize(1123, 794));
    // A path that cannot be written gives the file error class, not the report's own ERelatorio.
    EXPECT_THROW(renderizaPDF(p, QStringLiteral("/nao/existe/x.pdf")), EInOutError);
}

TEST(Relatorio, PosicoesEmPixelsDeUmNonagesimoSextoDePolegada)
{
    TRelatorio r;
    r.Unidade = TUnidade::Pixel;
    // Without margins the band starts at the page's corner, so at 96 dpi a band position is also a
    // pixel of the image.
    r.MargensMm = QMarginsF(0, 0, 0, 0);
    r.CabecalhoPagina = {200, [](TDesenhoBanda &d, int) {
                             d.imagem(96, 96, 96, 48, [] {
                                 QImage i(2, 1, QImage::Format_RGB32);
                                 i.setPixel(0, 0, qRgb(0, 0, 0));
                                 i.setPixel(1, 0, qRgb(255, 255, 255));
                                 return i;
                             }());
                         }};
    const TPlanoRelatorio p = r.prepara();
    // One inch from the corner, the picture stretched: its left half black, its right half white.
    const QImage img = renderizaImagem(p, 0, 96);
    // The picture covers 96 to 192 across and 96 to 144 down, and its halves meet at 144. So 110
    // falls in the black half, 180 in the white one, and 150 down is already below it. The loose
    // limits of 60 and 200 allow for smoothing.
    EXPECT_LT(qGray(img.pixel(110, 110)), 60);
    EXPECT_GT(qGray(img.pixel(180, 110)), 200);
    EXPECT_GT(qGray(img.pixel(110, 150)), 200);
    EXPECT_NEAR(r.mmPorUnidade() * 96, 25.4, 1e-9);
}

// Whether something dark was drawn inside that box (millimetres) of a page image at 254 dpi.
bool escuro(const QImage &pImg, QRectF pMm)
{
    // 254 dpi is 10 pixels a millimetre, hence the factor: the box (10, 14.5, 30, 2) becomes
    // columns 100 to 399 and rows 145 to 164. The box grows outwards to whole pixels and is cut to
    // the page, so pixel() is not asked for a point outside; a box wholly off the page gives
    // false.
    const QRect r = QRectF(pMm.topLeft() * 10, pMm.size() * 10).toAlignedRect().intersected(pImg.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(pImg.pixel(x, y)) < 128)
                return true;
    return false;
}

TEST(Relatorio, TextoQuebraCortaEGira)
{
    const QString longo = QStringLiteral("UM TEXTO LONGO QUE NAO CABE NUMA LINHA DA CAIXA");
    struct Caso
    {
        const char *nome;
        TEstiloTexto estilo;
        QRectF caixa;     // where the text goes
        QRectF segunda;   // below its first line
        QRectF fora;      // right of the box
        bool naSegunda, foraDaCaixa;
    };
    // The style's values are, in order, wrapping, cutting at the box and the turn in degrees. The
    // box ends at 40 mm and the outside area starts at 41, so ink on the edge itself does not
    // count as overflow.
    const Caso casos[] = {
        {"quebra nas palavras", TEstiloTexto{true, true, 0}, QRectF(10, 10, 30, 20), QRectF(10, 14.5, 30, 2), QRectF(41, 10, 60, 4), true, false},
        {"uma linha cortada na caixa", TEstiloTexto{false, true, 0}, QRectF(10, 10, 30, 20), QRectF(10, 14.5, 30, 2), QRectF(41, 10, 60, 4), false, false},
        {"uma linha sem corte", TEstiloTexto{false, false, 0}, QRectF(10, 10, 30, 20), QRectF(10, 14.5, 30, 2), QRectF(41, 10, 60, 4), false, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TRelatorio r;
        r.MargensMm = QMarginsF(0, 0, 0, 0);
        r.CabecalhoPagina = {100, [&](TDesenhoBanda &d, int) {
                                 d.texto(c.caixa.x(), c.caixa.y(), c.caixa.width(), c.caixa.height(), longo, Qt::AlignLeft | Qt::AlignTop, TFonte{}, c.estilo);
                             }};
        // The resolution has to be 254, the one escuro() converts millimetres with.
        const QImage img = renderizaImagem(r.prepara(), 0, 254);
        EXPECT_TRUE(escuro(img, QRectF(10, 10, 30, 3.5)));
        EXPECT_EQ(escuro(img, c.segunda), c.naSegunda);
        EXPECT_EQ(escuro(img, c.fora), c.foraDaCaixa);
    }
    // Turned a quarter: the line runs down a narrow, tall box; a line feed starts a second line.
    TRelatorio r;
    r.MargensMm = QMarginsF(0, 0, 0, 0);
    r.CabecalhoPagina = {100, [&](TDesenhoBanda &d, int) {
                             d.texto(10, 10, 4, 80, longo, Qt::AlignCenter, TFonte{}, TEstiloTexto{false, true, 90});
                             d.texto(50, 10, 80, 10, QStringLiteral("PRIMEIRA\nSEGUNDA"), Qt::AlignLeft | Qt::AlignTop, TFonte{TFace::Fixa, 8, true});
                             d.retangulo(50, 30, 40, 20, 4);
                         }};
    const QImage img = renderizaImagem(r.prepara(), 0, 254);
    // The box runs from 10 to 90 mm down the page. Ink near both ends shows that the line follows
    // its length, and the empty area to its right shows that it was not laid out across.
    EXPECT_TRUE(escuro(img, QRectF(10, 15, 4, 20)));
    EXPECT_TRUE(escuro(img, QRectF(10, 65, 4, 20)));
    EXPECT_FALSE(escuro(img, QRectF(15, 10, 30, 80)));
    EXPECT_TRUE(escuro(img, QRectF(50, 13.6, 20, 3)));
    // The rounded frame: its sides are drawn, its corner is cut.
    EXPECT_TRUE(escuro(img, QRectF(69, 29.8, 2, 0.4)));
    // With a radius of 4 mm the curve passes well inside this 0.4 mm square, so it stays white.
    EXPECT_FALSE(escuro(img, QRectF(50, 30, 0.4, 0.4)));
}

TEST(Relatorio, CargasPedidasUmaVezNaPreparacaoENuncaAoDesenhar)
{
    // The payload (and every total or number) is decided while preparing: drawing the plan again,
    // as the preview does before printing, asks for nothing.
    test::TDocumentoDemo d(60);
    int pedidas = 0;
    // Replacing Carga after construction works because the reports look it up each time they ask
    // for a payload.
    d.Carga = [&pedidas](int p) {
        ++pedidas;
        return test::cargaDemo(p, 50, 5);
    };
    const TPlanoRelatorio p = d.prepara();
    // 60 rows give eight pages, and each page asks once.
    EXPECT_EQ(pedidas, 8);
    renderizaPDF(p, test::tempDir() + QStringLiteral("/a.pdf"));
    renderizaPDF(p, test::tempDir() + QStringLiteral("/b.pdf"));
    renderizaImagem(p, 3, 50);
    for (int k = 0; k < p.quantidadePaginas(); ++k) {
        p.textoPagina(k);
        // The plan's index k is the page the callback knew as k + 1, so the payload is generated
        // again with k + 1 to compare.
        EXPECT_EQ(p.simboloPagina(k), test::cargaDemo(k + 1, 50, 5));
    }
    EXPECT_EQ(pedidas, 8);
    // The plan keeps its decisions, not drawn elements: a few dozen bytes a page.
    EXPECT_LT(p.bytesUsados(), std::size_t(p.quantidadePaginas()) * 128);
}

TEST(Relatorio, SimboloLidoDaPaginaIgualACarga)
{
    struct Caso
    {
        const char *nome;
        QByteArray carga;
    };
    const Caso casos[] = {
        {"folha de apuracao: 2289 digitos", test::cargaDemo(1, 2289, 0)},
        {"pagina de saidas: 900 digitos e 340 maiusculas", test::cargaDemo(2, 900, 340)},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        test::TDocumentoDemo d(5);
        // Page 2 is the book's first left page; the others get an empty payload, which must not
        // raise a warning either.
        d.Carga = [&c](int p) { return p == 2 ? c.carga : QByteArray(); };
        const TPlanoRelatorio p = d.prepara();
        EXPECT_TRUE(p.Avisos.isEmpty()) << p.Avisos.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(p.simboloPagina(1), c.carga);
        const QString pdf = test::tempDir() + QStringLiteral("/simbolo.pdf");
        renderizaPDF(p, pdf);
        // Reading at two resolutions shows that the bars stay legible when a module covers few
        // pixels; 200 dpi is the harder case.
        for (int dpi : {200, 300}) {
            SCOPED_TRACE(dpi);
            // Page 2 of the PDF is index 1 of the plan. Exactly one symbol is expected, so neither
            // payload may have been cut into parts.
            const std::vector<QByteArray> lidos = simbolosDaPagina(pdf, 2, dpi);
            ASSERT_EQ(lidos.size(), 1u);
            EXPECT_EQ(lidos.front(), c.carga);
        }
    }
}

TEST(Relatorio, CargaGrandeDemaisAvisaNaPreparacaoEDesenhaOErro)
{
    test::TDocumentoDemo d(5);
    // Beyond what four symbols side by side hold.
    d.Carga = [](int p) { return p == 3 ? test::cargaDemo(p, 20000, 0) : test::cargaDemo(p, 100, 10); };
    // An oversized payload does not throw. Four parts of 20000 digits would hold 5000 each, above
    // the 2710 digits one PDF417 symbol can take, so the page gets a warning and the error text in
    // the symbol's place.
    const TPlanoRelatorio p = d.prepara();
    ASSERT_EQ(p.Avisos.size(), 1);
    // The warning counts pages from 1, so its page 3 is index 2 below.
    EXPECT_TRUE(p.Avisos.front().startsWith(QStringLiteral("Página 3:"))) << p.Avisos.front().toStdString();
    EXPECT_TRUE(p.textoPagina(2).contains(textoErroSimbolo()));
    EXPECT_FALSE(p.textoPagina(1).contains(textoErroSimbolo()));
    const QString pdf = test::tempDir() + QStringLiteral("/erro.pdf");
    renderizaPDF(p, pdf);
    // simplified() turns line breaks into single spaces, as the message may come back from the PDF
    // in more than one line.
    EXPECT_TRUE(textoPdf(pdf, 3).simplified().contains(textoErroSimbolo())) << textoPdf(pdf, 3).toStdString();
}

TEST(Relatorio, CargaLongaEmSimbolosLadoALado)
{
    // A payload one symbol does not hold is cut into equal consecutive parts, as few as hold it.
    const QSizeF caixa = QSizeF(561, 62) * (25.4 / 96);
    // The box is the demo's symbol box in millimetres, about 148.4 by 16.4. Of the sizes, 100 and
    // 1500 digits fit one symbol and the other two need several: 6000 in two would leave 3000 in
    // each, still too many.
    for (const int tamanho : {100, 1500, 4000, 6000}) {
        SCOPED_TRACE(tamanho);
        const QByteArray carga = test::cargaDemo(1, tamanho, 0);
        const TSimboloPDF417 s = codificaPDF417(carga, caixa);
        // Zero columns is how codificaPDF417 reports that the payload does not fit.
        ASSERT_GT(s.Colunas, 0) << s.Erro.toStdString();
        EXPECT_EQ(s.Partes > 1, tamanho > 1500);
        const std::vector<QByteArray> partes = partesPDF417(carga, s.Partes);
        ASSERT_EQ(int(partes.size()), s.Partes);
        for (const QByteArray &b : partes)
            EXPECT_LE(b.size(), partes.front().size()) << "equal parts, the last one shorter";
        // The part length is rounded up, so the last part is short by at most one byte less than
        // the number of parts: 100 bytes in three would be 34, 34 and 32.
        EXPECT_LE(partes.front().size() - partes.back().size(), s.Partes);
        QByteArray juntas;
        for (const QByteArray &b : partes)
            juntas += b;
        EXPECT_EQ(juntas, carga);
        // Side by side, apart, inside the box.
        const QRectF box(QPointF(0, 0), caixa);
        for (int i = 0; i + 1 < s.Partes; ++i)
            EXPECT_LT(caixaPartePDF417(box, i, s.Partes).right(), caixaPartePDF417(box, i + 1, s.Partes).left());
        // The parts and the gaps between them add up to the full width; for two parts 48.5% + 3% +
        // 48.5%. The tolerance is for floating-point rounding.
        EXPECT_NEAR(caixaPartePDF417(box, s.Partes - 1, s.Partes).right(), box.right(), 1e-9);
    }
    test::TDocumentoDemo d(3);
    // The same cut through the whole engine: 4000 digits on every page must raise no warning.
    d.Carga = [](int p) { return test::cargaDemo(p, 4000, 0); };
    const TPlanoRelatorio p = d.prepara();
    EXPECT_TRUE(p.Avisos.isEmpty()) << p.Avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(p.textoPagina(1).contains(textoErroSimbolo()));
}

TEST(Relatorio, FontesLiberationEmbutidasEFonteFaltandoParaAPreparacao)
{
    test::TDocumentoDemo d(3);
    const TPlanoRelatorio p = d.prepara();
    const QString pdf = test::tempDir() + QStringLiteral("/fontes.pdf");
    renderizaPDF(p, pdf);
    const QStringList linhas = executa(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'));
    for (const char *face : {"LiberationSans", "LiberationSans-Bold", "LiberationMono", "LiberationMono-Bold"}) {
        SCOPED_TRACE(face);
        // A subset font has six letters and a plus before its name, hence the optional prefix. The
        // white space required after the name keeps "LiberationSans" from also matching
        // "LiberationSans-Bold".
        const QStringList achadas = linhas.filter(QRegularExpression(QStringLiteral("^(\\w{6}\\+)?%1\\s.*\\syes\\s").arg(QLatin1String(face))));
        EXPECT_EQ(achadas.size(), 1) << linhas.join(QLatin1Char('\n')).toStdString();
    }
    // Only the glyphs used travel: the four faces together weigh less than one font file.
    EXPECT_LT(QFile(pdf).size(), QFile(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")).size());

    // A folder without the proportional face.
    const QString pasta = test::tempDir() + QStringLiteral("/fontes");
    QDir().mkpath(pasta);
    for (const char *f : {"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"})
        QFile::copy(QStringLiteral("/usr/share/fonts/truetype/liberation2/") + QLatin1String(f), pasta + QLatin1Char('/') + QLatin1String(f));
    // The folder set here stays in force beyond this test, so it has to be restored below or later
    // preparations would look for their fonts in the incomplete one.
    definePastaFontesRelatorio(pasta);
    try {
        d.prepara();
        // ADD_FAILURE lets the test go on to the line that restores the folder; FAIL would return
        // at once and skip it.
        ADD_FAILURE() << "preparou sem a fonte";
    } catch (const ERelatorio &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("LiberationSans-Regular.ttf"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("não foi encontrada"))) << e.what();
    }
    definePastaFontesRelatorio(QStringLiteral("/usr/share/fonts/truetype/liberation2"));
    EXPECT_NO_THROW(d.prepara());
}

TEST(Relatorio, ProgressoNoMaximoDezVezesPorSegundoECancelamento)
{
    // 150 full pairs and the two terms make 302 pages, enough work for progress to be reported
    // several times.
    test::TDocumentoDemo d(29 * 150);
    std::vector<qint64> instantes;
    QElapsedTimer relogio;
    TProgressoRelatorio progresso;
    // One progress object serves both preparing and drawing, so the minimum interval is also
    // checked across the change from one to the other.
    progresso.Informa = [&](int, int) { instantes.push_back(relogio.elapsed()); };
    relogio.start();
    const TPlanoRelatorio p = d.prepara(&progresso);
    const QString pdf = test::tempDir() + QStringLiteral("/progresso.pdf");
    renderizaPDF(p, pdf, &progresso);
    const qint64 total = relogio.elapsed();
    // One call for each 100 ms elapsed and two more: a run of 950 ms may have up to 9 + 2 = 11.
    EXPECT_LE(qint64(instantes.size()), total / 100 + 2);
    for (size_t i = 1; i < instantes.size(); ++i)
        EXPECT_GE(instantes[i] - instantes[i - 1], 99);

    // Cancelled while drawing: the file is gone.
    const QString cancelado = test::tempDir() + QStringLiteral("/cancelado.pdf");
    // The flag is raised from inside the first report and is not cleared again, so the preparation
    // and the printing below find it already set.
    progresso.Informa = [&](int, int) { progresso.Cancelado = true; };
    EXPECT_THROW(renderizaPDF(p, cancelado, &progresso), ERelatorioCancelado);
    EXPECT_FALSE(QFile::exists(cancelado));
    // Cancelled before preparing: nothing is prepared, nothing printed.
    EXPECT_THROW(d.prepara(&progresso), ERelatorioCancelado);
    const QString impresso = test::tempDir() + QStringLiteral("/impresso.pdf");
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(impresso);
    EXPECT_THROW(renderizaImpressora(p, impressora, &progresso), ERelatorioCancelado);
    // The order matters: the pages are counted only when the file exists and is not empty. A
    // single page is accepted, since the printer may have opened its document before the
    // cancellation was noticed.
    EXPECT_TRUE(!QFile::exists(impresso) || QFile(impresso).size() == 0 || paginasPdf(impresso) <= 1);
}

TEST(Relatorio, RelatoriosPorCodigoDeMenu)
{
    // An unregistered code has to throw with the code in the message instead of giving an empty
    // plan.
    try {
        preparaRelatorio(4711);
        FAIL() << "preparou um relatório não construído";
    } catch (const ERelatorio &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("4711"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("ainda não foi construído"))) << e.what();
    }
    test::registraDemo();
    ASSERT_TRUE(relatorioRegistrado(test::kMenuDemo));
    EXPECT_FALSE(relatorioRegistrado(4711));
    // The registered function builds a new demo document of 60 rows, hence the eight pages and the
    // last sheet 5/5 at index 7.
    const TPlanoRelatorio p = preparaRelatorio(test::kMenuDemo);
    EXPECT_EQ(p.quantidadePaginas(), 8);
    EXPECT_TRUE(p.textoPagina(7).contains(QStringLiteral("5/5")));
}

} // namespace
} // namespace tavir

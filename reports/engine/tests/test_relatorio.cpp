#include "platform/errors/errors.h"
#include "reports/engine/relatorio.h"
#include "tools/testsupport/test_support.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// A list of numbered rows with a title on the first page, a page header and a page footer with
// "Página n de m".
TRelatorio amostra(int pLinhas)
{
    TRelatorio r;
    r.Titulo = QStringLiteral("Relação de teste");
    r.CabecalhoPrimeiraPagina = {20, [](TDesenhoBanda &d, int) {
                                     d.texto(0, 0, d.largura(), 12, QStringLiteral("Relação de teste"), Qt::AlignCenter,
                                             QFont(QStringLiteral("Tahoma"), 14));
                                 }};
    r.CabecalhoPagina = {8, [](TDesenhoBanda &d, int) {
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

QStringList textos(const TPaginaRelatorio &p)
{
    QStringList t;
    for (const TElementoPagina &e : p.Elementos)
        if (e.Tipo == TTipoElemento::Texto)
            t << e.Texto;
    return t;
}

TEST(Relatorio, PaginasPreparadasAntesDeDesenhar)
{
    // 297 - 20 margins = 277 mm: the first page holds 20 + 8 + 8 of bands, so (277-36)/6 = 40 rows;
    // the others (277-16)/6 = 43 rows.
    struct Caso
    {
        int linhas, paginas, naUltima;
    };
    const Caso casos[] = {{0, 1, 0}, {40, 1, 40}, {41, 2, 1}, {83, 2, 43}, {84, 3, 1}, {110, 3, 27}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.linhas);
        const TPlanoRelatorio p = amostra(k.linhas).prepara();
        ASSERT_EQ(int(p.Paginas.size()), k.paginas);
        const QStringList ultima = textos(p.Paginas.back());
        EXPECT_EQ(ultima.filter(QRegularExpression(QStringLiteral("^Linha \\d+$"))).size(), k.naUltima);
        EXPECT_TRUE(ultima.contains(QStringLiteral("Página %1 de %1").arg(k.paginas)));
        // Every row once, in order, across the pages.
        QStringList todas;
        for (const TPaginaRelatorio &pg : p.Paginas)
            todas << textos(pg).filter(QRegularExpression(QStringLiteral("^Linha \\d+$")));
        ASSERT_EQ(todas.size(), k.linhas);
        for (int i = 0; i < k.linhas; ++i)
            EXPECT_EQ(todas.at(i), QStringLiteral("Linha %1").arg(i + 1));
    }
    // The title only on the first page.
    const TPlanoRelatorio p = amostra(100).prepara();
    EXPECT_TRUE(textos(p.Paginas[0]).contains(QStringLiteral("Relação de teste")));
    EXPECT_FALSE(textos(p.Paginas[1]).contains(QStringLiteral("Relação de teste")));
}

TEST(Relatorio, CompostoNumeraODocumentoInteiro)
{
    TRelatorio a = amostra(10), b = amostra(50);
    b.Titulo = QStringLiteral("Segundo");
    b.Orientacao = QPageLayout::Landscape;
    TRelatorioComposto c;
    c.OnAddReports = [&](TRelatorioComposto &x) { x.Relatorios = {&a, &b}; };
    const TPlanoRelatorio p = c.prepara();
    // 10 rows on one page; 50 landscape rows: (210-20-36)/6 = 25 on the first, then 25 more.
    ASSERT_EQ(p.Paginas.size(), 3u);
    EXPECT_EQ(p.Orientacao, QPageLayout::Portrait);
    EXPECT_TRUE(textos(p.Paginas[0]).contains(QStringLiteral("Página 1 de 3")));
    EXPECT_TRUE(textos(p.Paginas[2]).contains(QStringLiteral("Página 3 de 3")));
}

TEST(Relatorio, PdfA4DeTresPaginasEImagemDaPrimeira)
{
    const TPlanoRelatorio p = amostra(100).prepara();
    ASSERT_EQ(p.Paginas.size(), 3u);
    const QString pdf = test::tempDir() + QStringLiteral("/amostra.pdf");
    renderizaPDF(p, pdf);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(20000)) << "pdfinfo (poppler-utils) é necessário";
    ASSERT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    const QString saida = QString::fromLocal8Bit(info.readAllStandardOutput());
    EXPECT_TRUE(saida.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("Relação de teste"))) << saida.toStdString();

    // The first page as a picture for review, beside the build's other captures.
    const QString base = QStringLiteral(TAVIR_BINARY_DIR) + QStringLiteral("/relatorio_amostra_pagina1");
    QFile::remove(base + QStringLiteral(".png"));
    QProcess ppm;
    ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"),
                                           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base});
    ASSERT_TRUE(ppm.waitForFinished(20000));
    ASSERT_EQ(ppm.exitCode(), 0) << ppm.readAllStandardError().toStdString();
    const QImage img(base + QStringLiteral(".png"));
    ASSERT_FALSE(img.isNull());
    // A4 at 50 dpi: 413 x 585; something dark was drawn on the white page.
    EXPECT_NEAR(img.width(), 413, 2);
    EXPECT_NEAR(img.height(), 585, 2);
    bool escuro = false;
    for (int y = 0; y < img.height() && !escuro; y += 2)
        for (int x = 0; x < img.width() && !escuro; ++x)
            escuro = qGray(img.pixel(x, y)) < 100;
    EXPECT_TRUE(escuro);

    // The same plan as an image in the preview's own drawing.
    const QImage propria = renderizaImagem(p, 0, 96);
    EXPECT_EQ(propria.size(), QSize(794, 1123));
    EXPECT_THROW(renderizaPDF(p, QStringLiteral("/nao/existe/x.pdf")), TavirError);
}

} // namespace
} // namespace tavir

#pragma once

// What the tests of the legal books read back from a book's PDF: page texts, words with their
// boxes, the page symbols decoded from a 200 dpi image, and the amounts of a right page by column.

#include "reports/engine/relatorio.h"
#include "tools/testsupport/pdf_teste.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <vector>

namespace tavir::test {

//! The words of a page with their boxes (pdftotext -bbox).
struct TPalavra
{
    double x1, y1, x2;
    QString texto;
};
inline std::vector<TPalavra> palavrasPdf(const QString &pPdf, int pPagina)
{
    const QString k = QString::number(pPagina);
    const QString html = executa(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), k, QStringLiteral("-l"), k, pPdf, QStringLiteral("-")});
    static const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    std::vector<TPalavra> out;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4)});
    }
    return out;
}

//! The page's payload as a reader takes it: every symbol of the page decoded at the resolution
//! given, read from left to right and joined (a long payload spans several symbols side by side).
inline QByteArray cargaDaPagina(const QString &pPdf, int pPagina, int pDpi = 300)
{
    std::map<int, QByteArray> porPosicao;
    for (const ZXing::Result &r : leituraDaPagina(pPdf, pPagina, pDpi, QStringLiteral("carga_pagina")))
        if (r.isValid())
            porPosicao[r.position().topLeft().x] += bytesDoSimbolo(r);
    QByteArray carga;
    for (const auto &[x, b] : porPosicao)
        carga += b;
    return carga;
}

//! Cents of a printed amount ("1.234,56", "-5,00").
inline qint64 centavos(const QString &pTexto)
{
    QString t = pTexto;
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return qRound64(t.toDouble() * 100);
}

// The right page's words by line, each amount placed in the column whose right edge it ends at.
struct TColunasValores
{
    std::vector<double> bordas;                 // right edges of the total line's amounts
    std::vector<std::map<int, qint64>> linhas;  // amounts of each data line by column
    std::map<int, qint64> total;
};

inline TColunasValores colunasDaPagina(const QString &pPdf, int pPagina)
{
    static const QRegularExpression valor(QStringLiteral("^-?[0-9.]+,\\d\\d$"));
    std::map<int, std::vector<TPalavra>> porLinha;
    for (const TPalavra &p : palavrasPdf(pPdf, pPagina))
        if (valor.match(p.texto).hasMatch())
            porLinha[qRound(p.y1)].push_back(p);
    TColunasValores c;
    if (porLinha.empty())
        return c;
    // The total is the last line of amounts; its amounts give the used columns.
    std::vector<TPalavra> &total = std::prev(porLinha.end())->second;
    for (const TPalavra &p : total)
        c.bordas.push_back(p.x2);
    const auto coluna = [&c](double x2) {
        for (size_t k = 0; k < c.bordas.size(); ++k)
            if (std::abs(c.bordas[k] - x2) < 2.0)
                return int(k);
        return -1;
    };
    for (const TPalavra &p : total)
        c.total[coluna(p.x2)] = centavos(p.texto);
    porLinha.erase(std::prev(porLinha.end()));
    for (const auto &[y, palavras] : porLinha) {
        std::map<int, qint64> m;
        for (const TPalavra &p : palavras)
            m[coluna(p.x2)] += centavos(p.texto);
        c.linhas.push_back(m);
    }
    return c;
}

//! The white rows between the bottom of a page's symbol and the ink under it (the footer's digest
//! line), measured on the page as pdftoppm renders it at the resolution given; -1 when the page has
//! no symbol or nothing is printed under it. Only the columns the digest and the symbol share count.
inline int folgaSobOSimbolo(const TPlanoRelatorio &pPlano, const QString &pPdf, int pPagina, const QString &pInicioResumo, int pDpi = 200)
{
    QRectF simbolo, resumo;
    for (const TElementoPagina &e : pPlano.elementosPagina(pPagina - 1)) {
        if (e.Tipo == TElementoPagina::TTipo::Simbolo)
            simbolo = e.Mm;
        else if (e.Tipo == TElementoPagina::TTipo::Texto && e.Texto.startsWith(pInicioResumo))
            resumo = e.Tinta.isEmpty() ? e.Mm : e.Tinta;
    }
    if (simbolo.isEmpty() || resumo.isEmpty())
        return -1;
    const QString base = tempDir() + QStringLiteral("/folga_%1").arg(pPagina);
    const QString k = QString::number(pPagina);
    // A plain grey map (PGM): the pixels of a PNG without its compression.
    executa(QStringLiteral("pdftoppm"),
            {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(pDpi), QStringLiteral("-f"), k,
             QStringLiteral("-l"), k, QStringLiteral("-singlefile"), pPdf, base});
    const QImage img = QImage(base + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
    if (img.isNull())
        return -1;
    const double px = pDpi / 25.4;
    const int x1 = int(std::max(simbolo.left(), resumo.left()) * px) + 1, x2 = int(std::min(simbolo.right(), resumo.right()) * px) - 1;
    const auto tinta = [&](int y) {
        if (y < 0 || y >= img.height())
            return false;
        const uchar *linha = img.constScanLine(y);
        for (int x = std::max(0, x1); x <= std::min(x2, img.width() - 1); ++x)
            if (linha[x] < 128)
                return true;
        return false;
    };
    // Down from the symbol's box: its bars, then the white rows, then the first ink under it.
    int y = int(simbolo.top() * px);
    const int fim = int(resumo.bottom() * px) + 2;
    while (y < fim && !tinta(y))
        ++y;
    if (y >= int(simbolo.bottom() * px))
        return -1; // no symbol drawn
    while (y < fim && tinta(y))
        ++y;
    if (y >= fim)
        return 0; // the symbol's ink runs into what is under it
    const int baseSimbolo = y;
    while (y < fim && !tinta(y))
        ++y;
    return y >= fim ? -1 : y - baseSimbolo;
}

} // namespace tavir::test

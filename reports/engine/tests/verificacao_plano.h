#pragma once

// The layout checks every report's planned pages pass: each text fits its box in the font it is
// drawn with, no two texts of a row overlap or touch, no text crosses a rule or a frame, nothing
// lies under the page footer or outside the page's margins; and a picture of a page to look at.

#include "reports/engine/relatorio.h"

#include <QDir>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavir::test {

namespace verificacao {

//! Least room between two texts of a row, in millimetres.
inline constexpr double kFolgaMm = 0.4;
//! What the metrics' rounding and a hairline's width leave to a box's edge.
inline constexpr double kToleranciaMm = 0.1;
//! The quiet zone a symbol keeps free of text around its box, in millimetres (two pixels).
inline constexpr double kZonaQuietaMm = 0.5;

inline QString descreve(const TElementoPagina &e)
{
    return QStringLiteral("\"%1\" em (%2, %3, %4 × %5 mm; tinta %6 × %7 mm, %8 pt)")
        .arg(e.Texto.left(60).replace(QLatin1Char('\n'), QLatin1Char('|')))
        .arg(e.Mm.x(), 0, 'f', 1)
        .arg(e.Mm.y(), 0, 'f', 1)
        .arg(e.Mm.width(), 0, 'f', 1)
        .arg(e.Mm.height(), 0, 'f', 1)
        .arg(e.Tinta.width(), 0, 'f', 2)
        .arg(e.Tinta.height(), 0, 'f', 2)
        .arg(e.Fonte.Pontos);
}

//! The part of a text's line box its glyphs take up and down: the line's leading and the room
//! under the baseline left out, so a rule under a row of text does not count as crossing it.
inline QRectF tintaVertical(const TElementoPagina &e)
{
    QRectF t = e.Tinta;
    const double folga = std::min(t.height(), e.Fonte.Pontos * 25.4 / 72) * 0.18;
    return t.adjusted(kToleranciaMm, folga, -kToleranciaMm, -folga);
}

//! A segment crosses a rectangle when it passes through its inside.
inline bool cruza(QPointF a, QPointF b, const QRectF &r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    if (std::abs(a.y() - b.y()) < 1e-6) { // horizontal
        const double x1 = std::min(a.x(), b.x()), x2 = std::max(a.x(), b.x());
        return a.y() > r.top() && a.y() < r.bottom() && x2 > r.left() && x1 < r.right();
    }
    if (std::abs(a.x() - b.x()) < 1e-6) { // vertical
        const double y1 = std::min(a.y(), b.y()), y2 = std::max(a.y(), b.y());
        return a.x() > r.left() && a.x() < r.right() && y2 > r.top() && y1 < r.bottom();
    }
    return false;
}

} // namespace verificacao

//! The layout faults of a page (0-based), one line each; none when the page is sound.
inline QStringList faltasDaPagina(const TPlanoRelatorio &pPlano, int pPagina, const QMarginsF &pMargensMm = {})
{
    using namespace verificacao;
    QStringList faltas;
    const std::vector<TElementoPagina> el = pPlano.elementosPagina(pPagina);
    std::vector<const TElementoPagina *> textos, rodape;
    double topoRodape = 1e9;
    for (const TElementoPagina &e : el) {
        if (e.Tipo == TElementoPagina::TTipo::Texto)
            textos.push_back(&e);
        if (e.Rodape)
            topoRodape = std::min(topoRodape, e.BandaMm.top());
    }
    // 1. Every text whole in its box.
    for (const TElementoPagina *t : textos)
        if (!t->Cabe)
            faltas << QStringLiteral("texto maior que a caixa: ") + descreve(*t);
    // 2. Texts of a row apart.
    for (size_t i = 0; i < textos.size(); ++i)
        for (size_t j = i + 1; j < textos.size(); ++j) {
            const QRectF a = tintaVertical(*textos[i]), b = tintaVertical(*textos[j]);
            const bool mesmaLinha = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) > 0;
            if (!mesmaLinha)
                continue;
            const double folga = std::max(b.left() - a.right(), a.left() - b.right());
            if (folga < kFolgaMm)
                faltas << QStringLiteral("textos juntos (%1 mm): ").arg(folga, 0, 'f', 2) + descreve(*textos[i]) + QStringLiteral(" e ") +
                              descreve(*textos[j]);
        }
    // 3. No text under a symbol's box (drawn or, on a page without payload, left empty) nor in
    // its quiet zone, none under a picture, no text crossed by a rule or a frame's side.
    for (const TElementoPagina &e : el)
        if (e.Tipo == TElementoPagina::TTipo::Simbolo || e.Tipo == TElementoPagina::TTipo::Imagem) {
            const double margem = e.Tipo == TElementoPagina::TTipo::Simbolo ? -kZonaQuietaMm : kToleranciaMm;
            const QRectF area = e.Mm.adjusted(margem, margem, -margem, -margem);
            for (const TElementoPagina *t : textos)
                if (tintaVertical(*t).intersects(area))
                    faltas << QStringLiteral("texto sob o símbolo ou a figura: ") + descreve(*t);
        }
    for (const TElementoPagina &e : el) {
        std::vector<std::pair<QPointF, QPointF>> lados;
        if (e.Tipo == TElementoPagina::TTipo::Linha) {
            lados.push_back({e.Mm.topLeft(), e.Mm.bottomRight()});
        } else if (e.Tipo == TElementoPagina::TTipo::Retangulo) {
            const QRectF r = e.Mm;
            lados = {{r.topLeft(), r.topRight()}, {r.bottomLeft(), r.bottomRight()}, {r.topLeft(), r.bottomLeft()}, {r.topRight(), r.bottomRight()}};
        } else {
            continue;
        }
        for (const TElementoPagina *t : textos)
            for (const auto &[a, b] : lados)
                if (cruza(a, b, tintaVertical(*t))) {
                    faltas << QStringLiteral("%1 cruza o texto ").arg(e.Tipo == TElementoPagina::TTipo::Linha ? QStringLiteral("linha") : QStringLiteral("moldura")) +
                                  descreve(*t);
                    break;
                }
    }
    // 4. Nothing under the footer, nothing off the page's margins.
    const QSizeF folha = pPlano.tamanhoMm();
    const bool paisagem = pPlano.orientacaoPagina(pPagina) == QPageLayout::Landscape;
    const QSizeF pagina = paisagem == (folha.width() > folha.height()) ? folha : folha.transposed();
    const QRectF util = QRectF(QPointF(0, 0), pagina).marginsRemoved(pMargensMm).adjusted(-kToleranciaMm, -kToleranciaMm, kToleranciaMm, kToleranciaMm);
    for (const TElementoPagina &e : el) {
        const QRectF r = e.Tipo == TElementoPagina::TTipo::Texto ? tintaVertical(e) : e.Mm.normalized();
        if (!e.Rodape && r.bottom() > topoRodape + kToleranciaMm)
            faltas << QStringLiteral("abaixo do topo do rodapé (%1 > %2 mm): ").arg(r.bottom(), 0, 'f', 1).arg(topoRodape, 0, 'f', 1) + descreve(e);
        else if (r.left() < util.left() || r.right() > util.right() || r.top() < util.top() || r.bottom() > util.bottom())
            faltas << QStringLiteral("fora da área da página: ") + descreve(e);
    }
    return faltas;
}

//! Checks the pages given (0-based) and reports each fault with the report's name and page.
inline void verificaPaginas(const TPlanoRelatorio &pPlano, const QString &pNome, const std::vector<int> &pPaginas, const QMarginsF &pMargensMm = {})
{
    for (const int p : pPaginas) {
        const QStringList f = faltasDaPagina(pPlano, p, pMargensMm);
        EXPECT_TRUE(f.isEmpty()) << pNome.toStdString() << ", página " << p + 1 << ":\n  " << f.join(QStringLiteral("\n  ")).toStdString();
    }
}

//! A picture of the page (0-based) at 60 dpi in the build's "relatorios" folder, to look at.
inline void gravaFiguraPagina(const TPlanoRelatorio &pPlano, int pPagina, const QString &pNome)
{
#ifdef TAVIR_BINARY_DIR
    const QString pasta = QStringLiteral(TAVIR_BINARY_DIR "/relatorios");
    QDir().mkpath(pasta);
    const QImage img = renderizaImagem(pPlano, pPagina, 60);
    EXPECT_TRUE(img.save(pasta + QLatin1Char('/') + pNome + QStringLiteral(".png"))) << pNome.toStdString();
#else
    (void)pPlano;
    (void)pPagina;
    (void)pNome;
#endif
}

} // namespace tavir::test

namespace tavir::test {

//! Every page of the document checked (the first 60 of a long one, and its last) and the picture
//! of one page (0-based) saved under the report's name.
inline void verificaRelatorio(const TPlanoRelatorio &pPlano, const QString &pNome, int pPaginaFigura = 1)
{
    std::vector<int> paginas;
    const int n = pPlano.quantidadePaginas();
    for (int p = 0; p < std::min(n, 60); ++p)
        paginas.push_back(p);
    if (n > 60)
        paginas.push_back(n - 1);
    verificaPaginas(pPlano, pNome, paginas);
    if (n > 0)
        gravaFiguraPagina(pPlano, std::clamp(pPaginaFigura, 0, n - 1), pNome);
}

} // namespace tavir::test

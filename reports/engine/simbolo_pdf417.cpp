#include "reports/engine/simbolo_pdf417.h"

#include <QPainter>

#include <zint.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tavir {

namespace {

struct LiberaSimbolo
{
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};
using Simbolo = std::unique_ptr<zint_symbol, LiberaSimbolo>;

// Start, left and right row indicators and stop take 69 modules; each column 17 more.
constexpr int kModulosFixos = 69;
constexpr int kModulosColuna = 17;

Simbolo codifica(const QByteArray &pDados, int pColunas, bool &pOk, QString *pErro)
{
    Simbolo s(ZBarcode_Create());
    s->symbology = BARCODE_PDF417;
    s->input_mode = DATA_MODE;
    s->option_1 = -1; // error correction chosen by the data's size
    s->option_2 = pColunas;
    const int r = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(pDados.constData()), int(pDados.size()));
    pOk = r < ZINT_ERROR;
    if (!pOk && pErro)
        *pErro = QString::fromLatin1(s->errtxt);
    return s;
}

} // namespace

QString textoErroSimbolo() { return QStringLiteral("Dados excedem a capacidade do código de barras PDF417"); }

TSimboloPDF417 codificaPDF417(const QByteArray &pDados, QSizeF pCaixa)
{
    TSimboloPDF417 res;
    bool ok = false;
    Simbolo s = codifica(pDados, 0, ok, &res.Erro);
    if (!ok)
        return res;
    const int colunas0 = (s->width - kModulosFixos) / kModulosColuna;
    const int palavras = s->rows * colunas0;
    // Stretched to the box, a module is W/(69+17c) wide and a row H/r high; PDF417 wants rows
    // about three modules high.
    int melhor = colunas0;
    double erroMelhor = 1e9;
    for (int c = 1; c <= 30; ++c) {
        const int linhas = (palavras + c - 1) / c;
        if (linhas < 3 || linhas > 90)
            continue;
        const double x = pCaixa.width() / (kModulosFixos + kModulosColuna * c);
        const double y = pCaixa.height() / linhas;
        const double erro = std::abs(std::log(y / x / 3));
        if (erro < erroMelhor)
            erroMelhor = erro, melhor = c;
    }
    if (melhor != colunas0) {
        Simbolo t = codifica(pDados, melhor, ok, nullptr);
        if (ok)
            s = std::move(t);
        else
            melhor = colunas0;
    }
    res.Colunas = melhor;
    res.Linhas = s->rows;
    return res;
}

void desenhaPDF417(QPainter &pPintor, const QRectF &pCaixa, const QByteArray &pDados, int pColunas)
{
    bool ok = false;
    Simbolo s = codifica(pDados, pColunas, ok, nullptr);
    if (!ok || ZBarcode_Buffer_Vector(s.get(), 0) >= ZINT_ERROR || !s->vector || s->vector->width <= 0 || s->vector->height <= 0)
        return;
    const double sx = pCaixa.width() / s->vector->width;
    const double sy = pCaixa.height() / s->vector->height;
    std::vector<QRectF> barras;
    for (const zint_vector_rect *r = s->vector->rectangles; r; r = r->next)
        if (r->colour == -1)
            barras.emplace_back(pCaixa.x() + r->x * sx, pCaixa.y() + r->y * sy, r->width * sx, r->height * sy);
    pPintor.save();
    pPintor.setPen(Qt::NoPen);
    pPintor.setBrush(Qt::black);
    pPintor.drawRects(barras.data(), int(barras.size()));
    pPintor.restore();
}

std::size_t bytesRetangulosPDF417(const QByteArray &pDados, int pColunas)
{
    bool ok = false;
    Simbolo s = codifica(pDados, pColunas, ok, nullptr);
    if (!ok || ZBarcode_Buffer_Vector(s.get(), 0) >= ZINT_ERROR || !s->vector)
        return 0;
    std::size_t n = 0;
    for (const zint_vector_rect *r = s->vector->rectangles; r; r = r->next)
        ++n;
    return n * sizeof(QRectF);
}

} // namespace tavir

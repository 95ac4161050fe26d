#include "reports/engine/simbolo_pdf417.h"

#include <QImage>
#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
    if (!ok || s->rows <= 0 || s->width <= 0)
        return;
    // The bars come from the module matrix: zint's vector output takes tens of milliseconds a
    // symbol, many times the encoding. Each row's runs of dark modules become one rectangle, and
    // a run that repeats the one above it lengthens that rectangle.
    const int linhas = s->rows, largura = s->width;
    std::vector<double> alturas(size_t(linhas), 0.0);
    double fixas = 0;
    int semAltura = 0;
    for (int r = 0; r < linhas; ++r) {
        alturas[size_t(r)] = s->row_height[r] > 0 ? double(s->row_height[r]) : 0.0;
        fixas += alturas[size_t(r)];
        semAltura += s->row_height[r] > 0 ? 0 : 1;
    }
    // The rows without a height of their own share what the symbol's height leaves (PDF417 rows
    // are 3 modules high).
    if (semAltura > 0) {
        const double resto = double(s->height) - fixas;
        const double h = resto > 0 ? resto / semAltura : 3.0;
        for (double &a : alturas)
            if (a == 0)
                a = h;
    }
    double total = 0;
    for (double a : alturas)
        total += a;
    // Rows of one height (PDF417's own): the matrix as a one-bit picture, a module a pixel and a
    // row a line, stretched to the box without smoothing; light modules stay transparent. A PDF
    // takes it as one small stencil instead of thousands of rectangles.
    if (std::all_of(alturas.begin(), alturas.end(), [&alturas](double a) { return a == alturas.front(); })) {
        QImage imagem(largura, linhas, QImage::Format_MonoLSB);
        imagem.setColorTable({qRgba(255, 255, 255, 0), qRgba(0, 0, 0, 255)});
        const int bytes = (largura + 7) / 8;
        for (int r = 0; r < linhas; ++r) {
            uchar *linha = imagem.scanLine(r);
            std::memcpy(linha, s->encoded_data[r], size_t(bytes));
            // The bits past the last module are light.
            if (largura % 8 != 0)
                linha[bytes - 1] &= uchar((1u << (largura % 8)) - 1u);
        }
        pPintor.save();
        pPintor.setRenderHint(QPainter::SmoothPixmapTransform, false);
        pPintor.drawImage(pCaixa, imagem);
        pPintor.restore();
        return;
    }
    const double sx = pCaixa.width() / largura;
    const double sy = pCaixa.height() / total;
    const auto escuro = [&s](int r, int c) { return (s->encoded_data[r][c >> 3] >> (c & 7)) & 1; };
    std::vector<QRectF> barras;
    // For each column where a run of the previous row started: its rectangle and the run's length.
    std::vector<int> aberta(size_t(largura), -1), comprimento(size_t(largura), 0);
    std::vector<int> novaAberta(size_t(largura), -1), novoComprimento(size_t(largura), 0);
    double y = pCaixa.y();
    for (int r = 0; r < linhas; ++r) {
        const double h = alturas[size_t(r)] * sy;
        std::fill(novaAberta.begin(), novaAberta.end(), -1);
        for (int c = 0; c < largura;) {
            if (!escuro(r, c)) {
                ++c;
                continue;
            }
            int fim = c + 1;
            while (fim < largura && escuro(r, fim))
                ++fim;
            const int n = fim - c;
            int i = aberta[size_t(c)];
            if (i >= 0 && comprimento[size_t(c)] == n) {
                barras[size_t(i)].setBottom(y + h);
            } else {
                i = int(barras.size());
                barras.emplace_back(pCaixa.x() + c * sx, y, n * sx, h);
            }
            novaAberta[size_t(c)] = i;
            novoComprimento[size_t(c)] = n;
            c = fim;
        }
        aberta.swap(novaAberta);
        comprimento.swap(novoComprimento);
        y += h;
    }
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

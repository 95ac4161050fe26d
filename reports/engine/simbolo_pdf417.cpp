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

namespace {

//! Codewords the payload takes at zint's own column count, or 0 when it does not fit one symbol.
int palavrasPDF417(const QByteArray &pDados, QString *pErro)
{
    bool ok = false;
    Simbolo s = codifica(pDados, 0, ok, pErro);
    return ok ? s->rows * ((s->width - kModulosFixos) / kModulosColuna) : 0;
}

//! The column count whose rows, stretched to the box, come nearest three modules high.
int colunasParaCaixa(int pPalavras, QSizeF pCaixa, int pPadrao)
{
    int melhor = pPadrao;
    double erroMelhor = 1e9;
    for (int c = 1; c <= 30; ++c) {
        const int linhas = (pPalavras + c - 1) / c;
        if (linhas < 3 || linhas > 90)
            continue;
        const double x = pCaixa.width() / (kModulosFixos + kModulosColuna * c);
        const double y = pCaixa.height() / linhas;
        const double erro = std::abs(std::log(y / x / 3));
        if (erro < erroMelhor)
            erroMelhor = erro, melhor = c;
    }
    return melhor;
}

} // namespace

std::vector<QByteArray> partesPDF417(const QByteArray &pDados, int pPartes)
{
    const int n = std::max(1, pPartes);
    const qsizetype tamanho = (pDados.size() + n - 1) / n;
    std::vector<QByteArray> partes;
    partes.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        partes.push_back(pDados.mid(std::min(pDados.size(), i * tamanho), tamanho));
    return partes;
}

QRectF caixaPartePDF417(const QRectF &pCaixa, int i, int pPartes)
{
    if (pPartes <= 1)
        return pCaixa;
    // A gap of 3% of the box between two parts keeps each symbol's quiet zone.
    const double vao = pCaixa.width() * 0.03;
    const double w = (pCaixa.width() - vao * (pPartes - 1)) / pPartes;
    return QRectF(pCaixa.x() + i * (w + vao), pCaixa.y(), w, pCaixa.height());
}

TSimboloPDF417 codificaPDF417(const QByteArray &pDados, QSizeF pCaixa)
{
    TSimboloPDF417 res;
    QString erro;
    for (int partes = 1; partes <= kMaximoPartesPDF417; ++partes) {
        const std::vector<QByteArray> pedacos = partesPDF417(pDados, partes);
        int palavras = 0;
        bool cabe = true;
        for (const QByteArray &p : pedacos) {
            const int k = palavrasPDF417(p, partes == 1 ? &erro : nullptr);
            if (k == 0) {
                cabe = false;
                break;
            }
            palavras = std::max(palavras, k);
        }
        if (!cabe)
            continue;
        const QSizeF caixa = caixaPartePDF417(QRectF(QPointF(0, 0), pCaixa), 0, partes).size();
        // The columns fitted to the box, widened while some part does not take them.
        for (int c = std::max(1, colunasParaCaixa(palavras, caixa, 0)); c <= 30; ++c) {
            int linhas = 0;
            bool ok = true;
            for (const QByteArray &p : pedacos) {
                Simbolo s = codifica(p, c, ok, nullptr);
                if (!ok)
                    break;
                linhas = std::max(linhas, s->rows);
            }
            if (!ok)
                continue;
            res.Colunas = c;
            res.Linhas = linhas;
            res.Partes = partes;
            return res;
        }
    }
    res.Erro = erro;
    return res;
}

void desenhaPartesPDF417(QPainter &pPintor, const QRectF &pCaixa, const QByteArray &pDados, int pColunas, int pPartes)
{
    const std::vector<QByteArray> partes = partesPDF417(pDados, pPartes);
    for (int i = 0; i < int(partes.size()); ++i)
        desenhaPDF417(pPintor, caixaPartePDF417(pCaixa, i, pPartes), partes[size_t(i)], pColunas);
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

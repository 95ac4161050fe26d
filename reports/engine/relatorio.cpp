#include "reports/engine/relatorio.h"

#include "platform/errors/errors.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>

namespace tavir {

namespace {

constexpr double kMmPorPolegada = 25.4;

} // namespace

QString TPaginaRelatorio::texto() const
{
    QString t;
    for (const TElementoPagina &e : Elementos)
        if (e.Tipo == TTipoElemento::Texto)
            t += e.Texto + QLatin1Char('\n');
    return t;
}

QSizeF TPlanoRelatorio::tamanhoMm() const
{
    return Orientacao == QPageLayout::Landscape ? QSizeF(297, 210) : QSizeF(210, 297);
}

void TDesenhoBanda::texto(double x, double y, double w, double h, const QString &pTexto, Qt::Alignment pAlinhamento, const QFont &pFonte)
{
    TElementoPagina e;
    e.Tipo = TTipoElemento::Texto;
    e.Area = QRectF(m_origem.x() + x, m_origem.y() + y, w, h);
    e.Texto = pTexto;
    e.Alinhamento = pAlinhamento;
    e.Fonte = pFonte;
    m_pagina.Elementos.push_back(std::move(e));
}

void TDesenhoBanda::linha(double x1, double y1, double x2, double y2)
{
    TElementoPagina e;
    e.Tipo = TTipoElemento::Linha;
    e.Area = QRectF(QPointF(m_origem.x() + x1, m_origem.y() + y1), QPointF(m_origem.x() + x2, m_origem.y() + y2));
    m_pagina.Elementos.push_back(std::move(e));
}

void TDesenhoBanda::retangulo(double x, double y, double w, double h)
{
    TElementoPagina e;
    e.Tipo = TTipoElemento::Retangulo;
    e.Area = QRectF(m_origem.x() + x, m_origem.y() + y, w, h);
    m_pagina.Elementos.push_back(std::move(e));
}

void TRelatorio::preparaEm(TPlanoRelatorio &pPlano) const
{
    const QSizeF tam = Orientacao == QPageLayout::Landscape ? QSizeF(297, 210) : QSizeF(210, 297);
    const double largura = tam.width() - 2 * MargemMm;
    const double base = tam.height() - MargemMm;
    const double rodape = RodapePagina.ativa() ? RodapePagina.AlturaMm : 0;
    double y = 0;
    TPaginaRelatorio *pagina = nullptr;
    const auto desenha = [&](const TBanda &b, int linha) {
        TDesenhoBanda d(*pagina, QPointF(MargemMm, y), largura);
        b.Desenha(d, linha);
        y += b.AlturaMm;
    };
    const auto fechaPagina = [&] {
        if (pagina && RodapePagina.ativa()) {
            y = base - rodape;
            desenha(RodapePagina, -1);
        }
    };
    const auto novaPagina = [&](bool primeira) {
        fechaPagina();
        pPlano.Paginas.emplace_back();
        pagina = &pPlano.Paginas.back();
        y = MargemMm;
        if (primeira && CabecalhoPrimeiraPagina.ativa())
            desenha(CabecalhoPrimeiraPagina, -1);
        if (CabecalhoPagina.ativa())
            desenha(CabecalhoPagina, -1);
    };
    novaPagina(true);
    bool linhaNaPagina = false;
    for (int i = 0; i < QuantidadeLinhas && Detalhe.ativa(); ++i) {
        // A row that does not fit goes to a new page; a row taller than a page is drawn anyway.
        if (linhaNaPagina && y + Detalhe.AlturaMm > base - rodape) {
            novaPagina(false);
            linhaNaPagina = false;
        }
        desenha(Detalhe, i);
        linhaNaPagina = true;
    }
    if (RodapeUltimaPagina.ativa()) {
        if (y + RodapeUltimaPagina.AlturaMm > base - rodape)
            novaPagina(false);
        desenha(RodapeUltimaPagina, -1);
    }
    fechaPagina();
}

TPlanoRelatorio TRelatorio::prepara() const
{
    TPlanoRelatorio p;
    p.Titulo = Titulo;
    p.Orientacao = Orientacao;
    preparaEm(p);
    numeraPaginas(p);
    return p;
}

TPlanoRelatorio TRelatorioComposto::prepara()
{
    if (OnAddReports)
        OnAddReports(*this);
    TPlanoRelatorio p;
    p.Titulo = Titulo;
    if (!Relatorios.empty())
        p.Orientacao = Relatorios.front()->Orientacao;
    for (const TRelatorio *r : Relatorios)
        r->preparaEm(p);
    numeraPaginas(p);
    return p;
}

void numeraPaginas(TPlanoRelatorio &pPlano)
{
    const QString total = QString::number(pPlano.Paginas.size());
    for (size_t i = 0; i < pPlano.Paginas.size(); ++i)
        for (TElementoPagina &e : pPlano.Paginas[i].Elementos)
            if (e.Tipo == TTipoElemento::Texto && e.Texto.contains(QLatin1Char('{'))) {
                e.Texto.replace(QStringLiteral("{paginas}"), total);
                e.Texto.replace(QStringLiteral("{pagina}"), QString::number(i + 1));
            }
}

void desenhaPagina(QPainter &pPintor, const TPaginaRelatorio &pPagina, double pPixelsPorMm)
{
    const auto px = [pPixelsPorMm](const QRectF &r) {
        return QRectF(r.x() * pPixelsPorMm, r.y() * pPixelsPorMm, r.width() * pPixelsPorMm, r.height() * pPixelsPorMm);
    };
    QPen caneta(Qt::black);
    caneta.setWidthF(std::max(1.0, 0.2 * pPixelsPorMm));
    pPintor.setPen(caneta);
    for (const TElementoPagina &e : pPagina.Elementos) {
        switch (e.Tipo) {
        case TTipoElemento::Texto: {
            QFont f = e.Fonte;
            // Points are 1/72 inch whatever the device: the size follows the scale.
            f.setPixelSize(std::max(1, int(std::lround(e.Fonte.pointSizeF() / 72.0 * kMmPorPolegada * pPixelsPorMm))));
            pPintor.setFont(f);
            pPintor.drawText(px(e.Area), int(e.Alinhamento) | Qt::TextWordWrap, e.Texto);
            break;
        }
        case TTipoElemento::Linha: {
            const QRectF r = px(e.Area);
            pPintor.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case TTipoElemento::Retangulo: pPintor.drawRect(px(e.Area)); break;
        }
    }
}

void renderizaPDF(const TPlanoRelatorio &pPlano, const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(pArquivo, f.errorString()));
    {
        QPdfWriter w(&f);
        w.setTitle(pPlano.Titulo);
        w.setCreator(QStringLiteral("TAVIR"));
        w.setResolution(300);
        w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), pPlano.Orientacao, QMarginsF(0, 0, 0, 0)));
        QPainter p(&w);
        for (size_t i = 0; i < pPlano.Paginas.size(); ++i) {
            if (i > 0)
                w.newPage();
            desenhaPagina(p, pPlano.Paginas[i], 300 / kMmPorPolegada);
        }
        if (pPlano.Paginas.empty())
            p.end();
    }
    if (!f.flush() || f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo %1: %2").arg(pArquivo, f.errorString()));
}

void renderizaImpressora(const TPlanoRelatorio &pPlano, QPrinter &pImpressora)
{
    pImpressora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), pPlano.Orientacao, QMarginsF(0, 0, 0, 0)));
    pImpressora.setFullPage(true);
    QPainter p(&pImpressora);
    const double porMm = pImpressora.resolution() / kMmPorPolegada;
    for (size_t i = 0; i < pPlano.Paginas.size(); ++i) {
        if (i > 0)
            pImpressora.newPage();
        desenhaPagina(p, pPlano.Paginas[i], porMm);
    }
}

QImage renderizaImagem(const TPlanoRelatorio &pPlano, int pPagina, double pDpi)
{
    const double porMm = pDpi / kMmPorPolegada;
    const QSizeF mm = pPlano.tamanhoMm();
    QImage img(std::max(1, int(std::lround(mm.width() * porMm))), std::max(1, int(std::lround(mm.height() * porMm))),
               QImage::Format_RGB32);
    img.fill(Qt::white);
    if (pPagina < 0 || size_t(pPagina) >= pPlano.Paginas.size())
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    desenhaPagina(p, pPlano.Paginas[size_t(pPagina)], porMm);
    return img;
}

} // namespace tavir

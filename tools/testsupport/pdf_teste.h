#pragma once

// What the report tests read back from a PDF with poppler-utils: a program's output, a page's
// text, the page count, and the PDF417 symbols a reader decodes from a page's picture.

#include "tools/testsupport/test_support.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// The symbols are read as bytes only: the text accessors' coming change does not concern us.
#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8
#endif
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace tavir::test {

//! A program of poppler-utils; its standard output.
inline QString executa(const QString &pPrograma, const QStringList &pArgs)
{
    QProcess p;
    p.start(pPrograma, pArgs);
    EXPECT_TRUE(p.waitForFinished(60000)) << pPrograma.toStdString() << " (poppler-utils) é necessário";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

//! The text of one page laid out as printed (pPagina 0: every page).
inline QString textoPdf(const QString &pPdf, int pPagina = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (pPagina > 0)
        args << QStringLiteral("-f") << QString::number(pPagina) << QStringLiteral("-l") << QString::number(pPagina);
    args << pPdf << QStringLiteral("-");
    return executa(QStringLiteral("pdftotext"), args);
}

//! The number of pages pdfinfo reports, -1 when it reports none.
inline int paginasPdf(const QString &pPdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(executa(QStringLiteral("pdfinfo"), {pPdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

//! Every PDF417 symbol that a reader finds on one page of the PDF, rendered in grey by pdftoppm at
//! the resolution given into a picture of its own (named after pNome) in the test's folder.
inline ZXing::Results leituraDaPagina(const QString &pPdf, int pPagina, int pDpi, const QString &pNome = QStringLiteral("pagina"))
{
    static std::atomic<int> sFigura{0};
    const QString base = tempDir() + QStringLiteral("/%1_%2_%3").arg(pNome).arg(pPagina).arg(++sFigura);
    const QString k = QString::number(pPagina);
    // A plain grey map (PGM): the same pixels as a PNG, without the compression that took most
    // of pdftoppm's time.
    executa(QStringLiteral("pdftoppm"),
            {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(pDpi), QStringLiteral("-f"), k,
             QStringLiteral("-l"), k, QStringLiteral("-singlefile"), pPdf, base});
    QImage img(base + QStringLiteral(".pgm"));
    EXPECT_FALSE(img.isNull());
    img = img.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints dicas;
    dicas.setFormats(ZXing::BarcodeFormat::PDF417);
    dicas.setTryHarder(true);
    const ZXing::ImageView vista(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum, int(img.bytesPerLine()));
    return ZXing::ReadBarcodes(vista, dicas);
}

inline QByteArray bytesDoSimbolo(const ZXing::Result &pLido)
{
    return QByteArray(reinterpret_cast<const char *>(pLido.bytes().data()), qsizetype(pLido.bytes().size()));
}

//! The bytes of every symbol read on the page (200 dpi unless told).
inline std::vector<QByteArray> simbolosDaPagina(const QString &pPdf, int pPagina, int pDpi = 200)
{
    std::vector<QByteArray> lidos;
    for (const ZXing::Result &r : leituraDaPagina(pPdf, pPagina, pDpi))
        if (r.isValid())
            lidos.push_back(bytesDoSimbolo(r));
    return lidos;
}

} // namespace tavir::test

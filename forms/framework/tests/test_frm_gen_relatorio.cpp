/*
 * Exercises the report preview window and the report form on small generated reports, by calling
 * button handlers, triggering actions and sending key events, then checking page, zoom, captions,
 * files and printer settings. Static hooks such as Executa, Imprime and EscolheArquivo stand in
 * for the modal loop, the printing and the file dialog, so a test can count calls or look into a
 * window without a user. These hooks belong to the class, not to one window, and keep their value
 * after a test ends. That is why tests assign a plain lambda again at the end, once locals
 * captured by reference are about to go.
 */
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "forms/framework/frm_gen_relatorio.h"
#include "forms/framework/tests/caixas_teste.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tavir {
namespace {

using test::Caixas;

// n pages of one text each: one row fills a page.
TPlanoRelatorio paginas(int n)
{
    TRelatorio r;
    r.Titulo = QStringLiteral("Amostra");
    r.QuantidadeLinhas = n;
    // At a height of 270 a second row no longer fits on the page, so n rows give n pages. The row
    // index starts at 0, hence i + 1: row 11 prints "Conteúdo da página 12".
    r.Detalhe = {270, [](TDesenhoBanda &d, int i) { d.texto(0, 0, 100, 10, QStringLiteral("Conteúdo da página %1").arg(i + 1)); }};
    return r.prepara();
}

// Runs the event loop until pPronto holds or pMs milliseconds have passed, so that timers can fire
// in the meantime. A timeout is not reported; the caller has to check the condition again
// afterwards.
void espera(const std::function<bool()> &pPronto, int pMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!pPronto() && t.elapsed() < pMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Checks that the zoom buttons move to the neighbouring step from any starting value. Mind the
// names: BtnZoomOutClick raises the zoom and BtnZoomInClick lowers it.
TEST(PreviaRelatorio, PassosDoZoom)
{
    TfrmGenFormPDFPrev j;
    j.carrega(paginas(2));
    struct Caso
    {
        double de;
        bool mais;
        double para;
    };
    // A value between two steps goes to the next one in the chosen direction, not to the nearest:
    // 60 gives 75 or 50, and 62.5 going down gives 50. Below 25 comes 1, and from 1 the way up
    // leads back to 25. At 400 a further increase changes nothing.
    const Caso casos[] = {{60, true, 75}, {60, false, 50}, {50, false, 25}, {25, false, 1}, {75, true, 100},
                          {62.5, false, 50}, {1, true, 25}, {400, true, 400}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(k.de).arg(k.mais ? "+" : "-").toStdString());
        j.setZoom(k.de);
        j.UpdateStatusBar();
        if (k.mais)
            j.BtnZoomOutClick();
        else
            j.BtnZoomInClick();
        EXPECT_DOUBLE_EQ(j.Zoom(), k.para);
    }
    // At the lowest step the button that lowers the zoom must be disabled, and the box shows a
    // bare "1" without a percent sign.
    j.setZoom(1);
    j.UpdateStatusBar();
    EXPECT_EQ(j.edZoom->text(), QStringLiteral("1"));
    EXPECT_FALSE(j.BtnZoomIn->isEnabled());
    // An empty box: "Mais Zoom" gives 25.
    j.edZoom->clear();
    j.BtnZoomOutClick();
    EXPECT_DOUBLE_EQ(j.Zoom(), 25);
    EXPECT_EQ(j.edZoom->text(), QStringLiteral("25"));
    j.BtnActualSizeClick();
    EXPECT_TRUE(j.BtnActualSize->isChecked());
    EXPECT_DOUBLE_EQ(j.Zoom(), 100);
}

TEST(PreviaRelatorio, CaixaDePaginaENavegacao)
{
    TfrmGenFormPDFPrev j;
    j.carrega(paginas(14));
    j.show();
    QApplication::processEvents();
    EXPECT_EQ(j.PaginaAtual(), 1);
    EXPECT_FALSE(j.BtnFirstPage->isEnabled());
    EXPECT_TRUE(j.BtnLastPage->isEnabled());
    EXPECT_EQ(j.Label2->text(), QStringLiteral(" de 14"));
    j.EdtGotoPage->clear();
    // Sends the key press straight to the page box, so the test does not depend on the window
    // having keyboard focus.
    const auto tecla = [&j](int k, const QString &t) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, t);
        QApplication::sendEvent(j.EdtGotoPage, &e);
    };
    tecla(Qt::Key_1, QStringLiteral("1"));
    tecla(Qt::Key_X, QStringLiteral("x")); // letters are ignored
    tecla(Qt::Key_2, QStringLiteral("2"));
    EXPECT_EQ(j.EdtGotoPage->text(), QStringLiteral("12"));
    EXPECT_EQ(j.PaginaAtual(), 1); // not before the half second
    // The page changes through Timer1, which needs a running event loop. The two digits lead to
    // page 12 in one jump, and the timer must be stopped afterwards.
    espera([&j] { return j.PaginaAtual() == 12; });
    EXPECT_EQ(j.PaginaAtual(), 12);
    EXPECT_EQ(j.stPagina->text(), QStringLiteral("Página 12 de 14"));
    EXPECT_FALSE(j.Timer1->isActive());
    j.BtnLastPageClick();
    EXPECT_EQ(j.PaginaAtual(), 14);
    EXPECT_FALSE(j.BtnNextPage->isEnabled());
    j.BtnPriorPageClick();
    EXPECT_EQ(j.PaginaAtual(), 13);
    // The search goes to the next page holding the text.
    j.SearchButtonClick();
    EXPECT_TRUE(j.gtPDFSearchPanel1->isVisible());
    // The search starts from page 13 and has to wrap round: "página 13" and "página 14" do not
    // contain "página 3", so the first match is page 3.
    j.localiza(QStringLiteral("página 3"));
    EXPECT_EQ(j.PaginaAtual(), 3);
    j.close();
}

// Saves twice over an existing file, first refusing and then accepting the overwrite, and compares
// the result byte for byte with the PDF on display.
TEST(PreviaRelatorio, SalvarPerguntaAntesDeSobrescrever)
{
    Caixas caixas;
    const QString arq = test::tempDir() + QStringLiteral("/previa.pdf");
    {
        QFile f(arq);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("antigo");
    }
    TfrmGenFormPDFPrev::EscolheArquivo() = [&arq](QWidget *) { return arq; };
    QStringList abertos;
    TfrmGenFormPDFPrev::AbreArquivo() = [&abertos](const QString &a) { abertos << a; };
    TfrmGenFormPDFPrev j;
    j.carrega(paginas(3));
    j.show();
    // What is saved is the PDF shown.
    QByteArray mostrado;
    {
        QFile f(j.ArquivoPdf());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        mostrado = f.readAll();
    }
    // One refusal must end the save: no second question, the old content intact and the window
    // still open.
    caixas.respostas = {TRespostaMensagem::Nao};
    j.BtnSaveFileClick();
    EXPECT_EQ(caixas.textos, QStringList{QStringLiteral("Arquivo já existe. Deseja sobrescrever o arquivo?")});
    {
        QFile f(arq);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("antigo"));
    }
    EXPECT_TRUE(j.isVisible());
    caixas.textos.clear();
    // Yes to overwriting, no to viewing. The third box only reports that the file was written, and
    // AbreArquivo must not be called.
    caixas.respostas = {TRespostaMensagem::Sim, TRespostaMensagem::Nao};
    j.BtnSaveFileClick();
    EXPECT_EQ(caixas.textos, (QStringList{QStringLiteral("Arquivo já existe. Deseja sobrescrever o arquivo?"),
                                          QStringLiteral("Deseja visualizar arquivo gerado?"), QStringLiteral("Arquivo gerado.")}));
    EXPECT_FALSE(j.isVisible());
    EXPECT_TRUE(abertos.isEmpty());
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray salvo = f.readAll();
    EXPECT_TRUE(salvo.startsWith("%PDF"));
    EXPECT_EQ(salvo, mostrado);
    // Written beside the target and renamed over it: nothing else is left in the folder.
    EXPECT_EQ(QDir(test::tempDir()).entryList({QStringLiteral("previa.pdf*")}, QDir::Files), QStringList{QStringLiteral("previa.pdf")});
    TfrmGenFormPDFPrev::EscolheArquivo() = [](QWidget *) { return QString(); };
}

// Checks which title captions the window for a report alone, a report inside a composite and the
// composite itself, and that the status text carries over from one preview to the next.
TEST(PreviaRelatorio, TituloEBarraDeStatus)
{
    QStringList titulos, status;
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &j) {
        titulos << j.windowTitle();
        status << j.pnlBarraStatus->text();
        EXPECT_GT(j.Plano().quantidadePaginas(), 0);
    };
    TRelatorio termo, livro;
    termo.Titulo = QStringLiteral("Termo de Abertura");
    livro.Titulo = QStringLiteral("Livro de Entradas");
    // The comma joins both assignments into the single statement of this loop, so each report gets
    // its band and its two rows.
    for (TRelatorio *r : {&termo, &livro})
        r->Detalhe = {6, [](TDesenhoBanda &d, int) { d.texto(0, 0, 10, 6, QStringLiteral("x")); }}, r->QuantidadeLinhas = 2;
    TRelatorioComposto c;
    c.Relatorios = {&termo, &livro};
    termo.Composto = &c;
    // The text is set on the class before a window exists and stays until replaced: the first two
    // previews show it, the third comes after the reset and shows none.
    TfrmGenFormPDFPrev::atualizaBarraStatus(QStringLiteral("Movimento 03/2015"));
    TfrmGenFormPDFPrev::ShowQRPreview(termo);
    TfrmGenFormPDFPrev::ShowQRPreview(c);
    TfrmGenFormPDFPrev::atualizaBarraStatus(QString());
    TfrmGenFormPDFPrev::ShowQRPreview(livro);
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Livro de Entradas"), QStringLiteral("Livro de Entradas"), QStringLiteral("Livro de Entradas")}));
    EXPECT_EQ(status, (QStringList{QStringLiteral("Movimento 03/2015"), QStringLiteral("Movimento 03/2015"), QString()}));
    // Without the link to the composite, termo is previewed alone and shows its own title instead
    // of that of livro.
    termo.Composto = nullptr;
    TfrmGenFormPDFPrev::ShowQRPreview(termo);
    EXPECT_EQ(titulos.last(), QStringLiteral("Termo de Abertura"));
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &j) { j.exec(); };
}

// Takes the form through preview, direct printing and closing. The shared printer starts with
// Letter paper, so finding A4 afterwards proves that the form set it.
TEST(RelatorioBase, VisualizarImprimirEFechar)
{
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setPageSize(QPageSize(QPageSize::Letter));
    TfrmGenRelatorio::ImpressoraPrograma() = [&impressora]() -> QPrinter & { return impressora; };
    int previas = 0, impressoes = 0;
    TfrmGenFormPDFPrev::Executa() = [&previas](TfrmGenFormPDFPrev &) { ++previas; };
    TfrmGenRelatorioQR::Imprime() = [&](const TPlanoRelatorio &p, TProgressoRelatorio *) {
        ++impressoes;
        EXPECT_EQ(p.Orientacao, QPageLayout::Landscape);
    };
    {
        TfrmGenRelatorioQR r;
        EXPECT_FALSE(r.NavItemGerarPDF->isVisible());
        r.qrpRelatorio.Orientacao = QPageLayout::Landscape;
        r.show();
        r.NavItemVisualizar->trigger();
        EXPECT_EQ(previas, 1);
        EXPECT_EQ(impressora.pageLayout().pageSize().id(), QPageSize::A4); // also for a landscape report
        EXPECT_FALSE(r.isVisible());
        EXPECT_TRUE(r.NavItemVisualizar->isEnabled());
        EXPECT_EQ(r.qrcRelatorio.Relatorios, std::vector<TRelatorio *>{&r.qrpRelatorio});
    }
    {
        // The preview above left the printer on A4. Without going back to Letter, the check below
        // would pass even if printing never touched the paper.
        impressora.setPageSize(QPageSize(QPageSize::Letter));
        TfrmGenRelatorioQR r;
        r.qrpRelatorio.Orientacao = QPageLayout::Landscape;
        r.show();
        r.NavItemImprimir->trigger();
        EXPECT_EQ(impressoes, 1);
        EXPECT_EQ(previas, 1); // printed without a preview
        EXPECT_EQ(impressora.pageLayout().pageSize().id(), QPageSize::A4);
        EXPECT_FALSE(r.isVisible());
    }
    {
        // Closing while a parameter row is edited discards it.
        TfrmGenRelatorioQR r;
        r.cdsParametros.CreateDataSet();
        r.cdsParametros.Append();
        // Nothing posts the row, so it is still being edited when the close action runs.
        r.cdsParametros.FieldByName(QStringLiteral("DIRETORIODADOS")).setAsString(QStringLiteral("/tmp"));
        r.show();
        r.NavItemFechar->trigger();
        EXPECT_FALSE(r.isVisible());
        EXPECT_FALSE(r.cdsParametros.Active());
    }
    // Lengths are in tenths of a millimetre: 1000 by 2000 must give a page of 100 mm by 200 mm.
    TfrmGenRelatorio::ConfiguraPapelImpressora(256, 1000, 2000);
    EXPECT_NEAR(impressora.pageLayout().pageSize().size(QPageSize::Millimeter).width(), 100, 0.5);
    EXPECT_NEAR(impressora.pageLayout().pageSize().size(QPageSize::Millimeter).height(), 200, 0.5);
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &j) { j.exec(); };
    TfrmGenRelatorioQR::Imprime() = [](const TPlanoRelatorio &p, TProgressoRelatorio *pProgresso) {
        renderizaImpressora(p, TfrmGenRelatorio::ImpressoraPrograma()(), pProgresso);
    };
    // The hook still refers to the local printer, which ends with this test. The static one is
    // created on first use and lives on, so the returned reference stays valid.
    TfrmGenRelatorio::ImpressoraPrograma() = []() -> QPrinter & {
        static QPrinter p(QPrinter::HighResolution);
        return p;
    };
}

// Closing the form during preparation must cancel quietly: no printing, no message box, and the
// print action enabled again.
TEST(RelatorioBase, FecharDuranteAPreparacaoCancelaENadaImprime)
{
    int impressoes = 0;
    TfrmGenRelatorioQR::Imprime() = [&](const TPlanoRelatorio &, TProgressoRelatorio *) { ++impressoes; };
    Caixas caixas;
    {
        TfrmGenRelatorioQR r;
        // A long preparation: a 2,000-digit symbol on each of 400 pages.
        r.qrpRelatorio.QuantidadeLinhas = 400;
        r.qrpRelatorio.Detalhe = {270, [](TDesenhoBanda &d, int i) { d.texto(0, 0, 50, 10, QString::number(i)); }};
        // Each symbol repeats one digit 2,000 times, the last digit of p: 13 gives a run of "3".
        r.qrpRelatorio.Simbolo = [](int p) { return QByteArray(2000, char('0' + p % 10)); };
        r.show();
        // The timer only fires once events are processed. As trigger() is called before control
        // returns to an event loop, the close arrives while the report is being prepared.
        QTimer::singleShot(0, &r, [&r] { r.close(); });
        r.NavItemImprimir->trigger();
        EXPECT_EQ(impressoes, 0);
        EXPECT_TRUE(caixas.textos.isEmpty()) << caixas.textos.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(r.isVisible());
        EXPECT_TRUE(r.NavItemImprimir->isEnabled());
    }
    TfrmGenRelatorioQR::Imprime() = [](const TPlanoRelatorio &p, TProgressoRelatorio *pProgresso) {
        renderizaImpressora(p, TfrmGenRelatorio::ImpressoraPrograma()(), pProgresso);
    };
}

} // namespace
} // namespace tavir

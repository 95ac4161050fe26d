#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "forms/framework/tests/caixas_teste.h"
#include "platform/paths/app_paths.h"
#include "tools/testsupport/test_support.h"

#include <QLineEdit>
#include <QTableView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPrinter>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace tavir {
namespace {

using test::Caixas;

// n pages, each with its number and a line.
TPlanoRelatorio paginasNumeradas(int n)
{
    TRelatorio r;
    r.Titulo = QStringLiteral("Amostra");
    r.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
    r.LinhasPorPagina = 1;
    r.QuantidadeLinhas = n;
    r.Detalhe.Altura = 14;
    r.Detalhe.Desenha = [](TDesenhoBanda &d, int pLinha) {
        d.texto(0, 0, 150, 10, QStringLiteral("Conteúdo da página %1").arg(pLinha + 1));
        d.linha(0, 12, 190, 12);
    };
    return r.prepara();
}

// The resident memory of the process, in bytes.
long long memoriaResidente()
{
    std::ifstream f("/proc/self/statm");
    long long total = 0, residentes = 0;
    f >> total >> residentes;
    return residentes * sysconf(_SC_PAGESIZE);
}

// Dark pixels of an image drawn on white: something is printed there.
int pixelsEscuros(const QImage &pImagem)
{
    int n = 0;
    for (int y = 0; y < pImagem.height(); y += 2)
        for (int x = 0; x < pImagem.width(); x += 2)
            if (qGray(pImagem.pixel(x, y)) < 128)
                ++n;
    return n;
}

// The temporary folders of previews left in the program's temporary folder.
QStringList pastasDePrevia()
{
    return QDir(AppPaths::tempDir()).entryList({QStringLiteral("previa-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A book of 7,000 pages: the first and the last page are shown from the PDF, memory stays flat
// while pages are turned, the search finds a text on page 3,500 and the temporary file is private
// and goes when the window closes.
TEST(PreviaPdf, SeteMilPaginas)
{
    TfrmGenFormPDFPrev j;
    QElapsedTimer t;
    t.start();
    j.carrega(paginasNumeradas(7000));
    std::printf("PDF de 7000 páginas gravado e aberto em %lld ms\n", static_cast<long long>(t.elapsed()));
    ASSERT_EQ(j.QuantidadePaginas(), 7000);
    const QString arquivo = j.ArquivoPdf();
    ASSERT_TRUE(QFile::exists(arquivo));
    const QFileInfo pasta(QFileInfo(arquivo).path());
    EXPECT_EQ(QDir(pasta.path()).canonicalPath(), QDir(AppPaths::tempDir()).canonicalPath());
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(pasta.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    j.show();
    QApplication::processEvents();

    const QImage primeira = j.ImagemPagina();
    ASSERT_FALSE(primeira.isNull());
    EXPECT_GT(pixelsEscuros(primeira), 50);
    t.restart();
    j.BtnLastPageClick();
    std::printf("página 7000 mostrada em %lld ms\n", static_cast<long long>(t.elapsed()));
    EXPECT_EQ(j.PaginaAtual(), 7000);
    EXPECT_EQ(j.stPagina->text(), QStringLiteral("Página 7000 de 7000"));
    EXPECT_GT(pixelsEscuros(j.ImagemPagina()), 50);
    EXPECT_TRUE(j.ImagemPagina() != primeira);
    t.restart();
    j.BtnFirstPageClick();
    std::printf("página 1 mostrada em %lld ms\n", static_cast<long long>(t.elapsed()));
    EXPECT_TRUE(j.ImagemPagina() == primeira);

    // Only the page in view is drawn: turning 350 pages over the book does not add up.
    const long long antes = memoriaResidente();
    for (int p = 1; p <= 7000; p += 20)
        j.irParaPagina(p);
    const long long depois = memoriaResidente();
    std::printf("memória residente: %lld MB antes, %lld MB depois de 350 páginas\n", antes >> 20, depois >> 20);
    EXPECT_LT(depois - antes, 64LL << 20);
    // At the zoom: twice the zoom, twice the width.
    j.BtnActualSizeClick();
    const int largura = j.ImagemPagina().width();
    j.setZoom(200);
    EXPECT_NEAR(j.ImagemPagina().width(), 2 * largura, 2);

    j.irParaPagina(1);
    t.restart();
    j.localiza(QStringLiteral("página 3500"));
    std::printf("busca até a página 3500 em %lld ms\n", static_cast<long long>(t.elapsed()));
    EXPECT_EQ(j.PaginaAtual(), 3500);
    // The search goes round from the page in view.
    j.irParaPagina(6000);
    j.localiza(QStringLiteral("página 12"));
    EXPECT_EQ(j.PaginaAtual(), 12);
    j.localiza(QStringLiteral("não existe em página alguma"));
    EXPECT_EQ(j.PaginaAtual(), 12);

    j.close();
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_FALSE(pasta.exists());
    EXPECT_EQ(j.QuantidadePaginas(), 0);
    EXPECT_TRUE(pastasDePrevia().isEmpty());
}

// A report inside a composite previews the whole composite in one PDF; the window returns normally
// and leaves no temporary file.
TEST(PreviaPdf, ComposicaoNumSoDocumento)
{
    TRelatorio termo, livro, encerramento;
    termo.Titulo = QStringLiteral("Termo de Abertura");
    livro.Titulo = QStringLiteral("Livro de Saídas");
    encerramento.Titulo = QStringLiteral("Termo de Encerramento");
    termo.Detalhe = {10, [](TDesenhoBanda &d, int) { d.texto(0, 0, 100, 10, QStringLiteral("TERMO DE ABERTURA")); }};
    termo.QuantidadeLinhas = 1;
    livro.Detalhe = {8, [](TDesenhoBanda &d, int l) { d.texto(0, 0, 100, 8, QStringLiteral("Saída %1").arg(l + 1)); }};
    livro.QuantidadeLinhas = 80;
    encerramento.Detalhe = {10, [](TDesenhoBanda &d, int) { d.texto(0, 0, 100, 10, QStringLiteral("TERMO DE ENCERRAMENTO")); }};
    encerramento.QuantidadeLinhas = 1;
    TRelatorioComposto c;
    c.Relatorios = {&termo, &livro, &encerramento};
    livro.Composto = &c;
    int mostradas = 0;
    QString arquivo;
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &j) {
        ++mostradas;
        EXPECT_EQ(j.windowTitle(), QStringLiteral("Livro de Saídas"));
        EXPECT_TRUE(j.isVisible());
        arquivo = j.ArquivoPdf();
        const int n = j.QuantidadePaginas();
        EXPECT_EQ(n, j.Plano().quantidadePaginas());
        EXPECT_GE(n, 4);
        QPdfSearchModel busca;
        busca.setDocument(j.Documento());
        busca.setSearchString(QStringLiteral("TERMO DE ABERTURA"));
        EXPECT_FALSE(busca.resultsOnPage(0).isEmpty());
        busca.setSearchString(QStringLiteral("TERMO DE ENCERRAMENTO"));
        EXPECT_FALSE(busca.resultsOnPage(n - 1).isEmpty());
        busca.setSearchString(QStringLiteral("Saída 80"));
        EXPECT_FALSE(busca.resultsOnPage(n - 2).isEmpty());
        j.close();
    };
    TfrmGenFormPDFPrev::ShowQRPreview(livro);
    EXPECT_EQ(mostradas, 1);
    EXPECT_FALSE(arquivo.isEmpty());
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_TRUE(pastasDePrevia().isEmpty());
    // A composite of one report is captioned with its title, one of none with the window's own.
    QStringList titulos;
    TfrmGenFormPDFPrev::Executa() = [&titulos](TfrmGenFormPDFPrev &j) { titulos << j.windowTitle(); };
    TRelatorioComposto soLivro, vazio;
    soLivro.Relatorios = {&livro};
    TfrmGenFormPDFPrev::ShowQRPreview(soLivro);
    TfrmGenFormPDFPrev::ShowQRPreview(vazio);
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Livro de Saídas"), QStringLiteral("Visualização do Relatório")}));
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &j) { j.exec(); };
}

// Closing the window while the report is prepared cancels the preview: nothing is written or
// shown, and the call returns normally.
TEST(PreviaPdf, FecharDurantePreparacaoCancela)
{
    int mostradas = 0;
    TfrmGenFormPDFPrev::Executa() = [&mostradas](TfrmGenFormPDFPrev &) { ++mostradas; };
    TRelatorio r;
    r.Titulo = QStringLiteral("Livro de Entradas");
    bool estavaPreparando = false;
    r.Detalhe = {8, [&estavaPreparando](TDesenhoBanda &d, int l) {
                     d.texto(0, 0, 100, 8, QStringLiteral("x"));
                     if (l != 30)
                         return;
                     // The user closes the window in view.
                     for (QWidget *w : QApplication::topLevelWidgets())
                         if (auto *j = qobject_cast<TfrmGenFormPDFPrev *>(w); j && j->isVisible()) {
                             estavaPreparando = j->Preparando();
                             j->close();
                         }
                 }};
    r.QuantidadeLinhas = 100;
    TfrmGenFormPDFPrev::ShowQRPreview(r);
    EXPECT_TRUE(estavaPreparando);
    EXPECT_EQ(mostradas, 0);
    EXPECT_TRUE(pastasDePrevia().isEmpty());
    // Not closed: shown.
    r.Detalhe.Desenha = [](TDesenhoBanda &d, int) { d.texto(0, 0, 100, 8, QStringLiteral("x")); };
    TfrmGenFormPDFPrev::ShowQRPreview(r);
    EXPECT_EQ(mostradas, 1);
    EXPECT_TRUE(pastasDePrevia().isEmpty());
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &j) { j.exec(); };
}

// A target that cannot be written leaves nothing behind and says so; the window stays open.
TEST(PreviaPdf, SalvarNumaPastaQueNaoExiste)
{
    Caixas caixas;
    const QString pasta = test::tempDir() + QStringLiteral("/pasta que não existe");
    TfrmGenFormPDFPrev::EscolheArquivo() = [&pasta](QWidget *) { return pasta + QStringLiteral("/relatorio.pdf"); };
    TfrmGenFormPDFPrev j;
    j.carrega(paginasNumeradas(2));
    j.show();
    caixas.respostas = {TRespostaMensagem::Nao};
    j.BtnSaveFileClick();
    // No file, no question whether to view it: only the failure.
    ASSERT_EQ(caixas.textos.size(), 1);
    EXPECT_TRUE(caixas.textos[0].startsWith(QStringLiteral("Não foi possível gravar o arquivo "))) << caixas.textos[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(pasta));
    EXPECT_TRUE(j.isVisible());
    EXPECT_TRUE(QFile::exists(j.ArquivoPdf()));
    TfrmGenFormPDFPrev::EscolheArquivo() = [](QWidget *) { return QString(); };
}

// "Deseja visualizar arquivo gerado?" comes once the file is written; answered yes on a desktop
// without a viewer for PDF files, the box says so in Portuguese and the file stays.
TEST(PreviaPdf, VisualizarDepoisDeGravadoESemVisualizador)
{
    Caixas caixas;
    const QString arq = test::tempDir() + QStringLiteral("/salvo.pdf");
    TfrmGenFormPDFPrev::EscolheArquivo() = [&arq](QWidget *) { return arq; };
    bool existiaNaPergunta = false;
    const auto anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas.textos << p.texto;
        if (p.texto == QLatin1String("Deseja visualizar arquivo gerado?")) {
            existiaNaPergunta = QFileInfo(arq).size() > 0;
            return TRespostaMensagem::Sim;
        }
        return TRespostaMensagem::Ok;
    });
    TfrmGenFormPDFPrev j;
    j.carrega(paginasNumeradas(2));
    j.show();
    // A desktop without a viewer: no launcher on the path.
    const QByteArray caminho = qgetenv("PATH");
    qputenv("PATH", test::tempDir().toLocal8Bit());
    j.BtnSaveFileClick();
    qputenv("PATH", caminho);
    setRespondedorMensagens(anterior);
    ASSERT_EQ(caixas.textos.size(), 2) << caixas.textos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(caixas.textos[0], QStringLiteral("Deseja visualizar arquivo gerado?"));
    EXPECT_TRUE(existiaNaPergunta) << "the file exists when the user is asked whether to view it";
    EXPECT_EQ(caixas.textos[1], textoSemVisualizador(arq));
    EXPECT_TRUE(caixas.textos[1].contains(QStringLiteral("não foi encontrado um programa para visualizá-lo")));
    EXPECT_TRUE(QFileInfo(arq).size() > 0);
    EXPECT_FALSE(j.isVisible());
    TfrmGenFormPDFPrev::EscolheArquivo() = [](QWidget *) { return QString(); };
}

// "Imprimir" draws the prepared report on the printer, page for page.
TEST(PreviaPdf, ImprimirDesenhaOPlano)
{
    const QString saida = test::tempDir() + QStringLiteral("/impresso.pdf");
    TfrmGenFormPDFPrev::Impressora() = [&saida]() -> QPrinter * {
        auto *p = new QPrinter(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(saida);
        return p;
    };
    TfrmGenFormPDFPrev j;
    j.carrega(paginasNumeradas(6));
    j.BtnPrintClick();
    QPdfDocument impresso;
    ASSERT_EQ(impresso.load(saida), QPdfDocument::Error::None);
    EXPECT_EQ(impresso.pageCount(), 6);
    QPdfSearchModel busca;
    busca.setDocument(&impresso);
    busca.setSearchString(QStringLiteral("Conteúdo da página 6"));
    EXPECT_FALSE(busca.resultsOnPage(5).isEmpty());
    TfrmGenFormPDFPrev::Impressora() = []() -> QPrinter * { return nullptr; };
}

// The preview as the user sees it, saved in the build folder when the run asks for it (under
// xvfb-run, with TAVIR_CAPTURAS set to the folder).
TEST(PreviaPdf, CapturaDaPrevia)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    TfrmGenFormPDFPrev::atualizaBarraStatus(QStringLiteral("Movimento 03/2015"));
    TfrmGenFormPDFPrev j;
    j.setWindowTitle(QStringLiteral("Livro de Entradas"));
    j.carrega(paginasNumeradas(12));
    j.setWindowState(Qt::WindowNoState);
    j.resize(1100, 800);
    j.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    j.SearchButtonClick();
    j.edLocalizar->setText(QStringLiteral("página 3"));
    j.localiza(j.edLocalizar->text());
    QApplication::processEvents();
    EXPECT_EQ(j.PaginaAtual(), 3);
    EXPECT_TRUE(j.grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(QStringLiteral("previa_relatorio.png"))));
    TfrmGenFormPDFPrev::atualizaBarraStatus(QString());
}

} // namespace
} // namespace tavir

// The IPI apuração book's window offscreen over a real period: it builds the registers at its
// first show; Imprimir prints the four sheets once and Visualizar shows them in the preview, and
// either closes the book; saving from the preview writes the pages asked for as PDF, or the
// sheets' texts as an .xlsx workbook.

#include "reports/apuracao/ui/rpt_ipi_livro_apuracao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Runs an external program and returns its standard output read as UTF-8. Failures are recorded
// without stopping, so the caller still gets whatever was written and its own checks run on that.
QString executa(const QString &pPrograma, const QStringList &pArgs)
{
    QProcess p;
    p.start(pPrograma, pArgs);
    // The wait is also false when the program cannot be started, hence the message with its name.
    // The limit is 60 seconds.
    EXPECT_TRUE(p.waitForFinished(60000)) << pPrograma.toStdString() << " (poppler-utils) é necessário";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Gives each test its own database with the March 2015 records imported, plus one IPI period
// holding one value row, so the book has something to print. Messages are gathered in a list that
// the tests compare at their end.
class JanelaLivroApuracaoIPI : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/raipi_janela"),
                                                           QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fx->abre(movimento);
        // The combos work on the data module owned by fx, so they are created after it and
        // released before it.
        combos = std::make_unique<TDMCombos>(&fx->dm());
        combos->DataModuleCreate();
        // Both rows are committed together before a window is opened on the same data.
        trabalho::TTransacao tr(fx->dm().sqlCon);
        trabalho::TComando c(fx->dm().sqlCon);
        c.executa(QStringLiteral("insert into T390_IPIPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T390_DT_INI, "
                                 "T390_DT_FIN) values (:M, 1, '2015-03-01', '2015-03-31')"),
                  {{"M", FbValue(movimento)}});
        // The value row repeats the period's movement and sequence 1. CFOP 5101 starts with 5,
        // which marks an exit, so its 1500.00 is expected on the exits sheet.
        c.executa(QStringLiteral("insert into T392_IPIVALORCFOP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                 "T392_CFOP, T392_VL_CONT, T392_VL_IPI) values (:M, 1, 1, 5101, 1500.00, 150.00)"),
                  {{"M", FbValue(movimento)}});
        tr.confirma();
        // The responder captures this fixture, so it may not stay installed after the test ends.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            mensagens << p.texto;
            return TRespostaMensagem::Ok;
        });
    }
    void TearDown() override
    {
        // Goes first, so that a message raised while the objects below are released no longer
        // reaches this fixture's list.
        setRespondedorMensagens(anterior);
        combos.reset();
        fx.reset();
    }

    //! The window shown and its registers built.
    std::unique_ptr<TrptIPILivroApuracao> janela()
    {
        auto j = std::make_unique<TrptIPILivroApuracao>(&fx->dm(), combos.get());
        j->show();
        // Processes events until the registers are built. An enabled Fechar without Preparado()
        // means the building ended otherwise, and the wait stops there too.
        for (int i = 0; i < 200 && !j->Preparado() && !j->NavItemFechar->isEnabled(); ++i)
            QApplication::processEvents();
        // Not an ASSERT, because those return without a value and this function must return the
        // window. A failed preparation is recorded and the caller goes on.
        EXPECT_TRUE(j->Preparado()) << mensagens.join(QLatin1Char('\n')).toStdString();
        return j;
    }

    // Declared before combos, so that even plain member destruction, which runs in reverse order,
    // drops combos first.
    std::unique_ptr<fixture::TFixtureRelatorios> fx;
    std::unique_ptr<TDMCombos> combos;
    // The key returned by the import. It opens the data module and fills :M in the inserts.
    int movimento = 0;
    QStringList mensagens;
    TRespondedorMensagens anterior;
};

TEST_F(JanelaLivroApuracaoIPI, ImprimirImprimeAsQuatroFolhasUmaVezEFecha)
{
    QStringList paginas;
    int impressoes = 0;
    // A copy of the current function, not a reference to it, so the assignment below leaves it
    // intact for putting back.
    const auto imprimeAnterior = TfrmGenRelatorioQR::Imprime();
    TfrmGenRelatorioQR::Imprime() = [&](const TPlanoRelatorio &p, TProgressoRelatorio *) {
        ++impressoes;
        for (int i = 0; i < p.quantidadePaginas(); ++i)
            paginas << p.textoPagina(i);
    };
    {
        // The inner block destroys the window before the print function is put back.
        auto j = janela();
        EXPECT_EQ(j->windowTitle(), QStringLiteral("IPI - Livro Registro de Apuração"));
        // The value row inserted in SetUp is what keeps the book from counting as empty.
        EXPECT_FALSE(j->Livro().FlagRelatorioVazio());
        j->NavItemImprimir->trigger();
        // The window is already hidden when trigger() returns: printing and closing happen within
        // the call, with no further events processed.
        EXPECT_FALSE(j->isVisible());
        // Closing freed the terms and the register pages.
        EXPECT_EQ(j->Livro().frmRelRegApuracaoIPIEnt(), nullptr);
        EXPECT_EQ(j->Livro().rptEncerramentoLivroFiscal(), nullptr);
    }
    TfrmGenRelatorioQR::Imprime() = imprimeAnterior;
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('\n')).toStdString();
    // The four sheets travel in one plan, so one call of the print function is expected, not four.
    EXPECT_EQ(impressoes, 1);
    ASSERT_EQ(paginas.size(), 4);
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("TERMO DE ABERTURA")));
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("ENTRADAS - TOTAL")));
    EXPECT_TRUE(paginas[2].contains(QStringLiteral("SAÍDAS - TOTAL")));
    // The inserted 1500.00 in Brazilian notation, found on the third page, the exits sheet.
    EXPECT_TRUE(paginas[2].contains(QStringLiteral("1.500,00")));
    EXPECT_TRUE(paginas[3].contains(QStringLiteral("CONTÉM 4 FOLHAS")));
}

TEST_F(JanelaLivroApuracaoIPI, VisualizarMostraAPreviaEFecha)
{
    int paginas = 0;
    QImage tela;
    const auto executaAnterior = TfrmGenFormPDFPrev::Executa();
    // Takes the place of running the preview for a user. The window is sized and shown, and events
    // are processed so that it is laid out and painted before grab().
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        p.resize(1100, 800);
        p.show();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        // Count and picture are copied out here, since the checks come after the preview and the
        // book have closed.
        paginas = p.QuantidadePaginas();
        tela = p.grab().toImage();
        // Saving from the preview goes through the book's own save.
        p.BtnSaveFileClick();
    };
    // The capital extension checks that the kind of file is recognised whatever its case, and
    // pdfinfo then opens this exact name.
    const QString salvo = tempDir() + QStringLiteral("/previa.PDF");
    const auto escolheAnterior = TfrmGenFormPDFPrev::EscolheArquivo();
    // Answers the path at once, where a file dialog would wait for a choice.
    TfrmGenFormPDFPrev::EscolheArquivo() = [&](QWidget *) { return salvo; };
    {
        auto j = janela();
        j->NavItemVisualizar->trigger();
        EXPECT_FALSE(j->isVisible());
    }
    TfrmGenFormPDFPrev::Executa() = executaAnterior;
    TfrmGenFormPDFPrev::EscolheArquivo() = escolheAnterior;
    // Only the question whether to open the file.
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Deseja visualizar arquivo gerado?")});
    EXPECT_EQ(paginas, 4);
    const QString info = executa(QStringLiteral("pdfinfo"), {salvo});
    // The word boundary keeps 4 from matching the start of a number such as 40.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\b")))) << info.toStdString();
    ASSERT_FALSE(tela.isNull());
    // The screenshot of the preview, kept where asked (for review), else in the test's folder.
    const QString destino = qEnvironmentVariableIsSet("TAVIR_CAPTURA_PREVIA")
                                ? qEnvironmentVariable("TAVIR_CAPTURA_PREVIA")
                                : tempDir() + QStringLiteral("/raipi_previa.png");
    EXPECT_TRUE(tela.save(destino)) << destino.toStdString();
}

// The preview of the four sheets as the user sees it (under xvfb-run, with TAVIR_CAPTURAS).
TEST_F(JanelaLivroApuracaoIPI, CapturaDaPrevia)
{
    const QString pasta = qEnvironmentVariable("TAVIR_CAPTURAS");
    // Skipping returns from the test body, while SetUp has already run and TearDown still follows.
    if (pasta.isEmpty())
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    QImage tela, telaSaidas;
    int paginas = 0;
    const auto executaAnterior = TfrmGenFormPDFPrev::Executa();
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        p.resize(1280, 860);
        p.show();
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();
        paginas = p.QuantidadePaginas();
        tela = p.grab().toImage();
        // The exits register as a whole page.
        p.irParaPagina(3);
        // Page 3, counted from 1, is the exits sheet. Fitting it changes the zoom, so events are
        // processed again before the second grab.
        p.BtnFitPageClick();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        telaSaidas = p.grab().toImage();
    };
    {
        auto j = janela();
        j->NavItemVisualizar->trigger();
        EXPECT_FALSE(j->isVisible());
    }
    TfrmGenFormPDFPrev::Executa() = executaAnterior;
    EXPECT_EQ(paginas, 4);
    // Pairs each picture with its file name, so that both go through the same checks.
    const std::pair<const QImage *, const char *> capturas[] = {{&tela, "/raipi_previa.png"},
                                                                {&telaSaidas, "/raipi_previa_saidas.png"}};
    for (const auto &[imagem, nome] : capturas) {
        SCOPED_TRACE(nome);
        ASSERT_FALSE(imagem->isNull());
        // Not a blank window: the page drawn holds dark text.
        int escuros = 0;
        // One byte a pixel lets the scan lines be read directly as brightness. Every second pixel
        // in both directions is sampled: a 1280 by 860 picture gives 640 × 430 = 275,200 samples,
        // of which more than 200 must be darker than 96.
        const QImage cinza = imagem->convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < cinza.height(); y += 2)
            for (int x = 0; x < cinza.width(); x += 2)
                escuros += cinza.constScanLine(y)[x] < 96;
        EXPECT_GT(escuros, 200);
        EXPECT_TRUE(imagem->save(pasta + QLatin1String(nome)));
    }
}

TEST_F(JanelaLivroApuracaoIPI, GravarDaPreviaSoAsPaginasPedidas)
{
    auto j = janela();
    const QString pasta = tempDir();
    QStringList abertos;
    const auto abreAnterior = TrptGenLivroRodape::AbreArquivo();
    // Records the path instead of opening the file in a viewer.
    TrptGenLivroRodape::AbreArquivo() = [&](const QString &a) { abertos << a; };

    // Output of SavePreview, telling whether the book took the name as its own. It is reset before
    // the later calls so that an old true cannot pass for a new one.
    bool tratado = false;
    const QString pdf = pasta + QStringLiteral("/x.Pdf");
    // The list holds page numbers counted from 1, and the true asks for the file to be opened once
    // written.
    j->SavePreview(pdf, {2, 3}, true, tratado);
    EXPECT_TRUE(tratado);
    const QString info = executa(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();
    const QString texto = executa(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The pages keep their numbers within the whole book: the extract reads 2/4 and 3/4, not 1/2
    // and 2/2.
    EXPECT_TRUE(texto.contains(QStringLiteral("2/4")));
    EXPECT_TRUE(texto.contains(QStringLiteral("3/4")));
    EXPECT_FALSE(texto.contains(QStringLiteral("TERMO DE ABERTURA")));

    // A spreadsheet name: an .xlsx workbook (a zip archive) holding the sheets' texts.
    tratado = false;
    // An empty list means the whole book, as the opening term and 4/4 found below show. The name
    // x.XLS is replaced by x.xlsx, so nothing may exist under the name asked for.
    j->SavePreview(pasta + QStringLiteral("/x.XLS"), {}, false, tratado);
    EXPECT_TRUE(tratado);
    EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("/x.XLS")));
    QFile xlsx(pasta + QStringLiteral("/x.xlsx"));
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    EXPECT_EQ(xlsx.read(2), QByteArray("PK"));
    xlsx.close();
    // An .xlsx keeps its shared cell texts in this entry, and -p sends it to standard output
    // without unpacking to disk.
    const QString textos = executa(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx.fileName(),
                                                             QStringLiteral("xl/sharedStrings.xml")});
    for (const char *t : {"TERMO DE ABERTURA", "ENTRADAS - TOTAL", "SAÍDAS - TOTAL", "1.500,00", "4/4"})
        EXPECT_TRUE(textos.contains(QString::fromUtf8(t))) << t;

    // Any other name is the preview's own.
    tratado = false;
    j->SavePreview(pasta + QStringLiteral("/x.txt"), {}, false, tratado);
    // The flag left false hands the name back to the caller, and no file has been written.
    EXPECT_FALSE(tratado);
    EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("/x.txt")));
    TrptGenLivroRodape::AbreArquivo() = abreAnterior;
    // The workbook was saved with false, so the PDF is the one file opened.
    EXPECT_EQ(abertos, QStringList{pdf});
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace tavir::test

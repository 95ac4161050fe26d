// The book window offscreen: preparation at its first show, one preview or one print and the
// window closed (also after an error), a failed preparation, and the grid's spreadsheet export
// read back from the workbook's XML.

#include "reports/books/tests/livro_teste.h"
#include "reports/books/ui/rpt_gen_livro_rodape.h"

#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

using TLivroJanela = TLivroTeste<TrptGenLivroRodape>;

//! Answers every message box, keeping its text.
struct Respondedor
{
    QStringList textos;
    TRespondedorMensagens anterior;
    Respondedor()
    {
        // The lambda captures this, so the object has to stay where it was built while the handler
        // is installed. A box offering only Ok gets Ok and anything else gets Sim, which takes the
        // yes branch of the questions asked here.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            textos << p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
    }
    ~Respondedor() { setRespondedorMensagens(anterior); }
};

//! Shows the window and lets its first show prepare the book.
void mostraEPrepara(TLivroJanela &j)
{
    j.show();
    // The preparation runs from the event loop, hence processEvents. The wait ends when the book
    // is prepared or when Fechar is enabled again, which is how a failed preparation shows; the
    // limit of 50 rounds keeps a window that reaches neither from hanging the test.
    for (int i = 0; i < 50 && !j.Preparado() && j.NavItemFechar && !j.NavItemFechar->isEnabled(); ++i)
        QApplication::processEvents();
}

// With -p, unzip writes the one part to standard output. The command has to be installed; a failed
// wait is recorded but does not stop the test.
QByteArray unzip(const QString &pArquivo, const QString &pParte)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), pArquivo, pParte});
    EXPECT_TRUE(p.waitForFinished(60000)) << "unzip é necessário";
    return p.readAllStandardOutput();
}

TEST(JanelaLivro, VisualizarOuImprimirUmaVezEFecha)
{
    struct Caso
    {
        const char *nome;
        bool imprimir;
        bool falha;
    } const casos[] = {
        {"visualizar", false, false},
        {"imprimir", true, false},
        {"visualizar com erro", false, true},
        {"imprimir com erro", true, true},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        Respondedor r;
        int previas = 0, impressoes = 0, paginas = 0;
        // Executa and Imprime give access to replaceable handlers. These count the call and read
        // the page count from the plan, so no preview opens and nothing goes to a printer.
        TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
            ++previas;
            paginas = p.Plano().quantidadePaginas();
        };
        TfrmGenRelatorioQR::Imprime() = [&](const TPlanoRelatorio &p, TProgressoRelatorio *) {
            ++impressoes;
            paginas = p.quantidadePaginas();
            if (k.falha)
                throw ERelatorio(QStringLiteral("impressora ausente"));
        };
        // The failing preview throws before reading the plan, so paginas stays 0 in that case and
        // the page check below leaves it out; the failing print has already stored its count.
        if (k.falha && !k.imprimir)
            TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &) {
                ++previas;
                throw ERelatorio(QStringLiteral("falha da prévia"));
            };
        TLivroJanela j(nullptr, nullptr);
        EXPECT_FALSE(j.NavItemVisualizar->isEnabled());
        EXPECT_FALSE(j.NavItemFechar->isEnabled());
        mostraEPrepara(j);
        ASSERT_TRUE(j.Preparado());
        EXPECT_TRUE(j.NavItemVisualizar->isEnabled());
        EXPECT_TRUE(j.NavItemImprimir->isEnabled());
        (k.imprimir ? j.NavItemImprimir : j.NavItemVisualizar)->trigger();
        EXPECT_EQ(previas, k.imprimir ? 0 : 1);
        EXPECT_EQ(impressoes, k.imprimir ? 1 : 0);
        if (!k.falha || k.imprimir) {
            EXPECT_EQ(paginas, 4); // opening term, one page of fillers on two sides, closing term
        }
        // Expected in all four cases: an error in the preview or the print closes the window too,
        // with a single message.
        EXPECT_FALSE(j.isVisible());
        EXPECT_EQ(r.textos.size(), k.falha ? 1 : 0);
        if (k.falha && !r.textos.isEmpty()) {
            EXPECT_TRUE(r.textos[0].contains(k.imprimir ? QStringLiteral("impressora ausente") : QStringLiteral("falha da prévia")));
        }
    }
    // The handler outlives the test and the ones above capture its locals by reference, so one
    // that runs the dialog normally takes their place.
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); };
}

TEST(JanelaLivro, FalhaNaPreparacaoDeixaImpressaoDesabilitada)
{
    Respondedor r;
    TLivroJanela j(nullptr, nullptr);
    j.ErroGeracao = QStringLiteral("tabela ausente");
    mostraEPrepara(j);
    EXPECT_FALSE(j.Preparado());
    ASSERT_EQ(r.textos.size(), 1);
    EXPECT_EQ(r.textos[0], QStringLiteral("Erro na rotina de Form Paint.\rErro: tabela ausente"));
    EXPECT_FALSE(j.NavItemVisualizar->isEnabled());
    EXPECT_FALSE(j.NavItemImprimir->isEnabled());
    // Closing stays possible after the failure, and this flag is also what ends the wait in
    // mostraEPrepara.
    EXPECT_TRUE(j.NavItemFechar->isEnabled());
    // The preparation runs once: showing again does not prepare again.
    j.hide();
    mostraEPrepara(j);
    EXPECT_EQ(r.textos.size(), 1);
    EXPECT_FALSE(j.NavItemGerarXLS->isVisible());
}

TEST(JanelaLivro, FecharDuranteAPreparacaoCancela)
{
    Respondedor r;
    TLivroJanela j(nullptr, nullptr);
    // Entries for the preparation to go through, so that stopping at the first step differs from
    // having nothing to do.
    for (int i = 0; i < 100; ++i)
        j.Entradas.push_back({1.0L});
    // The user closes the window as soon as the preparation reports its first step.
    const auto andamento = j.OnAndamento;
    int passos = 0;
    // Wraps the window's own progress handler, copied beforehand because this assignment replaces
    // it. The original runs first, then the first step closes the window from inside the
    // preparation.
    j.OnAndamento = [&](const QString &e, const QString &s, int f, int t) {
        andamento(e, s, f, t);
        if (++passos == 1)
            j.close();
    };
    mostraEPrepara(j);
    EXPECT_EQ(passos, 1);
    EXPECT_FALSE(j.Preparado());
    EXPECT_FALSE(j.isVisible());
    EXPECT_TRUE(r.textos.isEmpty());
}

TEST(JanelaLivro, ExportacaoDaGradeParaPlanilha)
{
    Respondedor r;
    TLivroJanela j(nullptr, nullptr);
    j.setWindowTitle(QStringLiteral("Livro: teste"));
    // 65,002 rows are two more than the 65,000 a sheet takes, so the export has to start a second
    // one.
    QStandardItemModel m(65002, 3);
    m.setHorizontalHeaderLabels({QStringLiteral("Doc"), QStringLiteral("Título de coluna bem mais longo que ela"), QStringLiteral("Oculta")});
    for (int i = 0; i < m.rowCount(); ++i) {
        m.setItem(i, 0, new QStandardItem(QStringLiteral("D%1").arg(i + 1)));
        m.setItem(i, 1, new QStandardItem(QStringLiteral("%1,00").arg(i)));
        m.setItem(i, 2, new QStandardItem(QStringLiteral("x")));
    }
    j.dbgPesquisa->setModel(&m);
    // The two visible columns exercise both width rules: "Doc" is shorter than what 120 pixels
    // hold, so the pixel width decides, while 30 pixels are too narrow for the second title, so
    // its length does.
    j.dbgPesquisa->setColumnWidth(0, 120);
    j.dbgPesquisa->setColumnWidth(1, 30);
    j.dbgPesquisa->setColumnHidden(2, true);
    const QString base = tempDir() + QStringLiteral("/grade_livro");
    QString aberto;
    TrptGenLivroRodape::EscolheArquivo() = [&](QWidget *) { return base; };
    // Records the path instead of launching a program; it is reached because Respondedor answers
    // Sim to the question checked below.
    TrptGenLivroRodape::AbreArquivo() = [&](const QString &a) { aberto = a; };
    j.NavItemGerarXLSClick();
    const QString arquivo = base + QStringLiteral(".xlsx");
    ASSERT_TRUE(QFile::exists(arquivo));
    EXPECT_EQ(aberto, arquivo);
    EXPECT_EQ(r.textos, QStringList{QStringLiteral("Deseja visualizar arquivo gerado?")});

    // Widths: the column's characters in the grid's font plus one, or the title's length plus one.
    const double a = j.dbgPesquisa->fontMetrics().horizontalAdvance(QLatin1Char('a'));
    // With a character 7 pixels wide this is int(121 / 7) + 2 = 19; the second title has 39
    // characters, so w1 is 40.
    const int w0 = int((120 + 1) / a) + 1 + 1;
    const int w1 = int(QStringLiteral("Título de coluna bem mais longo que ela").size()) + 1;
    const QString folha1 = QString::fromUtf8(unzip(arquivo, QStringLiteral("xl/worksheets/sheet1.xml")));
    const QRegularExpression col(QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\""));
    QMap<int, double> larguras;
    for (const QRegularExpressionMatch &mm : col.globalMatch(folha1))
        larguras[mm.captured(1).toInt()] = mm.captured(2).toDouble();
    ASSERT_EQ(larguras.size(), 2);
    EXPECT_NEAR(larguras[1], w0, 0.72);
    EXPECT_NEAR(larguras[2], w1, 0.72);
    // Titles and 65,000 rows on the first sheet, the rest on the second, the hidden column left out.
    EXPECT_TRUE(folha1.contains(QStringLiteral("<row r=\"65001\"")));
    EXPECT_FALSE(folha1.contains(QStringLiteral("<row r=\"65002\"")));
    EXPECT_FALSE(folha1.contains(QStringLiteral("r=\"C1\"")));
    const QString folha2 = QString::fromUtf8(unzip(arquivo, QStringLiteral("xl/worksheets/sheet2.xml")));
    // The two remaining rows are numbered 2 and 3: the second sheet has no row 1, so the titles
    // are not repeated there.
    EXPECT_EQ(folha2.count(QStringLiteral("<row ")), 2);
    EXPECT_TRUE(folha2.contains(QStringLiteral("<row r=\"2\"")));
    EXPECT_TRUE(folha2.contains(QStringLiteral("<row r=\"3\"")));
    const QString estilos = QString::fromUtf8(unzip(arquivo, QStringLiteral("xl/styles.xml")));
    EXPECT_TRUE(estilos.contains(QStringLiteral("<left style=\"thin\"><color rgb=\"FFC0C0C0\"/></left>")));
    EXPECT_TRUE(estilos.contains(QStringLiteral("<bottom style=\"thin\"><color rgb=\"FFC0C0C0\"/></bottom>")));
    const QString livro = QString::fromUtf8(unzip(arquivo, QStringLiteral("xl/workbook.xml")));
    // A colon is not allowed in a worksheet name, so "Livro: teste" becomes "Livro- teste",
    // followed by the sheet's number.
    EXPECT_TRUE(livro.contains(QStringLiteral("name=\"Livro- teste 1\"")));
    EXPECT_TRUE(livro.contains(QStringLiteral("name=\"Livro- teste 2\"")));
    // Cancelling the file choice writes nothing.
    QFile::remove(arquivo);
    TrptGenLivroRodape::EscolheArquivo() = [](QWidget *) { return QString(); };
    j.NavItemGerarXLSClick();
    EXPECT_FALSE(QFile::exists(arquivo));
}

} // namespace
} // namespace tavir::test

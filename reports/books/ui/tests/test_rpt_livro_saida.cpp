// The window of the book of exits offscreen over a real period: prepared at its first show
// with its own caption, then previewed once with the period's exit documents and closed.

#include "reports/books/ui/rpt_livro_saida.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavir::test {
namespace {

// The preview dialog is reached through a process-wide hook, so the test puts its own lambda
// there, lets the window prepare through the event loop, triggers the preview once and then checks
// what the lambda left in the local variables.
TEST(JanelaLivroSaida, PreparaEVisualizaONotaDoPeriodo)
{
    fixture::TFixtureRelatorios fx(tempDir() + QStringLiteral("/janela_saidas"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
    const int movimento = fixture::importaGuardado(fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
    {
        // This block ends the command and the transaction before fx.abre opens the period.
        TDM &dm = fx.dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando c(dm.sqlCon);
        // The number 4321 and the value 123.45 are looked for again below, as 000.004.321 and
        // 12345.
        c.executa(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                                 "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_VL_CONT) "
                                 "values (:M, 60001, 1, 0, 'PART000001', '55', 0, '1', 4321, '2015-03-05', 123.45)"),
                  {{"M", movimento}});
        // The same movement and the sequential 60001 tie this partial value to the note above.
        c.executa(QStringLiteral("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP) "
                                 "values (:M, 60001, 1, 5102)"),
                  {{"M", movimento}});
        tr.confirma();
    }
    fx.abre(movimento);
    int previas = 0, paginas = 0;
    QImage imagem;
    // The lambda holds references to previas, paginas and imagem, so it may serve only while this
    // test runs.
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        ++previas;
        paginas = p.Plano().quantidadePaginas();
        // The preview as the user sees it.
        p.resize(1000, 700);
        p.show();
        // The events of showing and painting have to run before grab() takes the picture.
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();
        imagem = p.grab().toImage();
        p.close();
    };
    TrptLivroSaida j(&fx.dm(), nullptr);
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Livro Registro de Saída"));
    j.show();
    // The window prepares while events are processed. The limit of 200 rounds turns a preparation
    // that never ends into a failed ASSERT instead of a hang.
    for (int i = 0; i < 200 && !j.Preparado(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(j.Preparado());
    // The period's exit note among the lines, and the month total after them.
    const auto &linhas = j.Saida().linhas().Linhas;
    ASSERT_GE(linhas.size(), 2u);
    // The line holds the number in printed form: 4321 filled to nine digits and grouped by threes
    // gives 000.004.321.
    const auto nota = std::find_if(linhas.begin(), linhas.end(), [](const TLinhaSaida &l) { return l.Num_Documento == QStringLiteral("000.004.321"); });
    ASSERT_NE(nota, linhas.end());
    // Amounts are whole numbers of hundredths, so 123.45 is 12345.
    EXPECT_EQ(nota->Valor_Contabil, 12345);
    const auto total = std::find_if(linhas.begin(), linhas.end(), [](const TLinhaSaida &l) { return l.Tipo == 2; });
    ASSERT_NE(total, linhas.end());
    // Both iterators come from the same container, so the greater one stands later in the book.
    EXPECT_GT(total, nota);
    j.NavItemVisualizar->trigger();
    EXPECT_EQ(previas, 1);
    EXPECT_GE(paginas, 4);
    ASSERT_FALSE(imagem.isNull());
    // The picture of the preview has content: more than one colour.
    const QRgb primeiro = imagem.pixel(0, 0);
    bool varia = false;
    // Every seventh pixel in both directions is enough: 1000 by 700 gives at most 143 x 100
    // samples, and the first different colour ends both loops.
    for (int y = 0; y < imagem.height() && !varia; y += 7)
        for (int x = 0; x < imagem.width() && !varia; x += 7)
            varia = imagem.pixel(x, y) != primeiro;
    EXPECT_TRUE(varia);
    if (const QByteArray destino = qgetenv("TAVIR_CAPTURA_PREVIA"); !destino.isEmpty())
        imagem.save(QString::fromLocal8Bit(destino));
    EXPECT_FALSE(j.isVisible());
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); };
}

} // namespace
} // namespace tavir::test

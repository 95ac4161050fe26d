// The window of the book of entries offscreen over a real period: prepared at its first show
// with its own caption, then previewed once with the period's notes and closed.

#include "reports/books/ui/rpt_livro_entrada.h"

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
#include <QImage>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

TEST(JanelaLivroEntrada, PreparaEVisualizaONotaDoPeriodo)
{
    fixture::TFixtureRelatorios fx(tempDir() + QStringLiteral("/janela_entradas"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
    const int movimento = fixture::importaGuardado(fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
    {
        TDM &dm = fx.dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando c(dm.sqlCon);
        c.executa(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                                 "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_VL_CONT, T370_COP) "
                                 "values (:M, 60001, 0, 1, 'PART000001', '55', 0, '1', 4321, '2015-03-05', 123.45, 'EA10')"),
                  {{"M", movimento}});
        c.executa(QStringLiteral("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP) "
                                 "values (:M, 60001, 1, 1102)"),
                  {{"M", movimento}});
        tr.confirma();
    }
    fx.abre(movimento);
    int previas = 0, paginas = 0;
    QImage imagem;
    QString esquerda;
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        ++previas;
        paginas = p.Plano().quantidadePaginas();
        esquerda = p.Plano().textoPagina(1);
        // The preview as the user sees it.
        p.resize(1000, 700);
        p.show();
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();
        imagem = p.grab().toImage();
        p.close();
    };
    // The lookup module the program loads from its installed layout at start-up.
    TDMCombos combos(&fx.dm());
    combos.DataModuleCreate();
    TrptLivroEntrada j(&fx.dm(), &combos);
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Livro Registro de Entrada"));
    j.show();
    for (int i = 0; i < 200 && !j.Preparado(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(j.Preparado());
    // The period's one entry note, its total, the fillers and the closing row.
    const auto &linhas = j.Entrada().linhas().Linhas;
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].Num_Documento, 4321);
    EXPECT_EQ(linhas[0].Valor_Contabil, 12345);
    EXPECT_EQ(linhas[1].Tipo, 2);
    j.NavItemVisualizar->trigger();
    EXPECT_EQ(previas, 1);
    EXPECT_EQ(paginas, 4);
    // The note's operation class and model abbreviation as the installed tables give them.
    EXPECT_TRUE(esquerda.contains(QStringLiteral("COMPRA"))) << esquerda.toStdString();
    EXPECT_TRUE(esquerda.contains(QStringLiteral("NF-e"))) << esquerda.toStdString();
    ASSERT_FALSE(imagem.isNull());
    // The picture of the preview has content: more than one colour.
    const QRgb primeiro = imagem.pixel(0, 0);
    bool varia = false;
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

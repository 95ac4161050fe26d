// The window of the fuel movement book offscreen over a real period: prepared at its first show
// with its own caption, then previewed once, its pages without terms, and closed.

#include "reports/books/ui/rpt_livro_combustiveis.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Two days of movement for one fuel go into the database, the window prepares the book from them,
// and a replacement preview handler collects the text of its pages for the checks.
TEST(JanelaLivroCombustiveis, PreparaEVisualizaOsDiasDoPeriodo)
{
    fixture::TFixtureRelatorios fx(tempDir() + QStringLiteral("/janela_lmc"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
    const int movimento = fixture::importaGuardado(fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
    {
        TDM &dm = fx.dm();
        // The rows are confirmed and the transaction object is gone before the period is opened
        // below.
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando c(dm.sqlCon);
        // Clears the fuel tables of the imported period, so the two days inserted below are the
        // only ones the book can show. The table name is put into the text because a bound
        // parameter can stand only for a value.
        for (const char *t : {"T408_ENCERRANTE", "T411_TANQUEENTRADA", "T407_TANQUEMOVIMENTACAO", "T410_COMBUSTIVELMOVIMENTACAO", "T406_COMBUSTIVEL"})
            c.executa(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(t)), {{"M", movimento}});
        c.executa(QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                                 "values (:M, 75001, 'COMBJ', 'ETANOL HIDRATADO')"),
                  {{"M", movimento}});
        // COMBJ ties the fuel to the product above, and 75002 ties the daily rows below to this
        // fuel.
        c.executa(QStringLiteral("insert into T406_COMBUSTIVEL (T000_MOVIMENTO, T001_SEQUENCIAL, T406_COD_ITEM) values (:M, 75002, 'COMBJ')"),
                  {{"M", movimento}});
        // Gives increments 1 and 2, dated 1 and 2 March 2015.
        for (int dia = 1; dia <= 2; ++dia)
            c.executa(QStringLiteral("insert into T410_COMBUSTIVELMOVIMENTACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T410_IND_TOT, "
                                     "T410_DT_MOV, T410_VL_UNIT, T410_VOL_DISP_TOT, T410_VL_ACUM_MES) values (:M, 75002, :I, 0, :D, 0, 0, 0)"),
                      {{"M", movimento}, {"I", dia}, {"D", QDate(2015, 3, dia)}});
        tr.confirma();
    }
    fx.abre(movimento);
    int previas = 0;
    QStringList paginas;
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        ++previas;
        for (int i = 0; i < p.Plano().quantidadePaginas(); ++i)
            paginas << p.Plano().textoPagina(i);
        p.close();
    };
    TrptLivroMovimentacaoCombustiveis j(fx.dm());
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Livro de Movimentação de Combustíveis"));
    j.show();
    for (int i = 0; i < 200 && !j.Preparado(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(j.Preparado());
    j.NavItemVisualizar->trigger();
    EXPECT_EQ(previas, 1);
    // One page for each of the two days and none for terms, which is why the second is numbered
    // 2/2.
    ASSERT_EQ(paginas.size(), 2);
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("ETANOL HIDRATADO")));
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("01/03/2015")));
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("2/2")));
    EXPECT_FALSE(paginas[0].contains(QStringLiteral("TERMO DE ABERTURA")));
    EXPECT_FALSE(j.isVisible());
    // The handler above captures locals of this test, so it is replaced before they go out of
    // scope.
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); };
}

} // namespace
} // namespace tavir::test

// The window of the inventory book offscreen over a real period: prepared at its first show and
// previewed once (the whole book in one document, the shared counters this run's until the window
// closes), and a period without items, which says so and closes the window.

#include "reports/books/ui/rpt_livro_inventario.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

class JanelaLivroInventario : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/janela_inventario"),
                                                           QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            mensagens << p.texto;
            return TRespostaMensagem::Ok;
        });
    }
    void TearDown() override
    {
        setRespondedorMensagens(anterior);
        TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); };
    }
    void executa(const QString &pSql)
    {
        TDM &dm = fx->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(pSql, {{"M", movimento}});
        tr.confirma();
    }
    void inventario(int pTipoItem)
    {
        for (const char *t : {"T555_INVENTARIOTOTALNCM", "T554_INVENTARIOTOTALTIPOITEM", "T553_INVENTARIOTOTALPOSSUIDOR",
                              "T552_INVENTARIODETALHE", "T551_INVENTARIO"})
            executa(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(t)));
        executa(QStringLiteral("insert into T551_INVENTARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T551_DT_INV, T551_IND_DT, T551_VL_ESTQ) "
                               "values (:M, 73001, '2014-12-31', 0, 150.00)"));
        executa(QStringLiteral("insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T552_IND_ITEM, "
                               "T552_IND_POSSE, T552_COD_ITEM, T552_COD_NCM, T552_UNID, T552_QTD, T552_VL_UNIT, T552_VL_ITEM) "
                               "values (:M, 73001, 1, %1, 0, 'JANELA01', '84713012', 'UN', 3, 50.00, 150.00)")
                    .arg(pTipoItem));
    }
    //! Shows the window and lets its first show prepare the book (or close it).
    void mostra(TrptLivroInventario &j)
    {
        j.show();
        for (int i = 0; i < 200 && !j.Preparado() && j.isVisible(); ++i)
            QApplication::processEvents();
    }

    std::unique_ptr<fixture::TFixtureRelatorios> fx;
    int movimento = 0;
    QStringList mensagens;
    TRespondedorMensagens anterior;
};

TEST_F(JanelaLivroInventario, PreparaEVisualizaOLivroInteiro)
{
    inventario(0);
    fx->abre(movimento);
    int previas = 0, paginas = 0, folhas = 0;
    QString fim;
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        ++previas;
        paginas = p.Plano().quantidadePaginas();
        folhas = p.Plano().quantidadeFolhas();
        fim = p.Plano().textoPagina(paginas - 1);
    };
    TrptLivroInventario j(&fx->dm(), nullptr);
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Livro Registro de Inventário"));
    mostra(j);
    ASSERT_TRUE(j.Preparado());
    EXPECT_TRUE(j.NavItemVisualizar->isEnabled());
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('|')).toStdString();
    // While the window is open the shared counters are this book's.
    EXPECT_EQ(fx->dm().RelTotPag, 5);
    j.NavItemVisualizar->trigger();
    EXPECT_EQ(previas, 1);
    // Opening term, by date, by owner and holder, a left and a right page, closing term.
    EXPECT_EQ(paginas, 6);
    EXPECT_EQ(folhas, 5);
    EXPECT_TRUE(fim.contains(QStringLiteral("CONTÉM 5 FOLHAS NUMERADAS AUTOMATICAMENTE.")));
    EXPECT_FALSE(j.isVisible());
    EXPECT_EQ(fx->dm().RelTotPag, 0);
    EXPECT_EQ(fx->dm().RelPaginaAtual, 0);
}

TEST(JanelaLivroInventarioCatalogo, OCatalogoConheceAClasse)
{
    // Entry 115 names the class the catalogue makes its window from.
    TColecaoForms colecao;
    EXPECT_FALSE(colecao.classeRegistrada(QStringLiteral("TrptLivroInventario")));
    registraLivrosInventario(colecao);
    EXPECT_TRUE(colecao.classeRegistrada(QStringLiteral("TrptLivroInventario")));
}

TEST_F(JanelaLivroInventario, SemItensAvisaEFecha)
{
    // Only an item of type 6, which has no section.
    inventario(6);
    fx->abre(movimento);
    int previas = 0;
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &) { ++previas; };
    TrptLivroInventario j(&fx->dm(), nullptr);
    mostra(j);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(j.Preparado());
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Não existem dados para impressão.")});
    EXPECT_FALSE(j.isVisible());
    EXPECT_EQ(previas, 0);
    EXPECT_EQ(fx->dm().RelTotPag, 0);
}

} // namespace
} // namespace tavir::test

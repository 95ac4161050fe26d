// The two summary-map windows offscreen over a real period: the preparation at the first show,
// one preview of the whole document and the window closed, and a close during the preparation
// that stops it with nothing previewed.

#include "reports/apuracao/ui/rpt_mapa_resumo.h"
#include "reports/apuracao/ui/rpt_mapa_resumo_operacoes.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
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

// The suite shares one instance, since the import is done once; the tests reach it through the
// static pointer below.
class AmbienteJanelas
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/janelas_mapas"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
        // Both maps are emptied for this movement, in one transaction, because the page counts
        // expected below hold only for parts without rows.
        trabalho::TTransacao tr(fixture->dm().sqlCon);
        for (const char *t : {"T383_ICMSMAPARESUMO", "T375_LANCCFREDUCAOZVLPARCIAL", "T374_LANCCFREDUCAOZ", "T377_LANCMRVALORPARCIAL", "T376_LANCMR"})
            trabalho::TComando(fixture->dm().sqlCon).executa(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(t)), {{"M", movimento}});
        tr.confirma();
    }
    void encerra()
    {
        // The combos were built on the fixture's data module, so they must go before it.
        combos.reset();
        fixture.reset();
    }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    int movimento = 0;
};

class JanelasMapas : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteJanelas>::obtem(); }
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ambiente->fixture->limpaRodape(ambiente->movimento);
        TfrmGenFormPDFPrev::Executa() = [this](TfrmGenFormPDFPrev &p) {
            ++previas;
            paginas = p.Plano().quantidadePaginas();
        };
    }
    // Puts the modal preview back and drops the handler that points to the finished test object.
    void TearDown() override { TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); }; }
    static TDM &dm() { return ambiente->fixture->dm(); }

    template <class J>
    void mostra(J &j)
    {
        j.show();
        // The preparation advances while events are processed. The wait ends when the preview
        // action is enabled or the window is gone, and after 200 rounds at the latest, so a stuck
        // preparation fails the test instead of hanging it.
        for (int i = 0; i < 200 && !j.NavItemVisualizar->isEnabled() && j.isVisible(); ++i)
            QApplication::processEvents();
    }

    static inline AmbienteJanelas *ambiente = nullptr;
    int previas = 0, paginas = 0;
};

TEST_F(JanelasMapas, MapaDeOperacoesVisualizaUmaVezEFecha)
{
    TrptMapaResumoOperacoes j(&dm(), ambiente->combos.get());
    EXPECT_FALSE(j.NavItemVisualizar->isEnabled());
    mostra(j);
    ASSERT_TRUE(j.Mapa.Preparado());
    EXPECT_TRUE(j.NavItemImprimir->isEnabled());
    // trigger() runs the connected slots directly, so the counters are read without another round
    // of events.
    j.NavItemVisualizar->trigger();
    EXPECT_EQ(previas, 1);
    EXPECT_EQ(paginas, 8); // two terms and one blank sheet of each of the six parts
    EXPECT_FALSE(j.isVisible());
}

TEST_F(JanelasMapas, MapaDeECFVisualizaUmaVezEFecha)
{
    TrptMapaResumo j(&dm(), ambiente->combos.get());
    EXPECT_EQ(j.windowTitle(), QStringLiteral(" Mapa-resumo de ECF"));
    mostra(j);
    ASSERT_TRUE(j.Preparado());
    j.NavItemVisualizar->trigger();
    EXPECT_EQ(previas, 1);
    EXPECT_EQ(paginas, 4);
    EXPECT_FALSE(j.isVisible());
}

TEST_F(JanelasMapas, FecharDuranteAPreparacaoNaoImprime)
{
    TrptMapaResumoOperacoes j(&dm(), ambiente->combos.get());
    // The window's own progress handler is kept because the replacement still has to pass each
    // call on to it.
    const auto andamento = j.Mapa.OnAndamento;
    bool fechou = false;
    j.Mapa.OnAndamento = [&](const QString &a, const QString &b, int c, int d) {
        // The flag limits the close to the first progress call. That call comes from inside the
        // preparation, so the window is asked to close while the work is still on the stack.
        if (!fechou) {
            fechou = true;
            j.close();
        }
        andamento(a, b, c, d);
    };
    mostra(j);
    // mostra may give up while the window is still closing; these extra rounds let the close
    // finish before the checks.
    for (int i = 0; i < 50 && j.isVisible(); ++i)
        QApplication::processEvents();
    EXPECT_TRUE(fechou);
    EXPECT_FALSE(j.Mapa.Preparado());
    EXPECT_FALSE(j.isVisible());
    EXPECT_FALSE(j.NavItemVisualizar->isEnabled());
    EXPECT_EQ(previas, 0);
}

} // namespace
} // namespace tavir::test

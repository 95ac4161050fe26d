// The monthly form's window offscreen over a real period: the catalogue knows its class, it
// prepares the identification sheet and the six sheets at its first show, prints the eight
// reports once in order and closes.

#include "reports/apuracao/ui/rpt_giam.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/framework/colecao_forms.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// A new collection does not know the class until registraGuiaGiam runs, so the check before the
// call shows that the registration comes from that function.
TEST(JanelaGuiaGiam, OCatalogoConheceAClasse)
{
    TColecaoForms colecao;
    EXPECT_FALSE(colecao.classeRegistrada(QStringLiteral("TrptGIAM")));
    registraGuiaGiam(colecao);
    EXPECT_TRUE(colecao.classeRegistrada(QStringLiteral("TrptGIAM")));
}

TEST(JanelaGuiaGiam, ImprimeOsOitoRelatoriosUmaVezEFecha)
{
    fixture::TFixtureRelatorios fx(tempDir() + QStringLiteral("/giam_janela"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
    const int movimento = fixture::importaGuardado(fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
    fx.abre(movimento);
    TDMCombos combos(&fx.dm());
    combos.DataModuleCreate();
    QStringList mensagens;
    // Messages are collected and answered Ok at once, so no dialog waits for a user. The texts
    // also explain a failed preparation further down.
    const TRespondedorMensagens anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        mensagens << p.texto;
        return TRespostaMensagem::Ok;
    });
    QStringList paginas;
    int impressoes = 0;
    const auto imprimeAnterior = TfrmGenRelatorioQR::Imprime();
    // Imprime() hands back the print function by reference, so this assignment replaces it for the
    // windows created next. The pages' texts are kept in print order.
    TfrmGenRelatorioQR::Imprime() = [&](const TPlanoRelatorio &p, TProgressoRelatorio *) {
        ++impressoes;
        for (int i = 0; i < p.quantidadePaginas(); ++i)
            paginas << p.textoPagina(i);
    };
    {
        // The function passed in answers 10 May 2016 whatever the day of the run, so what the
        // window takes from it stays the same.
        TrptGIAM j(&fx.dm(), &combos, nullptr, [] { return QDate(2016, 5, 10); });
        EXPECT_EQ(j.windowTitle(), QStringLiteral("GIAM - Guia da Apuração do ICMS"));
        EXPECT_FALSE(j.NavItemImprimir->isEnabled());
        j.show();
        // Preparation advances as events are processed. An enabled Fechar also ends the wait, so a
        // preparation that stopped early reaches the assertion with its messages instead of using
        // up the 200 rounds.
        for (int i = 0; i < 200 && !j.Preparado() && !j.NavItemFechar->isEnabled(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(j.Preparado()) << mensagens.join(QLatin1Char('\n')).toStdString();
        // The sheets count as empty for this period, yet the eight pages are still expected in
        // print.
        EXPECT_TRUE(j.Guia.Folhas().Execucao().FlagRelatorioVazio);
        j.NavItemImprimir->trigger();
        EXPECT_FALSE(j.isVisible());
    }
    TfrmGenRelatorioQR::Imprime() = imprimeAnterior;
    setRespondedorMensagens(anterior);
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(impressoes, 1);
    // Fatal, because the loop below indexes the list up to 7.
    ASSERT_EQ(paginas.size(), 8);
    const char *marcas[] = {"DADOS CADASTRAIS", "CALDRIM", "UTILIZAÇÃO DO CRÉDITO DA AQUISIÇÃO", "UTILIZACAO DO CRÉDITO ACUMULADO",
                            "MAPA-RESUMO DE OPERAÇÕES", "RESUMO DA APURAÇÃO DO IMPOSTO", "ENTRADAS E AQUISIÇÕES INTERESTADUAIS",
                            "SAÍDAS E PRESTAÇÕES INTERESTADUAIS"};
    // Mark i is looked for on page i, so a report printed out of order fails as well as a missing
    // one.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(paginas[i].contains(QString::fromUtf8(marcas[i]))) << i << " " << marcas[i];
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("Livro sem conteudo informado")));
    // The line breaks on both sides keep 1/4 from matching inside a longer number such as 11/4 or
    // 1/40.
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("\n1/4\n")));
}

} // namespace
} // namespace tavir::test

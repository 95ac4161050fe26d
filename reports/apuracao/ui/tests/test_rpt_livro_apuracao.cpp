// The ICMS apuração book's window offscreen over a real period: it prepares at its first show,
// prints the opening term, the two sheets and the closing term once, and closes.

#include "reports/apuracao/ui/rpt_livro_apuracao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

TEST(JanelaLivroApuracao, ImprimeAsQuatroFolhasUmaVezEFecha)
{
    fixture::TFixtureRelatorios fx(tempDir() + QStringLiteral("/apuracao_janela"),
                                   QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
    const int movimento = fixture::importaGuardado(fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
    fx.abre(movimento);
    TDMCombos combos(&fx.dm());
    combos.DataModuleCreate();
    {
        // The block ends the transaction's life before the window reads the period.
        trabalho::TTransacao tr(fx.dm().sqlCon);
        // Adds the March 2015 period without value rows, so the book has dates to print but no
        // amounts.
        trabalho::TComando(fx.dm().sqlCon)
            .executa(
                QStringLiteral(
                    "insert into T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T382_DT_INI, T382_DT_FIN) "
                    "values (:M, 1, '2015-03-01', '2015-03-31')"),
                {{"M", FbValue(movimento)}});
        tr.confirma();
    }
    QStringList mensagens;
    // Collects the messages and answers Ok in place of a dialog. The test expects none, and the
    // list is printed if one turns up.
    const TRespondedorMensagens anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        mensagens << p.texto;
        return TRespostaMensagem::Ok;
    });
    QStringList paginas;
    int impressoes = 0;
    const auto imprimeAnterior = TfrmGenRelatorioQR::Imprime();
    // Counts the calls and keeps the text of the pages, so nothing goes to a printer.
    TfrmGenRelatorioQR::Imprime() = [&](const TPlanoRelatorio &p, TProgressoRelatorio *) {
        ++impressoes;
        for (int i = 0; i < p.quantidadePaginas(); ++i)
            paginas << p.textoPagina(i);
    };
    {
        TrptLivroApuracao j(&fx.dm(), &combos);
        EXPECT_EQ(j.windowTitle(), QStringLiteral("Livro Registro de Apuração"));
        j.show();
        // Lets the preparation started by the first show advance, for at most 100 rounds. Fechar
        // enabled before Preparado() also ends the loop, and the assertion then reports the
        // messages.
        for (int i = 0; i < 100 && !j.Preparado() && !j.NavItemFechar->isEnabled(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(j.Preparado()) << mensagens.join(QLatin1Char('\n')).toStdString();
        // With a period but no values the book counts as empty, which must not keep it from
        // printing.
        EXPECT_TRUE(j.Livro().FlagRelatorioVazio());
        j.NavItemImprimir->trigger();
        // Checked straight after the trigger, so the closing belongs to the print action itself
        // and needs no later event.
        EXPECT_FALSE(j.isVisible());
    }
    TfrmGenRelatorioQR::Imprime() = imprimeAnterior;
    setRespondedorMensagens(anterior);
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('\n')).toStdString();
    // Both terms and both sheets go out in one plan.
    EXPECT_EQ(impressoes, 1);
    // Fatal, since the pages are indexed up to 3 below.
    ASSERT_EQ(paginas.size(), 4);
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("TERMO DE ABERTURA")));
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("ENTRADAS E AQUISIÇÕES - TOTAL")));
    EXPECT_TRUE(paginas[2].contains(QStringLiteral("SAÍDAS E PRESTAÇÕES - TOTAL")));
    // The count in the closing term includes the two terms themselves: 1 + 2 + 1 = 4.
    EXPECT_TRUE(paginas[3].contains(QStringLiteral("CONTÉM 4 FOLHAS")));
    // The notice of no content is expected on the terms too, not just on the two sheets.
    for (const QString &p : paginas)
        EXPECT_TRUE(p.contains(TLivroApuracaoICMS::kSemConteudo));
}

} // namespace
} // namespace tavir::test

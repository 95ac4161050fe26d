// The window of the register of printing of fiscal documents offscreen over a real period:
// prepared at its first show, previewed once with the terms around it, a second window starting
// again at sheet 1, and a period with corrupt transmission data refused before any page.

#include "reports/books/ui/rpt_registro_impressao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/ui/dialogos.h"
#include "reports/books/rodape_relatorio.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Stores one printing authorization with its buyer, one requested document and thirty released
// ones, all in a single transaction. It has to run before fx.abre in the test below, which opens
// the period with these rows in place.
void autorizacao(fixture::TFixtureRelatorios &fx, int pMovimento)
{
    TDM &dm = fx.dm();
    trabalho::TTransacao tr(dm.sqlCon);
    trabalho::TComando c(dm.sqlCon);
    // The code GRAFICA_C is what the request below refers to.
    c.executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, T110_UF) "
                             "values (:M, 70001, 'GRAFICA_C', 'COMPRADOR DE IMPRESSOS', '11222333000181', 'SP')"),
              {{"M", pMovimento}});
    c.executa(QStringLiteral("insert into T402_SOLICITACAOIMPRESSAO (T000_MOVIMENTO, T001_SEQUENCIAL, T402_NUM_AUT, T402_COD_PART) "
                             "values (:M, 901, 'AUT-JANELA', 'GRAFICA_C')"),
              {{"M", pMovimento}});
    // Sequential 901 ties this row to the request, and increment 1 ties the released documents to
    // this row.
    c.executa(QStringLiteral("insert into T403_DOCUMENTOSOLICITADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T403_COD_MOD, T403_SER, "
                             "T403_SUB) values (:M, 901, 1, '01', 'A', 1)"),
              {{"M", pMovimento}});
    // The number, its start and its end are all f, so row 7 covers 7 to 7. This makes thirty
    // ranges of one number each instead of a single range from 1 to 30.
    for (int f = 1; f <= 30; ++f)
        c.executa(QStringLiteral("insert into T404_DOCUMENTOLIBERADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                 "T404_COD_MOD, T404_SER, T404_SUB, T404_NUM_DOC, T404_NUM_DOC_INI, T404_NUM_DOC_FIN) "
                                 "values (:M, 901, 1, :F, '01', 'A', 1, :F, :F, :F)"),
                  {{"M", pMovimento}, {"F", f}});
    tr.confirma();
}

TEST(JanelaRegistroImpressao, CadaJanelaComecaNaFolhaUmERecusaTransmissaoCorrompida)
{
    fixture::TFixtureRelatorios fx(tempDir() + QStringLiteral("/janela_ridf"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
    const int movimento = fixture::importaGuardado(fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
    autorizacao(fx, movimento);
    fx.abre(movimento);
    // One entry for each preview, holding the text of its pages. The entries must outlast the
    // windows, because the count is checked again at the end.
    std::vector<QStringList> previas;
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        QStringList folhas;
        for (int i = 0; i < p.Plano().quantidadePaginas(); ++i)
            folhas << p.Plano().textoPagina(i);
        previas.push_back(folhas);
        p.close();
    };
    // The second round builds a new window over the same open period. If the sheet count were
    // carried over from the first window, its opening page would not show 1/4.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        TrptRegistroImpressaoDocFiscais j(fx.dm(), nullptr);
        EXPECT_EQ(j.windowTitle(), QStringLiteral("Registro de Impressão de Documentos Fiscais (RIDF)"));
        j.show();
        for (int i = 0; i < 200 && !j.Preparado(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(j.Preparado());
        EXPECT_TRUE(j.NavItemVisualizar->isEnabled());
        j.NavItemVisualizar->trigger();
        // One trigger must give exactly one preview in each round.
        ASSERT_EQ(previas.size(), size_t(vez + 1));
        const QStringList &folhas = previas.back();
        // Stops the test if a page is missing, since indexes up to 3 are read below.
        ASSERT_EQ(folhas.size(), 4);
        EXPECT_TRUE(folhas[0].contains(QStringLiteral("1/4")));
        EXPECT_TRUE(folhas[1].contains(QStringLiteral("2/4")));
        EXPECT_TRUE(folhas[2].contains(QStringLiteral("3/4")));
        EXPECT_TRUE(folhas[3].contains(QStringLiteral("4/4")));
        EXPECT_TRUE(folhas[1].contains(QStringLiteral("AUT-JANELA")));
        EXPECT_FALSE(j.isVisible());
    }

    // A transmission protocol of one character: the message once, and nothing to preview.
    fixture::TGeracaoRodape g;
    g.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30));
    // The open period's obligation, whose generation the register reads.
    g.Obrigatoriedade = QString(fx.dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade);
    // An obligation made only of blanks counts as none and is replaced by a fixed one, so that the
    // generation is never stored with an empty obligation.
    if (g.Obrigatoriedade.trimmed().isEmpty())
        g.Obrigatoriedade = QStringLiteral("D");
    // The generation is stored first, and what gravaGeracao returns tells gravaTransmissao which
    // one was transmitted. The transmission on 11 April follows the generation on 10 April.
    fx.gravaTransmissao(fx.gravaGeracao(movimento, g), QStringLiteral("9"), QDateTime(QDate(2015, 4, 11), QTime(9, 0)));
    QStringList mensagens;
    // Answers each message at once, so that no dialog waits for a user, and keeps the text. The
    // earlier responder is put back after the window is gone.
    const TRespondedorMensagens anterior = setRespondedorMensagens([&](const TPedidoMensagem &m) {
        mensagens << m.texto;
        return TRespostaMensagem::Ok;
    });
    {
        TrptRegistroImpressaoDocFiscais j(fx.dm(), nullptr);
        j.show();
        // A fixed number of rounds, because Preparado() is expected to stay false and could not
        // end the loop.
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();
        EXPECT_FALSE(j.Preparado());
        EXPECT_FALSE(j.NavItemVisualizar->isEnabled());
        EXPECT_FALSE(j.NavItemImprimir->isEnabled());
    }
    setRespondedorMensagens(anterior);
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0], TRodapeRelatorio::kMensagemTransmissaoCorrompida);
    // Still the two previews of the loop above: the refused window added none.
    EXPECT_EQ(previas.size(), 2u);
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); };
}

} // namespace
} // namespace tavir::test

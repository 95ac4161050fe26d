// The window of the vehicle register offscreen over a real period: a period without movements
// says so and closes; with a movement it prepares at its first show and previews the terms, the
// register's facing pages and the participants list once.

#include "reports/books/ui/rpt_registro_veiculos.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/ui/dialogos.h"
#include "reports/engine/simbolo_pdf417.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <QLabel>
#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Uses one period twice, first without vehicle movements and then with one, each time with a new
// window.
TEST(JanelaRegistroVeiculos, SemMovimentoAvisaECom1MovimentoVisualiza)
{
    fixture::TFixtureRelatorios fx(tempDir() + QStringLiteral("/janela_veiculos"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
    const int movimento = fixture::importaGuardado(fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
    {
        // Removes whatever vehicle movements the import may have brought, so that the first window
        // finds none. The deletion is confirmed before the period opens.
        TDM &dm = fx.dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(QStringLiteral("delete from T409_VEICULOMOVIMENTACAO where T000_MOVIMENTO = :M"), {{"M", movimento}});
        tr.confirma();
    }
    fx.abre(movimento);
    QStringList mensagens;
    // Collects the message and answers it at once, since a real dialog would hold up the test.
    const TRespondedorMensagens anterior = setRespondedorMensagens([&](const TPedidoMensagem &m) {
        mensagens << m.texto;
        return TRespostaMensagem::Ok;
    });
    {
        TrptRegistroVeiculos j(&fx.dm(), nullptr);
        j.show();
        for (int i = 0; i < 200 && !j.Preparado(); ++i)
            QApplication::processEvents();
        // One more round after the loop, so that events posted during the last one, such as those
        // of closing, are handled before the window is checked.
        QApplication::processEvents();
        EXPECT_FALSE(j.isVisible());
        EXPECT_FALSE(j.NavItemVisualizar->isEnabled());
    }
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0], QStringLiteral("Não existem dados para impressão."));
    // The lambda refers to mensagens. It is taken out only after the first window has been
    // destroyed, so no message of that window can miss it.
    setRespondedorMensagens(anterior);

    {
        // These rows are added while the period is already open, and the second window must find
        // them.
        TDM &dm = fx.dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando c(dm.sqlCon);
        // The vehicle movement below names this participant by its code, LOJA_J, and the
        // participants list then prints the name.
        c.executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ) "
                                 "values (:M, 72001, 'LOJA_J', 'LOJA DA JANELA', '11222333000181')"),
                  {{"M", movimento}});
        // Only the entry side is filled: the vehicle has come in and has no exit date or exit
        // participant.
        c.executa(QStringLiteral("insert into T409_VEICULOMOVIMENTACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T409_DT_ENTR, T409_COD_PART_ENT, T409_ID_VEIC) "
                                 "values (:M, 72002, '2015-03-03', 'LOJA_J', 'JAN0001')"),
                  {{"M", movimento}});
        tr.confirma();
    }
    int previas = 0;
    QStringList paginas;
    // The page texts are copied and the preview closed without being shown, as only the text
    // matters here.
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        ++previas;
        for (int i = 0; i < p.Plano().quantidadePaginas(); ++i)
            paginas << p.Plano().textoPagina(i);
        p.close();
    };
    TrptRegistroVeiculos j(&fx.dm(), nullptr);
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Livro Registro de Veículos"));
    j.show();
    for (int i = 0; i < 200 && !j.Preparado(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(j.Preparado());
    ASSERT_TRUE(j.NavItemVisualizar->isEnabled());
    // The trigger runs the hook and returns after it, so previas and paginas can be read on the
    // following lines.
    j.NavItemVisualizar->trigger();
    EXPECT_EQ(previas, 1);
    // Opening term, the left and right pages, the participants list, closing term.
    ASSERT_EQ(paginas.size(), 5);
    // Indexes count from 0: 1 is the left page of the register and 3 the participants list.
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("JAN0001")));
    EXPECT_TRUE(paginas[3].contains(QStringLiteral("LOJA DA JANELA")));
    // The fifth page shows 4/4, not 5/5, which fits the two facing pages counting as one sheet:
    // opening term 1, register 2, participants 3, closing term 4.
    EXPECT_TRUE(paginas[4].contains(QStringLiteral("4/4")));
    EXPECT_FALSE(j.isVisible());
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); };
}

TEST(JanelaRegistroVeiculos, PaginaCheiaDePeriodoGeradoComSimbolosNaPrevia)
{
    // A generated period with a full sheet: the payloads of its two pages do not fit a symbol;
    // the pages show the symbol's error text and the preview names both pages.
    fixture::TFixtureRelatorios fx(tempDir() + QStringLiteral("/janela_veiculos_cheia"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
    const int movimento = fixture::importaGuardado(fx, fixture::arquivoRegistrosMarco2015(testDataDir()));
    fx.abre(movimento);
    {
        TDM &dm = fx.dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando c(dm.sqlCon);
        // The imported movements are removed so that the period has exactly the 28 rows inserted
        // below.
        c.executa(QStringLiteral("delete from T409_VEICULOMOVIMENTACAO where T000_MOVIMENTO = :M"), {{"M", movimento}});
        c.executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ) "
                                 "values (:M, 72101, 'LOJA_C', 'LOJA CHEIA', '11222333000181')"),
                  {{"M", movimento}});
        // With i from 0 to 27 the dates run from 1 to 28 March, the sequentials from 72200 to
        // 72227 and the vehicles from CH00000 to CH00027. Each row fills the entry and the exit
        // side with the same date and participant, which makes the page's payload long.
        for (int i = 0; i < 28; ++i)
            c.executa(QStringLiteral("insert into T409_VEICULOMOVIMENTACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T409_DT_ENTR, T409_IND_PROP, "
                                     "T409_COD_PART_ENT, T409_UF, T409_ID_VEIC, T409_MARCA, T409_MODELO, T409_ANO, T409_DESCR, T409_CHASSI, "
                                     "T409_MOTOR, T409_VL_VEIC, T409_IND_NEG, T409_DT_SAID, T409_COD_PART_SAI, T409_VL_OPER) values (:M, :S, :D, 1, "
                                     "'LOJA_C', 'SP', :P, 'MARCA X', 'MODELO Y', 2014, 'PRATA', '9BWZZZ377VT004251', 'MOT123', 35000.00, 0, :D, "
                                     "'LOJA_C', 36000.00)"),
                      {{"M", movimento}, {"S", 72200 + i}, {"D", QDate(2015, 3, 1 + i)}, {"P", QStringLiteral("CH%1").arg(i, 5, 10, QLatin1Char('0'))}});
        tr.confirma();
    }
    // The generation is stored before the window is built, so the pages are prepared for a period
    // that already has one.
    fx.gravaGeracaoDoMovimento(movimento, {.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15))});

    QString status;
    QStringList paginas;
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
        // The status text and the pages are copied here because p is only at hand inside the hook.
        status = p.pnlBarraStatus->text();
        for (int i = 0; i < p.Plano().quantidadePaginas(); ++i)
            paginas << p.Plano().textoPagina(i);
        p.close();
    };
    TrptRegistroVeiculos j(&fx.dm(), nullptr);
    j.show();
    for (int i = 0; i < 200 && !j.Preparado(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(j.Preparado());
    j.NavItemVisualizar->trigger();
    // The hook is restored straight after the trigger, ahead of the ASSERT below, so a failure
    // there cannot leave a lambda that refers to variables of this test.
    TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); };
    ASSERT_EQ(paginas.size(), 5);
    // A full page's payload, too long for one symbol, prints over symbols side by side: no page
    // shows the capacity error and the preview warns of none.
    for (int p = 0; p < 5; ++p)
        EXPECT_FALSE(paginas[p].contains(textoErroSimbolo())) << p;
    // Pages 2 and 3 of the preview are the two facing pages of the register, the ones that carry
    // the 28 vehicles.
    EXPECT_FALSE(status.contains(QStringLiteral("Página 2:"))) << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("Página 3:"))) << status.toStdString();
}

} // namespace
} // namespace tavir::test

// The migration window offscreen over an older folder the fixture writer builds: its lists and
// items, a run with its times and the report of its inconsistencies.

#include "maintenance/ui/frm_migracao_zet.h"

#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "forms/framework/colecao_forms.h"
#include "database/tests/banco_vazio_teste.h"
#include "layout/contexto_zet.h"
#include "platform/ui/dialogos.h"
#include "tools/gera_dados_zet1/gera_dados_zet1.h"
#include "maintenance/tests/leiaute_teste.h"
#include "generation/exportacao_arquivo.h"
#include "tools/testsupport/pedido_encerramento.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Runs the migration window over a source folder written for each test, with two taxpayers and a
// single period, and an empty database made from the layout tables given here. A test loads the
// folder, selects the taxpayer that has the period, starts the migration and checks buttons,
// grids, texts and files. Hooks in the migration's Ambiente stand in for the export and let a test
// act before a given step. The report dialog goes through a static callback which the tests
// replace, so it must be put back after each one. The report's wording is also checked alone,
// without a window.
const std::vector<LayoutTable> &tabelasDoLeiaute() { return tabelasLeiauteTeste(); }

// Prepares the source folder, the program's folders and the window. The window gets a pointer to
// pastas, so pastas is declared before it and outlives it.
class JanelaMigracaoZET : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sets the program's folders under a root of the test's own; the lines below build on
        // those paths.
        raiz = pastaDoTeste(pastas);
        ASSERT_TRUE(QDir().mkpath(pastas.instalacao + s("/Dados")));
        ASSERT_TRUE(QDir().mkpath(pastas.dados));
        criaBancoVazio(pastas.instalacao + s("/Dados/Banco_Vazio.fdb"), tabelasDoLeiaute());
        zet1::TPastaZET1 zet(raiz + s("/ZET1"));
        pastaZet = zet.pasta();
        // This registration number ties the source tables together: the taxpayer, its movement and
        // the tables of its period all carry it.
        const QString ie = s("07300100012345");
        // The order of the two rows matters. The first taxpayer has no period, so the window opens
        // on an empty period grid, and the tests select row 1 to reach the one that can be
        // migrated.
        zet.gravaTabela(s("Contribuintes"), {{{s("Insc_Estadual"), s("07399900000001")}, {s("Nome_Contribuinte"), s("Sem período")}},
                                             {{s("Insc_Estadual"), ie}, {s("CNPJ_MF"), s("11222333000181")},
                                              {s("Nome_Contribuinte"), s("Padaria Pão Quente")}, {s("UF"), s("DV")},
                                              {s("Municipio"), s("Brasília")}}});
        // The period is written month first here, "032005", while its own tables are filed year
        // first, under "200503". Both stand for March 2005.
        zet.gravaTabela(s("Movimento"), {{{s("INSCRICAOESTADUAL"), ie},
                                          {s("DATA_INICIAL"), FbValue(QDate(2005, 3, 1))},
                                          {s("DATA_FINAL"), FbValue(QDate(2005, 3, 31))},
                                          {s("Periodo_Fiscal"), s("032005")}}});
        // Writes one table of the single period, so the calls below give just the table's name and
        // its rows.
        const auto periodo = [&](const char *t, const std::vector<zet1::LinhaNomeada> &l) {
            zet.gravaTabelaDoPeriodo(ie, s("200503"), s(t), l);
        };
        periodo("Identificacao", {{{s("NOME_CONTRIBUINTE"), s("Padaria Pão Quente")}, {s("CNPJ_MF"), s("11222333000181")},
                                   {s("UF"), s("DV")}, {s("INSC_ESTADUAL"), ie},
                                   {s("DATA_INICIAL"), FbValue(QDate(2005, 3, 1))}, {s("DATA_FINAL"), FbValue(QDate(2005, 3, 31))}}});
        // These tables exist but have no rows, so the period has an identification and no entries,
        // no exits and no inventory. A test then sees just the inconsistencies that come from the
        // taxpayer's data or that it adds itself.
        for (const char *t : {"Empresa", "Inventario", "Produto", "Entrada", "Saida", "CupomFiscal", "ItemEntrada",
                              "ServicoTransporte", "ItemSaida", "ServicoTransporteSai", "Observacao", "Aliquota", "CFOPDiario",
                              "TelCom", "Bilhete", "ItemBilhete",
                              "EntradasInternas", "EntradasInterestaduais", "EntradasExterior", "EntradasTotais",
                              "SaidasInternas", "SaidasInterestaduais", "SaidasExterior", "SaidasTotais",
                              "ApuracaoCreditoImposto", "ApuracaoDebitoImposto", "ApuracaoDosSaldos",
                              "ApuracaoObrigacoesRecolher", "AjustesApuracao", "ObrigacoesRecolher", "InventarioTotal"})
            periodo(t, {});
        // Answers boxes without a user, Ok where it is the sole button and Sim to a question, and
        // records the texts so that a test can also check that no box came up.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
        // The entry has to be in the catalogue before the window asks for number 216 below.
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 216));
        e.NomeCDS = s("cdsGerarArqTXT");
        e.ExigeMovimentoAberto = false;
        e.CriticaMovimentoBloqueado = false;
        form = std::make_unique<TfrmMigracaoZET>(nullptr, &pastas);
        form->setConfiguracoes(catalogo.ResgataForm(216));
        // Says that no program is running, so the result does not depend on what happens to be
        // open on the machine.
        form->Migracao().Ambiente.ProcessoEmExecucao = [](const QString &) { return false; };
    }
    // The window goes first, while its folders and catalogue still exist. The report callback is
    // static and may refer to locals of the test that has just ended, so the modal dialog is put
    // back for whoever runs next.
    void TearDown() override
    {
        form.reset();
        setRespondedorMensagens(anterior);
        TfrmMigracaoZET::MostraRelatorio() = [](TfrmInconsistenciasMigracao &d) { d.exec(); };
    }

    TColecaoForms catalogo;
    QString raiz, pastaZet;
    TPastasPrograma pastas;
    std::unique_ptr<TfrmMigracaoZET> form;
    TRespondedorMensagens anterior;
    QStringList caixas;
};

TEST_F(JanelaMigracaoZET, ItensGradesEAviso)
{
    form->show();
    QApplication::processEvents();
    EXPECT_TRUE(caixas.isEmpty()) << caixas.join(s(" / ")).toStdString();
    EXPECT_EQ(form->NavItemNovo->text(), s("&Carregar Dados"));
    EXPECT_EQ(form->NavItemAlterar->text(), s("&Migrar Dados"));
    EXPECT_EQ(form->NavItemExcluir->text(), s("&Limpar"));
    EXPECT_EQ(form->NavItemCancelar->text(), s("Cance&lar"));
    EXPECT_EQ(form->NavItemFechar->text(), s("&Fechar"));
    EXPECT_FALSE(form->NavItemConfirmar->isVisible());
    EXPECT_FALSE(form->NavItemRefresh->isVisible());
    EXPECT_EQ(form->grbObrigatoriedade->title(), s(" ZET1 (pasta dados) "));
    EXPECT_EQ(form->GrpTempo->title(), s("Tempo"));
    EXPECT_TRUE(form->HTMLStaticText1->toPlainText().contains(s("A rotina de migração só estará ativa até 31/07/2016.")));
    EXPECT_TRUE(form->HTMLStaticText1->toPlainText().startsWith(s("Atenção!")));
    EXPECT_EQ(form->edtDiretorio->text(), QDir::homePath());
    EXPECT_EQ(form->ModeloContribuintes->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), s("Municício"));

    // A folder without the taxpayer list: nothing happens, nothing is said.
    const QStringList antes = caixas;
    // The root holds the source folder as a subfolder but has no taxpayer list itself, so loading
    // from it must change nothing.
    form->edtDiretorio->setText(raiz);
    form->NavItemNovoClick();
    EXPECT_EQ(caixas, antes);
    EXPECT_FALSE(form->NavItemAlterar->isEnabled());

    // The first taxpayer has no period: an empty grid and "&Limpar" disabled.
    form->edtDiretorio->setText(pastaZet);
    form->NavItemNovoClick();
    EXPECT_EQ(form->ModeloContribuintes->rowCount(), 2);
    EXPECT_EQ(form->ModeloMovimentos->rowCount(), 0);
    // The two buttons follow different conditions: migrating is offered once taxpayers are loaded,
    // clearing just when the current taxpayer has a period.
    EXPECT_TRUE(form->NavItemAlterar->isEnabled());
    EXPECT_FALSE(form->NavItemExcluir->isEnabled());
    // Moving the current row is what fills the period grid; the test calls no handler for it.
    form->dbgContribuintes->setCurrentIndex(form->ModeloContribuintes->index(1, 0));
    EXPECT_EQ(form->ModeloMovimentos->rowCount(), 1);
    EXPECT_EQ(form->ModeloMovimentos->data(form->ModeloMovimentos->index(0, 3), Qt::DisplayRole).toString(), s("032005"));
    EXPECT_TRUE(form->NavItemExcluir->isEnabled());

    // Clearing empties the taxpayer list as well as the periods, and so takes away the condition
    // for both buttons.
    form->NavItemExcluirClick();
    EXPECT_EQ(form->ModeloContribuintes->rowCount(), 0);
    EXPECT_FALSE(form->NavItemAlterar->isEnabled());
    EXPECT_FALSE(form->NavItemExcluir->isEnabled());
}

TEST_F(JanelaMigracaoZET, ExecucaoComRelatorioECaptura)
{
    const QString gerado = pastas.dados + s("/Migracao/DV000123439_D200503ND_20260101-1200.txt");
    // Takes the place of the export: it writes one record and returns the path, which the window
    // then shows. QFile makes no folders, so the run must have created Migracao before it gets
    // here.
    form->Migracao().Ambiente.Exportacao = [&](TSQLConnection &, int) {
        QFile f(gerado);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("|0000|\r\n");
        return gerado;
    };
    // Adds an inconsistency at a late step, a text followed by an empty line, so that the report
    // has a known last entry.
    form->Migracao().Ambiente.AntesDoPasso = [&](const QString &p) {
        if (p == s("AtualizacoesFinais"))
            form->Migracao().strProblemas << s("Inconsistência no cadastro de participante - O registro será ignorado!") << QString();
    };
    QStringList rotulos;
    QString memo;
    // Takes the place of the modal dialog, which would wait for a user. The dialog is there just
    // during the call, so its texts are copied out for the checks after the run.
    TfrmMigracaoZET::MostraRelatorio() = [&](TfrmInconsistenciasMigracao &d) {
        rotulos = {d.windowTitle(), d.Label1->text(), d.Label3->text(), d.Label4->text()};
        memo = d.memo->toPlainText();
        const QString copia = raiz + s("/copia.txt");
        // The path is captured by value because this callback is static too and outlives the local
        // variable.
        TfrmInconsistenciasMigracao::EscolheArquivo() = [copia](QWidget *) { return copia; };
        d.SalvarRelatorioClick();
        EXPECT_TRUE(QFile::exists(copia));
        if (const QByteArray pasta = qgetenv("TAVIR_CAPTURAS"); !pasta.isEmpty()) {
            d.show();
            QApplication::processEvents();
            EXPECT_TRUE(d.grab().save(QString::fromLocal8Bit(pasta) + s("/relatorio_migracao.png")));
        }
    };
    form->show();
    form->edtDiretorio->setText(pastaZet);
    form->NavItemNovoClick();
    form->dbgContribuintes->setCurrentIndex(form->ModeloContribuintes->index(1, 0));
    form->NavItemAlterarClick();
    // The report takes the export's file name, with "-Inconsistências" put before the extension.
    const QString log = pastas.dados + s("/Migracao/DV000123439_D200503ND_20260101-1200-Inconsistências.txt");
    // The list stays empty if the report was never shown, so this stops the test before the
    // indexes below are used.
    ASSERT_EQ(rotulos.size(), 4);
    EXPECT_EQ(rotulos[0], s("ZET2 - Relatório de Migração"));
    // The sentence goes on with the program's version, so just the part before it is compared.
    EXPECT_TRUE(rotulos[1].startsWith(s("Foram encontradas algumas inconsistências durante o processo de migração de dados do ZET 2003 para o ZET v")));
    EXPECT_EQ(rotulos[2], s("Foi gerado um arquivo com as inconsistências em \"") + log + s("\""));
    EXPECT_EQ(rotulos[3], s("Os demais dados foram gravados em arquivo-texto na pasta \"") + gerado + s("\""));
    // The installation has no older municipality table: the taxpayer's municipality is told too.
    EXPECT_TRUE(memo.endsWith(s("Inconsistência no cadastro de participante - O registro será ignorado!\n"))) << memo.toStdString();
    EXPECT_TRUE(memo.contains(s("Motivo : O município de código \"001\" do ZET1 não tem correspondente"))) << memo.toStdString();
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Migração concluída com sucesso.\r\nO arquivo gerado foi ") + gerado);
    // A start time other than the initial zeros shows that the run filled the field in.
    EXPECT_NE(form->edtTempoInicio->text(), s("00:00:00"));
    EXPECT_EQ(form->ModeloMovimentos->rowCount(), 1) << "the grids stay on the migrated taxpayer";
    EXPECT_TRUE(form->NavItemExcluir->isEnabled());
    EXPECT_FALSE(form->NavItemCancelar->isEnabled());
    EXPECT_TRUE(form->NavItemNovo->isEnabled());
    // The temporary database serves just the run and must not outlive it.
    EXPECT_FALSE(QFile::exists(pastas.dados + s("/Migracao/ZET2_temp.FDB")));
    if (const QByteArray pasta = qgetenv("TAVIR_CAPTURAS"); !pasta.isEmpty()) {
        form->resize(1100, 600);
        QApplication::processEvents();
        EXPECT_TRUE(form->grab().save(QString::fromLocal8Bit(pasta) + s("/migracao_zet.png")));
    }
}

// The system asks the program to end while the window migrates (in a step, just after the export
// wrote its file, or inside the export, which then hands its stop on): the run stops at its next
// safe point without a box nor the report, says so, keeps no record file, report nor temporary
// database, and the window's close is called once, after the run.
TEST_F(JanelaMigracaoZET, PedidoDeEncerramentoDuranteAMigracaoNaoDeixaArquivoEDepoisFecha)
{
    const QString pastaMigracao = pastas.dados + s("/Migracao");
    const QString gerado = pastaMigracao + s("/DV000123439_D200503ND_20260101-1200.txt");
    form->show();
    form->edtDiretorio->setText(pastaZet);
    form->NavItemNovoClick();
    form->dbgContribuintes->setCurrentIndex(form->ModeloContribuintes->index(1, 0));
    // The three moments differ in what already exists: nothing exported yet, a finished file on
    // disk, or an export that is itself cut short.
    enum class Quando { NumPasso, DepoisDoArquivo, NaExportacao };
    // One window goes through all three runs, so each pass also shows that an interrupted run
    // leaves it able to start another.
    for (const Quando quando : {Quando::NumPasso, Quando::DepoisDoArquivo, Quando::NaExportacao}) {
        SCOPED_TRACE(int(quando));
        TPedidoEncerramentoTeste pedido;
        form->Migracao().Ambiente.AntesDoPasso = [&](const QString &p) {
            // A run with an inconsistency, whose end would save and show the report.
            if (p == s("AtualizacoesFinais"))
                form->Migracao().strProblemas << s("Inconsistência no cadastro de participante - O registro será ignorado!") << QString();
            if (quando == Quando::NumPasso && p == s("MigraSaidas"))
                pedido.pede();
        };
        form->Migracao().Ambiente.Exportacao = [&](TSQLConnection &, int) {
            // An export that is stopped hands its stop on as ETrabalhoInterrompido, and the run
            // must treat it as an interruption and not as an error with a box.
            if (quando == Quando::NaExportacao) {
                pedido.pede();
                throw ETrabalhoInterrompido(exportacaoInterrompida());
            }
            QFile f(gerado);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("|0000|\r\n");
            // The file is closed before the request is made, so its content is written out and no
            // handle is open when the run has to remove it.
            f.close();
            if (quando == Quando::DepoisDoArquivo)
                pedido.pede();
            return gerado;
        };
        bool relatorio = false;
        TfrmMigracaoZET::MostraRelatorio() = [&](TfrmInconsistenciasMigracao &) { relatorio = true; };
        // Boxes pile up in this list over the passes, so it is emptied for the check to speak of
        // this run alone.
        caixas.clear();
        form->NavItemAlterarClick();
        ASSERT_TRUE(pedido.pedido());
        EXPECT_TRUE(pedido.comTrabalhoEmCurso());
        EXPECT_TRUE(caixas.isEmpty()) << caixas.join(s(" | ")).toStdString();
        EXPECT_FALSE(relatorio);
        // The message label carries the news because no box may come up while the system waits for
        // the program to end.
        EXPECT_EQ(form->lblMensagem->text(), s("A migração foi interrompida: o sistema pediu o encerramento do TAVIR."));
        // In the second pass the export did return a path, and even then the run must not keep the
        // name of a file it has removed.
        EXPECT_TRUE(form->Migracao().ArquivoTextoGerado.isEmpty());
        // The folder is checked whole, hidden entries included, which covers the record file, the
        // report and the temporary database at once. A missing folder would give an empty list as
        // well.
        EXPECT_EQ(QDir(pastaMigracao).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        EXPECT_TRUE(form->NavItemAlterar->isEnabled()) << "the window is usable until it closes";
        // The request object is new in each pass, so the count is for this run alone.
        EXPECT_EQ(pedido.fechos(), 1);
    }
}

// The report of an inventory-only migration says its file is no period to import and what the
// user can do with it; the report of a whole period keeps its import notice.
TEST(RelatorioMigracao, ArquivoSoDeInventarioNaoSeDizProntoParaImportar)
{
    const QStringList log{s("Inconsistência no cadastro de participante - O registro será ignorado!"), QString()};
    // The last argument marks a file with just the inventory; the second dialog below leaves it
    // out and gets the wording for a whole period. Neither dialog is shown, as the labels are read
    // straight after construction.
    TfrmInconsistenciasMigracao inventario(nullptr, log, s("/tmp/log.txt"), s("/tmp/arquivo.txt"), s("1.0"), true);
    EXPECT_FALSE(inventario.Label5->text().contains(s("pronto para ser importado")));
    EXPECT_TRUE(inventario.Label5->text().contains(s("apenas o inventário (conteúdo 21)"))) << inventario.Label5->text().toStdString();
    EXPECT_TRUE(inventario.Label6->text().startsWith(s("Guarde-o como registro do inventário migrado")));
    TfrmInconsistenciasMigracao periodo(nullptr, log, s("/tmp/log.txt"), s("/tmp/arquivo.txt"), s("1.0"));
    EXPECT_EQ(periodo.Label5->text(), s("Este arquivo está pronto para ser importado pelo ZET 2012."));
}

} // namespace
} // namespace tavir::test

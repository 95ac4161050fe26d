// The backup window over a real period of the report fixture, on the offscreen platform: the
// folder it reads and keeps, the list, marking, a run over marked and unmarked periods with a
// failure among them, and the rows' colours.

#include "maintenance/ui/frm_copia_seguranca.h"

#include "database/datamodules/dm.h"
#include "forms/framework/colecao_forms.h"
#include "maintenance/copia_seguranca.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/pedido_encerramento.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "util/ini_file.h"

#include <QLabel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Drives the backup window against a real database and checks both what it shows and what it
// leaves on disk. The fixture holds two periods, one that can be copied and one that cannot, a
// data module with a fixed clock, and a responder that answers message boxes and records their
// texts. A test opens the window with abre(), ticks rows through the view or straight in the
// model, calls the copy handler, then reads statuses, boxes and folders. Hooks on the data module
// let some tests look or step in while a copy runs. The row colours are checked alone, without a
// window.
class JanelaCopiaSeguranca : public ::testing::Test
{
protected:
    // The order counts: the import comes first because the second period is selected from the
    // imported one, and the data module is built on the fixture's dm(). The window is left to
    // abre(), so a test can open it more than once.
    void SetUp() override
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/janela_copia"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        // A second period of the same taxpayer, with no identification of its own.
        executa(s("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, STATUS, MOVIMENTO_BLOQUEADO, OBRIGATORIEDADE, "
                  "DOCUMENTO_SUBSTITUTO, COMMOVIMENTO) select 9001, CONTRIBUINTE, '042015', 'F', 'N', 'E', '1', '1' "
                  "from MOVIMENTO where MOVIMENTO = %1").arg(movimento));
        // A signature reaches its period through a generation: 702 names generation 701, which
        // names the imported period. The signing time 08:05:09 is the one the list must show for
        // that period.
        executa(s("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, DATAHORA_GERACAO) values (701, %1, 'DV', '2015-04-02 08:00:00')").arg(movimento));
        executa(s("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, DATAHORA_ASSINATURA) values (702, 701, '2015-04-02 08:05:09')"));
        // Answers each box at once, since a run would otherwise wait for a click: Ok where the box
        // has just that button, Sim to a question. The text is recorded first, so caixas keeps the
        // boxes in the order they came up.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
        copia = std::make_unique<TDMCopiaSeguranca>(fixture->dm());
        // With the clock held at 11:00, two runs of one period in the same test fall in the same
        // minute, which is how a test meets an archive that already exists.
        copia->Relogio = [] { return QDateTime(QDate(2026, 12, 17), QTime(11, 0)); };
        catalogo.SetDM(&fixture->dm());
        // abre() looks this entry up by the same number, 252, so the two must change together. The
        // two movement conditions are turned off because the fixture opens no movement.
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 252));
        e.NomeCDS = s("CdsContribuinte");
        e.ExigeMovimentoAberto = false;
        e.CriticaMovimentoBloqueado = false;
    }
    // Takes things down in the reverse of their use: the window holds a plain pointer to the data
    // module, which was built on the fixture's dm(). The responder captures this, so it must be
    // replaced before the test object goes.
    void TearDown() override
    {
        form.reset();
        copia.reset();
        setRespondedorMensagens(anterior);
        fixture.reset();
    }

    // Runs one statement in a transaction of its own and commits it, so the row is there for the
    // transactions the window reads in later.
    void executa(const QString &pSql)
    {
        FbTransaction tr(fixture->dm().sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        FbStatement st(tr, pSql);
        st.execute(tr);
        tr.commit();
    }

    // Opens the window as the program would, with its settings given before it is shown. The new
    // window is built before the assignment destroys an earlier one, so on a second call both
    // exist for a moment. The events are processed so that the geometry is settled before a test
    // clicks.
    void abre()
    {
        form = std::make_unique<TFrmCopiaSeguranca>(nullptr, copia.get());
        form->setConfiguracoes(catalogo.ResgataForm(252));
        form->resize(1200, 600);
        form->show();
        QApplication::processEvents();
    }
    // Finds a row by period number, or gives -1 when it is not listed. A caller that uses the
    // result as an index into Linhas without a check needs the period to be there.
    int linhaDe(int pMovimento) const
    {
        for (int i = 0; i < int(form->Modelo->Linhas.size()); ++i)
            if (form->Modelo->Linhas[size_t(i)].Movimento == pMovimento)
                return i;
        return -1;
    }
    // Reads what the user sees, the display text; a cell without a value comes back as an empty
    // string.
    QString celula(int pLinha, int pColuna) const { return form->Modelo->index(pLinha, pColuna).data().toString(); }

    // Members are destroyed from the last to the first, so even without TearDown() the window
    // would go before the catalogue, the data module and the fixture it works with.
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCopiaSeguranca> copia;
    TColecaoForms catalogo;
    std::unique_ptr<TFrmCopiaSeguranca> form;
    // Filled once, in SetUp(). A test that installs a responder of its own drops the returned one,
    // so this stays the one to restore.
    TRespondedorMensagens anterior;
    QStringList caixas;
    int movimento = 0;
};

TEST_F(JanelaCopiaSeguranca, ListaOsPeriodosComAsDescricoesEAPastaDoIni)
{
    abre();
    // The folder: TAVIR.ini's, made when missing.
    const QString pasta = fixture->dm().Pastas().dados + s("/Backup");
    EXPECT_EQ(QDir::fromNativeSeparators(form->edtDiretorio->text()), pasta);
    EXPECT_TRUE(QFileInfo(pasta).isDir());
    EXPECT_EQ(form->windowTitle(), s("Cópia de Segurança"));
    EXPECT_EQ(form->NavItemNovo->text(), s("&Criar cópia"));
    // Offered once a period is ticked.
    EXPECT_FALSE(form->NavItemNovo->isEnabled());
    EXPECT_FALSE(form->NavItemExcluir->isVisible());
    ASSERT_EQ(form->Modelo->rowCount(), 2);
    // Rows are looked up by number, so these checks do not rest on the order of the list. A period
    // that is not there gives -1 and stops the test before a cell is read.
    const int a = linhaDe(movimento), b = linhaDe(9001);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(celula(a, TModeloPeriodosCopia::PeriodoFiscal), s("03/2015"));
    EXPECT_FALSE(celula(a, TModeloPeriodosCopia::Contribuinte).isEmpty());
    EXPECT_EQ(celula(a, TModeloPeriodosCopia::Assinado), s("02/04/2015 08:05:09"));
    EXPECT_TRUE(celula(a, TModeloPeriodosCopia::Transmitido).isEmpty());
    // This row was inserted with the codes 'E', '1' and '1', and the list must show descriptions
    // in their place. Its taxpayer cell is empty because the period has no identification.
    EXPECT_EQ(celula(b, TModeloPeriodosCopia::Documento), s("Guia de Informação e Apuração ICMS"));
    EXPECT_EQ(celula(b, TModeloPeriodosCopia::Finalidade), s("Substituto"));
    EXPECT_EQ(celula(b, TModeloPeriodosCopia::Conteudo), s("Sem dados informados"));
    EXPECT_TRUE(celula(b, TModeloPeriodosCopia::Contribuinte).isEmpty());
    EXPECT_EQ(celula(b, TModeloPeriodosCopia::Status), s("Aguardando..."));
    // The templates were made as the window opened.
    EXPECT_TRUE(QFileInfo::exists(copia->PastaModelos() + s("/Movimento.cds")));

    // The folder typed here is the one the next window reads.
    const QString outra = tempDir() + s("/outra_pasta");
    QDir().mkpath(outra);
    form->edtDiretorio->setText(QDir::toNativeSeparators(outra));
    form->close();
    // The edit was given native separators, but the setting must hold the path as it is written in
    // outra. It is read here before a second window exists, so closing the first one is what saved
    // it.
    EXPECT_EQ(TIniFile(fixture->dm().arquivoIni()).ReadString(s("Backup"), s("DirDadosRestauraCopiaSeguranca"), {}), outra);
    abre();
    EXPECT_EQ(QDir::fromNativeSeparators(form->edtDiretorio->text()), outra);
}

TEST_F(JanelaCopiaSeguranca, MarcacaoPeloCliquePeloEspacoEPeloCabecalho)
{
    abre();
    QTableView *g = form->cxGridDBTableView1;
    // Gives the marks as one character per row, in list order: "01" means that just the second row
    // is ticked. It reads the model again at each call.
    const auto marcas = [this] {
        QString m;
        for (const TPeriodoCopia &l : form->Modelo->Linhas)
            m += l.Marca ? QLatin1Char('1') : QLatin1Char('0');
        return m;
    };
    // The click lands in the middle of the cell, which need not be on the box, and must still tick
    // the row.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(form->Modelo->index(1, TModeloPeriodosCopia::Marca)).center());
    EXPECT_EQ(marcas(), s("01"));
    // Column 3 is not the check box column, so this shows that the space key acts on the current
    // row whichever cell is current. Two presses take the marks from "01" to "11" and back.
    g->setCurrentIndex(form->Modelo->index(0, 3));
    QTest::keyClick(g, Qt::Key_Space);
    EXPECT_EQ(marcas(), s("11"));
    QTest::keyClick(g, Qt::Key_Space);
    EXPECT_EQ(marcas(), s("01"));
    // The header marks every row at its first click, then unmarks every row.
    form->tvwArquivosSelecionadoHeaderClick();
    // From "01" the header gives "11" and not "10": it puts one value on all rows instead of
    // turning each one over.
    EXPECT_EQ(marcas(), s("11"));
    form->tvwArquivosSelecionadoHeaderClick();
    EXPECT_EQ(marcas(), s("00"));
    EXPECT_EQ(g->currentIndex().row(), 0);
}

// A click on the box itself ticks it once; the copy is offered once a period is ticked; every
// header is read whole.
TEST_F(JanelaCopiaSeguranca, CaixaDaMarcaECabecalhosInteiros)
{
    abre();
    QTableView *g = form->cxGridDBTableView1;
    EXPECT_FALSE(form->NavItemNovo->isEnabled()) << "nothing ticked";
    // Asks the style where it draws the box, so that the click hits it under whatever style is in
    // use. Without HasCheckIndicator the style would lay out no box in the cell.
    QStyleOptionViewItem opcao;
    opcao.initFrom(g->viewport());
    opcao.rect = g->visualRect(form->Modelo->index(0, TModeloPeriodosCopia::Marca));
    opcao.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect caixa = g->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opcao, g);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, caixa.center());
    EXPECT_TRUE(form->Modelo->Linhas[0].Marca);
    EXPECT_TRUE(form->NavItemNovo->isEnabled());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, caixa.center());
    EXPECT_FALSE(form->Modelo->Linhas[0].Marca);
    EXPECT_FALSE(form->NavItemNovo->isEnabled());
    // Lets pending layout work finish, so that the widths measured next are the ones on the
    // screen.
    QApplication::processEvents();
    QHeaderView *h = g->horizontalHeader();
    for (int c = 0; c < form->Modelo->columnCount(); ++c) {
        const QString t = form->Modelo->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // A hidden section reports size 0 and would fail the comparison, and a column without a
        // title has nothing to cut off.
        if (!g->isColumnHidden(c) && !t.isEmpty()) {
            EXPECT_GE(h->sectionSize(c), h->fontMetrics().horizontalAdvance(t)) << t.toStdString();
        }
    }
}

TEST_F(JanelaCopiaSeguranca, NenhumPeriodoMarcadoTerminaComSucesso)
{
    abre();
    // The action is disabled while nothing is ticked, so the handler is called directly to reach
    // this case.
    form->NavItemNovoClick();
    for (int i = 0; i < form->Modelo->rowCount(); ++i) {
        EXPECT_EQ(celula(i, TModeloPeriodosCopia::Status), s("Não selecionado"));
    }
    // The whole list is compared, so a second box, or one shown while the window opened, would
    // fail the test too.
    EXPECT_EQ(caixas, QStringList{s("Cópia(s) de segurança finalizado com sucesso.")});
    EXPECT_TRUE(QDir(QDir::fromNativeSeparators(form->edtDiretorio->text())).entryList(QDir::Files).isEmpty());
}

TEST_F(JanelaCopiaSeguranca, DoisPeriodosMarcadosUmFalhaEOsStatusDizemPorque)
{
    abre();
    const QString pasta = QDir::fromNativeSeparators(form->edtDiretorio->text());
    // The second period has no identification: its name cannot be built.
    for (TPeriodoCopia &l : form->Modelo->Linhas)
        l.Marca = true;
    form->NavItemNovoClick();
    const int a = linhaDe(movimento), b = linhaDe(9001);
    EXPECT_TRUE(celula(a, TModeloPeriodosCopia::Status).startsWith(s("Cópia de segurança realizada com sucesso em ") + QDir::toNativeSeparators(pasta) + QLatin1Char('/')))
        << celula(a, TModeloPeriodosCopia::Status).toStdString();
    EXPECT_FALSE(celula(b, TModeloPeriodosCopia::Status).isEmpty());
    EXPECT_FALSE(TModeloPeriodosCopia::statusSemErro(celula(b, TModeloPeriodosCopia::Status)))
        << celula(b, TModeloPeriodosCopia::Status).toStdString();
    // value() gives an empty string for an index outside the list, so a run that showed no box
    // fails here without reading out of range.
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Processo de criação de cópias de segurança finalizado com 1 erro."));
    // One archive for two ticked periods: the failed one must leave no .bkp behind, and its
    // failure must not stop or undo the other copy.
    EXPECT_EQ(QDir(pasta).entryList({s("*.bkp")}, QDir::Files).size(), 1);
    EXPECT_TRUE(form->NavItemNovo->isEnabled());

    // The same minute again without overwriting, the user says No: cancelled, and no error.
    setRespondedorMensagens([this](const TPedidoMensagem &p) {
        caixas << p.texto;
        return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Nao;
    });
    // A run leaves the marks as they were, so unticking the second period is enough for this run
    // to take just the first.
    form->Modelo->Linhas[size_t(b)].Marca = false;
    form->NavItemNovoClick();
    // Answering Nao is an outcome of its own: the row says so, and the closing box still reports
    // success because no error was counted.
    EXPECT_EQ(celula(a, TModeloPeriodosCopia::Status), s("Operação cancelada pelo usuário"));
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Cópia(s) de segurança finalizado com sucesso."));
}

// The system asks the program to end while the window writes the first of two archives: the
// request waits for the copy, which stops at its next table, leaves no archive nor partial and
// shows no box; the other period is not copied, and the window's close is called once.
TEST_F(JanelaCopiaSeguranca, PedidoDeEncerramentoDuranteACopiaNaoDeixaArquivoEDepoisFecha)
{
    abre();
    const QString pasta = QDir::fromNativeSeparators(form->edtDiretorio->text());
    for (TPeriodoCopia &l : form->Modelo->Linhas)
        l.Marca = true;
    TPedidoEncerramentoTeste pedido;
    // As the first of the layout's tables goes into the archive, after the internal ones.
    int entradas = 0;
    // The hook is called as each entry starts. The equality makes the request happen once: were
    // there 14 internal steps, calls 1 to 14 would pass, call 15 would ask, and a later call would
    // not ask again.
    copia->AoIniciarEntrada = [&](const QString &) {
        if (++entradas == int(TDMCopiaSeguranca::EtapasInternas().size()) + 1)
            pedido.pede();
    };
    caixas.clear();
    form->NavItemNovoClick();
    // The hook refers to locals of this test, while the data module lives on until TearDown(), so
    // it is removed as soon as the run is over.
    copia->AoIniciarEntrada = nullptr;
    // If the copy never reached the chosen entry, the checks below would say nothing about an
    // interruption, so the test stops here.
    ASSERT_TRUE(pedido.pedido());
    EXPECT_TRUE(pedido.comTrabalhoEmCurso());
    EXPECT_EQ(celula(0, TModeloPeriodosCopia::Status), s("A cópia de segurança foi interrompida: o sistema pediu o encerramento do TAVIR."));
    EXPECT_TRUE(caixas.isEmpty()) << caixas.join(s(" | ")).toStdString();
    // Hidden entries are listed too, so a partial archive under a dotted name would be seen.
    // Comparing with an empty list prints the names of whatever was left.
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(QDir(fixture->dm().Pastas().dados + s("/Temp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(pedido.fechos(), 1);
}

// A period whose largest table does not fit in the data folder's Temp (on a disk of its own) is
// refused before anything is written: its row says why, in red, and the window counts the error.
TEST_F(JanelaCopiaSeguranca, SemEspacoNaPastaTemporariaALinhaDizQuantoFalta)
{
    abre();
    const QString pasta = QDir::fromNativeSeparators(form->edtDiretorio->text());
    const QString temporaria = fixture->pastas().dados + s("/Temp");
    // Reports the two folders under different names, as two disks, with just 1024 free on the
    // temporary one. That figure comes out as the "0 MB livres" at the end of the row's message.
    copia->Disco = [&](const QString &p) {
        return p.startsWith(temporaria) ? TDMCopiaSeguranca::TDisco{s("temporaria"), 1024}
                                        : TDMCopiaSeguranca::TDisco{s("destino"), -1};
    };
    const int a = linhaDe(movimento);
    form->Modelo->Linhas[size_t(a)].Marca = true;
    form->NavItemNovoClick();
    const QString status = celula(a, TModeloPeriodosCopia::Status);
    // The amount needed depends on the size of the largest table, so the text is checked before
    // and after the number and the number itself is left open.
    EXPECT_TRUE(status.startsWith(
        s("Não há espaço livre suficiente em ") + QDir::toNativeSeparators(temporaria) +
        s(" para a cópia temporária de cada tabela da cópia de segurança: são necessários cerca de ")))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(s(" MB e há 0 MB livres."))) << status.toStdString();
    EXPECT_FALSE(TModeloPeriodosCopia::statusSemErro(status));
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Processo de criação de cópias de segurança finalizado com 1 erro."));
    EXPECT_TRUE(QDir(pasta).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(temporaria).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(form->NavItemNovo->isEnabled());
}

TEST_F(JanelaCopiaSeguranca, ALinhaDizCriandoCopiaEOProgressoSegueAsEntradas)
{
    abre();
    const int a = linhaDe(movimento), b = linhaDe(9001);
    form->Modelo->Linhas[size_t(a)].Marca = true;
    // What the window shows as entries start: the row's status, its colour, the step and the bar.
    struct Visto
    {
        QString entrada, stat, etapa;
        int valor, maximo;
        bool erro, ocupado;
    };
    std::vector<Visto> vistos;
    const QString ultima = copia->Entradas().back().Nome;
    copia->AoIniciarEntrada = [&](const QString &e) {
        // Three moments are enough: the first entry, one late among the internal tables, and the
        // last entry of all. The row's colour is judged by the same statusSemErro() that the other
        // tests use.
        if (e == s("Movimento.cds") || e == s("Contador.cds") || e == ultima)
            vistos.push_back({e, celula(a, TModeloPeriodosCopia::Status), form->lblMensagem->text(), form->Barra->value(),
                              form->Barra->maximum(), !TModeloPeriodosCopia::statusSemErro(celula(a, TModeloPeriodosCopia::Status)),
                              !form->NavItemNovo->isEnabled()});
    };
    form->NavItemNovoClick();
    // Guards the indexes 0 to 2 used below, and shows that each of the three names came up once.
    ASSERT_EQ(vistos.size(), 3u);
    for (const Visto &v : vistos) {
        SCOPED_TRACE(v.entrada.toStdString());
        EXPECT_EQ(v.stat, s("Criando cópia..."));
        EXPECT_FALSE(v.erro);
        EXPECT_TRUE(v.ocupado);
    }
    EXPECT_EQ(vistos[0].etapa, s("Criando cópia de segurança das tabelas internas..."));
    EXPECT_EQ(vistos[0].maximo, 14);
    EXPECT_EQ(vistos[0].valor, 0);
    // An entry starts with the step of the one before it on the screen.
    EXPECT_EQ(vistos[1].etapa, s("Criando cópia de PERFIL..."));
    EXPECT_EQ(vistos[1].valor, 12);
    const std::vector<TEntradaCopia> entradas = copia->Entradas();
    // While the last entry starts, the screen still names the one before it, hence size() - 2.
    EXPECT_EQ(vistos[2].etapa, s("Criando cópia de ") + entradas[entradas.size() - 2].Tabela + s("..."));
    // The layout tables have a bar of their own, which leaves 15 of the entries out. With 40
    // entries, for example, its maximum would be 25, and it would stand at 24 as the last entry
    // starts.
    EXPECT_EQ(vistos[2].maximo, int(entradas.size()) - 15);
    EXPECT_EQ(vistos[2].valor, vistos[2].maximo - 1);
    // Afterwards: the outcome, the other row not selected, the window free again.
    EXPECT_TRUE(celula(a, TModeloPeriodosCopia::Status).startsWith(s("Cópia de segurança realizada com sucesso em ")));
    EXPECT_EQ(celula(b, TModeloPeriodosCopia::Status), s("Não selecionado"));
    EXPECT_TRUE(form->NavItemNovo->isEnabled());
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Cópia(s) de segurança finalizado com sucesso."));
    // The bar stays full after the copy, not back at 0 %.
    EXPECT_GT(form->Barra->maximum(), form->Barra->minimum());
    // With a range from 0 to 0 this equality would hold without the bar ever moving, which is why
    // a real range is demanded first.
    EXPECT_EQ(form->Barra->value(), form->Barra->maximum());
    EXPECT_EQ(form->lblMensagem->text(), s("Cópia de segurança realizada com sucesso."));
}

// Leaves one row of each outcome, a copy made and a copy failed, so the picture shows both
// colours. Without TAVIR_CAPTURAS in the environment just the count of errors is checked.
TEST_F(JanelaCopiaSeguranca, CapturaDepoisDeUmaCopia)
{
    abre();
    form->Modelo->Linhas[size_t(linhaDe(movimento))].Marca = true;
    form->Modelo->Linhas[size_t(linhaDe(9001))].Marca = true;
    form->NavItemNovoClick();
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Processo de criação de cópias de segurança finalizado com 1 erro."));
    // The window as the user sees it, when asked for (a screenshot under a virtual X server).
    if (const QByteArray pasta = qgetenv("TAVIR_CAPTURAS"); !pasta.isEmpty()) {
        form->resize(1500, 420);
        form->cxGridDBTableView1->resizeColumnsToContents();
        // An invalid index clears the current cell, so that no highlight covers the colours of the
        // rows.
        form->cxGridDBTableView1->setCurrentIndex({});
        QApplication::processEvents();
        EXPECT_TRUE(form->grab().save(QString::fromLocal8Bit(pasta) + s("/copia_seguranca.png")));
    }
}

// fundo() is static and needs just a row number and a status, so there is no window or database
// here.
TEST(CoresCopiaSeguranca, FalhasEmVermelhoConformeOFundoDaLinha)
{
    struct Caso
    {
        int linha;
        const char *stat;
        QColor esperado;
    };
    // Each kind of status appears with its row parity: plain rows are white when even and pale
    // yellow when odd, while failures are red, lighter on odd rows. The last case is a message
    // with no common prefix, so a text that is not among the known good ones must count as a
    // failure.
    const Caso casos[] = {
        {0, "Aguardando...", QColor(Qt::white)},
        {1, "Aguardando...", QColor(255, 255, 221)},
        {0, "Cópia de segurança realizada com sucesso em /x/y", QColor(Qt::white)},
        {1, "Operação cancelada pelo usuário", QColor(255, 255, 221)},
        {0, "Criando cópia...", QColor(Qt::white)},
        {0, "Restaurando...", QColor(Qt::white)},
        {1, "Não selecionado", QColor(255, 255, 221)},
        {0, "Erro na compactação: \rArquivo (x) \rMensagem (disco cheio)", QColor(255, 85, 85)},
        {1, "Erro na compactação: \rArquivo (x) \rMensagem (disco cheio)", QColor(255, 117, 117)},
        {1, "O movimento 7 não foi encontrado.", QColor(255, 117, 117)},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(TModeloPeriodosCopia::fundo(c.linha, QString::fromUtf8(c.stat)), c.esperado) << c.stat << " / " << c.linha;
}

} // namespace
} // namespace tavir::test

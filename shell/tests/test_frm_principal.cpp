// The main window's first show, caption, closing question, error handler and small windows.

#include "shell/tests/janela_teste.h"
#include "forms/framework/frm_gen_form_man.h"

#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/ui/aplicacao.h"
#include "platform/ui/app_key_event.h"
#include "platform/ui/barra_status.h"
#include "platform/ui/editor_campo.h"
#include "platform/ui/ribbon.h"
#include "database/datamodules/configuracao_uf.h"
#include "shell/frm_sobre.h"
#include "shell/frm_splash.h"
#include "periods/ui/frm_contribuinte.h"
#include "webservices/ui/frm_wizard_baixar_dados_cadastrais.h"
#include "util/ini_file.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTimer>

namespace tavir::test {
namespace {

// A text that already has a dot comes back unchanged. Otherwise a dot goes in after the first
// character, so 105 becomes 1.05, and an empty text, with no first character, becomes a lone dot.
TEST(Ruf, VersaoSemPontoGanhaUmDepoisDoPrimeiroCaractere)
{
    const std::pair<const char *, const char *> casos[] = {{"1.5", "1.5"}, {"15", "1.5"}, {"105", "1.05"}, {"", "."}, {"1.00", "1.00"}};
    for (const auto &[versao, esperado] : casos) {
        SCOPED_TRACE(versao);
        EXPECT_EQ(TFrmPrincipal::formataRuf(QLatin1String(versao)), QLatin1String(esperado));
    }
}

TEST_F(Janela, LegendaComProdutoVersaoRegrasEConfiguracaoDoEstado)
{
    // The file holds 15, without a dot; the same value must turn up as 1.5 both in dm->ruf and at
    // the end of the caption.
    instalaConfigUF(QStringLiteral("15"));
    abre();
    EXPECT_EQ(janela->windowTitle(), QStringLiteral("TAVIR - TAVIR")) << "the application's title until the first show";
    janela->show();
    // Lets the events queued by show() run before the caption is compared.
    QCoreApplication::processEvents();
    const QString esperado = dm->FileInfo.ProductName() + QStringLiteral(" - ") + dm->FileInfo.FileVersion()
        + QStringLiteral(" - rgv ") + dm->Contexto()->VersaoXML + QStringLiteral(" - ruf 1.5");
    EXPECT_EQ(janela->windowTitle(), esperado);
    EXPECT_EQ(dm->ruf, QStringLiteral("1.5"));
    EXPECT_FALSE(dm->Contexto()->VersaoXML.isEmpty());
    EXPECT_TRUE(caixas.empty()) << textosCaixas().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(janela->StatusBarPrincipal->Visivel(1));
    EXPECT_FALSE(janela->StatusBarPrincipal->Visivel(2));
    EXPECT_TRUE(janela->StatusBarPrincipal->Visivel(0));

    // After an update replaced the rules the caption is built again.
    EXPECT_TRUE(janela->AtualizarRegras());
    EXPECT_EQ(janela->windowTitle(), esperado);
    // Points the module at a folder this test doesn't create. AtualizarRegras must then return
    // false and leave the caption as it was, instead of rebuilding it without rules.
    dm->DiretorioRegras = raiz + QStringLiteral("/sem_regras/");
    const QString antes = janela->windowTitle();
    EXPECT_FALSE(janela->AtualizarRegras());
    EXPECT_EQ(janela->windowTitle(), antes);
}

TEST_F(Janela, TecladoDeTerminalLigadoEnquantoAJanelaExiste)
{
    instalaConfigUF(QStringLiteral("15"));
    abre();
    // An ASSERT, because the lines below dereference the pointer and a null one would crash the
    // whole test program.
    ASSERT_NE(janela->AppKeyEvent, nullptr);
    EXPECT_EQ(janela->AppKeyEvent->objectName(), QStringLiteral("AppKeyEvent"));
    EXPECT_TRUE(janela->AppKeyEvent->Active);
    EXPECT_FALSE(janela->AppKeyEvent->PadDotToComma);
    EXPECT_EQ(TAppKeyEvent::instancia(), janela->AppKeyEvent);
    // Any window of the program: Enter moves to the next field.
    QWidget outra;
    // The two fields belong to a window that isn't a child of the main one, which shows that the
    // key handling covers the application and not just the main window.
    auto *a = new QLineEdit(&outra);
    auto *b = new QLineEdit(&outra);
    outra.show();
    a->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(a, &enter);
    // focusWidget() gives the child that last took the focus inside this window, so the check
    // works even where the platform doesn't activate the window.
    EXPECT_EQ(outra.focusWidget(), b);
    EXPECT_EQ(janela->AppKeyEvent->AppActualKey(), int(Qt::Key_Return));
    // The key handler lives as long as the window; once the window is destroyed, instancia() must
    // give null and not a dangling pointer.
    janela.reset();
    EXPECT_EQ(TAppKeyEvent::instancia(), nullptr);
}

TEST_F(Janela, SemConfigUfAvisaEEncerraDepoisDaPrimeiraExibicao)
{
    // With the file gone the version of the state's settings can't be read, which is the failure
    // this test needs.
    QFile::remove(pastas.instalacao + QStringLiteral("/config_uf.ini"));
    abre();
    bool saiu = false;
    janela->show();
    // Queued after show(), so saiu turns true only if the event loop really runs below.
    QTimer::singleShot(0, [&saiu] { saiu = true; });
    // No events were processed by the test since show(), so the box must have been raised while
    // the window was being shown.
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].titulo, QStringLiteral("Erro"));
    EXPECT_EQ(caixas[0].texto, QStringLiteral("Erros ao resgatar valor do arquivo config_uf.ini.\rDetalhamento técnico: Arquivo "
                                              "\"config_uf.ini\" não existe,  reinstale o TAVIR!"));
    EXPECT_TRUE(janela->windowTitle().endsWith(QStringLiteral(" - ruf "))) << "the remaining steps still ran";
    // The exit asked for reaches the event loop.
    int rc = -1;
    // A fallback that ends the loop with code 7 after two seconds. If the window's own exit
    // request is missing, the test fails on the code instead of hanging.
    QTimer::singleShot(2000, [] { QCoreApplication::exit(7); });
    // In Qt an exit called before the loop runs has no effect, so the window's request must still
    // be pending here to end exec() with code 0.
    rc = QCoreApplication::exec();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(saiu);
}

TEST_F(Janela, MovimentosAbertosFechamNaPrimeiraExibicao)
{
    ASSERT_TRUE(inicia());
    // The module is dropped before the rows are written, so the start made by abreEMostra is the
    // first one to see them.
    dm.reset();
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO) values (1, 1, 'F', 'N')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO) values (2, 1, 'F', 'N')"),
             // The database holds one open period at most; a blocked one is closed too.
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO) values (3, 1, 'A', 'S')")});
    abreEMostra();
    // Periods 1 and 2 were already F. Period 3 goes from A to F even though its blocked mark is S.
    EXPECT_EQ(coluna(QStringLiteral("select STATUS from MOVIMENTO order by MOVIMENTO")),
              (QStringList{QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("F")}));
    // The period dataset is back on its standard query, with every period.
    EXPECT_TRUE(dm->cdsMovimento.Active());
    EXPECT_EQ(dm->cdsMovimento.RecordCount(), 3);
    // A filter left over from the closing step would show up as a where clause and hide periods
    // from the user.
    EXPECT_FALSE(dm->cdsMovimento.CommandText().contains(QStringLiteral("where")));
}

TEST_F(Janela, FormsDeManutencaoVoltamAoPeriodoAbertoEComecamOsTitulosPelaLegenda)
{
    ASSERT_TRUE(inicia());
    dm.reset();
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO) values (1, 1, 'F', 'N')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO) values (2, 1, 'F', 'N')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO) values (3, 1, 'F', 'N')")});
    abreEMostra();
    // The list of titles starts with the main window's caption, so it has to be filled after the
    // first show has built that caption.
    EXPECT_EQ(janela->ColecaoFormularios().ControleTitulos, QStringList{janela->windowTitle()});

    // The period list goes to the open period, or to the one asked for.
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 2;
    TConfigForm entrada(&janela->ColecaoFormularios(), 900);
    TFrmGenFormMan form;
    form.setConfiguracoes(&entrada);
    // Closed on purpose, so that ReabreCdsMovimento has to open the dataset and not just move
    // within it.
    dm->cdsMovimento.Close();
    // Zero means no period was asked for, so the one in the context, 2, is taken. The next call
    // asks for 3, which wins over the context.
    form.ReabreCdsMovimento(0);
    ASSERT_TRUE(dm->cdsMovimento.Active());
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(), 2);
    form.ReabreCdsMovimento(3);
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(), 3);
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 0;
}

TEST_F(Janela, AvisoDeResolucaoSoAbaixoDe1024x768)
{
    struct Caso
    {
        QSize tela;
        const char *parametro;
        // The warning needs a screen below the limit in either dimension: 1280x720 is wide enough
        // but 48 pixels too low, while exactly 1024x768 passes. The setting is accepted in lower
        // case here, and N silences the warning even at 800x600.
        bool aviso;
    } casos[] = {{{1024, 768}, "S", false}, {{1280, 720}, "S", true}, {{800, 600}, "s", true}, {{800, 600}, "N", false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(c.tela.width()).arg(c.tela.height()).arg(QLatin1String(c.parametro)).toStdString());
        // The window goes first because it was built over *dm. Each case then gets a new module
        // and a new window, since the check belongs to the first show.
        janela.reset();
        dm.reset();
        limpaCaixas();
        ASSERT_TRUE(inicia());
        // Written before the window is shown, because the show reads this setting.
        TIniFile(ini()).WriteString(QStringLiteral("Parametros"), QStringLiteral("MensagemResolucao"), QLatin1String(c.parametro));
        auto cat = std::make_unique<CatalogoGravado>();
        janela = std::make_unique<JanelaGravada>(*dm, std::move(cat));
        // Keeps the update question of this timer from adding a second box to caixas.
        janela->TimerAplicarCor->stop();
        // Replaces the real screen size for the check, so the result doesn't depend on the machine
        // that runs the test. It must be set before show().
        janela->tela = c.tela;
        janela->show();
        QCoreApplication::processEvents();
        if (!c.aviso) {
            EXPECT_TRUE(caixas.empty()) << textosCaixas().join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_EQ(caixas.size(), 1u);
        EXPECT_EQ(caixas[0].titulo, QStringLiteral("ATENÇÃO"));
        EXPECT_EQ(caixas[0].texto, QStringLiteral("A resolução de vídeo deste computador é %1x%2 a qual difere da recomendável "
                                                  "(1024x768).\r\n Deseja que esta verificação continue sendo realizada?")
                                       .arg(c.tela.width())
                                       .arg(c.tela.height()));
        // "Não" (the recorded answer) turns the warning off for later runs.
        EXPECT_EQ(TIniFile(ini()).ReadString(QStringLiteral("Parametros"), QStringLiteral("MensagemResolucao"), QString()),
                  QStringLiteral("N"));
    }
}

// The setting asks for a recalculation at the next start. Period 1 is unblocked and period 2
// blocked, so the test can tell the marks apart: a lower-case s changes neither, a capital S marks
// period 1 alone.
TEST_F(Janela, AtualizarCalculosSoComSMaiusculo)
{
    ASSERT_TRUE(inicia());
    dm.reset();
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, EXEC_CA, MOVIMENTO_BLOQUEADO) values (1, 1, 'F', 'N', 'N')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, EXEC_CA, MOVIMENTO_BLOQUEADO) values (2, 1, 'F', 'N', 'S')")});
    // Started again just to write the setting, then dropped, so that abreEMostra goes through a
    // full start with the value in place.
    ASSERT_TRUE(inicia());
    TIniFile(ini()).WriteString(QStringLiteral("Parametros"), QStringLiteral("AtualizarCalculos"), QStringLiteral("s"));
    dm.reset();
    abreEMostra();
    EXPECT_EQ(coluna(QStringLiteral("select EXEC_CA from MOVIMENTO order by MOVIMENTO")), (QStringList{QStringLiteral("N"), QStringLiteral("N")}));
    // The value is left as it was, which shows that the lower-case letter isn't treated as a
    // request that was carried out.
    EXPECT_EQ(TIniFile(ini()).ReadString(QStringLiteral("Parametros"), QStringLiteral("AtualizarCalculos"), QString()), QStringLiteral("s"));

    janela.reset();
    dm.reset();
    ASSERT_TRUE(inicia());
    TIniFile(ini()).WriteString(QStringLiteral("Parametros"), QStringLiteral("AtualizarCalculos"), QStringLiteral("S"));
    dm.reset();
    abreEMostra();
    EXPECT_EQ(coluna(QStringLiteral("select EXEC_CA from MOVIMENTO order by MOVIMENTO")), (QStringList{QStringLiteral("S"), QStringLiteral("N")}))
        << "the blocked period keeps its mark";
    // The request is used up: with N stored, later starts don't mark the periods again.
    EXPECT_EQ(TIniFile(ini()).ReadString(QStringLiteral("Parametros"), QStringLiteral("AtualizarCalculos"), QString()), QStringLiteral("N"));
}

TEST_F(Janela, PerguntaDeSairNaoMantemAJanelaESimFechaOsMovimentos)
{
    abreEMostraComMovimentoAberto();
    // Moves the ribbon away from its first tab and hides its groups, so that the checks after the
    // refusal can see both being put back.
    janela->dxRibbon->setAbaAtiva(3);
    janela->dxRibbon->setGruposVisiveis(false);

    respostas = {TRespostaMensagem::Nao};
    // close() returns false when the window refuses the close event, which is how the answer Nao
    // reaches the caller.
    EXPECT_FALSE(janela->close());
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].titulo, QStringLiteral("Atenção"));
    EXPECT_EQ(caixas[0].texto, QStringLiteral("Tem certeza que deseja sair do TAVIR?"));
    EXPECT_EQ(caixas[0].icone, TIconeMensagem::Pergunta);
    EXPECT_TRUE(janela->isVisible());
    EXPECT_EQ(janela->dxRibbon->AbaAtiva(), 0);
    EXPECT_TRUE(janela->dxRibbon->GruposVisiveis());
    // A refused exit must not have closed the period already, so the question has to come before
    // the database is touched.
    EXPECT_EQ(coluna(QStringLiteral("select STATUS from MOVIMENTO")), QStringList{QStringLiteral("A")});

    respostas = {TRespostaMensagem::Sim};
    EXPECT_TRUE(janela->close());
    EXPECT_EQ(coluna(QStringLiteral("select STATUS from MOVIMENTO")), QStringList{QStringLiteral("F")});
}

TEST_F(Janela, FecharSemPerguntasFechaOsMovimentosSemPerguntar)
{
    abreEMostraComMovimentoAberto();

    // Skips the question but not the work behind it: the open period must still end as F.
    EXPECT_TRUE(janela->fecharSemPerguntas());
    EXPECT_TRUE(caixas.empty());
    EXPECT_FALSE(janela->isVisible());
    EXPECT_EQ(coluna(QStringLiteral("select STATUS from MOVIMENTO")), QStringList{QStringLiteral("F")});
}

TEST_F(Janela, PerguntaDeAtualizacaoMeioSegundoDepois)
{
    abreEMostra();
    // Boxes from the start are dropped, so the count below covers the timer's question alone.
    limpaCaixas();
    respostas = {TRespostaMensagem::Sim};
    janela->TimerAplicarCor->start();
    // Leaves the loop after 1.5 seconds, about three times the delay in the test's name. A timer
    // that repeated would have asked more than once by then, and the count of one box would fail.
    QTimer::singleShot(1500, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_FALSE(janela->TimerAplicarCor->isActive()) << "it fires once";
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].titulo, dm->FileInfo.ProductName());
    EXPECT_EQ(caixas[0].texto, QStringLiteral("Deseja verificar se tem atualização de versão?\r\nSe a versão do ")
                                   + dm->FileInfo.ProductName()
                                   + QStringLiteral(" estiver desatualizada e você prosseguir, poderá não conseguir transmitir o seu documento."));
    // "Sim" opened the update check.
    EXPECT_EQ(janela->dialogos, QStringList{QStringLiteral("FrmAtualizarTAVIR")});
}

// An editor bound to a field, as the data-entry forms have.
class EditorTeste : public QLineEdit, public TEditorCampo
{
public:
    // Keeps the pointer without owning the field, so the dataset must outlive the editor. The test
    // below declares the dataset first, which makes it the last to be destroyed.
    explicit EditorTeste(TField *f) : m_f(f) {}
    // Gives the error handler the way from the control to its field, whose type and name the
    // message is built from.
    TField *CampoVinculado() const override { return m_f; }

private:
    TField *m_f;
};

TEST_F(Janela, ErroNumSlotViraMensagemEOProgramaSegue)
{
    abreEMostra();
    limpaCaixas();
    TClientDataSet cds(QStringLiteral("cdsTeste"));
    cds.FieldDefs().Add(QStringLiteral("QTD"), TFieldType::ftSmallint);
    cds.FieldDefs().Add(QStringLiteral("VALOR"), TFieldType::ftFMTBcd, 2);
    cds.CreateDataSet();
    EditorTeste qtd(&cds.FieldByName(QStringLiteral("QTD")));
    EditorTeste valor(&cds.FieldByName(QStringLiteral("VALOR")));
    // A plain edit with no field behind it, used to show when the handler keeps the original text.
    QLineEdit outro;

    // Each case pairs a control with an exception. The same range error gives a message with the
    // field's limit on a bound editor, but its own text under the title Erro on a plain one. A
    // conversion error gets the filling-in title on any of these controls' terms: its own text is
    // kept, with no field needed.
    struct Caso
    {
        const char *nome;
        QObject *sender;
        std::function<void()> erro;
        const char16_t *titulo;
        const char16_t *texto;
    } casos[] = {
        {"faixa num editor de inteiro pequeno", &qtd,
         [] { throw EDatabaseError(QStringLiteral("40000 não é um valor válido para o campo 'QTD'")); },
         u"Erro de preenchimento", u"QTD permite o valor máximo de 32767"},
        {"faixa permitida num editor BCD", &valor,
         [] { throw EDatabaseError(QStringLiteral("A faixa permitida is de 0 a 1 para o campo 'VALOR'.")); },
         u"Erro de preenchimento", u"VALOR permite o valor máximo de 99.999.999.999,99"},
        {"mesmo erro noutro controle", &outro,
         [] { throw EDatabaseError(QStringLiteral("40000 não é um valor válido para o campo 'QTD'")); }, u"Erro",
         u"40000 não é um valor válido para o campo 'QTD'"},
        {"inteiro inválido", &outro, [] { throw EConvertError(QStringLiteral("'x' não é um inteiro válido")); },
         u"Erro de preenchimento", u"'x' não é um inteiro válido"},
        {"qualquer outro", &outro, [] { throw std::runtime_error("falhou"); }, u"Erro", u"falhou"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        limpaCaixas();
        QPushButton botao;
        // The error is charged to c.sender, not to the button that was clicked. protegido has to
        // catch it before it leaves the slot, since Qt doesn't support exceptions passing through
        // its signal delivery.
        QObject::connect(&botao, &QPushButton::clicked, &botao, protegido(c.sender, c.erro));
        botao.click();
        ASSERT_EQ(caixas.size(), 1u);
        EXPECT_EQ(caixas[0].titulo, QString::fromUtf16(c.titulo));
        EXPECT_EQ(caixas[0].texto, QString::fromUtf16(c.texto));
        EXPECT_EQ(caixas[0].icone, TIconeMensagem::Erro);
    }

    // An error inside an event handler, and the window still answers afterwards.
    limpaCaixas();
    // No protegido around this one: the exception leaves the callback, and the box must come from
    // the handling around event delivery.
    QTimer::singleShot(0, janela.get(), [] { throw EInOutError(QStringLiteral("Disco cheio")); });
    QCoreApplication::processEvents();
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, QStringLiteral("Disco cheio"));
    // A real click after the errors, to check that the window still dispatches commands.
    janela->botao(QStringLiteral("btnCopia"))->click();
    EXPECT_EQ(catalogo->aberturas.back(), (Abertura{248, 0}));
}

TEST_F(Janela, SplashESobreComAsVersoes)
{
    abreEMostra();
    TFileVersionInformation versao = dm->FileInfo;
    TfrmSplash splash(versao);
    EXPECT_EQ(splash.windowTitle(), versao.ProductName());
    EXPECT_EQ(splash.Status(), QStringLiteral("Inicializando..."));
    EXPECT_EQ(splash.size(), QSize(375, 230));
    // The prefix depends on the build that runs the test, so it is worked out from the same
    // version data the windows receive. The || binds tighter than the ?:, so either flag selects
    // PreRelease.
    const QString prefixo = versao.DebugBuild() || versao.PreRelease() ? QStringLiteral("PreRelease ") : QStringLiteral("Versão ");
    EXPECT_EQ(splash.lblVersao->text(), prefixo + versao.FileVersion());
    splash.setStatus(QStringLiteral("Carregando contexto..."));
    EXPECT_EQ(splash.Status(), QStringLiteral("Carregando contexto..."));

    // The site is passed without a scheme, and enderecoSite() must put http in front of it.
    TfrmSobre sobre(versao, QStringLiteral("2.05"), QStringLiteral("1.5"), QStringLiteral("www.exemplo.gov.br"));
    EXPECT_EQ(sobre.lblVersao->text(), prefixo + versao.FileVersion());
    EXPECT_EQ(sobre.lblRegras->text(), QStringLiteral("rgv 2.05"));
    EXPECT_EQ(sobre.lblRegraUF->text(), QStringLiteral("ruf 1.5"));
    EXPECT_EQ(sobre.enderecoSite(), QStringLiteral("http://www.exemplo.gov.br"));

    janela->actSobreExecute();
    EXPECT_EQ(janela->dialogos, QStringList{QStringLiteral("frmSobre")});
}

TEST_F(Janela, SplashSaiDaFrenteEnquantoUmaCaixaDoInicioEstaAberta)
{
    TFileVersionInformation versao;
    TfrmSplash splash(versao);
    splash.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(splash.isVisible());
    // A question of the start-up, then a second one opened over it: the splash stays away until
    // the last one closes.
    bool escondidaNaPrimeira = false, escondidaNaSegunda = false, escondidaAposSegunda = false;
    // The flags above start as false, so a callback that doesn't run makes the test fail. The
    // dialogs are declared before the timers that use them as context, which ties each callback to
    // a living dialog.
    QDialog primeira, segunda;
    // This runs inside the loop of primeira, about 50 ms after it opens. It schedules the steps
    // for segunda and then blocks in segunda.exec(), so the two modal loops are nested.
    QTimer::singleShot(50, &primeira, [&] {
        escondidaNaPrimeira = !splash.isVisible();
        QTimer::singleShot(50, &segunda, [&] {
            escondidaNaSegunda = !splash.isVisible();
            segunda.accept();
            // Set while segunda is closing and due 20 ms later, when primeira is the one box still
            // open. The splash must remain hidden at that point.
            QTimer::singleShot(20, &primeira, [&] {
                escondidaAposSegunda = !splash.isVisible();
                primeira.accept();
            });
        });
        segunda.exec();
    });
    // Returns only after the innermost callback accepts primeira, so the locals captured by
    // reference are still alive in every callback.
    primeira.exec();
    QCoreApplication::processEvents();
    EXPECT_TRUE(escondidaNaPrimeira);
    EXPECT_TRUE(escondidaNaSegunda);
    EXPECT_TRUE(escondidaAposSegunda);
    EXPECT_TRUE(splash.isVisible()) << "back once every box closed";
    // A plain window (the main window's) does not send it away.
    QWidget outra;
    outra.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(splash.isVisible());
}

TEST_F(Janela, SplashMostraOProgressoSoDaCopiaQueInicia)
{
    QStringList progresso;
    // Builds a complete module whose controller is stored in the caller's variable, because the
    // module is created over it. Messages and progress go to lists that both copies share.
    const auto novo = [this, &progresso](std::unique_ptr<TDMControleBaseDados> &c) {
        c = std::make_unique<TDMControleBaseDados>();
        auto d = std::make_unique<TDM>(*c, pastas);
        d->OnMensagem = [this](TTipoMensagem t, const QString &texto) { mensagens.emplace_back(t, texto); };
        d->OnPergunta = [](const QString &) { return true; };
        d->OnProgresso = [&progresso](const QString &t) { progresso.append(t); };
        return d;
    };
    // Declared before the modules, so the controllers are destroyed after the modules built over
    // them.
    std::unique_ptr<TDMControleBaseDados> c1, c2;
    std::unique_ptr<TDM> primeira = novo(c1);
    ASSERT_TRUE(primeira->DataModuleCreate());
    EXPECT_EQ(progresso, (QStringList{QStringLiteral("Inicializando..."), QStringLiteral("Carregando contexto...")}));

    // A second copy leaves before the splash would show.
    progresso.clear();
    std::unique_ptr<TDM> segunda = novo(c2);
    // The first copy is still alive at this point, which is what makes this start fail.
    EXPECT_FALSE(segunda->DataModuleCreate());
    EXPECT_TRUE(progresso.isEmpty());
    EXPECT_EQ(textos(TTipoMensagem::Mensagem), QStringList{QStringLiteral("Você está tentando iniciar o TAVIR, mas o programa está aberto.")});
    segunda.reset();
    primeira.reset();
}

TEST_F(Janela, FormDeManutencaoCaiNaAreaDeDadosAtualDaJanela)
{
    abreEMostra();
    // Read from the style, because the frame width enters the expected form width below and
    // differs between styles.
    const int borda = janela->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const struct
    {
        QPoint posicao;
        QSize tamanho;
    } casos[] = {{{0, 0}, {1428, 746}}, {{120, 80}, {1100, 700}}, {{40, 30}, {900, 650}}};
    for (const auto &c : casos) {
        // Both position and size change in each case, so a rectangle remembered from the previous
        // case would be noticed.
        janela->move(c.posicao);
        janela->resize(c.tamanho);
        QCoreApplication::processEvents();
        const QPoint topo = janela->pnlGenerico->mapToGlobal(QPoint(0, 0));
        const QSize area = janela->pnlGenerico->size();
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(topo.x()).arg(topo.y()).arg(area.width()).arg(area.height()).toStdString());

        // The rectangle follows the window: its right edge 10 pixels inside the panel's.
        const TAreaFormDados a = janela->AjustaForm(TFrmPrincipal::TTipoForm::tfFormDados);
        EXPECT_EQ(a.Generico, QRect(topo, area));
        const TRetanguloForm r = retanguloFormDados();
        // Both sides are built from two corner points, so QRect's inclusive right and bottom edges
        // cancel out. With a panel at x 120 and 1000 wide, the expected right edge is 120 + 1000 -
        // 10 = 1110.
        EXPECT_EQ(QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom)), QRect(topo, QPoint(topo.x() + area.width() - 10, topo.y() + area.height())));

        TConfigForm entrada(&janela->ColecaoFormularios(), 900);
        entrada.NomeCDS = QStringLiteral("cdsContribuinte");
        TFrmGenFormMan form;
        form.setConfiguracoes(&entrada);
        form.FDeixarCDSAberto = true;
        form.show();
        // The window system may apply the move late, so this waits up to 50 rounds of at most 20
        // ms each. Running out of rounds isn't an error here; the geometry check below decides.
        for (int i = 0; i < 50 && form.pos() != topo; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // With an area of 1000x600, a frame of 1 and a status bar 22 high, the form must measure
        // 1000 + 2 - 5 = 997 by 600 + 22 - 20 = 602.
        EXPECT_EQ(form.geometry(), QRect(topo, QSize(area.width() + 2 * borda - 5,
                                                     area.height() + janela->StatusBarPrincipal->height() - 20)));
        form.close();
    }
    // The menu rectangle is never used.
    const TAreaFormDados menu = janela->AjustaForm(TFrmPrincipal::TTipoForm::tfFormMenu);
    EXPECT_FALSE(menu.Generico.isValid());
}

TEST_F(Janela, MecanismoDeIdentificacaoDaConfiguracaoDoEstado)
{
    const QString arquivo = pastas.instalacao + QStringLiteral("/config_uf.ini");
    escreveArquivo(arquivo, QByteArrayLiteral("[VERSAO]\r\nCONFIG_UF=1.00\r\n[DV]\r\nMECANISMO_IDENTIFICACAO=l\r\n"
                                              "MECANISMO_IDENTIFICACAO_GNRE=C\r\n[BA]\r\nMECANISMO_IDENTIFICACAO_GNRE=L\r\n"
                                              "[SP]\r\nMECANISMO_IDENTIFICACAO=C\r\n"));
    // The text is written plain and put through cifraArquivo before the setting is read, as in the
    // other tests that write this file themselves.
    cifraArquivo(arquivo);
    // The GNRE key of a state is another setting: a state with only that key takes no login.
    const std::pair<const char *, const char *> casos[] = {{"DV", "L"}, {"sp", "C"}, {"BA", "N"}, {"AM", "N"}};
    for (const auto &[uf, mecanismo] : casos)
        EXPECT_EQ(mecanismoIdentificacao(pastas, QLatin1String(uf)), QLatin1String(mecanismo)) << uf;
}

TEST_F(Janela, MecanismoDeTransmissaoDaConfiguracaoDoEstadoNoModuloDeDados)
{
    const QString arquivo = pastas.instalacao + QStringLiteral("/config_uf.ini");
    escreveArquivo(arquivo, QByteArrayLiteral("[VERSAO]\r\nCONFIG_UF=1.00\r\n[DV]\r\nMECANISMO_TRANSMISSAO=t\r\n"
                                              "[BA]\r\nMECANISMO_TRANSMISSAO=W\r\n[PE]\r\nMECANISMO_TRANSMISSAO=\r\n"));
    cifraArquivo(arquivo);
    // Absent or empty: by web service.
    const std::pair<const char *, const char *> casos[] = {{"DV", "T"}, {"dv", "T"}, {"BA", "W"}, {"PE", "W"}, {"AM", "W"}};
    for (const auto &[uf, mecanismo] : casos)
        EXPECT_EQ(mecanismoTransmissao(pastas, QLatin1String(uf)), QLatin1String(mecanismo)) << uf;
}

TEST_F(Janela, MecanismoGNREDaConfiguracaoDoEstado)
{
    const QString arquivo = pastas.instalacao + QStringLiteral("/config_uf.ini");
    escreveArquivo(arquivo, QByteArrayLiteral("[VERSAO]\r\nCONFIG_UF=1.00\r\n[DV]\r\nMECANISMO_IDENTIFICACAO_GNRE=c\r\n"
                                              "[BA]\r\nMECANISMO_IDENTIFICACAO_GNRE=N\r\n[PE]\r\nMECANISMO_IDENTIFICACAO_GNRE=Login\r\n"
                                              "[SP]\r\nMECANISMO_TRANSMISSAO=W\r\n"));
    cifraArquivo(arquivo);
    // Just the first letter of the value counts, in upper case: Login gives L and c gives C. SP
    // has a section, but with another key, so it gives N like AM.
    const std::pair<const char *, const char *> casos[] = {
        {"DV", "C"}, {"BA", "N"}, {"PE", "L"}, {"ba", "N"},
        // A state without the key, or without a section, issues no guide.
        {"SP", "N"}, {"AM", "N"}};
    for (const auto &[uf, mecanismo] : casos)
        EXPECT_EQ(mecanismoIdentificacaoGNRE(pastas, QLatin1String(uf)), QLatin1String(mecanismo)) << uf;
    // A missing file is not the same as a missing key: the call must throw, not answer N, or a
    // broken installation would look like a state that issues no guide.
    QFile::remove(arquivo);
    try {
        mecanismoIdentificacaoGNRE(pastas, QStringLiteral("DV"));
        ADD_FAILURE() << "no error without the file";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Arquivo \"config_uf.ini\" não existe,  reinstale o TAVIR!"));
    }
}

// "Baixar dados cadastrais": the assistant's reply opens the taxpayer register with a new taxpayer
// filled from it; a cancelled assistant or a refused query opens nothing.
TEST_F(Janela, DadosCadastraisBaixadosAbremOCadastro)
{
    abreEMostra();
    struct Caso
    {
        const char *nome;
        bool cancelado, erro;
    };
    // The three cases receive this same valid reply, so the flags alone decide whether the
    // register opens. It carries no state, which has to come from the assistant's UFContribuinte.
    const QString resposta = QStringLiteral(
        "<corpo><retorno><cod>0</cod><msg>OK</msg></retorno><contribuinte><nomeEmpr>Mercearia Boa Vista Ltda</nomeEmpr>"
        "<cnpj>11222333000181</cnpj><ie>240000048</ie></contribuinte>"
        "<contabilista><nome>Escritório Contábil</nome><crc>AL-123</crc></contabilista></corpo>");
    QStringList preenchidos;
    // Takes the place of the user in the forms the catalogue opens: shows the form, reads the
    // datasets it has filled and closes it.
    catalogo->aoExecutar = [&](QWidget &f) {
        f.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (qobject_cast<TfrmContribuinte *>(&f)) {
            const auto v = [this](const char *c) { return dm->cdsContribuinte.FieldByName(QLatin1String(c)).AsString(); };
            preenchidos << v("NOME_EMPR") + QLatin1Char('|') + v("IE") + QLatin1Char('|') + v("CNPJ") + QLatin1Char('|') + v("UF") +
                               QLatin1Char('|') + dm->cdsContador.FieldByName(QStringLiteral("NOME")).AsString();
            // The datasets belong to the module and outlive the form, so the pending insert is
            // cancelled before the form closes. Nothing is saved by this test.
            if (dm->cdsContribuinte.State() == TDataSetState::dsInsert)
                dm->cdsContribuinte.Cancel();
            if (dm->cdsContador.State() != TDataSetState::dsBrowse)
                dm->cdsContador.Cancel();
        }
        f.close();
    };
    for (const Caso &c : {Caso{"cancelado", true, false}, Caso{"recusado", false, true}, Caso{"baixado", false, false}}) {
        SCOPED_TRACE(c.nome);
        catalogo->aberturas.clear();
        // Acts as the user's pass through the assistant by setting its results. It holds c by
        // reference, which works because the click below runs it within the same turn of the loop.
        janela->aoExecutarModal = [&](QDialog &d) {
            auto *w = qobject_cast<TfrmWizardBaixarDadosCadastrais *>(&d);
            // An ASSERT inside a lambda leaves just the lambda, so the checks after the click
            // still run.
            ASSERT_NE(w, nullptr);
            w->UFContribuinte = QStringLiteral("AL");
            w->retornoDadosCadastraisXML = resposta;
            w->flgWizardCancelado = c.cancelado;
            w->flgErroNaConsulta = c.erro;
        };
        janela->findChild<QToolButton *>(QStringLiteral("btnBaixarDadosCadastrais"))->click();
        const bool abre = !c.cancelado && !c.erro;
        // The expected list is empty for the cancelled and the refused case; an opening left from
        // another case can't hide there, as the list is cleared on each turn.
        const std::vector<Abertura> esperadas = abre ? std::vector<Abertura>{{1, 0}} : std::vector<Abertura>{};
        EXPECT_EQ(catalogo->aberturas, esperadas) << textosCaixas().join(QStringLiteral(" / ")).toStdString();
    }
    EXPECT_EQ(janela->dialogos.last(), QStringLiteral("frmWizardBaixarDadosCadastrais"));
    // A single entry for three runs shows that the register was filled once. The fourth value, AL,
    // is the state set on the assistant, and the last one comes from the accountant's dataset.
    EXPECT_EQ(preenchidos, QStringList{QStringLiteral("Mercearia Boa Vista Ltda|240000048|11222333000181|AL|Escritório Contábil")});
}

} // namespace
} // namespace tavir::test

// The program's catalogue over the test layout: its entries, its period checks, the menu screens
// and the questions-and-answers screen.

#include "shell/tests/janela_teste.h"

#include "forms/framework/frm_gen_form_man.h"
#include "forms/framework/msg_espera.h"
#include "layout/registro_zet.h"
#include "platform/ui/ribbon.h"
#include "reports/apuracao/ui/rpt_ipi_livro_apuracao.h"
#include "shell/catalogo_formularios.h"
#include "shell/frm_faq.h"
#include "shell/menus.h"
#include "util/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace tavir::test {
namespace {

// Reads the expected catalogue dump, one entry per line, skipping blank lines and those starting
// with '#'. The path hangs on the TAVIR_SOURCE_DIR environment variable; if the file does not
// open, the EXPECT records it and the list comes back empty, which the size check of the caller
// then stops on.
QStringList linhasEsperadas()
{
    QFile f(qEnvironmentVariable("TAVIR_SOURCE_DIR") + QStringLiteral("/shell/tests/catalogo_esperado.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList out;
    for (const QString &l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!l.isEmpty() && !l.startsWith(QLatin1Char('#')))
            out.append(l);
    return out;
}

// Compares the dump with the expected file position by position, so an entry that moves fails just
// as one that changes. A deliberate change to the catalogue has to be made in
// catalogo_esperado.txt at the same place.
TEST_F(Janela, CatalogoRegistraAsEntradasNaOrdemDaTabela)
{
    abre();
    const QStringList esperadas = linhasEsperadas();
    const QStringList despejo = despejoCatalogo(*catalogo);
    // Both sizes are asserted, not merely expected, because the loop indexes the two lists with
    // the same i.
    ASSERT_EQ(esperadas.size(), 343);
    ASSERT_EQ(despejo.size(), esperadas.size());
    for (int i = 0; i < esperadas.size(); ++i) {
        SCOPED_TRACE(esperadas[i].toStdString());
        const QStringList e = esperadas[i].split(QLatin1Char('|'));
        QStringList d = despejo[i].split(QLatin1Char('|'));
        // Field 3 holds the obligations. The word "rec" there says they depend on the layout, so
        // they are computed here instead of being written in the file.
        if (e[3] == QLatin1String("rec")) {
            // Obligations from the layout: what the add handler gives for the first record.
            TConfigForm referencia(nullptr);
            referencia.TiposRegistro = {e[2].split(QLatin1Char(',')).front()};
            // If the layout lacks the record, the reference keeps the obligations of a fresh
            // TConfigForm and the entry must match those.
            if (dm->Contexto()->Registros().getByIdRegistro(referencia.TiposRegistro.front()))
                janela->AddForm(*catalogo, referencia);
            EXPECT_EQ(catalogo->Entradas()[static_cast<size_t>(i)]->Obrigatoriedades, referencia.Obrigatoriedades);
            // The real obligations were compared just above; writing the marker over them lets the
            // whole-line comparison below check the remaining fields.
            d[3] = QStringLiteral("rec");
        }
        EXPECT_EQ(d.join(QLatin1Char('|')), esperadas[i]);
    }
}

// Spot checks on what the flat dump comparison does not make obvious: which entry a code resolves
// to, how tabs hang on their parent, and when a filter text is active.
TEST_F(Janela, CatalogoResolveRepetidosEAbasParaOPrimeiro)
{
    abre();
    EXPECT_EQ(catalogo->ResgataForm(85)->TituloForm, QStringLiteral("ISS - Saldos Apurados"));
    // Child forms use fractional codes next to their parent's, so 56.01 is looked up as a number
    // in its own right.
    const TConfigForm *ajuste = catalogo->ResgataForm(56.01);
    EXPECT_TRUE(ajuste->EhFormFilho);
    EXPECT_TRUE(ajuste->MostrarObs);
    EXPECT_FALSE(ajuste->ControlaFiltrosMemData);
    // The code 56.02 resolves to an entry, but one without a title.
    EXPECT_EQ(catalogo->ResgataForm(56.02)->TituloForm, QString());

    // Tabs: the same tab in two positions, a tab of at most one row, an occurrence from the layout.
    const TConfigForm *caldrim = catalogo->ResgataForm(82);
    // Asserted because the lines below index Filhos up to 3.
    ASSERT_EQ(caldrim->QtdFilhos, 4);
    EXPECT_EQ(caldrim->Filhos[0].Sequencial, 4);
    EXPECT_EQ(caldrim->Filhos[3].NumeroFormFilho, 82.004);
    EXPECT_EQ(caldrim->Filhos[1].NomeCdsFilho, QString());
    const TConfigForm *contribuinte = catalogo->ResgataForm(1);
    ASSERT_EQ(contribuinte->QtdFilhos, 2);
    EXPECT_EQ(contribuinte->Filhos[1].Cardinalidade, QStringLiteral("1"));
    EXPECT_EQ(contribuinte->ItensChamadas, QStringList{QStringLiteral("actContribuinteCadastrados")});
    const TConfigForm *participante = catalogo->ResgataForm(20);
    ASSERT_EQ(participante->QtdFilhos, 1);
    const TRegistroZET *r0180 = dm->Contexto()->Registros().getByIdRegistro(QStringLiteral("0180"));
    // The expected occurrence is read from the loaded layout, and is empty when that layout has no
    // record 0180, so the test does not tie itself to one layout.
    EXPECT_EQ(participante->Filhos[0].Cardinalidade, r0180 ? QString(r0180->Ocorrencia()) : QString());
    EXPECT_EQ(catalogo->ResgataForm(257)->QtdFilhos, 7);

    // Filters, with and without TemFiltro.
    EXPECT_TRUE(catalogo->ResgataForm(269)->TemFiltro);
    EXPECT_EQ(catalogo->ResgataForm(269)->Filtros, QStringLiteral("T301_IND_CONV = 'S'"));
    // Entry 35 carries a filter text while TemFiltro is false, so a filled Filtros does not by
    // itself mean that the entry is flagged as filtered.
    EXPECT_FALSE(catalogo->ResgataForm(35)->TemFiltro);
    EXPECT_FALSE(catalogo->ResgataForm(35)->Filtros.isEmpty());
    EXPECT_EQ(catalogo->ResgataForm(20.01)->CamposRelacao, (QStringList{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL")}));
    // The trailing space belongs to the title and must survive edits to the catalogue.
    EXPECT_EQ(catalogo->ResgataForm(124)->TituloForm, QStringLiteral("Menu Carregar arquivo-texto "));
}

// Entry 254 ("Encerrar \ Gerar GNRE") has its window.
TEST(CatalogoClasses, GuiasGNRE)
{
    // A bare collection needs no window or data module. The check before registering shows that
    // the class comes from registraClassesForms and not from the constructor.
    TColecaoForms colecao;
    EXPECT_FALSE(colecao.classeRegistrada(QStringLiteral("TFrmGerarGNRE")));
    registraClassesForms(colecao);
    EXPECT_TRUE(colecao.classeRegistrada(QStringLiteral("TFrmGerarGNRE")));
}

TEST_F(Janela, AbrirFormSemPeriodoAvisaENaoAbre)
{
    abre();
    // A Movimento of -1 stands for no open period.
    dm->ContextoAplicacao()->DadosMovimento().Movimento = -1;
    // Opening the window may have recorded boxes of its own; without clearing them the count below
    // would not belong to this opening alone.
    limpaCaixas();
    catalogo->telas.clear();
    catalogo->AbrirForm(20, 0, nullptr, janela.get());
    // Unlike the refusal of a blocked period, this one returns normally, so callers get no
    // exception to tell them that the form did not open.
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, QStringLiteral("Para executar esta ação é necessário abrir uma escrituração."));
    EXPECT_EQ(caixas[0].icone, TIconeMensagem::Informacao);
    EXPECT_TRUE(catalogo->telas.isEmpty());

    // An entry that needs no period opens: the read-capsule form.
    limpaCaixas();
    catalogo->AbrirForm(274, 0, nullptr, janela.get());
    EXPECT_TRUE(caixas.empty());
    EXPECT_EQ(catalogo->telas, QStringList{QStringLiteral("Ler Arquivo TAVIR")});
}

// Tries the same entry blocked and unblocked, then an entry that does not care. The state is set
// straight in the application context, with no dataset moved to the period.
TEST_F(Janela, PeriodoBloqueadoRecusaOQuePedeDesbloqueado)
{
    abre();
    TDadosMovimento &mov = dm->ContextoAplicacao()->DadosMovimento();
    mov.Movimento = 4;
    mov.MovimentoBloqueado = true;
    limpaCaixas();
    catalogo->telas.clear();
    // 17 (generate the document) needs an unblocked period: a warning and a silent abort.
    EXPECT_THROW(catalogo->AbrirForm(17, 0, nullptr, janela.get()), EAbort);
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].icone, TIconeMensagem::Aviso);
    // Just the two ends of the text are compared. Its line breaks are lone carriage returns, which
    // the comparison takes literally.
    EXPECT_TRUE(caixas[0].texto.startsWith(QStringLiteral("Este Movimento está bloqueado, você está tentando gerar\rum movimento")));
    EXPECT_TRUE(caixas[0].texto.endsWith(QStringLiteral("\"Iniciar/Fechar\".\r")));
    EXPECT_TRUE(catalogo->telas.isEmpty());

    // Unblocked, it opens; an entry without the demand opens on the blocked period too.
    limpaCaixas();
    mov.MovimentoBloqueado = false;
    catalogo->AbrirForm(17, 0, nullptr, janela.get());
    mov.MovimentoBloqueado = true;
    catalogo->AbrirForm(18, 0, nullptr, janela.get());
    EXPECT_TRUE(caixas.empty());
    // Two screens are the sum of both openings, since telas was empty after the refusal and is not
    // cleared between them.
    EXPECT_EQ(catalogo->telas.size(), 2);
}

TEST_F(Janela, Entrada113AbreOLivroDaApuracaoDoIPIDepoisDosCalculos)
{
    abre();
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 4;
    limpaCaixas();
    QStringList passos;
    // Stands in for running the form, so the widget can be examined without being executed. A
    // widget of another class is logged by its class name, which makes a wrong opening readable in
    // the failure.
    catalogo->aoExecutar = [&](QWidget &w) {
        auto *livro = qobject_cast<TrptIPILivroApuracao *>(&w);
        passos << (livro ? QStringLiteral("livro") : QString::fromLatin1(w.metaObject()->className()));
        if (livro) {
            // The maximised state has to be in place before the form is run, as the hook is called
            // at that point.
            EXPECT_TRUE(livro->windowState() & Qt::WindowMaximized);
        }
    };
    // The automatic calculations run first; when they give up, the book does not open.
    for (bool calcula : {true, false}) {
        SCOPED_TRACE(calcula);
        passos.clear();
        catalogo->telas.clear();
        // Replaces the calculations installed by the main window. The lambda captures the loop
        // variable by reference, so it is installed anew on each pass and must not be called after
        // the loop.
        catalogo->ExecutaCalculosAutomaticos = [&] {
            passos << QStringLiteral("cálculos");
            return calcula;
        };
        catalogo->AbrirForm(113, 0, nullptr, janela.get());
        // Comparing the whole list checks order and number at once: true gives calculations then
        // book, false gives the calculations alone.
        EXPECT_EQ(passos, calcula ? QStringList({QStringLiteral("cálculos"), QStringLiteral("livro")})
                                  : QStringList{QStringLiteral("cálculos")});
        EXPECT_EQ(catalogo->telas,
                  calcula ? QStringList{QStringLiteral("IPI - Livro Registro de Apuração")} : QStringList());
    }
    // The replacement shows nothing, so a box here would come from the opening itself; giving up
    // must not add a message.
    EXPECT_TRUE(caixas.empty()) << textosCaixas().join(QLatin1Char('\n')).toStdString();
    const TConfigForm *e = catalogo->ResgataForm(113);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FormClass, QStringLiteral("TrptIPILivroApuracao"));
    EXPECT_EQ(e->NomeCDS, QStringLiteral("cdsIPIPeriodoApuracao"));
    EXPECT_TRUE(e->ExecCalculosAutomaticosAntesAbrir);
}

// The main window gives its catalogue the program's automatic calculations, which the entries
// that ask for them run before opening: over this fixture's period (whose records do not
// validate) they run, say why they gave up and keep the entry closed; still pending after.
TEST_F(Janela, AJanelaDaAoCatalogoOsCalculosAutomaticos)
{
    abre();
    // Asserted because the test goes on to call it, which needs a function to be installed.
    ASSERT_TRUE(bool(catalogo->ExecutaCalculosAutomaticos));
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 4;
    // 'S' marks the calculations as due. After they give up the mark must still be 'S', otherwise
    // entry 113 below could open on figures that were not calculated.
    dm->ContextoAplicacao()->DadosMovimento().setExecutaCalculoAutomatico(QLatin1Char('S'));
    limpaCaixas();
    EXPECT_FALSE(catalogo->ExecutaCalculosAutomaticos());
    EXPECT_EQ(dm->ContextoAplicacao()->DadosMovimento().ExecutaCalculoAutomatico(), QLatin1Char('S'));
    EXPECT_TRUE(textosCaixas().join(QLatin1Char('\n')).contains(QStringLiteral("Há inconsistências nos dados para geração dos cálculos automáticos")))
        << textosCaixas().join(QLatin1Char('\n')).toStdString();
    catalogo->telas.clear();
    // Opens through the catalogue this time, to show that the false result really keeps the screen
    // from running.
    catalogo->AbrirForm(113, 0, nullptr, janela.get());
    EXPECT_TRUE(catalogo->telas.isEmpty()) << catalogo->telas.join(QLatin1Char(',')).toStdString();
}

//! The menu screen docked by the catalogue for entry pId.
TfrmMenu *menuDocado(TColecaoForms &c, double pId)
{
    TConfigForm *e = c.ResgataForm(pId);
    return e ? qobject_cast<TfrmMenu *>(e->Form.data()) : nullptr;
}

// Takes one docked menu through a chain of states: no period, two obligations, a reduced profile,
// a click and its destruction. Each stage starts from what the previous one left, so the order of
// the blocks matters.
TEST_F(Janela, MenuDeEscrituracaoComItensERetituloPelaObrigatoriedade)
{
    abre();
    TDadosMovimento &mov = dm->ContextoAplicacao()->DadosMovimento();
    mov.Movimento = -1;
    // Every code of the screen passes, so only the retitling changes what it shows.
    catalogo->IdsFormulariosPerfil = {QStringLiteral("207"), QStringLiteral("209"), QStringLiteral("210"), QStringLiteral("103"),
                                      QStringLiteral("202"), QStringLiteral("213"), QStringLiteral("214"), QStringLiteral("215"),
                                      QStringLiteral("208"), QStringLiteral("73"),  QStringLiteral("108"), QStringLiteral("23")};
    catalogo->AbrirForm(205, 0, nullptr, janela.get());
    TfrmMenu *m = menuDocado(*catalogo, 205);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(janela->PaineisMenu().contains(m->pnlBackground));
    EXPECT_EQ(m->lblTitulo->text(), QStringLiteral("Escrituração")) << "no period: nothing changes";
    EXPECT_EQ(m->NavBars[0]->Caption(), QStringLiteral("Lançamentos Apuração"));
    EXPECT_EQ(m->Listas[0]->captions(), (QStringList{QStringLiteral("Entradas e Aquisições"), QStringLiteral("Saídas e Prestações"),
                                                     QStringLiteral("Resultados do ICMS")}));
    EXPECT_EQ(m->Listas[3]->captions(),
              (QStringList{QStringLiteral("Inventário"), QStringLiteral("Veículo"), QStringLiteral("Cadastro de Bombas"),
                           QStringLiteral("Movimentação de Combustível"), QStringLiteral("Impressão de Documentos")}));
    EXPECT_EQ(m->Listas[6]->count(), 4);
    EXPECT_EQ(m->Listas[8]->captions(), QStringList{QStringLiteral("Observações")});
    // isHidden tells whether the bar itself was hidden. The window is not shown in this test, so
    // isVisible would be false for all the bars and prove nothing.
    EXPECT_TRUE(m->NavBars[1]->isHidden()) << "a list the screen does not fill stays hidden";

    mov.Movimento = 4;
    mov.Obrigatoriedade = QLatin1Char('D');
    catalogo->AbrirForm(205, 0, nullptr, janela.get());
    // The same pointer shows that reopening updates the existing screen, which is why m stays
    // usable in the checks that follow.
    EXPECT_EQ(menuDocado(*catalogo, 205), m) << "the docked screen is reused";
    EXPECT_EQ(m->lblTitulo->text(), QStringLiteral("Escrituração do ICMS"));
    // Position 2 is the item that read "Resultados do ICMS" before; its caption changes while its
    // place in the list stays.
    EXPECT_EQ(m->Listas[0]->item(2)->Caption, QStringLiteral("Resultados (ICMS / IPI)"));
    EXPECT_EQ(m->Listas[6]->item(0)->Caption, QStringLiteral("Informações do ICMS"));

    mov.Obrigatoriedade = QLatin1Char('N');
    catalogo->AbrirForm(205, 0, nullptr, janela.get());
    // The trailing space is part of the title shown for this obligation.
    EXPECT_EQ(m->lblTitulo->text(), QStringLiteral("Escrituração do Registro de Veículos "));
    EXPECT_EQ(m->NavBars[3]->Caption(), QStringLiteral("Veículos"));

    // A profile that drops a code deletes its items; an emptied group hides.
    catalogo->IdsFormulariosPerfil.removeAll(QStringLiteral("23"));
    // The profile is applied again on each opening, so the reused screen loses the item: Listas[8]
    // goes from one caption to none.
    catalogo->AbrirForm(205, 0, nullptr, janela.get());
    EXPECT_EQ(m->Listas[8]->count(), 0);
    EXPECT_TRUE(m->NavBars[8]->isHidden());

    // Clicking an item runs its code through the main window's menu handler.
    catalogo->aberturas.clear();
    m->Listas[0]->setCurrentRow(0);
    // The handler is called directly with the row already selected, so no mouse event is needed.
    m->lstvwGrp1Click(m->Listas[0]);
    ASSERT_FALSE(catalogo->aberturas.empty());
    EXPECT_EQ(catalogo->aberturas.front().id, 207);

    catalogo->DestroiFormulario(205);
    // From here on m points to a destroyed screen and must not be used.
    EXPECT_EQ(menuDocado(*catalogo, 205), nullptr);
    // The main window has to drop the panel of a destroyed menu from its list, not keep a null in
    // its place.
    EXPECT_FALSE(janela->PaineisMenu().contains(nullptr));
}

// Three menus are opened under one period and one profile, to see that each adapts its captions or
// its items to them. The profile lists the codes of all three, so that a missing item is not
// mistaken for one the profile dropped.
TEST_F(Janela, MenusDeImpressosTabelasEGuiasSeguemOPeriodo)
{
    abre();
    TDadosMovimento &mov = dm->ContextoAplicacao()->DadosMovimento();
    mov.Movimento = 4;
    mov.Obrigatoriedade = QLatin1Char('P');
    mov.PerfilValidacao = QLatin1Char('h');
    catalogo->IdsFormulariosPerfil = {QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("21"), QStringLiteral("115"),
                                      QStringLiteral("130"), QStringLiteral("127"), QStringLiteral("121")};
    catalogo->AbrirForm(206, 0, nullptr, janela.get());
    TfrmMenu *impressos = menuDocado(*catalogo, 206);
    ASSERT_NE(impressos, nullptr);
    EXPECT_EQ(impressos->lblTitulo->text(), QStringLiteral("Impressos - Registro de Inventário (RI)"));
    EXPECT_EQ(impressos->NavBars[2]->Caption(), QStringLiteral("Registro de Inventário (RI)"));

    catalogo->AbrirForm(243, 0, nullptr, janela.get());
    TfrmMenu *tabelas = menuDocado(*catalogo, 243);
    ASSERT_NE(tabelas, nullptr);
    EXPECT_EQ(tabelas->Listas[0]->captions(), (QStringList{QStringLiteral("Cadastro do Participante"), QStringLiteral("Itens do Inventário")}))
        << "22 is always removed";
    // Opening again runs the removal on a list that has already lost the item; the count must stay
    // at 2 and not shrink further.
    catalogo->AbrirForm(243, 0, nullptr, janela.get());
    EXPECT_EQ(tabelas->Listas[0]->count(), 2);

    catalogo->AbrirForm(242, 0, nullptr, janela.get());
    TfrmMenu *guias = menuDocado(*catalogo, 242);
    ASSERT_NE(guias, nullptr);
    // Here the group caption follows the period while the title of the screen stays plain.
    EXPECT_EQ(guias->NavBars[0]->Caption(), QStringLiteral("Guias do Simples Nacional"));
    EXPECT_EQ(guias->lblTitulo->text(), QStringLiteral("Guias"));
}

TEST_F(Janela, ListagemDeObrigatoriedadesSoComS)
{
    abre();
    // The listing is written beside the program's ini file and named after the menu.
    const QString listagem = QFileInfo(dm->arquivoIni()).dir().filePath(QStringLiteral("frmMenuObservacoes.txt"));
    catalogo->IdsFormulariosPerfil = {QStringLiteral("23")};
    // The lowercase value must come first: the file written for "S" stays on disk and would make
    // the check for "s" fail.
    for (const char *valor : {"s", "S"}) {
        TIniFile ini(dm->arquivoIni());
        ini.WriteString(QStringLiteral("Parametros"), QStringLiteral("GerarArquivoObrigatoriedade"), QLatin1String(valor));
        // The setting has to be written out before the menu opens, because the menu does not share
        // this TIniFile object.
        ini.UpdateFile();
        catalogo->AbrirForm(237, 0, nullptr, janela.get());
        EXPECT_EQ(QFile::exists(listagem), qstrcmp(valor, "S") == 0) << valor;
    }
    QFile f(listagem);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole file is compared: a heading and one line for the single code in the profile.
    // Splitting on an empty string separates the characters, so obligations "AB" would be listed
    // as [A,B].
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("IDFormulario;TituloForm;ObrigatoriedadesValidacao;EhFormMenu\n23;%1;[%2];N\n")
                  .arg(catalogo->ResgataForm(23)->TituloForm, catalogo->ResgataForm(23)->Obrigatoriedades.split(QString(), Qt::SkipEmptyParts).join(QLatin1Char(','))));
}

TEST_F(Janela, CancelarDaEsperaSoMarcaOPedido)
{
    abre();
    // Tells the waiting window which data module receives the cancellation.
    TfrmMsgEsperaContextoValidacao::setDM(dm.get());
    // Cleared first, so that the true found below can be credited to the click.
    dm->CancelarOperacaoGNRE = false;
    TfrmMsgEsperaContextoValidacao::ShowMsgEspera(QStringLiteral("Gerando guias"), true);
    TfrmMsgEsperaContextoValidacao::Instancia()->BtnCancelar->click();
    EXPECT_TRUE(dm->CancelarOperacaoGNRE);
    EXPECT_NE(TfrmMsgEsperaContextoValidacao::Instancia(), nullptr) << "the window closes when the caller hides it";
    TfrmMsgEsperaContextoValidacao::HideMsgEspera();
    // The pointer is static and would otherwise outlive the data module of this test.
    TfrmMsgEsperaContextoValidacao::setDM(nullptr);
}

// Works on a temporary folder alone, laid out the way TfrmFaq looks for its file, and so needs
// neither the data module nor the main window.
class Faq : public ::testing::Test
{
protected:
    void escreve(const QByteArray &conteudo)
    {
        ASSERT_TRUE(QDir().mkpath(pasta + QStringLiteral("/Dados/Info")));
        // Opening for writing truncates the file, so each call replaces the previous content
        // completely.
        QFile f(pasta + QStringLiteral("/Dados/Info/faq.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }
    //! The error carrega raises, or "" when none.
    QString erroAoCarregar(TfrmFaq &t)
    {
        // Catches TavirError alone; an exception of another type escapes and fails the test
        // instead of passing for a load error.
        try {
            t.carrega();
        } catch (const TavirError &e) {
            return e.message();
        }
        return QString();
    }
    // Must stay declared before pasta, which is initialised from it; members are initialised in
    // the order of declaration.
    QTemporaryDir tmp;
    QString pasta = tmp.path();
};

// Leaves corpo open, so each document built on it must add its categories and the closing tag. The
// three values appear on screen as 1.02.3, with the zero of the release kept.
const QByteArray kCabecalho = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><corpo><arquivo><versao>1</versao><release>02</release>"
                              "<tipo>3</tipo></arquivo>";

TEST_F(Faq, LeCategoriasEPerguntasEEsvaziaAoFechar)
{
    escreve(kCabecalho
            + "<categorias><categoria><id>1</id><descricao>Instalação</descricao><perguntas>"
              "<pergunta><id>10</id><enunciado>Como instalar?</enunciado><resposta>Execute o instalador.</resposta></pergunta>"
              "<pergunta><id>11</id><enunciado>Onde ficam os dados?</enunciado><resposta>Na pasta Dados.</resposta></pergunta>"
              "</perguntas></categoria>"
              "<categoria><id>2</id><descricao>Vazia</descricao><perguntas/></categoria></categorias></corpo>");
    TfrmFaq t(pasta);
    EXPECT_EQ(erroAoCarregar(t), QString());
    EXPECT_FALSE(t.lblVersao->isHidden());
    EXPECT_EQ(t.lblVersaoTexto->text(), QStringLiteral("1.02.3"));
    // The file has two categories but rows are made per question: two from the first category and
    // none from the second. The assertion also guards the index 1 used below.
    ASSERT_EQ(t.mdtXML.size(), 2u) << "a category without questions adds no row";
    EXPECT_EQ(t.mdtXML[1].CategoriaDesc, QStringLiteral("Instalação"));
    EXPECT_EQ(t.mdtXML[1].PerguntaId, 11);
    EXPECT_EQ(t.mdtXML[1].Resposta, QStringLiteral("Na pasta Dados."));
    // Both questions sit under one top-level item, and the empty category adds none to the grid.
    EXPECT_EQ(t.grid->topLevelItemCount(), 1);
    t.FormClose();
    EXPECT_TRUE(t.mdtXML.empty());
    // Uses the same object after closing, so rows left over from the first load would show up as
    // four instead of two.
    EXPECT_EQ(erroAoCarregar(t), QString());
    EXPECT_EQ(t.mdtXML.size(), 2u) << "a second showing reads the file again";
}

// Goes through four failures with a fresh form each. The block for the absent file must stay
// first, since the others leave a file in the folder.
TEST_F(Faq, ArquivoAusenteDanificadoOuIncompleto)
{
    {
        TfrmFaq t(pasta);
        EXPECT_EQ(erroAoCarregar(t), QStringLiteral("Arquivo de FAQ não encontrado."));
        EXPECT_TRUE(t.lblVersao->isHidden());
        EXPECT_TRUE(t.lblVersaoTexto->isHidden());
    }
    {
        // The text breaks off inside a closing tag, so it is not well-formed XML. This gives a
        // different message from a file that parses but has wrong content.
        escreve("<corpo><arquivo><versao>1</versao></arq");
        TfrmFaq t(pasta);
        EXPECT_EQ(erroAoCarregar(t), QStringLiteral("Erro ao carregar arquivo de FAQ."));
        EXPECT_TRUE(t.lblVersao->isHidden());
    }
    {
        // The second question's id is not a number: the first row stays.
        escreve(kCabecalho
                + "<categorias><categoria><id>1</id><descricao>Geral</descricao><perguntas>"
                  "<pergunta><id>1</id><enunciado>Primeira</enunciado><resposta>Sim</resposta></pergunta>"
                  "<pergunta><id>dois</id><enunciado>Segunda</enunciado><resposta>Não</resposta></pergunta>"
                  "</perguntas></categoria></categorias></corpo>");
        TfrmFaq t(pasta);
        EXPECT_EQ(erroAoCarregar(t), QStringLiteral("Erro ao ler arquivo de FAQ."));
        EXPECT_TRUE(t.lblVersaoTexto->isHidden());
        // Reading stops at the bad id without undoing earlier rows, so after an error mdtXML can
        // be partly filled.
        ASSERT_EQ(t.mdtXML.size(), 1u);
        EXPECT_EQ(t.mdtXML[0].Enunciado, QStringLiteral("Primeira"));
    }
    {
        // A missing element.
        escreve(kCabecalho + "<categorias><categoria><id>1</id><perguntas/></categoria></categorias></corpo>");
        // The category has no descricao; that is an error even though it holds no questions and
        // would add no row.
        TfrmFaq t(pasta);
        EXPECT_EQ(erroAoCarregar(t), QStringLiteral("Erro ao ler arquivo de FAQ."));
    }
}

TEST_F(Janela, MascarasDeUmFormDeManutencaoAbremOFormularioDaEntrada126)
{
    abre();
    // With no period open, the test also shows that entry 126 does not ask for one.
    dm->ContextoAplicacao()->DadosMovimento().Movimento = -1;
    limpaCaixas();
    catalogo->telas.clear();
    // Ctrl+Shift+Alt+F12 on a maintenance form: its entry becomes the mask form's current one.
    TConfigForm *origem = catalogo->ResgataForm(20);
    ASSERT_NE(origem, nullptr);
    TFrmGenFormMan form;
    form.setConfiguracoes(origem);
    // The accessor returns a reference to shared state, so the assignment sets the current entry
    // for the mask form that is about to open.
    TFrmGenFormMan::ConfigFormMascara() = origem;
    // An empty string means that there was nothing to report.
    EXPECT_EQ(form.abreFormularioMascara(janela.get()), QString());
    // Put back to null so that the shared pointer does not outlive the catalogue that owns the
    // entry.
    TFrmGenFormMan::ConfigFormMascara() = nullptr;
    EXPECT_TRUE(caixas.empty()) << textosCaixas().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(catalogo->telas, QStringList{QStringLiteral("Cadastro de máscarar de edição / exibição")});
    EXPECT_EQ(catalogo->aberturas.back().id, 126);
}

} // namespace
} // namespace tavir::test

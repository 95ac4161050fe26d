/*
 * Checks the catalogue of forms, the menu screens it filters and some helpers of the generic form.
 * The catalogue tests add entries with an id, a set of profiles and a text of obligations, then
 * ask which of them pass for a pair of letters. The whole-number ids of those that pass form the
 * list that decides which menu items and actions remain; the menu tests fill that list by hand, so
 * they do not depend on the profile rules. The last tests cover the status bar hint, the start
 * values of the program and the copying of empty data files, which works in a temporary folder.
 */
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form.h"
#include "forms/framework/frm_gen_form_menu.h"
#include "platform/errors/errors.h"
#include "platform/ui/barra_status.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// The entry is built but not added: a test either hands it to AdicionarForm or checks it on its
// own.
std::unique_ptr<TConfigForm> entrada(TColecaoForms &c, double id, TPerfisContribuinte perfil, const QString &obrigatoriedades)
{
    auto e = std::make_unique<TConfigForm>(&c, id);
    e->Perfil = perfil;
    e->Obrigatoriedades = obrigatoriedades;
    return e;
}

// An entry passes when both its profile set and its obligation text admit the letters asked for;
// the rows break one condition at a time.
TEST(ColecaoForms, TesteDePerfil)
{
    using P = TPerfilContribuinte;
    struct Caso
    {
        TPerfisContribuinte perfil;
        const char *obrigatoriedades;
        const char *letraPerfil;
        const char *letraObrigatoriedade;
        bool passa;
    };
    const Caso casos[] = {
        {{P::pcAll}, "*", "f", "D", true},
        {{P::pcAll}, "*", "x", "?", true},                 // unknown texts still pass "all"
        {{P::pcICMS_Integral}, "D", "f", "D", true},
        {{P::pcICMS_Integral}, "D", "g", "D", false},      // profile g is pcICMS_Intermediario
        {{P::pcICMS_Intermediario}, "D", "g", "D", true},
        {{P::pcSN}, "GI", "h", "I", true},
        {{P::pcISS}, "B", "i", "B", true},
        {{P::pcISS}, "B", "i", "D", false},
        {{P::pcICMS_Integral}, "D", "f", "Z", true},       // an unknown letter is the ICMS obligation
        {{P::pcICMS_Integral}, "M", "f", "Z", false},
        {{P::pcICMS_Integral}, "D", "z", "D", false},      // an unknown profile is only "all"
        {{}, "*", "f", "D", false},                        // empty profile set never passes
        {{P::pcAll}, "", "f", "D", false},                 // empty obligation set never passes
        {{P::pcAll, P::pcSN}, "DM", "h", "M", true},
        {{P::pcAll}, "X", "f", "X", true},
        {{P::pcAll}, "S", "f", "S", true},
    };
    TColecaoForms c;
    for (const Caso &k : casos) {
        SCOPED_TRACE(std::string(k.obrigatoriedades) + " " + k.letraPerfil + " " + k.letraObrigatoriedade);
        // Each case gets a fresh entry that is never added, since PassaPerfil is static and looks
        // at the entry it is given.
        auto e = entrada(c, 1, k.perfil, QString::fromLatin1(k.obrigatoriedades));
        EXPECT_EQ(TColecaoForms::PassaPerfil(*e, QString::fromLatin1(k.letraPerfil), QString::fromLatin1(k.letraObrigatoriedade)), k.passa);
    }
}

TEST(ColecaoForms, ConversoesDeLetras)
{
    EXPECT_EQ(TColecaoForms::ConverteStringToPerfil(QStringLiteral("f")), TPerfilContribuinte::pcICMS_Integral);
    EXPECT_EQ(TColecaoForms::ConverteStringToPerfil(QStringLiteral("i")), TPerfilContribuinte::pcISS);
    // Neither direction is one unbroken run: A to E and K to N are incoming, F to J and O to R
    // outgoing. A single comparison of letters could not tell them apart.
    for (const char *l : {"A", "B", "C", "D", "E", "K", "L", "M", "N"})
        EXPECT_EQ(TColecaoForms::EhEntradaOuSaida(QLatin1String(l)), TEntradaSaida::esEntrada) << l;
    for (const char *l : {"F", "G", "H", "I", "J", "O", "P", "Q", "R"})
        EXPECT_EQ(TColecaoForms::EhEntradaOuSaida(QLatin1String(l)), TEntradaSaida::esSaida) << l;
}

TEST(ColecaoForms, ListaDeIdsTemNumerosInteirosEDuplicados)
{
    using P = TPerfilContribuinte;
    TColecaoForms c;
    c.AdicionarForm(entrada(c, 1, {P::pcAll}, QStringLiteral("*")));
    c.AdicionarForm(entrada(c, 1.01, {P::pcAll}, QStringLiteral("*")));
    c.AdicionarForm(entrada(c, 1.02, {P::pcAll}, QStringLiteral("D")));
    c.AdicionarForm(entrada(c, 20, {P::pcSN}, QStringLiteral("D")));
    c.AdicionarForm(entrada(c, 75.0021, {P::pcICMS_Integral}, QStringLiteral("DE")));
    c.AdicionarForm(entrada(c, 22, {P::pcAll}, QString()));
    c.ControiListaIdsFormulariosPerfil(QStringLiteral("f"), QStringLiteral("D"));
    // The ids 1, 1.01 and 1.02 each give "1" and 75.0021 gives "75". Id 20 is missing because its
    // profile is pcSN, and 22 because its obligation text is empty.
    EXPECT_EQ(c.IdsFormulariosPerfil, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("75")}));
    // The list is built anew and not added to. For h and B the entries 1 and 1.01 pass through
    // "*", while 1.02 and 20 ask for D and 75.0021 for another profile.
    c.ControiListaIdsFormulariosPerfil(QStringLiteral("h"), QStringLiteral("B"));
    EXPECT_EQ(c.IdsFormulariosPerfil, (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
}

TEST(ColecaoForms, IdsRepetidosResolvemParaOPrimeiro)
{
    using P = TPerfilContribuinte;
    TColecaoForms c;
    std::vector<double> adicionadas;
    // The event must come for each entry added, also when its id is already in the catalogue,
    // hence three calls for one id.
    c.OnAddForm = [&adicionadas](TColecaoForms &, TConfigForm &e) { adicionadas.push_back(e.IDFormulario); };
    for (const char *t : {"primeira", "segunda", "terceira"}) {
        auto e = entrada(c, 56.01, {P::pcAll}, QStringLiteral("*"));
        e->TituloForm = QLatin1String(t);
        e->NomeCDS = QStringLiteral("cdsICMSAjusteApuracao");
        c.AdicionarForm(std::move(e));
    }
    EXPECT_EQ(adicionadas.size(), 3u);
    EXPECT_EQ(c.ResgataForm(56.01)->TituloForm, QStringLiteral("primeira"));
    EXPECT_EQ(c.ResgataIndice(56.01), 0);
    // The search by data set name ignores case and the blanks around it, and finds the same object
    // as the search by id.
    EXPECT_EQ(c.ResgataFormPorCds(QStringLiteral("  CDSICMSAJUSTEAPURACAO ")), c.ResgataForm(56.01));
    EXPECT_EQ(c.ResgataForm(56.02), nullptr);
    EXPECT_EQ(c.ResgataIndice(56.02), -1);
    // Removes the first entry with that id and no more, so the second one now answers for 56.01.
    c.DeletaForm(56.01);
    EXPECT_EQ(c.ResgataForm(56.01)->TituloForm, QStringLiteral("segunda"));
    // An id that is not there is ignored: of the three entries two are left, the one above being
    // the only loss.
    c.DeletaForm(99);
    EXPECT_EQ(c.Entradas().size(), 2u);
}

TEST(ColecaoForms, ResgataControlesMenuDasEntradasQuePassam)
{
    using P = TPerfilContribuinte;
    TColecaoForms c;
    auto a = entrada(c, 13, {P::pcAll}, QStringLiteral("*"));
    a->ItensChamadas = {QStringLiteral("actAcao_Novo")};
    auto b = entrada(c, 17, {P::pcSN}, QStringLiteral("D"));
    b->ItensChamadas = {QStringLiteral("actAcoes_Assinar")};
    c.AdicionarForm(std::move(a));
    c.AdicionarForm(std::move(b));
    // Entry 17 is limited to pcSN, so its action is missing for profile f and joins, in the order
    // of adding, for profile h.
    EXPECT_EQ(c.ResgataControlesMenu(QStringLiteral("f"), QStringLiteral("D")), QStringList{QStringLiteral("actAcao_Novo")});
    EXPECT_EQ(c.ResgataControlesMenu(QStringLiteral("h"), QStringLiteral("D")),
              (QStringList{QStringLiteral("actAcao_Novo"), QStringLiteral("actAcoes_Assinar")}));
}

//! A menu screen over a catalogue whose opening records the codes its items run.
class Menu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // AdicionarForm returns the stored entry, so this pointer stays with the catalogue, which
        // owns it.
        entradaMenu = &c.AdicionarForm(std::make_unique<TConfigForm>(&c, 205));
        menu.setConfiguracoes(entradaMenu);
        // Records the code in place of opening a form, so a click can be checked without any other
        // screen.
        c.MenuClick = [this](QObject *s) { cliques.push_back(qobject_cast<TItemListaMenu *>(s)->IndiceEstado); };
    }
    // Declared before menu and so destroyed after it: the menu was given a pointer to an entry
    // this catalogue owns.
    TColecaoForms c;
    TConfigForm *entradaMenu = nullptr;
    TfrmGenFormMenu menu;
    std::vector<double> cliques;
};

TEST_F(Menu, FiltroApagaItensForaDaListaMenosOsSempreVisiveis)
{
    menu.preencheLista(1, QStringLiteral("Informações"), {{19, QStringLiteral("Dados cadastrais")}, {223, QStringLiteral("Responsável")},
                                                           {-1, QStringLiteral("Sem código")}, {61, QStringLiteral("Totalizações do ISS")}});
    menu.preencheLista(2, QStringLiteral("Outros"), {{500, QStringLiteral("Fora")}});
    // Group 4 lies in the second row. Its one code, 20, is not in the list below, so the group
    // empties and the row's panel must go too.
    menu.preencheLista(4, QStringLiteral("Segunda linha"), {{20, QStringLiteral("Participante")}});
    // The list holds whole numbers: a child 61.01 keeps the items of code 61.
    c.IdsFormulariosPerfil = {QStringLiteral("19"), QStringLiteral("61"), QStringLiteral("1")};
    menu.ExibirItensMenu();
    // 19 and 61 stay because they are listed. 223 stays without being listed, as one of the items
    // that are always visible, while the item with code -1 goes.
    EXPECT_EQ(menu.Listas[0]->captions(),
              (QStringList{QStringLiteral("Dados cadastrais"), QStringLiteral("Responsável"), QStringLiteral("Totalizações do ISS")}));
    EXPECT_EQ(menu.Listas[1]->count(), 0);
    // isHidden tells the widget's own state, so the check also works while the menu is not on the
    // screen.
    EXPECT_TRUE(menu.NavBars[1]->isHidden()) << "an emptied list hides its navigation bar";
    EXPECT_FALSE(menu.NavBars[0]->isHidden());
    EXPECT_FALSE(menu.Panels[0]->isHidden());
    EXPECT_TRUE(menu.Panels[1]->isHidden()) << "no bar of the second row is left";
    EXPECT_TRUE(menu.Panels[3]->isHidden()) << "the fourth row is never shown by the base";

    // Items deleted by a former profile do not come back.
    c.IdsFormulariosPerfil = {QStringLiteral("19"), QStringLiteral("500")};
    // 500 is allowed now, but its item was deleted by the first run, so group 2 stays empty. 61
    // has left the list and goes this time.
    menu.ExibirItensMenu();
    EXPECT_EQ(menu.Listas[1]->count(), 0);
    EXPECT_EQ(menu.Listas[0]->captions(), (QStringList{QStringLiteral("Dados cadastrais"), QStringLiteral("Responsável")}));
}

TEST_F(Menu, JanelaDosContribuintesNaoPerdeItens)
{
    // The object name marks the window that is exempt: even with an empty list its item 230 must
    // remain.
    menu.setObjectName(QStringLiteral("frmMenuContribuintes"));
    menu.preencheLista(1, QStringLiteral("Informações"), {{230, QStringLiteral("Novo contribuinte")}});
    c.IdsFormulariosPerfil.clear();
    menu.ExibirItensMenu();
    EXPECT_EQ(menu.Listas[0]->count(), 1);
}

TEST_F(Menu, AcoesSeguemAListaDeIds)
{
    // The number is the code looked up in the list. The actions belong to menu, where
    // AtualizaControlesPerfil finds them, and are freed with it.
    auto *a = new TAcao(QStringLiteral("actAcao_Novo"), QStringLiteral("Novo"), 13, &menu);
    auto *b = new TAcao(QStringLiteral("actAcoes_Assinar"), QStringLiteral("Assinar"), 17, &menu);
    c.IdsFormulariosPerfil = {QStringLiteral("13")};
    c.AtualizaControlesPerfil(&menu);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    c.IdsFormulariosPerfil = {QStringLiteral("17")};
    // Actions are hidden and not deleted, unlike the menu's items, so a change of profile can
    // bring them back.
    c.AtualizaControlesPerfil(&menu);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible()) << "an action shows again when its code re-enters the list";
}

TEST_F(Menu, CliqueRodaOCodigoEDeixaClicarDeNovo)
{
    menu.preencheLista(1, QStringLiteral("Observações"), {{23, QStringLiteral("Observações")}});
    // The handler is called directly, without a mouse event, so the row has to be selected by hand
    // first.
    menu.Listas[0]->setCurrentRow(0);
    menu.lstvwGrp1Click(menu.Listas[0]);
    // The handler clears the selection, so that the same item can be chosen again straight away;
    // the second round shows that it runs again.
    EXPECT_EQ(menu.Listas[0]->currentRow(), -1);
    menu.Listas[0]->setCurrentRow(0);
    menu.lstvwGrp1Click(menu.Listas[0]);
    EXPECT_EQ(cliques, (std::vector<double>{23, 23}));
    menu.lstvwGrp1Click(menu.Listas[0]); // nothing selected
    EXPECT_EQ(cliques.size(), 2u);
}

TEST_F(Menu, CtrlShiftAltF11AlternaSempreVisivel)
{
    std::vector<TPedidoMensagem> caixas;
    // The function holds a reference to the local caixas, so it must be taken out before the test
    // returns.
    setRespondedorMensagens([&caixas](const TPedidoMensagem &p) {
        caixas.push_back(p);
        return TRespostaMensagem::Ok;
    });
    menu.setObjectName(QStringLiteral("frmMenuTabelas"));
    // A new window starts on top, so the first toggle turns that off and the second turns it on
    // again.
    menu.alternaSempreVisivel();
    EXPECT_FALSE(menu.SempreVisivel());
    menu.alternaSempreVisivel();
    EXPECT_TRUE(menu.SempreVisivel());
    // Comes before the ASSERT below, which leaves the test at once when it fails and would skip
    // the reset.
    setRespondedorMensagens(nullptr);
    ASSERT_EQ(caixas.size(), 2u);
    EXPECT_EQ(caixas[0].titulo, QStringLiteral("Desabilidato"));
    EXPECT_EQ(caixas[0].texto, QStringLiteral("O frmMenuTabelas está com o StayOnTop Desabilitado!"));
    EXPECT_EQ(caixas[1].titulo, QStringLiteral("Habilidato"));
    EXPECT_EQ(caixas[1].texto, QStringLiteral("O frmMenuTabelas está com o StayOnTop Habilitado!"));
}

TEST(FrmGenForm, DicaDaBarraPrincipalMostraOPainelSobOPonteiro)
{
    // Panels of 100, 50 and 80 pixels.
    const int casos[][2] = {{1, 0}, {99, 0}, {100, -1}, {101, 1}, {149, 1}, {150, -1}, {151, 2}, {229, 2}, {230, -1}, {400, -1}, {0, -1}};
    for (const auto &c : casos)
        EXPECT_EQ(TfrmGenForm::painelSobOPonteiro(100, 50, 80, c[0]), c[1]) << c[0];
    TBarraStatus barra(3);
    barra.setObjectName(QStringLiteral("StatusBarPrincipal"));
    for (int i = 0; i < 3; ++i)
        barra.setLargura(i, i == 0 ? 100 : i == 1 ? 50 : 80);
    barra.setTexto(1, QStringLiteral("C:/dados/um caminho longo demais para o painel"));
    QString dica = QStringLiteral("da plataforma");
    // 120 falls in the second panel, whose text replaces the hint offered. Point 150 is an edge,
    // so the next call answers false.
    EXPECT_TRUE(TfrmGenForm::ApplicationEvents2ShowHint(&barra, 120, dica));
    EXPECT_EQ(dica, QStringLiteral("C:/dados/um caminho longo demais para o painel"));
    dica = QStringLiteral("da plataforma");
    EXPECT_FALSE(TfrmGenForm::ApplicationEvents2ShowHint(&barra, 150, dica));
    // With any other object name the bar is not the main one, and the platform's hint must come
    // through unchanged.
    barra.setObjectName(QStringLiteral("outra"));
    EXPECT_FALSE(TfrmGenForm::ApplicationEvents2ShowHint(&barra, 120, dica));
    EXPECT_EQ(dica, QStringLiteral("da plataforma"));
}

TEST(FrmGenForm, ValoresDoProgramaAntesDoPrimeiroUso)
{
    EXPECT_EQ(SistemaAtivo(), QStringLiteral("TAVIR"));
    // The rectangle is read before it is first set, so no earlier test in the same process may
    // have set it. The value set below stays for later tests.
    const TRetanguloForm r = retanguloFormDados();
    EXPECT_EQ(r.Left + r.Top + r.Right + r.Bottom, 0);
    setRetanguloFormDados(10, 20, 300, 400, {300, 400}, {10, 20});
    // Top is the second argument, which shows that the four numbers are taken in the order left,
    // top, right, bottom.
    EXPECT_EQ(retanguloFormDados().Top, 20);
}

void escreve(const QString &arquivo, const QByteArray &conteudo)
{
    QFile f(arquivo);
    // ASSERT_TRUE needs a function that returns nothing, and on failure it leaves this helper but
    // not the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

QByteArray le(const QString &arquivo)
{
    QFile f(arquivo);
    // A missing file gives a text of its own, so a comparison tells it from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

TEST(FrmGenForm, CopiaCdsLimposSobrescreveSoQuandoPedido)
{
    QTemporaryDir tmp;
    const QString programa = tmp.filePath(QStringLiteral("programa"));
    // mkpath makes the whole chain of folders. RelSub shares its first letters with the files that
    // are copied, so it shows that a matching name is not enough for a folder.
    ASSERT_TRUE(QDir().mkpath(programa + QStringLiteral("/Dados/cdsLimpos/RelSub")));
    escreve(programa + QStringLiteral("/Dados/cdsLimpos/RelEntradas.cds"), "novo");
    escreve(programa + QStringLiteral("/Dados/cdsLimpos/CodBarraDados.cds"), "barras");
    escreve(programa + QStringLiteral("/Dados/cdsLimpos/Outro.cds"), "outro");
    const QString pasta = tmp.filePath(QStringLiteral("mov"));

    // The folder mov does not exist yet; the call creates it, which works because its parent is
    // there.
    CopiaCdsLimposMovimento(programa, pasta, false);
    EXPECT_EQ(le(pasta + QStringLiteral("/RelEntradas.cds")), "novo");
    EXPECT_EQ(le(pasta + QStringLiteral("/CodBarraDados.cds")), "barras");
    EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("/Outro.cds")));
    EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("/RelSub"))) << "folders are not copied";

    // Stands for a file already filled in: the call with false must keep it, and the one with true
    // must put the empty model back.
    escreve(pasta + QStringLiteral("/RelEntradas.cds"), "preenchido");
    CopiaCdsLimposMovimento(programa, pasta, false);
    EXPECT_EQ(le(pasta + QStringLiteral("/RelEntradas.cds")), "preenchido");
    CopiaCdsLimposMovimento(programa, pasta, true);
    EXPECT_EQ(le(pasta + QStringLiteral("/RelEntradas.cds")), "novo");

    // No cdsLimpos folder: nothing copied, nothing raised.
    const QString vazia = tmp.filePath(QStringLiteral("outro_mov"));
    EXPECT_NO_THROW(CopiaCdsLimposMovimento(tmp.filePath(QStringLiteral("sem_dados")), vazia, false));
    // isEmpty is also true for a folder that does not exist, so the check holds whether or not the
    // folder was created.
    EXPECT_TRUE(QDir(vazia).isEmpty());

    // Only the last level is created.
    const QString funda = tmp.filePath(QStringLiteral("nao/existe"));
    // The error is caught by hand because its message is compared too. The parent "nao" does not
    // exist, so creating the last level has to fail.
    try {
        CopiaCdsLimposMovimento(programa, funda, false);
        ADD_FAILURE() << "no error";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("O diretório: \" %1\" não pode ser criado!").arg(funda));
    }
}

} // namespace
} // namespace tavir

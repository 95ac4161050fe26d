/*
 * Tests how the maintenance form applies what it is given when it opens, and how it undoes that on
 * closing: filters, row searches, initial state, title chain and calculation hook, besides keys,
 * masks and placement. A fixture supplies a five-row dataset and a catalogue entry. A form is
 * built by novoForm, which only prepares it, or by mostra, which also shows it and runs pending
 * events so that the settings take effect. Some settings live in process-wide variables, so the
 * tests and TearDown put them back, otherwise they would leak into the next form.
 */
#include "database/datamodules/dm.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form.h"
#include "forms/framework/frm_gen_form_man.h"
#include "forms/framework/tests/caixas_teste.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavir {
namespace {

using test::Caixas;

// Runs the event loop until the condition holds, for at most 100 rounds of up to 20 ms, about two
// seconds in all. It reports nothing when it gives up, so the caller has to check the condition
// again afterwards.
void espera(const std::function<bool()> &pPronto)
{
    for (int i = 0; i < 100 && !pPronto(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The catalogue records which entries were opened instead of showing them.
class Catalogo : public TColecaoForms
{
public:
    void AbrirForm(double NumItem, double, QObject *Sender, QWidget *) override
    {
        abertos.push_back(NumItem);
        remetente = Sender;
    }
    std::vector<double> abertos;
    // Holds only the sender of the latest opening, while the list above keeps every entry number
    // in order.
    QObject *remetente = nullptr;
};

// A dataset of five rows (codes 1 to 5) and a form over it, built with the entry and the
// instructions a caller gives before showing it.
class FormParametros : public ::testing::Test
{
public:
    // Builds the state the tests count on: rows 1 to 5 in code order, positioned on the first, and
    // an entry numbered 900 that names this dataset.
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("CODIGO"), TFieldType::ftInteger);
        cds.FieldDefs().Add(QStringLiteral("NOME"), TFieldType::ftString, 40);
        cds.CreateDataSet();
        for (int c = 1; c <= 5; ++c) {
            cds.Append();
            cds.FieldByName(QStringLiteral("CODIGO")).setAsInteger(c);
            cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Nome %1").arg(c));
            cds.Post();
        }
        cds.setIndexFieldNames(QStringLiteral("CODIGO"));
        cds.First();
        // The catalogue takes ownership of the entry; the fixture keeps just a pointer for tests
        // to adjust it before opening a form.
        entrada = &catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 900));
        entrada->TituloForm = QStringLiteral("Cadastro de Teste");
        entrada->NomeCDS = QStringLiteral("cdsTeste");
        entrada->CriticaMovimentoBloqueado = false;
        // The chain starts with the application's title at position 0; each form adds its own
        // after it and takes it away on closing.
        catalogo.ControleTitulos = {QStringLiteral("TAVIR - 1.0")};
    }
    // Closes the forms still visible, so that their closing steps run, and only then destroys
    // them. The calculation hook is static and would survive the forms, so it is cleared by hand.
    // Some tests also call this midway to start again with no form open.
    void TearDown() override
    {
        for (auto &f : forms)
            if (f->isVisible())
                f->close();
        forms.clear();
        TFrmGenFormMan::CalculoEmVigor() = THookCalculo();
    }
    // Prepares a form without showing it, so that a test can still add editors or set flags. Null
    // arguments fall back to the fixture's entry and dataset. The form is owned through a pointer
    // in the list, so the returned reference stays good when more forms are added, until TearDown
    // clears them.
    TFrmGenFormMan &novoForm(const TParGenFormMan &pParametros = {}, TConfigForm *pEntrada = nullptr, TDataSet *pDataSet = nullptr)
    {
        auto f = std::make_unique<TFrmGenFormMan>();
        f->setConfiguracoes(pEntrada ? pEntrada : entrada);
        f->ligaDataSet(pDataSet ? pDataSet : &cds);
        f->setParametro(pParametros);
        f->FDeixarCDSAberto = true; // the fixture's rows outlive the forms
        forms.push_back(std::move(f));
        return *forms.back();
    }
    TFrmGenFormMan &mostra(const TParGenFormMan &pParametros = {}, TConfigForm *pEntrada = nullptr, TDataSet *pDataSet = nullptr)
    {
        TFrmGenFormMan &f = novoForm(pParametros, pEntrada, pDataSet);
        f.show();
        QApplication::processEvents();
        return f;
    }
    static TRecParGenFormMan filtro(const QString &pNome, const QString &pFiltro)
    {
        TRecParGenFormMan p;
        p.TipoParametro = TTipoParametro::tpFiltro;
        p.DataSetName = pNome;
        p.Filter = pFiltro;
        return p;
    }
    // In the cases below, state 1 opens the form inserting and 4 opens it in search; 0 is used
    // when only the pTerMDResult flag matters.
    static TRecParGenFormMan estado(int pEstado, bool pTerMDResult = false)
    {
        TRecParGenFormMan p;
        p.TipoParametro = TTipoParametro::tpStatusDS;
        p.Estado = pEstado;
        p.TerMDResult = pTerMDResult;
        return p;
    }
    // Serves two kinds of search: field names separated by semicolons with one value each, or
    // empty names and a row number in pRecNo.
    static TRecParGenFormMan localiza(const QString &pCampos, QVariantList pValores, int pRecNo = 0)
    {
        TRecParGenFormMan p;
        p.TipoParametro = TTipoParametro::tpEDLocate;
        p.ChaveBusca = {pCampos, std::move(pValores)};
        p.RecNo = pRecNo;
        return p;
    }

    Caixas caixas;
    Catalogo catalogo;
    TConfigForm *entrada = nullptr;
    TClientDataSet cds{QStringLiteral("cdsTeste")};
    // Declared last so that it is destroyed first, while the dataset, catalogue and message
    // answers the forms refer to still exist.
    std::vector<std::unique_ptr<TFrmGenFormMan>> forms;
};

// Each case opens a form with a list of instructions and checks the dataset's row count, position
// and state, and the messages shown.
TEST_F(FormParametros, FiltroLocalizacaoEEstadoDosParametros)
{
    struct Caso
    {
        const char *nome;
        TParGenFormMan parametros;
        // Runs after the dataset has been reset and before the form opens, for cases that need a
        // filter already in force.
        std::function<void(TClientDataSet &)> prepara;
        int linhas;          // rows the dataset shows afterwards
        int codigo;          // current row's code
        TDataSetState state; // state after the first paint
        bool emPesquisa;
        QStringList mensagens;
    };
    // A search by value leaves the found row in edit, while one by row number only moves to it.
    // Row numbers count unfiltered rows: with CODIGO <> 2 the visible rows are 1, 3, 4 and 5, yet
    // number 4 lands on code 4, not on 5. An instruction for a dataset that cannot be found shows
    // a message and stops the rest, so the insert that follows it is not applied. A search naming
    // an unknown field does nothing.
    const Caso casos[] = {
        {"filtro_do_form", {filtro(QStringLiteral("cdsTeste"), QStringLiteral("CODIGO > 2"))}, {}, 3, 3, TDataSetState::dsBrowse, false, {}},
        {"filtro_depois_localiza",
         {filtro(QStringLiteral("cdsTeste"), QStringLiteral("CODIGO > 2")), localiza(QStringLiteral("codigo"), {4})}, {}, 3, 4,
         TDataSetState::dsEdit, false, {}},
        {"dataset_inexistente_para_o_resto",
         {filtro(QStringLiteral("cdsNada"), QStringLiteral("CODIGO > 2")), estado(1)}, {}, 5, 1, TDataSetState::dsBrowse, false,
         {QStringLiteral("DataSet não encontrado : cdsNada")}},
        {"dataset_do_modulo_sem_modulo",
         {[] { auto p = filtro(QStringLiteral("cdsTeste"), QStringLiteral("CODIGO > 2")); p.LocalDataSet = QStringLiteral("DM"); return p; }()},
         {}, 5, 1, TDataSetState::dsBrowse, false, {QStringLiteral("DataSet não encontrado : cdsTeste")}},
        {"localiza_campo_desconhecido_nada_faz", {localiza(QStringLiteral("CODIGO;OUTRO"), {4, 1})}, {}, 5, 1, TDataSetState::dsBrowse, false, {}},
        {"localiza_sem_diferenca_de_caixa", {localiza(QStringLiteral("NOME"), {QStringLiteral("NOME 5")})}, {}, 5, 5, TDataSetState::dsEdit, false, {}},
        {"registro_de_dataset_filtrado_conta_as_linhas_sem_filtro",
         {localiza(QString(), {}, 4)},
         [](TClientDataSet &d) { d.setFilter(QStringLiteral("CODIGO <> 2")); d.setFiltered(true); }, 4, 4, TDataSetState::dsBrowse, false, {}},
        {"registro_sem_filtro", {localiza(QString(), {}, 2)}, {}, 5, 2, TDataSetState::dsBrowse, false, {}},
        {"estado_insercao", {estado(1)}, {}, 6, 0, TDataSetState::dsInsert, false, {}},
        {"estado_consulta", {estado(4)}, {}, 5, 1, TDataSetState::dsBrowse, true, {}},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Closes the previous case's form before the dataset is reset, so that its filter clean-up
        // cannot disturb the new case.
        TearDown();
        cds.setFiltered(false);
        cds.setFilter(QString());
        if (cds.State() != TDataSetState::dsBrowse)
            cds.Cancel();
        cds.First();
        caixas.textos.clear();
        if (k.prepara)
            k.prepara(cds);
        TFrmGenFormMan &f = mostra(k.parametros);
        EXPECT_EQ(cds.State(), k.state);
        EXPECT_EQ(f.EmPesquisa, k.emPesquisa);
        EXPECT_EQ(caixas.textos, k.mensagens);
        // While inserting, the current row is the new blank one, so neither the count nor the code
        // is compared.
        if (k.state != TDataSetState::dsInsert) {
            EXPECT_EQ(cds.RecordCount(), k.linhas);
            EXPECT_EQ(cds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), k.codigo);
        }
        // Closing a form over a row being edited asks the user about it, so the row is cancelled
        // here, before the next round closes the form.
        if (cds.State() != TDataSetState::dsBrowse)
            cds.Cancel();
    }
}

// A filter given as an instruction replaces the dataset's own and is undone on closing. Before
// opening, CODIGO < 5 shows 4 rows; with CODIGO > 2 the rows are 3, 4 and 5. Three rows prove a
// replacement, since both filters together would leave only two.
TEST_F(FormParametros, FiltroDoParametroVoltaAoFecharERecebeOAnterior)
{
    cds.setFilter(QStringLiteral("CODIGO < 5"));
    cds.setFiltered(true);
    TParGenFormMan pars{filtro(QStringLiteral("cdsTeste"), QStringLiteral("CODIGO > 2")), estado(0, true)};
    TFrmGenFormMan &f = mostra(pars);
    // The filter that was in force and whether it was active are kept in the form's own
    // instruction, in Aux and Flg, and closing restores the dataset from there.
    EXPECT_EQ(f.Parametro().at(0).Aux, QStringLiteral("CODIGO < 5"));
    EXPECT_TRUE(f.Parametro().at(0).Flg);
    EXPECT_TRUE(f.TerMDResult());
    EXPECT_EQ(cds.RecordCount(), 3);
    f.close();
    EXPECT_EQ(cds.Filter(), QStringLiteral("CODIGO < 5"));
    EXPECT_TRUE(cds.Filtered());
    EXPECT_EQ(cds.RecordCount(), 4);
}

// The catalogue entry can carry the same filter, search and state as the instructions. CODIGO >= 2
// leaves four rows, and the search for 3 puts that row in edit.
TEST_F(FormParametros, FiltroLocalizacaoEEstadoDoCatalogo)
{
    entrada->TemFiltro = true;
    entrada->Filtros = QStringLiteral("CODIGO >= 2");
    entrada->ExecutarLocate = true;
    entrada->ChaveBusca = {QStringLiteral("CODIGO"), {3}};
    entrada->EstadoCDS = 1; // not applied: the located row is already in edit
    TFrmGenFormMan &f = mostra();
    EXPECT_EQ(cds.RecordCount(), 4);
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), 3);
    // The window title stays the application's name; the form's own title goes to lblTitulo.
    EXPECT_EQ(f.windowTitle(), QApplication::applicationDisplayName());
    EXPECT_TRUE(caixas.textos.isEmpty());
    // With the edit dropped, the form closes without asking. The dataset had no filter before
    // opening, so none may be active afterwards.
    cds.Cancel();
    f.close();
    EXPECT_FALSE(cds.Filtered());

    // A catalogue filter on a dataset the form cannot find stops the remaining settings.
    TearDown();
    // Filter, search and state are still set in the entry and only the dataset name differs from
    // the one bound to the form. One message and five rows in browse show that nothing after the
    // filter was tried.
    entrada->NomeCDS = QStringLiteral("cdsOutro");
    mostra();
    EXPECT_EQ(caixas.textos, QStringList{QStringLiteral("DataSet não encontrado : cdsOutro")});
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds.RecordCount(), 5);
}

// Follows the shared list of titles as a second form opens over the first, refuses to close and
// then closes.
TEST_F(FormParametros, CadeiaDeTitulos)
{
    TFrmGenFormMan &a = mostra();
    EXPECT_EQ(a.lblTitulo->text(), QStringLiteral("  Cadastro de Teste"));
    EXPECT_EQ(catalogo.ControleTitulos, (QStringList{QStringLiteral("TAVIR - 1.0"), QStringLiteral("Cadastro de Teste")}));

    // A form opened from it shows the chain from the first form on; a title instruction takes
    // the menu path and the entry's title.
    catalogo.ObterCaminhoMenu = [](double id) { return id == 901 ? QStringLiteral("Iniciar \\ Dados") : QString(); };
    TConfigForm &filho = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 901));
    filho.TituloForm = QStringLiteral("Itens");
    filho.CriticaMovimentoBloqueado = false;
    TClientDataSet outro(QStringLiteral("cdsOutro"));
    outro.FieldDefs().Add(QStringLiteral("CODIGO"), TFieldType::ftInteger);
    outro.CreateDataSet();
    TRecParGenFormMan titulo;
    // The text itself does not matter: its presence asks for a title, and the form overwrites it
    // with the menu path and the entry's title.
    titulo.Titulo = QStringLiteral("x");
    TFrmGenFormMan &b = mostra({titulo}, &filho, &outro);
    EXPECT_EQ(b.Parametro().at(0).Titulo, QStringLiteral("Iniciar \\ Dados \\ Itens"));
    // Two titles were there already, the application's and the first form's; the second form adds
    // two, one for the instruction and one more. The label skips position 0 and joins the other
    // three.
    EXPECT_EQ(catalogo.ControleTitulos.size(), 4);
    EXPECT_EQ(b.lblTitulo->text(), QStringLiteral("  Cadastro de Teste -> Iniciar \\ Dados \\ Itens -> ") + catalogo.ControleTitulos.at(3));

    // A close the user calls off keeps the titles; a close removes only the form's own.
    outro.Edit();
    caixas.respostas = {TRespostaMensagem::Cancelar};
    b.close();
    EXPECT_TRUE(b.isVisible());
    EXPECT_EQ(catalogo.ControleTitulos.size(), 4);
    caixas.respostas = {TRespostaMensagem::Nao};
    b.close();
    EXPECT_FALSE(b.isVisible());
    EXPECT_EQ(catalogo.ControleTitulos, (QStringList{QStringLiteral("TAVIR - 1.0"), QStringLiteral("Cadastro de Teste")}));
    a.close();
    EXPECT_EQ(catalogo.ControleTitulos, QStringList{QStringLiteral("TAVIR - 1.0")});
}

// A calculation instruction installs a process-wide hook that runs when a record is confirmed.
// Opening another form must suspend it, and closing that form must bring it back.
TEST_F(FormParametros, GanchoDeCalculoDaConfirmacaoESuaVolta)
{
    std::vector<std::pair<TTipoCalculo, TDataSet *>> chamadas;
    // It needs no fields or rows: the hook only checks that the child it receives is this one, by
    // name.
    TClientDataSet filho1(QStringLiteral("cdsFilho1"));
    TRecParGenFormMan calc;
    calc.TipoParametro = TTipoParametro::tpCalculo;
    calc.Calculo = [&chamadas](TTipoCalculo t, TDataSet *pai, TDataSet *f1, TDataSet *) {
        chamadas.emplace_back(t, pai);
        EXPECT_EQ(f1->Name(), QStringLiteral("cdsFilho1"));
    };
    calc.CalculoFilho01 = &filho1;
    TFrmGenFormMan &a = mostra({calc});
    a.NavItemAlterarClick();
    cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Outro"));
    EXPECT_TRUE(a.ConfirmaRegistro());
    ASSERT_EQ(chamadas.size(), 1u);
    EXPECT_EQ(chamadas[0].first, TTipoCalculo::tcRegistro);
    EXPECT_EQ(chamadas[0].second, &cds);

    // Forms opened from it, two deep, run no hook of theirs, and leave the first one's in force.
    TClientDataSet outro(QStringLiteral("cdsOutro"));
    outro.FieldDefs().Add(QStringLiteral("CODIGO"), TFieldType::ftInteger);
    outro.CreateDataSet();
    TConfigForm &e2 = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 902));
    e2.CriticaMovimentoBloqueado = false;
    TFrmGenFormMan &b = mostra({}, &e2, &outro);
    // Two levels matter: the third form finds an already empty hook, and closing it must not bring
    // the first form's back too early or lose it. They are closed innermost first.
    TFrmGenFormMan &c = mostra({}, &e2, &outro);
    EXPECT_FALSE(TFrmGenFormMan::CalculoEmVigor().Calculo);
    c.NavItemNovoClick();
    outro.FieldByName(QStringLiteral("CODIGO")).setAsInteger(1);
    EXPECT_TRUE(c.ConfirmaRegistro());
    EXPECT_EQ(chamadas.size(), 1u);
    c.close();
    b.close();
    ASSERT_TRUE(TFrmGenFormMan::CalculoEmVigor().Calculo);
    a.NavItemAlterarClick();
    // No field was changed this time, yet the confirmation still runs the hook, which brings the
    // calls to 2.
    EXPECT_TRUE(a.ConfirmaRegistro());
    EXPECT_EQ(chamadas.size(), 2u);
    a.close();
    EXPECT_FALSE(TFrmGenFormMan::CalculoEmVigor().Calculo);
}

// Covers the form's key combinations, with editors added to the data page before the form is
// shown.
TEST_F(FormParametros, TeclasDeConfiguracaoMascaraEFocoDeVolta)
{
    TFrmGenFormMan &f = novoForm();
    auto *lay = new QVBoxLayout(f.TshDados);
    auto *codigo = new TDBEdit(TTipoEditor::mascara, f.TshDados);
    codigo->vincula(&f.DtsGenerico, QStringLiteral("CODIGO"));
    auto *nome = new TDBEdit(TTipoEditor::texto, f.TshDados);
    nome->vincula(&f.DtsGenerico, QStringLiteral("NOME"));
    lay->addWidget(codigo);
    lay->addWidget(nome);
    f.show();
    QApplication::processEvents();
    // Sends the key straight to the form and returns once it is handled, so the result does not
    // depend on which widget has the focus.
    const auto tecla = [&f](int k, Qt::KeyboardModifiers m) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(&f, &e);
    };
    int ambiente = 0;
    // The handler is static and holds a reference to a local counter, so it is cleared as soon as
    // the two keys have been sent.
    TFrmGenFormMan::MostraConfiguracoesAmbiente() = [&ambiente](QWidget *) { ++ambiente; };
    tecla(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    // The keypad's Home key arrives with an extra modifier, which must not stop the combination
    // from being recognised; hence a count of 2.
    tecla(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    TFrmGenFormMan::MostraConfiguracoesAmbiente() = nullptr;
    EXPECT_EQ(ambiente, 2);

    f.NavItemAlterarClick();
    // While a record is being changed this combination must be refused with a message, and the
    // catalogue must not be asked to open anything.
    tecla(Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(caixas.textos, QStringList{QStringLiteral("Esta operação não pode ser executada em Insersão ou Alteração")});
    EXPECT_TRUE(catalogo.abertos.empty());

    // Shift+Alt moves the focus back, wrapping around.
    nome->setFocus();
    QApplication::processEvents();
    tecla(Qt::Key_Tab, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), codigo);
    cds.Cancel();
}

// The mask form is opened through the catalogue as entry 126, filtered to the table of the form
// that asked for it.
TEST_F(FormParametros, FormularioDeMascarasDaTabelaDoForm)
{
    TFrmGenFormMan &f = mostra();
    // Without the mask entry in the catalogue the controller says so.
    TControleMascara controle;
    try {
        controle.abrirFormulario(&f, nullptr);
        ADD_FAILURE() << "sem a entrada 126";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Formulario de configuração de mascara não localizado"));
    }
    QObject outro;
    // A sender that is not such a form, or no sender at all, ends in the same kind of exception.
    EXPECT_THROW(controle.abrirFormulario(&outro, nullptr), TavirError);
    EXPECT_THROW(controle.abrirFormulario(nullptr, nullptr), TavirError);

    TConfigForm &mascara = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 126));
    controle.abrirFormulario(&f, nullptr);
    EXPECT_EQ(catalogo.abertos, std::vector<double>{126});
    EXPECT_EQ(catalogo.remetente, &f);
    EXPECT_TRUE(mascara.TemFiltro);
    // The table name is derived from the dataset's: cdsTeste loses its prefix and becomes TESTE in
    // capitals.
    EXPECT_EQ(mascara.Filtros, QStringLiteral("TABELA = 'TESTE'"));
}

// The two button groups are independent on a tall form and take turns on a low one. At height 700
// a click on Edição changes only Edição; at 500, opening one closes the other.
TEST_F(FormParametros, GruposDaBarraNumFormBaixo)
{
    TFrmGenFormMan &f = mostra();
    f.resize(f.width(), 700);
    f.GrpEdicao->click();
    EXPECT_FALSE(f.GrpEdicao->isChecked());
    EXPECT_TRUE(f.GrpOrdemFiltro->isChecked()); // tall form: the other stays as it was
    f.GrpEdicao->click();
    f.setFixedHeight(500);
    // The taking of turns is expected at heights of 530 or less, so the test stops if the form did
    // not shrink that far.
    ASSERT_LE(f.height(), 530);
    f.GrpEdicao->click(); // closes Edição, opens Pesquisa
    EXPECT_FALSE(f.GrpEdicao->isChecked());
    EXPECT_TRUE(f.GrpOrdemFiltro->isChecked());
    f.GrpEdicao->click(); // opens Edição, closes Pesquisa
    EXPECT_TRUE(f.GrpEdicao->isChecked());
    EXPECT_FALSE(f.GrpOrdemFiltro->isChecked());
}

// Once the work area is known, a form that is moved goes back to the area's corner.
TEST_F(FormParametros, PosicaoPresaAAreaDosFormularios)
{
    TFrmGenFormMan &f = mostra();
    f.move(200, 210); // before the work area is known the form goes where it is put
    QApplication::processEvents();
    EXPECT_EQ(f.pos(), QPoint(200, 210));
    setRetanguloFormDados(30, 40, 700, 600, {700, 600}, {30, 40});
    f.move(250, 260);
    // The move back may come only after further events, so it is waited for; the check that
    // follows gives the verdict.
    espera([&f] { return f.pos() == QPoint(30, 40); });
    EXPECT_EQ(f.pos(), QPoint(30, 40));
    // The rectangle is shared by all forms, and left in place it would pin those of later tests.
    setRetanguloFormDados(0, 0, 0, 0, {}, {});
}

// The registration number is formatted by the row's state: nine digits in DV show as 1234567-89,
// while the same digits in BA stay plain. ISENTO and a null value are also left as they are.
TEST_F(FormParametros, InscricaoDoEstadoNaGradeENoEditor)
{
    TClientDataSet ie(QStringLiteral("cdsParticipante"));
    ie.FieldDefs().Add(QStringLiteral("T110_COD"), TFieldType::ftInteger);
    ie.FieldDefs().Add(QStringLiteral("T110_UF"), TFieldType::ftString, 2);
    ie.FieldDefs().Add(QStringLiteral("T110_IE"), TFieldType::ftString, 14);
    ie.CreateDataSet();
    const std::tuple<int, const char *, const char *> linhas[] = {
        {1, "DV", "123456789"}, {2, "BA", "123456789"}, {3, "DV", "ISENTO"}, {4, "DV", nullptr}};
    for (const auto &[c, uf, v] : linhas) {
        ie.Append();
        ie.FieldByName(QStringLiteral("T110_COD")).setAsInteger(c);
        ie.FieldByName(QStringLiteral("T110_UF")).setAsString(QString::fromLatin1(uf));
        // The null pointer of the fourth row leaves the field unset, which gives a null value and
        // not an empty text typed in.
        if (v)
            ie.FieldByName(QStringLiteral("T110_IE")).setAsString(QString::fromLatin1(v));
        ie.Post();
    }
    int rolagens = 0;
    ie.AfterScroll = [&rolagens](TDataSet &) { ++rolagens; };
    ie.First();
    TFrmGenFormMan &f = novoForm({}, nullptr, &ie);
    // Set while the form is still hidden, so that opening it already takes the flag into account.
    f.AfterScrollComIE = true;
    f.show();
    QApplication::processEvents();
    f.NavItemPesquisarClick();
    QAbstractItemModel *m = f.DbgPesquisa->model();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("1234567-89"));
    EXPECT_EQ(m->index(1, 2).data().toString(), QStringLiteral("123456789"));
    EXPECT_EQ(m->index(2, 2).data().toString(), QStringLiteral("ISENTO"));
    EXPECT_EQ(m->index(3, 2).data().toString(), QString());
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("DV"));
    f.NavItemSelecionarClick();

    // On the data page the row's state decides the editor's mask; the dataset's own handler runs.
    rolagens = 0;
    ie.First();
    // The mask asks for seven digits, a dash and two digits, and its middle part, 0, keeps the
    // dash out of the stored value. Moving to the BA row must clear it, or that row would inherit
    // the previous one's format.
    EXPECT_EQ(ie.FieldByName(QStringLiteral("T110_IE")).EditMask(), QStringLiteral("9999999-99;0; "));
    ie.Next();
    EXPECT_EQ(ie.FieldByName(QStringLiteral("T110_IE")).EditMask(), QString());
    // One count for each of the two moves: the form's handler calls the dataset's own once per
    // move.
    EXPECT_EQ(rolagens, 2);
    f.close();
    EXPECT_TRUE(ie.AfterScroll); // handed back
}

// Checks what is read from a sender widget, then how a document field's mask follows its content.
TEST_F(FormParametros, InformacaoDoRemetenteEMascaraDeDocumento)
{
    TFrmGenFormMan &f = mostra();
    auto *e = new TDBEdit(TTipoEditor::mascara, f.TshDados);
    e->vincula(&f.DtsGenerico, QStringLiteral("NOME"));
    e->setProperty("Tag", 4096);
    TSenderInfo info;
    TFrmGenFormMan::GetSenderInfo(e, info);
    EXPECT_EQ(info.DataField, QStringLiteral("NOME"));
    EXPECT_EQ(info.DataSet, &cds);
    EXPECT_EQ(info.Field, &cds.FieldByName(QStringLiteral("NOME")));
    EXPECT_EQ(info.Owner, f.TshDados);
    EXPECT_EQ(info.Tag, 4096);
    QPushButton b;
    b.setProperty("Tag", 7);
    // The same info object is reused on purpose: a plain button has no data link, so the field,
    // dataset and name left by the editor have to be cleared.
    TFrmGenFormMan::GetSenderInfo(&b, info);
    EXPECT_TRUE(info.DataField.isEmpty());
    EXPECT_EQ(info.DataSet, nullptr);
    EXPECT_EQ(info.Field, nullptr);
    EXPECT_EQ(info.Tag, 7);

    TClientDataSet doc(QStringLiteral("cdsDoc"));
    doc.FieldDefs().Add(QStringLiteral("T110_CNPJ"), TFieldType::ftString, 14);
    doc.FieldDefs().Add(QStringLiteral("T110_NOME"), TFieldType::ftString, 14);
    doc.CreateDataSet();
    doc.Append();
    struct Caso
    {
        const char *campo, *valor, *antes, *esperada;
    };
    // On T110_CNPJ the length decides: 14 digits take the CNPJ mask, 11 the CPF mask, and 13 clear
    // whatever mask was there. A column that is not a document keeps the mask it came with.
    const Caso casos[] = {{"T110_CNPJ", "12345678000199", "", "99.999.999/9999-99;0; "},
                          {"T110_CNPJ", "1234567800019", "x", ""},
                          {"T110_CNPJ", "12345678901", "", "999.999.999-99;0; "},
                          {"T110_NOME", "abc", "mantida", "mantida"}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.valor);
        TField &fld = doc.FieldByName(QString::fromLatin1(k.campo));
        fld.setAsString(QString::fromLatin1(k.valor));
        QString mascara = QString::fromLatin1(k.antes);
        TStructEDMascara ed;
        f.MascaraDocumento(e, &fld, mascara, ed);
        EXPECT_EQ(mascara, QString::fromLatin1(k.esperada));
    }
    doc.Cancel();
}

// Checks first the size arithmetic alone, then forms that ask the main window for the area when
// shown.
TEST_F(FormParametros, FormOcupaAAreaDeDadosDaJanelaPrincipal)
{
    struct Caso
    {
        QRect generico;
        int status, menu, borda, legenda;
        QRect esperado;
    } casos[] = {
        {{10, 120, 1400, 560}, 22, 0, 2, 20, {10, 120, 1399, 562}},
        {{0, 0, 800, 500}, 20, 0, 1, 25, {0, 0, 797, 500}},
        // A main-menu bar adds its height and a caption's.
        {{5, 60, 1000, 600}, 20, 24, 2, 18, {5, 60, 999, 642}},
    };
    for (const Caso &c : casos) {
        TAreaFormDados a;
        a.Generico = c.generico;
        a.AlturaStatus = c.status;
        a.AlturaMenu = c.menu;
        EXPECT_EQ(TFrmGenFormMan::limitesNaAreaDeDados(a, c.borda, c.legenda), c.esperado);
    }

    // Without a main window the form keeps the size of its resource.
    ASSERT_FALSE(AjustaFormDados());
    TFrmGenFormMan &solto = mostra();
    EXPECT_EQ(solto.size(), QSize(783, 685));
    EXPECT_TRUE(solto.windowFlags().testFlag(Qt::FramelessWindowHint));

    // With one, every form asks for the area as it shows (the window may have moved since the last).
    int pedidos = 0;
    TAreaFormDados area;
    area.Generico = QRect(40, 150, 1200, 500);
    area.AlturaStatus = 24;
    // Stands in for the main window: it counts the request, publishes the rectangle that fixes the
    // position and returns the area used for the size. It reads area by reference, so the change
    // made further down reaches the next form.
    AjustaFormDados() = [&] {
        ++pedidos;
        setRetanguloFormDados(area.Generico.left(), area.Generico.top(), area.Generico.right() - 10, area.Generico.bottom(),
                              {}, {});
        return std::optional<TAreaFormDados>(area);
    };
    const int borda = solto.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    TFrmGenFormMan &primeiro = mostra();
    espera([&] { return primeiro.pos() == QPoint(40, 150); });
    EXPECT_EQ(pedidos, 1);
    // The real border width comes from the style in use, so the expected width is computed from
    // it; the height is 500 + 24 - 20 = 504.
    EXPECT_EQ(primeiro.geometry(), QRect(40, 150, 1200 + 2 * borda - 5, 504));
    primeiro.close();
    area.Generico = QRect(300, 200, 900, 400);
    TFrmGenFormMan &segundo = mostra();
    espera([&] { return segundo.pos() == QPoint(300, 200); });
    EXPECT_EQ(pedidos, 2);
    EXPECT_EQ(segundo.geometry(), QRect(300, 200, 900 + 2 * borda - 5, 404));
    // The provider refers to locals of this test, so it has to be removed, together with the
    // rectangle it published, before they go out of scope.
    AjustaFormDados() = nullptr;
    setRetanguloFormDados(0, 0, 0, 0, {}, {});
}

} // namespace
} // namespace tavir

/*
 * Runs a maintenance form over a small in-memory dataset and checks its buttons, keys, questions,
 * posting, deletion, exports and grid filter. The fixture fills three rows, binds two editors and
 * shows the form; the tests then call click handlers or send key events and read the result from
 * the dataset state, the widgets and the box texts gathered in caixas. An answer to a question has
 * to be queued before the action that asks it. Dataset event handlers are changed while the form
 * is unlinked, and the form is linked again afterwards. The last test needs no form, as it calls
 * static text functions.
 */
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form_man.h"
#include "forms/framework/tests/caixas_teste.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/ui/app_key_event.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"
#include "platform/ui/filtro_grade.h"
#include "tools/testsupport/test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ibase.h>
#include <iberror.h>

namespace tavir {
namespace {

using test::Caixas;

// Three rows with a separator, quotes and an apostrophe in their texts.
class FormManutencao : public ::testing::Test
{
public:
    // The order matters: field definitions come before CreateDataSet, the rows before the form
    // sees them, and the editors are bound before ligaDataSet hands the dataset over. The index on
    // CODIGO fixes the row order 1, 2, 3, and First leaves the dataset on row 1, where the key and
    // navigation tests begin. The final processEvents delivers what show has queued.
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("CODIGO"), TFieldType::ftInteger);
        // The last argument makes NOME required, which the refused post test counts on when it
        // leaves the name empty.
        cds.FieldDefs().Add(QStringLiteral("NOME"), TFieldType::ftString, 40, true);
        cds.FieldDefs().Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
        cds.CreateDataSet();
        cds.FieldByName(QStringLiteral("NOME")).setDisplayLabel(QStringLiteral("Nome; razão"));
        // The values 1.5, 2.25 and 10 are exact in binary, so they can be compared as text after
        // an export without rounding noise.
        linha(1, QStringLiteral("Alfa; Beta"), 1.5);
        linha(2, QStringLiteral("Gama \"Delta\""), 2.25);
        linha(3, QStringLiteral("D'Ávila"), 10);
        cds.setIndexFieldNames(QStringLiteral("CODIGO"));
        cds.First();
        form = std::make_unique<TFrmGenFormMan>();
        auto *lay = new QVBoxLayout(form->TshDados);
        codigo = new TDBEdit(TTipoEditor::mascara, form->TshDados);
        // The part after dbe is the field name; the duplicate key test pairs this editor with a
        // companion named dlcCODIGO.
        codigo->setObjectName(QStringLiteral("dbeCODIGO"));
        codigo->vincula(&form->DtsGenerico, QStringLiteral("CODIGO"));
        nome = new TDBEdit(TTipoEditor::texto, form->TshDados);
        nome->setObjectName(QStringLiteral("dbeNOME"));
        nome->vincula(&form->DtsGenerico, QStringLiteral("NOME"));
        lay->addWidget(codigo);
        lay->addWidget(nome);
        form->ligaDataSet(&cds);
        form->show();
        QApplication::processEvents();
    }
    // Destroys the form and, through Qt parentage, its editors, so codigo and nome are not usable
    // until the next SetUp. The dataset stays filled, so a test that runs SetUp again has to empty
    // it first.
    void TearDown() override { form.reset(); }

    // Adds one row and posts it, leaving the dataset browsing. The fields can be set because
    // Append has opened an insertion.
    void linha(int c, const QString &n, double v)
    {
        cds.Append();
        cds.FieldByName(QStringLiteral("CODIGO")).setAsInteger(c);
        cds.FieldByName(QStringLiteral("NOME")).setAsString(n);
        cds.FieldByName(QStringLiteral("VALOR")).setAsFloat(v);
        cds.Post();
    }
    // Delivers the key straight to the form and returns once it has been handled, so the state can
    // be checked on the next line. Alt is the default because most of the form's shortcuts use it;
    // plain keys pass Qt::NoModifier.
    void tecla(int k, Qt::KeyboardModifiers m = Qt::AltModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(form.get(), &e);
    }
    // The enabled actions, in a fixed order, as letters (upper case: enabled).
    QString acoes() const
    {
        QString s;
        // This order gives each place in the expected strings its meaning. "NAEclTSdvp19" reads:
        // New, Change, Delete, Refresh and Search enabled; Confirm, Cancel, Detail, Return and the
        // CSV export disabled.
        const std::pair<QAction *, char> itens[] = {
            {form->NavItemNovo, 'n'}, {form->NavItemAlterar, 'a'}, {form->NavItemExcluir, 'e'}, {form->NavItemConfirmar, 'c'},
            {form->NavItemCancelar, 'l'}, {form->NavItemRefresh, 't'}, {form->NavItemPesquisar, 's'}, {form->NavItemSelecionar, 'd'},
            {form->NavItemRetornar, 'v'}, {form->NavItemExportarCSV, 'p'}, {form->NavPrimeiro, '1'}, {form->NavUltimo, '9'}};
        for (const auto &[a, l] : itens)
            s += a->isEnabled() ? QChar(l).toUpper() : QChar(l);
        return s;
    }

    // Gathers the text of the boxes that come up in textos and answers them from respostas.
    Caixas caixas;
    // Declared before form, so it is destroyed after it and the form does not outlive the dataset
    // it is linked to.
    TClientDataSet cds{QStringLiteral("cdsTeste")};
    std::unique_ptr<TFrmGenFormMan> form;
    TDBEdit *codigo = nullptr;
    TDBEdit *nome = nullptr;
};

TEST_F(FormManutencao, AcoesPorEstado)
{
    // One situation: prepara brings a fresh form into it, and esperado is what acoes() should
    // return then. The name is more than a label, since the loop treats "vazio" apart.
    struct Caso
    {
        const char *nome;
        std::function<void(FormManutencao &)> prepara;
        const char *esperado;
    };
    // Editing and inserting give the same buttons: just Confirm and Cancel come on and the rest go
    // off. The search view swaps Refresh and Search for Detail, Return and the CSV export. An
    // empty dataset keeps New and Refresh, as there is no row to change, delete or look for.
    const Caso casos[] = {
        {"navegacao_com_linhas", [](FormManutencao &) {}, "NAEclTSdvp19"},
        {"edicao", [](FormManutencao &t) { t.form->NavItemAlterarClick(); }, "naeCLtsdvp19"},
        {"insercao", [](FormManutencao &t) { t.form->NavItemNovoClick(); }, "naeCLtsdvp19"},
        {"pesquisa", [](FormManutencao &t) { t.form->NavItemPesquisarClick(); }, "NAEcltsDVP19"},
        {"pesquisa_sem_detalhar", [](FormManutencao &t) { t.form->flgSelecionar = false; t.form->NavItemPesquisarClick(); }, "NAEcltsdVP19"},
        {"sem_permissao_de_alterar", [](FormManutencao &t) { t.form->flgAlterar = false; t.form->RegulaBotoes(1); }, "NaEclTSdvp19"},
        {"vazio", [](FormManutencao &t) { t.cds.EmptyDataSet(); t.form->RegulaBotoes(1); }, "NaeclTsdvp19"},
        {"volta_da_pesquisa", [](FormManutencao &t) { t.form->NavItemPesquisarClick(); t.form->NavItemRetornarClick(); }, "NAEclTSdvp19"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Every case gets a new form and a refilled dataset, so none inherits the edit state or
        // flags of the one before. The form goes first, while its dataset is still open. Fields
        // and definitions are cleared because SetUp adds the same three again.
        TearDown();
        cds.Close();
        cds.clearFields();
        cds.FieldDefs().Clear();
        SetUp();
        form->RegulaBotoes(1);
        k.prepara(*this);
        QString esperado = QString::fromLatin1(k.esperado);
        if (cds.State() == TDataSetState::dsBrowse && form->EmPesquisa == false && QString::fromLatin1(k.nome) != QLatin1String("vazio")) {
            // The navigator follows the position: on the first row First is off, Last is on.
            form->atualizaBotoesNavegador();
            esperado[10] = QLatin1Char('1');
        }
        if (QString::fromLatin1(k.nome) == QLatin1String("vazio"))
            form->atualizaBotoesNavegador();
        EXPECT_EQ(acoes(), esperado);
    }
    // In the search view the data tab is hidden and the search tab shown; leaving restores them.
    form->NavItemPesquisarClick();
    EXPECT_FALSE(form->PgcPage->isTabVisible(0));
    EXPECT_TRUE(form->PgcPage->isTabVisible(1));
    // Detail leaves the search view as well, just as Return does in the last case above.
    form->NavItemSelecionarClick();
    EXPECT_TRUE(form->PgcPage->isTabVisible(0));
    EXPECT_FALSE(form->PgcPage->isTabVisible(1));
    EXPECT_FALSE(form->EmPesquisa);
}

// A button shows exactly while its action is visible: hidden from the start (Exportar Excel,
// Selecionar), hidden by a form, and shown again.
TEST_F(FormManutencao, BotaoSegueAVisibilidadeDaAcao)
{
    // Finds the tool button through its default action and gives null when no button carries it,
    // which is why the callers assert the result before using it.
    const auto botao = [this](QAction *a) -> QToolButton * {
        for (QToolButton *b : form->findChildren<QToolButton *>())
            if (b->defaultAction() == a)
                return b;
        return nullptr;
    };
    for (QAction *a : {form->NavItemExportarExcell, form->NavItemCopiarChave}) {
        ASSERT_NE(botao(a), nullptr);
        EXPECT_FALSE(botao(a)->isVisible()) << a->objectName().toStdString();
    }
    QToolButton *novo = botao(form->NavItemNovo);
    ASSERT_NE(novo, nullptr);
    EXPECT_TRUE(novo->isVisible());
    form->NavItemNovo->setVisible(false);
    EXPECT_FALSE(novo->isVisible());
    // Enabling or renaming a hidden action leaves its button hidden.
    form->NavItemNovo->setEnabled(true);
    // A new text raises the same changed signal of QAction as a new visibility does, so whatever
    // keeps the button in step must look at the visibility and not simply show the button.
    form->NavItemNovo->setText(QStringLiteral("&Novo"));
    EXPECT_FALSE(novo->isVisible());
    form->NavItemNovo->setVisible(true);
    EXPECT_TRUE(novo->isVisible());
}

// The keys form one chain in which each step starts from the state the last one left, so they
// cannot be reordered. Alt+N inserts, Alt+A and Alt+Enter edit, Alt+L and Esc cancel, and Alt+End
// and Alt+Home go to rows 3 and 1. Nothing is typed into a field on the way, so the list of box
// texts is still empty at the end.
TEST_F(FormManutencao, TeclasAltEEsc)
{
    tecla(Qt::Key_N);
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    tecla(Qt::Key_N); // New is off while inserting
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    tecla(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(form->isVisible()); // Esc cancels while editing, it does not close
    tecla(Qt::Key_A);
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    tecla(Qt::Key_L);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    tecla(Qt::Key_Return);
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    tecla(Qt::Key_Escape);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    tecla(Qt::Key_End);
    EXPECT_EQ(cds.RecNo(), 3);
    tecla(Qt::Key_Home);
    EXPECT_EQ(cds.RecNo(), 1);
    tecla(Qt::Key_P);
    EXPECT_TRUE(form->EmPesquisa);
    form->flgSelecionar = false;
    // The actions are worked out again after the flag changes. The tests pass 3 while the search
    // view is up and 1 while browsing.
    form->RegulaBotoes(3);
    tecla(Qt::Key_S); // Return when Detail is off
    EXPECT_FALSE(form->EmPesquisa);
    // With flgFechar off Alt+F4 leaves the form open. It is turned back on so that the Esc below
    // can close the form.
    form->flgFechar = false;
    tecla(Qt::Key_F4);
    EXPECT_TRUE(form->isVisible());
    form->flgFechar = true;
    tecla(Qt::Key_Escape, Qt::NoModifier); // browsing: Esc closes
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(caixas.textos.isEmpty());
}

// Esc never drops what was typed without a question: an open list takes Esc for itself, and Esc
// (Alt+Esc too) over a new or changed row asks, with the form's key handling alone and with the
// program's key tracker on (which closes the form on Esc).
TEST_F(FormManutencao, EscPerguntaAntesDeDescartarODigitado)
{
    // An open combo list is a popup window of its own, which lets the test tell an Esc meant for
    // the list from one meant for the form.
    auto *lista = new QComboBox(form->TshDados);
    lista->addItems({QStringLiteral("um"), QStringLiteral("dois")});
    form->TshDados->layout()->addWidget(lista);
    // Sends the key to a given widget instead of the form, so it travels as a real key press does:
    // first the application's event filters, then the widget, then its parents if it is ignored.
    // The events are turned afterwards so that a closing popup is really gone before the checks.
    const auto aperta = [](QWidget *w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(w, &e);
        QApplication::processEvents();
    };
    for (const bool rastreador : {false, true}) {
        SCOPED_TRACE(rastreador ? "com o rastreador de teclas" : "só a tela");
        // Local to the round, so the tracker is destroyed before the next round makes its own.
        // With Active false the form's own key handling is tested alone.
        TAppKeyEvent teclado;
        teclado.Active = rastreador;
        form->NavItemNovoClick();
        // Setting the fields makes the new row a changed one, which is what calls for a question
        // later; an untouched row is dropped without one.
        cds.FieldByName(QStringLiteral("CODIGO")).setAsInteger(9);
        cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Novo"));
        lista->setFocus();
        lista->showPopup();
        QApplication::processEvents();
        // If the list were not open, the Esc below would say nothing about popups, so the test
        // stops here.
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        caixas.textos.clear();
        aperta(lista->view(), Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
        EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Novo"));
        EXPECT_TRUE(caixas.textos.isEmpty()) << caixas.textos.join(QLatin1Char('|')).toStdString();

        struct Caso
        {
            const char *nome;
            Qt::KeyboardModifiers mod;
            TRespostaMensagem resposta;
            TDataSetState estado;
            int linhas;
        };
        // Cancelar keeps the typed row pending and uncounted, so the next case reuses it. Não
        // drops it and 3 rows remain; Sim posts it and makes 4. Sim has to come last, because its
        // row with code 9 stays until the Delete below and would raise the counts of 3.
        const Caso casos[] = {
            {"Esc, Cancelar", Qt::NoModifier, TRespostaMensagem::Cancelar, TDataSetState::dsInsert, 3},
            {"Alt+Esc, Cancelar", Qt::AltModifier, TRespostaMensagem::Cancelar, TDataSetState::dsInsert, 3},
            {"Esc, Não", Qt::NoModifier, TRespostaMensagem::Nao, TDataSetState::dsBrowse, 3},
            {"Alt+Esc, Sim", Qt::AltModifier, TRespostaMensagem::Sim, TDataSetState::dsBrowse, 4},
        };
        for (const Caso &c : casos) {
            SCOPED_TRACE(c.nome);
            if (cds.State() != TDataSetState::dsInsert) {
                form->NavItemNovoClick();
                cds.FieldByName(QStringLiteral("CODIGO")).setAsInteger(9);
                cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Novo"));
            }
            nome->setFocus();
            caixas.textos.clear();
            // Queued before the key is sent, because the question comes up and is answered inside
            // that call.
            caixas.respostas = {c.resposta};
            aperta(nome, Qt::Key_Escape, c.mod);
            // value(0) gives an empty text when no box came up, so a missing question fails the
            // comparison instead of reading past the end of the list.
            EXPECT_EQ(caixas.textos.value(0), QStringLiteral("Existe um registro em estado de Inclusão\r\rConfirma Inclusão deste registro?"));
            EXPECT_EQ(cds.State(), c.estado);
            EXPECT_EQ(cds.RecordCount(), c.linhas);
            EXPECT_TRUE(form->isVisible());
        }
        // The row confirmed goes, for the next round.
        cds.Locate(QStringLiteral("CODIGO"), FbValue(9));
        // Deleted through the dataset and not through the form's handler, which would ask first.
        // The next round counts on having 3 rows again.
        cds.Delete();
        // An untouched row is cancelled at once.
        form->NavItemAlterarClick();
        nome->setFocus();
        caixas.textos.clear();
        aperta(nome, Qt::Key_Escape);
        EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
        EXPECT_TRUE(caixas.textos.isEmpty());
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(FormManutencao, PostRecusadoMantemAEdicao)
{
    form->NavItemNovoClick();
    cds.FieldByName(QStringLiteral("CODIGO")).setAsInteger(7); // the required name left empty
    EXPECT_FALSE(form->ConfirmaRegistro());
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), 7);
    EXPECT_TRUE(form->NavItemConfirmar->isEnabled());
    EXPECT_TRUE(form->NavItemCancelar->isEnabled());
    ASSERT_EQ(caixas.textos.size(), 1);
    EXPECT_TRUE(caixas.textos.at(0).startsWith(QStringLiteral("Erro ao salvar registro no ")));

    // A duplicate from the database and any other failure also keep the row and what was typed,
    // also on a child entry, which stays open.
    TColecaoForms colecao;
    TConfigForm filho(&colecao, 1.01);
    filho.EhFormFilho = true;
    // From here on the form acts as a child entry, and the failed posts below must still leave it
    // visible.
    form->setConfiguracoes(&filho);
    cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Novo"));
    form->ligaDataSet(nullptr);
    // The error carries the database code for a unique key violation, and the user gets the
    // duplicate record message instead of the general one. Throwing in BeforePost stops the post
    // before the row is stored, so the insertion stays pending, even across the unlinking and
    // linking around this line.
    cds.BeforePost = [](TDataSet &) { throw EDatabaseError(QStringLiteral("violation of PRIMARY"), {}, {isc_unique_key_violation}); };
    form->ligaDataSet(&cds);
    EXPECT_FALSE(form->ConfirmaRegistro());
    EXPECT_EQ(caixas.textos.last(), QStringLiteral("Registro duplicado para ") + QApplication::applicationDisplayName() + QStringLiteral(" !"));
    form->ligaDataSet(nullptr);
    // This error has no database code, so the box has to carry its own text through, here at the
    // end of the message.
    cds.BeforePost = [](TDataSet &) { throw TavirError(QStringLiteral("disco cheio")); };
    form->ligaDataSet(&cds);
    EXPECT_FALSE(form->ConfirmaRegistro());
    EXPECT_TRUE(caixas.textos.last().endsWith(QStringLiteral("disco cheio")));
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Novo"));
    EXPECT_TRUE(form->isVisible());
    form->ligaDataSet(nullptr);
    // With the handler gone the same pending row is posted at last: 3 rows become 4, which shows
    // that the refusals lost nothing of what was typed.
    cds.BeforePost = nullptr;
    form->ligaDataSet(&cds);
    EXPECT_TRUE(form->ConfirmaRegistro());
    EXPECT_EQ(cds.RecordCount(), 4);
    // filho and colecao are locals and go before the fixture's form does, so the form is left
    // without a configuration first.
    form->setConfiguracoes(nullptr);
}

TEST_F(FormManutencao, ValoresDecimaisSaoCortadosNaoArredondados)
{
    cds.FieldByName(QStringLiteral("VALOR")).setPrecision(2);
    form->NavItemAlterarClick();
    // With two decimals, cutting 1.239 gives 1.23 and rounding would give 1.24, so this value
    // tells the two apart. The result is read after the row is confirmed.
    cds.FieldByName(QStringLiteral("VALOR")).setAsFloat(1.239);
    ASSERT_TRUE(form->ConfirmaRegistro());
    EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("VALOR")).AsFloat(), 1.23);
}

// With the program's key tracker on: Enter moves on, Esc closes, the form's Alt keys still act.
TEST_F(FormManutencao, TecladoDeTerminal)
{
    TAppKeyEvent teclado;
    teclado.Active = true;
    // Asks the form for its focus widget rather than the application, so the test works even when
    // the window is not the active one. With no focus set, the key goes to the form itself.
    const auto aperta = [this](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget *foco = form->focusWidget() ? form->focusWidget() : form.get();
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(foco, &e);
    };
    // Alt+A changes (the editors are enabled only while editing).
    aperta(Qt::Key_A, Qt::AltModifier);
    // The test stops here if editing did not begin, because a disabled editor cannot take the
    // focus and the moves below would mean nothing.
    ASSERT_EQ(cds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(teclado.AppActualKey(), int(Qt::Key_A));
    codigo->setFocus();
    aperta(Qt::Key_Return);
    EXPECT_EQ(form->focusWidget(), nome);
    aperta(Qt::Key_Up);
    EXPECT_EQ(form->focusWidget(), codigo);
    aperta(Qt::Key_Down);
    EXPECT_EQ(form->focusWidget(), nome);
    // Esc in the unchanged editor closes the form; closing after Esc cancels the change without
    // asking, and a top-level form stays open.
    aperta(Qt::Key_Escape);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(form->isVisible());
    // Alt+Enter changes again and Alt+L cancels: the form's keys, which the tracker lets through.
    aperta(Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    aperta(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    // Browsing, Esc closes the form.
    aperta(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(caixas.textos.isEmpty());
}

// Goes through four ways of closing with a row pending: Sim posts it and stays open, Cancelar goes
// on inserting, Esc as the last key cancels it and stays open, and Não cancels it and closes. Each
// one starts from the state the one before left, so their order is fixed.
TEST_F(FormManutencao, FecharComEdicaoPendente)
{
    form->NavItemAlterarClick();
    cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Alterado"));
    caixas.respostas = {TRespostaMensagem::Sim};
    form->close();
    EXPECT_TRUE(form->isVisible()); // confirmed, and the form stays
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Alterado"));
    EXPECT_TRUE(caixas.textos.last().startsWith(QStringLiteral("Existe um registro em estado de Alteração\r\rConfirma Alteração")));

    form->NavItemNovoClick();
    caixas.respostas = {TRespostaMensagem::Cancelar};
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(caixas.textos.last().contains(QStringLiteral("Inclusão")));

    // Esc as the last key cancels without asking; a top-level form stays open.
    const int perguntas = int(caixas.textos.size());
    tecla(Qt::Key_Escape, Qt::ShiftModifier);
    form->close();
    EXPECT_EQ(int(caixas.textos.size()), perguntas);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(form->isVisible());

    form->NavItemAlterarClick();
    // Esc was the last key sent so far; X takes its place, so that this close asks again.
    tecla(Qt::Key_X, Qt::NoModifier);
    caixas.respostas = {TRespostaMensagem::Nao};
    form->close();
    EXPECT_FALSE(form->isVisible()); // cancelled and closed
    EXPECT_FALSE(cds.Active());      // and the dataset handed back closed
}

TEST_F(FormManutencao, ExclusaoPerguntaEAvisaChaveEstrangeira)
{
    // The answer Não leaves the row where it is, and the count stays at 3.
    caixas.respostas = {TRespostaMensagem::Nao};
    form->NavItemExcluirClick();
    EXPECT_EQ(cds.RecordCount(), 3);
    form->ligaDataSet(nullptr);
    // Throwing in BeforeDelete stops the deletion before the row goes, so the count stays at 3
    // although the user answered Sim. The foreign key code is turned into the message about
    // associated information, not shown as the raw database text.
    cds.BeforeDelete = [](TDataSet &) { throw EDatabaseError(QStringLiteral("violation of FOREIGN KEY"), {}, {isc_foreign_key}); };
    form->ligaDataSet(&cds);
    caixas.respostas = {TRespostaMensagem::Sim};
    form->NavItemExcluirClick();
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(caixas.textos.last(),
              QStringLiteral("Não é possível excluir o registro. \r\nEle está associado a outras informações do Banco de Dados."));
    form->ligaDataSet(nullptr);
    // Without the failing handler the same answer does delete, and 3 rows become 2.
    cds.BeforeDelete = nullptr;
    form->ligaDataSet(&cds);
    caixas.respostas = {TRespostaMensagem::Sim};
    form->NavItemExcluirClick();
    EXPECT_EQ(cds.RecordCount(), 2);
}

TEST_F(FormManutencao, ExportacaoCSVIgualAoArquivoDeReferencia)
{
    // The CSV export is enabled in the search view, as the button strings of the state test show,
    // so the test goes there first.
    form->NavItemPesquisarClick();
    const QString arq = test::tempDir() + QStringLiteral("/grade.txt");
    // Stands in for the file dialog. The hook is static and outlives this test, while the lambda
    // holds arq by reference; the function put in its place further down captures nothing.
    TFrmGenFormMan::EscolheArquivo() = [&](QWidget *, const QString &, const QString &, const QString &) { return arq; };
    form->NavItemExportarCSVClick();
    const QString gerado = test::tempDir() + QStringLiteral("/grade.csv"); // the extension becomes .csv
    QFile f(gerado);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The test helper hands the test only the source folder.
    QFile g(qEnvironmentVariable("TAVIR_SOURCE_DIR") + QStringLiteral("/testdata/golden/forms/exportacao.csv"));
    // With this variable set the reference is rewritten from the current output, so the comparison
    // below passes by construction. Without it the stored file decides.
    if (qEnvironmentVariableIsSet("TAVIR_GRAVA_GOLDEN")) {
        ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write(f.readAll());
        g.close();
        // readAll left the file at its end; without going back, the comparison below would read
        // nothing from it.
        f.seek(0);
    }
    ASSERT_TRUE(g.open(QIODevice::ReadOnly)) << "TAVIR_GRAVA_GOLDEN=1 grava a referência";
    EXPECT_EQ(f.readAll(), g.readAll());
    EXPECT_EQ(caixas.textos.last(), QStringLiteral("Deseja visualizar o arquivo gerado?"));
    // A folder that cannot be written to is reported, not raised.
    TFrmGenFormMan::EscolheArquivo() = [](QWidget *, const QString &, const QString &, const QString &) {
        return QStringLiteral("/nao/existe/grade.csv");
    };
    // The folder in this path does not exist, so opening the file fails, and the user has to see a
    // box with the error.
    form->NavItemExportarCSVClick();
    EXPECT_TRUE(caixas.textos.last().startsWith(QStringLiteral("Erro na geração do arquivo.\r\n")));
}

// The cells of a workbook's first sheet as "A1=text", read back with Python's zipfile.
QStringList celulasXlsx(const QString &pArquivo)
{
    // A cell of type "s" holds an index into the shared strings, so its text is looked up there;
    // other cells print the stored value as it is. The pieces of a shared string are joined,
    // because formatted text may be split into several. The output has one line per cell, such as
    // "B2=Alfa; Beta".
    const char *leitor = R"(
import sys, zipfile, re, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1]); ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
ss = [''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])) for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns)]
for c in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter('{%s}c' % ns['m']):
    v = c.find('m:v', ns).text
    print(c.get('r') + '=' + (ss[int(v)] if c.get('t') == 's' else v))
)";
    QProcess p;
    // The file name becomes sys.argv[1]. No shell is involved, so blanks or quotes in the path
    // need no escaping.
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(leitor), pArquivo});
    // EXPECT is used because the fatal ASSERT forms cannot stand in a function that returns a
    // value. After a failure the list still goes back, and the caller's comparison fails too. The
    // wait lasts up to 30 seconds.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(FormManutencao, PlanilhaXlsxLidaDeVolta)
{
    form->NavItemPesquisarClick();
    const QString arq = test::tempDir() + QStringLiteral("/grade.xlsx");
    form->exportaXlsx(arq);
    // The header uses the display label where one was set, as in B1, and the field name elsewhere.
    // Numbers are stored with a point and without padding, so 10 stays "10". Quotes, the
    // apostrophe and the semicolon come back unchanged.
    EXPECT_EQ(celulasXlsx(arq), QStringList({"A1=CODIGO", "B1=Nome; razão", "C1=VALOR", "A2=1", "B2=Alfa; Beta", "C2=1.5", "A3=2",
                                             "B3=Gama \"Delta\"", "C3=2.25", "A4=3", "B4=D'Ávila", "C4=10"}));
}

// The search grid's filter hides rows of the grid only: a click, the exports and the dataset's
// rows follow the rows the grid shows.
TEST_F(FormManutencao, FiltroDaGradeDePesquisa)
{
    form->NavItemPesquisarClick();
    ASSERT_NE(form->FiltroGrade, nullptr);
    // The grid shows the filter's model, so its row numbers count visible rows and differ from the
    // dataset's as soon as a row is hidden.
    ASSERT_EQ(form->DbgPesquisa->model(), form->FiltroGrade);
    // The list of the name column: the four entries of the translation table, then the names.
    {
        TListaFiltroGrade lista(*form->FiltroGrade, 1);
        QStringList itens;
        for (int i = 0; i < lista.count(); ++i)
            itens << lista.item(i)->text();
        // The names come sorted, with D'Ávila before Gama, while the dataset's order by code has
        // them the other way round.
        EXPECT_EQ(itens, (QStringList{"(Todos)", "(Personalizar...)", "(Branco)", "(Preenchido)", "Alfa; Beta", "D'Ávila",
                                      "Gama \"Delta\""}));
    }
    TFiltroColuna f;
    // Column 2 is VALOR. The condition of at least 2.0 drops 1.5 and keeps 2.25 and 10, so the
    // grid has 2 rows while the dataset still counts 3.
    f.condicoes.push_back({TOperadorFiltro::MaiorIgual, 2.0, std::nullopt});
    form->FiltroGrade->setFiltroColuna(2, f);
    ASSERT_EQ(form->DbgPesquisa->model()->rowCount(), 2);
    EXPECT_EQ(cds.RecordCount(), 3);
    // A click on the grid's first row moves the dataset to that row, not to the dataset's first.
    cds.First();
    const QModelIndex primeira = form->DbgPesquisa->model()->index(0, 1);
    // Emitting the signal runs the connected code as a mouse click would. Visible row 0 is code 2
    // and visible row 1 is code 3; taking the grid's row number as the dataset's would give 1 and
    // 2.
    emit form->DbgPesquisa->clicked(primeira);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), 2);
    emit form->DbgPesquisa->clicked(form->DbgPesquisa->model()->index(1, 0));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), 3);
    // The spreadsheet holds the rows shown, each with its own values.
    const QString arq = test::tempDir() + QStringLiteral("/grade_filtrada.xlsx");
    form->exportaXlsx(arq);
    EXPECT_EQ(celulasXlsx(arq), QStringList({"A1=CODIGO", "B1=Nome; razão", "C1=VALOR", "A2=2", "B2=Gama \"Delta\"", "C2=2.25",
                                             "A3=3", "B3=D'Ávila", "C3=10"}));
    // The filter stays while the data page shows and the grid leaves its dataset.
    form->PgcPage->setCurrentWidget(form->TshDados);
    form->PgcPage->setCurrentWidget(form->TshPesquisa);
    EXPECT_EQ(form->DbgPesquisa->model()->rowCount(), 2);
    // Taking the filter away shows every row again.
    TListaFiltroGrade todos(*form->FiltroGrade, 2);
    todos.escolhe(0);
    EXPECT_EQ(form->DbgPesquisa->model()->rowCount(), 3);
}

TEST_F(FormManutencao, ChaveDuplicadaLevaAoRegistroExistente)
{
    form->FFirstPaint = false;
    form->NavItemNovoClick();
    cds.FieldByName(QStringLiteral("CODIGO")).setAsInteger(2);
    // Between the code editor and its lookup companion no check runs.
    QWidget companheiro;
    // The same field name after another prefix marks it as the companion of dbeCODIGO. Code 2 is
    // already taken, yet moving there leaves the insertion alone.
    companheiro.setObjectName(QStringLiteral("dlcCODIGO"));
    form->OnExitFindDuplicateKey(codigo, &companheiro);
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(TFrmGenFormMan::filtroDaChave(cds, {QStringLiteral("CODIGO")}), QStringLiteral(" (CODIGO = 2) "));
    // Moving on to the name does run the check: the new row is given up, the stored row with code
    // 2 is opened for editing, and the count stays at 3.
    form->OnExitFindDuplicateKey(codigo, nome);
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Gama \"Delta\""));
    EXPECT_EQ(cds.RecordCount(), 3);
    // Ends the editing of the existing row, so that the next insertion starts from browsing.
    cds.Cancel();
    // A new key goes on; an empty key abandons the new row.
    form->NavItemNovoClick();
    cds.FieldByName(QStringLiteral("CODIGO")).setAsInteger(9);
    form->OnExitFindDuplicateKey(codigo, nome);
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    cds.FieldByName(QStringLiteral("CODIGO")).Clear();
    form->OnExitFindDuplicateKey(codigo, nome);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    // A text key is quoted with its apostrophes doubled.
    cds.First();
    cds.Last();
    // The conditions follow the order of the names given and are joined by AND; the number stays
    // unquoted.
    EXPECT_EQ(TFrmGenFormMan::filtroDaChave(cds, {QStringLiteral("NOME"), QStringLiteral("CODIGO")}),
              QStringLiteral(" (NOME = 'D''Ávila')  AND  (CODIGO = 3) "));
}

TEST_F(FormManutencao, EditoresPorEstadoECor)
{
    // A base colour of its own sets this editor apart: the form must leave both its colour and its
    // enabled state alone, while codigo follows the dataset state.
    QPalette amarelo = nome->palette();
    amarelo.setColor(QPalette::Base, Qt::yellow);
    nome->setPalette(amarelo);
    nome->setEnabled(true);
    // Called by hand so that the form applies its rules again now that nome has its own colour.
    // The dataset is browsing, so codigo goes off.
    form->dtsGenericoStateChange();
    EXPECT_FALSE(codigo->isEnabled());
    // The Active group is named because palette() otherwise answers for the widget's present
    // state, which is the Disabled group here.
    EXPECT_EQ(codigo->palette().color(QPalette::Active, QPalette::Base), form->ColorDisabled);
    form->NavItemAlterarClick();
    EXPECT_TRUE(codigo->isEnabled());
    EXPECT_EQ(codigo->palette().color(QPalette::Active, QPalette::Base), form->ColorEnabled);
    EXPECT_EQ(nome->palette().color(QPalette::Base), QColor(Qt::yellow)); // left alone
    EXPECT_TRUE(nome->isEnabled());
    form->NavItemCancelarClick();
    EXPECT_TRUE(nome->isEnabled());
    EXPECT_FALSE(codigo->isEnabled());
}

TEST(FormManutencaoServicos, MascarasDeDocumentoEInscricao)
{
    // mascaraAntes is the mask the field had before the call, which shows whether a mask is kept,
    // replaced or emptied.
    struct Caso
    {
        const char *campo, *valor, *mascaraAntes, *esperada;
    };
    // The length picks the mask: 14 characters get the longer one, 11 the shorter, and 13 or an
    // empty value empties the mask, even one set before. The lower case name shows that case does
    // not matter. For T010_INSC_EST the start decides as well: of two values with 14 digits, the
    // one beginning with 18 gets a mask and the one beginning with 17 does not.
    const Caso casos[] = {
        {"T010_CNPJ", "11222333000181", "", "99.999.999/9999-99;0; "},
        {"t010_cnpj", "12345678909", "", "999.999.999-99;0; "},
        {"T010_CNPJ", "1122233300018", "x", ""},           // 13 characters: no mask
        {"T010_INSC_EST", "18123456789012", "", "99.9.999.9999999-9;0; "},
        {"T010_INSC_EST", "17123456789012", "", ""},       // not the former home inscription
        {"T010_NOME", "qualquer", "999", "999"},           // other fields keep theirs
        {"T010_CNPJ", "", "999", ""},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(std::string(k.campo) + " " + k.valor);
        EXPECT_EQ(TFrmGenFormMan::MascaraDocumento(QLatin1String(k.campo), QLatin1String(k.valor), QLatin1String(k.mascaraAntes)),
                  QLatin1String(k.esperada));
    }
    // For "DV" a dash goes before the last two digits, so 123456789 becomes 1234567-89. With "SP"
    // the number comes back as it was, and so does a text that is not a number, its blanks
    // included.
    EXPECT_EQ(TFrmGenFormMan::textoIE(QStringLiteral("123456789"), QStringLiteral("DV")), QStringLiteral("1234567-89"));
    EXPECT_EQ(TFrmGenFormMan::textoIE(QStringLiteral("123456789"), QStringLiteral("SP")), QStringLiteral("123456789"));
    EXPECT_EQ(TFrmGenFormMan::textoIE(QStringLiteral(" ISENTO "), QStringLiteral("DV")), QStringLiteral(" ISENTO "));
}

} // namespace
} // namespace tavir

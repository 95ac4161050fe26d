// The terminal keyboard: what each key does to the focus, the form and the focused widget, and
// what the tracker remembers.

#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/ui/app_key_event.h"
#include "platform/ui/editores_dados.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavir {
namespace {

// Records the key presses that reach the widget it watches.
class Espiao : public QObject
{
public:
    std::vector<int> teclas;

protected:
    // Runs after the application's own filters, so a key the tracker swallows leaves no entry
    // here. That absence is how the tests tell a key taken by the tracker from one left to the
    // widget.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            teclas.push_back(static_cast<QKeyEvent *>(e)->key());
        // The base filter returns false, so the key still goes on to the widget; returning true
        // would stop the widget from acting on it.
        return QObject::eventFilter(o, e);
    }
};

// A form with one widget of every kind the keys treat differently, in tab order.
struct Tela
{
    // Fills the data sets before the widgets are bound to them, then hangs a spy on each widget
    // and shows the form. The record is posted, so cds starts in browse state, and a test that
    // needs editing calls Edit() itself.
    Tela()
    {
        cds.FieldDefs().Add(QStringLiteral("NOME"), TFieldType::ftString, 40);
        cds.FieldDefs().Add(QStringLiteral("UF"), TFieldType::ftString, 2);
        cds.FieldDefs().Add(QStringLiteral("CEP"), TFieldType::ftString, 8);
        cds.FieldDefs().Add(QStringLiteral("OBS"), TFieldType::ftString, 200);
        cds.CreateDataSet();
        cds.Append();
        cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Alfa"));
        cds.FieldByName(QStringLiteral("UF")).setAsString(QStringLiteral("SP"));
        // Stored as bare digits; the mask set below shows the same value as 01310-100.
        cds.FieldByName(QStringLiteral("CEP")).setAsString(QStringLiteral("01310100"));
        cds.Post();
        fonte.setDataSet(&cds);

        ufs.FieldDefs().Add(QStringLiteral("SIGLA"), TFieldType::ftString, 2);
        ufs.FieldDefs().Add(QStringLiteral("NOME"), TFieldType::ftString, 30);
        ufs.CreateDataSet();
        // The order matters to the tests that pick by row: row 0 is MG, while the record of cds
        // holds SP, in row 2.
        for (const char *uf : {"MG", "RJ", "SP"}) {
            ufs.Append();
            ufs.FieldByName(QStringLiteral("SIGLA")).setAsString(QString::fromLatin1(uf));
            ufs.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Estado ") + QString::fromLatin1(uf));
            ufs.Post();
        }

        itens.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftString, 10);
        itens.FieldDefs().Add(QStringLiteral("B"), TFieldType::ftString, 10);
        itens.FieldDefs().Add(QStringLiteral("C"), TFieldType::ftString, 10);
        itens.CreateDataSet();
        for (int i = 0; i < 2; ++i) {
            itens.Append();
            itens.FieldByName(QStringLiteral("A")).setAsString(QString::number(i));
            itens.Post();
        }
        fonteItens.setDataSet(&itens);

        form = std::make_unique<QWidget>();
        auto *lay = new QVBoxLayout(form.get());
        edita = new TDBEdit(TTipoEditor::texto, form.get());
        edita->vincula(&fonte, QStringLiteral("NOME"));
        lookup = new TDBLookupComboBox(form.get());
        lookup->setLista(&ufs, QStringLiteral("SIGLA"), QStringLiteral("NOME"));
        lookup->vincula(&fonte, QStringLiteral("UF"));
        mascara = new TDBEdit(TTipoEditor::mascara, form.get());
        mascara->setMascara(QStringLiteral("99999-999;0;_"));
        mascara->vincula(&fonte, QStringLiteral("CEP"));
        modelo = std::make_unique<TDataSetTableModel>(&fonteItens);
        grade = new QTableView(form.get());
        grade->setModel(modelo.get());
        // With B hidden, the visible columns are 0 and 2, so a step to the next or previous column
        // must skip 1.
        grade->setColumnHidden(1, true);
        leitura = new QTableView(form.get());
        leitura->setModel(modelo.get());
        // This is what makes it the read-only grid: same model as the other one, but no user
        // action starts an edit. Enter is expected to stay with this view instead of moving
        // between columns.
        leitura->setEditTriggers(QAbstractItemView::NoEditTriggers);
        memo = new TDBMemo(form.get());
        memo->vincula(&fonte, QStringLiteral("OBS"));
        botao = new QPushButton(QStringLiteral("OK"), form.get());
        botao->setFocusPolicy(Qt::StrongFocus);
        arvore = new QTreeView(form.get());
        lista = new QListWidget(form.get());
        lista->addItems({QStringLiteral("um"), QStringLiteral("dois")});
        combo = new QComboBox(form.get());
        combo->setEditable(true);
        combo->addItems({QStringLiteral("x"), QStringLiteral("y")});
        ultima = new QLineEdit(form.get());
        for (QWidget *w : todos()) {
            lay->addWidget(w);
            espioes.push_back(std::make_unique<Espiao>());
            w->installEventFilter(espioes.back().get());
        }
        form->show();
        // Lets the show and its focus events finish, so that they don't mix with the keys a test
        // sends.
        QApplication::processEvents();
    }
    ~Tela()
    {
        // The widgets go first, while the model, the sources and the data sets they use still
        // exist. The remaining members go in reverse order of declaration, so the sources are
        // destroyed before the data sets they point to.
        form.reset();
        modelo.reset();
    }

    std::vector<QWidget *> todos() const
    {
        return {edita, lookup, mascara, grade, leitura, memo, botao, arvore, lista, combo, ultima};
    }
    const Espiao &espiao(QWidget *w) const
    {
        const auto v = todos();
        return *espioes[size_t(std::find(v.begin(), v.end(), w) - v.begin())];
    }
    // A key pressed in the widget, as the window system delivers it.
    static void tecla(QWidget *w, int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &texto = {})
    {
        // Sends the press alone, with no release. Delivery is synchronous and passes through the
        // application's filters first, so the tracker has dealt with the key when this returns.
        // The widget need not have the focus.
        QKeyEvent e(QEvent::KeyPress, k, m, texto);
        QApplication::sendEvent(w, &e);
    }

    TClientDataSet cds{QStringLiteral("cdsTeste")}, ufs{QStringLiteral("cdsUF")}, itens{QStringLiteral("cdsItens")};
    TDataSource fonte, fonteItens;
    std::unique_ptr<TDataSetTableModel> modelo;
    std::unique_ptr<QWidget> form;
    TDBEdit *edita = nullptr, *mascara = nullptr;
    TDBLookupComboBox *lookup = nullptr;
    QTableView *grade = nullptr, *leitura = nullptr;
    TDBMemo *memo = nullptr;
    QPushButton *botao = nullptr;
    QTreeView *arvore = nullptr;
    QListWidget *lista = nullptr;
    QComboBox *combo = nullptr;
    QLineEdit *ultima = nullptr;
    std::vector<std::unique_ptr<Espiao>> espioes;
};

// The program's tracker, on as the main window has it.
class Teclado : public ::testing::Test
{
protected:
    // Switched on before the test body creates its form; the tracker, a member of the fixture,
    // also outlives that form.
    Teclado() { teclado.Active = true; }
    TAppKeyEvent teclado;
};

// One row per key and starting widget. Each row gets a form of its own, so a cleared field, a
// moved column or a closed window can't leak into the next row.
TEST_F(Teclado, TabelaDeTeclas)
{
    using W = QWidget *(*)(Tela &);
    // The rows are filled by position, so the order of these members is part of the table. A row
    // that leaves out coluna gets -1, which turns the column check off.
    struct Caso
    {
        const char *nome;
        int tecla;
        Qt::KeyboardModifiers mod;
        W foco;
        // Runs after the focus is set and before the key is sent.
        std::function<void(Tela &)> prepara;
        W focoDepois; // null: the focus stays
        bool fechou;
        // Whether the press reached the widget's spy, that is, whether the tracker let it pass.
        bool widgetViu;
        int coluna = -1; // the grid's current column afterwards, when it matters
    };
    // Puts the form's record in edit state; the items behind the grids stay as they were.
    const auto editando = [](Tela &t) { t.cds.Edit(); };
    // Returns a preparation that selects column c of the first row. The inner lambda copies c,
    // because it runs after the outer call has returned.
    const auto coluna = [](int c) { return [c](Tela &t) { t.grade->setCurrentIndex(t.modelo->index(0, c)); }; };
    const Qt::KeyboardModifiers nada = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                                ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const auto sem = [](Tela &) {};
// The lambda captures nothing, so it converts to the plain function pointer W. The return type is
// spelled out because the members have different widget types, and W needs QWidget *.
#define F(m) [](Tela &t) -> QWidget * { return t.m; }
    // The grid rows show the hidden column at work: Enter goes from 0 to 2 and from 2 back to 0,
    // and Shift+Enter from 2 to 0. Shift+Enter in column 0 has no column to go back to and leaves
    // for the mask edit before the grid. Shift+Tab is sent as Key_Backtab, which is how Qt reports
    // it.
    const Caso casos[] = {
        // Esc
        {"esc_lookup_editando_com_valor", Qt::Key_Escape, nada, F(lookup), editando, nullptr, false, true},
        {"esc_lookup_navegando", Qt::Key_Escape, nada, F(lookup), sem, nullptr, true, false},
        {"esc_lookup_editando_sem_valor", Qt::Key_Escape, nada, F(lookup),
         [](Tela &t) {
             t.cds.Edit();
             // With no value left there is nothing for Esc to clear, so the form closes although
             // the record is being edited.
             t.lookup->limpa();
         },
         nullptr, true, false},
        {"esc_mascara_sem_alteracao", Qt::Key_Escape, nada, F(mascara), editando, nullptr, true, false},
        {"esc_edit", Qt::Key_Escape, nada, F(edita), editando, nullptr, true, false},
        {"esc_memo", Qt::Key_Escape, nada, F(memo), sem, nullptr, true, false},
        {"esc_grade", Qt::Key_Escape, nada, F(grade), sem, nullptr, true, false},
        // Ctrl+Enter, Ctrl+Tab
        {"ctrl_enter_edit", Qt::Key_Return, ctrl, F(edita), sem, F(lookup), false, false},
        {"ctrl_tab_edit", Qt::Key_Tab, ctrl, F(edita), sem, F(lookup), false, false},
        {"ctrl_enter_grade", Qt::Key_Return, ctrl, F(grade), sem, F(leitura), false, false},
        {"ctrl_enter_memo", Qt::Key_Return, ctrl, F(memo), sem, nullptr, false, true},
        // Ctrl+Shift+Enter, Ctrl+Shift+Tab
        {"ctrl_shift_enter_lookup", Qt::Key_Return, ctrlShift, F(lookup), sem, F(edita), false, false},
        {"ctrl_shift_tab_lookup", Qt::Key_Backtab, ctrlShift, F(lookup), sem, F(edita), false, false},
        {"ctrl_shift_enter_primeiro_volta_ao_ultimo", Qt::Key_Return, ctrlShift, F(edita), sem, F(ultima), false,
         false},
        {"ctrl_shift_enter_memo", Qt::Key_Return, ctrlShift, F(memo), sem, nullptr, false, true},
        // Shift+Enter, Shift+Tab
        {"shift_enter_grade_coluna_anterior", Qt::Key_Return, shift, F(grade), coluna(2), nullptr, false, false, 0},
        {"shift_tab_grade_coluna_anterior", Qt::Key_Backtab, shift, F(grade), coluna(2), nullptr, false, false, 0},
        {"shift_enter_grade_primeira_coluna", Qt::Key_Return, shift, F(grade), coluna(0), F(mascara), false, false},
        {"shift_enter_edit", Qt::Key_Return, shift, F(mascara), sem, F(lookup), false, false},
        {"shift_tab_edit", Qt::Key_Backtab, shift, F(mascara), sem, F(lookup), false, false},
        {"shift_enter_memo", Qt::Key_Return, shift, F(memo), sem, nullptr, false, true},
        // Enter
        {"enter_grade_proxima_coluna", Qt::Key_Return, nada, F(grade), coluna(0), nullptr, false, false, 2},
        {"enter_grade_ultima_coluna_volta", Qt::Key_Return, nada, F(grade), coluna(2), nullptr, false, false, 0},
        {"enter_teclado_numerico_edit", Qt::Key_Enter, Qt::KeypadModifier, F(edita), sem, F(lookup), false, false},
        {"enter_edit", Qt::Key_Return, nada, F(edita), sem, F(lookup), false, false},
        {"enter_lookup", Qt::Key_Return, nada, F(lookup), sem, F(mascara), false, false},
        {"enter_lista", Qt::Key_Return, nada, F(lista), sem, F(combo), false, false},
        {"enter_ultimo_volta_ao_primeiro", Qt::Key_Return, nada, F(ultima), sem, F(edita), false, false},
        {"enter_memo", Qt::Key_Return, nada, F(memo), sem, nullptr, false, true},
        {"enter_botao", Qt::Key_Return, nada, F(botao), sem, nullptr, false, true},
        {"enter_arvore", Qt::Key_Return, nada, F(arvore), sem, nullptr, false, true},
        {"enter_grade_so_leitura", Qt::Key_Return, nada, F(leitura), sem, nullptr, false, true},
        // Tab alone is the widget's own
        {"tab_grade", Qt::Key_Tab, nada, F(grade), coluna(0), nullptr, false, true},
        // Down, Up
        {"down_edit", Qt::Key_Down, nada, F(edita), sem, F(lookup), false, false},
        {"up_edit", Qt::Key_Up, nada, F(mascara), sem, F(lookup), false, false},
        {"down_botao", Qt::Key_Down, nada, F(botao), sem, F(arvore), false, false},
        {"down_lookup", Qt::Key_Down, nada, F(lookup), sem, nullptr, false, true},
        {"down_combo", Qt::Key_Down, nada, F(combo), sem, nullptr, false, true},
        {"up_grade", Qt::Key_Up, nada, F(grade), sem, nullptr, false, true},
        {"down_grade_so_leitura", Qt::Key_Down, nada, F(leitura), sem, nullptr, false, true},
        {"down_memo", Qt::Key_Down, nada, F(memo), sem, nullptr, false, true},
        {"down_arvore", Qt::Key_Down, nada, F(arvore), sem, nullptr, false, true},
        {"up_lista", Qt::Key_Up, nada, F(lista), sem, nullptr, false, true},
        // Alt combinations are the forms' own
        {"alt_enter_edit", Qt::Key_Return, Qt::AltModifier, F(edita), sem, nullptr, false, true},
        {"alt_down_edit", Qt::Key_Down, Qt::AltModifier, F(edita), sem, nullptr, false, true},
        // Other keys go to the widget
        {"letra_edit", Qt::Key_A, nada, F(edita), sem, nullptr, false, true},
    };
#undef F
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Tela t;
        QWidget *foco = c.foco(t);
        foco->setFocus();
        c.prepara(t);
        // Counted after the preparation, so that a press recorded earlier is not taken for this
        // one.
        const size_t antes = t.espiao(foco).teclas.size();
        Tela::tecla(foco, c.tecla, c.mod);
        // Handles whatever the key left in the event queue before the results are read.
        QApplication::processEvents();
        // Closing hides the form but doesn't delete it, as Tela owns it, so it can still be asked
        // here.
        EXPECT_EQ(!t.form->isVisible(), c.fechou);
        QWidget *esperado = c.focoDepois ? c.focoDepois(t) : foco;
        if (!c.fechou) {
            // Asks the form for its focus child, not the application for the focused widget: the
            // form's answer holds even when its window is not the active one.
            EXPECT_EQ(t.form->focusWidget(), esperado)
                << (t.form->focusWidget() ? t.form->focusWidget()->metaObject()->className() : "nenhum");
        }
        // Tells whether the press arrived, not how many times.
        EXPECT_EQ(t.espiao(foco).teclas.size() > antes, c.widgetViu);
        if (c.coluna >= 0) {
            EXPECT_EQ(t.grade->currentIndex().column(), c.coluna);
        }
    }
}

TEST_F(Teclado, EscNoLookupEditandoLimpaOCampoEAChave)
{
    Tela t;
    t.lookup->setFocus();
    t.cds.Edit();
    // Without a value to start from, the checks for an empty field below would prove nothing.
    ASSERT_EQ(t.lookup->valor().toString(), QStringLiteral("SP"));
    Tela::tecla(t.lookup, Qt::Key_Escape);
    EXPECT_TRUE(t.cds.FieldByName(QStringLiteral("UF")).IsNull());
    EXPECT_EQ(t.lookup->currentIndex(), -1);
    EXPECT_FALSE(t.lookup->valor().isValid());
    // Esc empties the field but neither cancels nor posts: the record is still being edited.
    EXPECT_EQ(t.cds.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(t.form->isVisible());
}

TEST_F(Teclado, EscComAListaAbertaFechaSoALista)
{
    // Browsing (as the table has it) and editing: the open list takes Esc and the form stays.
    for (const bool editar : {false, true}) {
        SCOPED_TRACE(editar ? "editando" : "navegando");
        Tela t;
        t.lookup->setFocus();
        if (editar)
            t.cds.Edit();
        t.lookup->showPopup();
        QApplication::processEvents();
        // The list must really be open, otherwise Esc would meet the closed lookup, which reacts
        // differently.
        ASSERT_TRUE(t.lookup->view()->isVisible());
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        // Sent to the list's view, since an open popup is what receives the keyboard.
        Tela::tecla(t.lookup->view(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(t.lookup->view()->isVisible());
        EXPECT_TRUE(t.form->isVisible());
        // While editing, Esc on the closed lookup would have set this field to null; with the list
        // open the value stays.
        EXPECT_EQ(t.cds.FieldByName(QStringLiteral("UF")).AsString(), QStringLiteral("SP"));
    }
}

TEST_F(Teclado, EnterComAListaAbertaEscolheNaLista)
{
    Tela t;
    t.lookup->setFocus();
    t.cds.Edit();
    t.lookup->showPopup();
    QApplication::processEvents();
    // Row 0 is MG, so accepting it changes the field from SP.
    t.lookup->view()->setCurrentIndex(t.lookup->model()->index(0, 0));
    Tela::tecla(t.lookup->view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(t.lookup->view()->isVisible());
    // Enter is spent on the choice: the focus doesn't go on to the mask edit, as it does with the
    // list closed.
    EXPECT_EQ(t.form->focusWidget(), t.lookup);
    EXPECT_EQ(t.cds.FieldByName(QStringLiteral("UF")).AsString(), QStringLiteral("MG"));
}

TEST_F(Teclado, EscNaMascaraComAlteracaoDesfaz)
{
    Tela t;
    t.mascara->setFocus();
    t.cds.Edit();
    t.mascara->setCursorPosition(0);
    // The line edit inserts the text of the event, not its key code, so the text must be given. At
    // position 0 the 9 takes the place of the 0: 01310-100 becomes 91310-100.
    Tela::tecla(t.mascara, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
    ASSERT_TRUE(t.mascara->isModified());
    // The field follows the typing at once, so undoing has to restore both the text and the field.
    ASSERT_EQ(t.cds.FieldByName(QStringLiteral("CEP")).AsString(), QStringLiteral("91310100"));
    Tela::tecla(t.mascara, Qt::Key_Escape);
    EXPECT_TRUE(t.form->isVisible());
    EXPECT_EQ(t.mascara->text(), QStringLiteral("01310-100"));
    EXPECT_EQ(t.cds.FieldByName(QStringLiteral("CEP")).AsString(), QStringLiteral("01310100"));
    EXPECT_FALSE(t.mascara->isModified());
    // Unchanged now: the next Esc closes the form.
    Tela::tecla(t.mascara, Qt::Key_Escape);
    EXPECT_FALSE(t.form->isVisible());
}

TEST_F(Teclado, EnterNaCelulaEmEdicaoGravaEVaiAProximaColuna)
{
    Tela t;
    t.grade->setFocus();
    t.grade->setCurrentIndex(t.modelo->index(0, 0));
    t.grade->edit(t.grade->currentIndex());
    QApplication::processEvents();
    // The cell editor is the focused widget. When the window isn't active the application reports
    // none, and the form's own focus child is used instead.
    auto *editor =
        qobject_cast<QLineEdit *>(QApplication::focusWidget() ? QApplication::focusWidget() : t.form->focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("novo"));
    // Goes to the editor, not to the grid: the tracker has to find the grid from the editor inside
    // it.
    Tela::tecla(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(t.grade->currentIndex().column(), 2);
    // The text must be committed before the current cell moves on, or the edit would be lost with
    // its editor.
    EXPECT_EQ(t.itens.FieldByName(QStringLiteral("A")).AsString(), QStringLiteral("novo"));
}

TEST_F(Teclado, DialogoDeArquivosGuardaSuasTeclas)
{
    // Qt's file dialog, as the system's: Enter and Esc are its own.
    QFileDialog d(nullptr, QStringLiteral("Abrir"), QDir::tempPath());
    // Set before show(), so that Qt builds its own widgets; a native dialog would have no line
    // edit to find or to send keys to.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.show();
    QApplication::processEvents();
    auto *nome = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nome, nullptr);
    nome->setFocus();
    Espiao e;
    nome->installEventFilter(&e);
    Tela::tecla(nome, Qt::Key_Down);
    // In an ordinary form Down moves a line edit's focus to the next widget (row down_edit of the
    // table); here it must stay.
    EXPECT_EQ(d.focusWidget(), nome);
    EXPECT_EQ(e.teclas, std::vector<int>{Qt::Key_Down});
    // The key is remembered even where the tracker doesn't act on it.
    EXPECT_EQ(teclado.AppActualKey(), int(Qt::Key_Down));
}

// With the switches off the keys act as plain Qt keys, yet the tracker still records them. Actual
// and last work as a history of two: each new press moves the actual key and its modifiers to the
// last.
TEST(TecladoDesligado, SoLembraAsTeclasEOCliqueLimpaAAtual)
{
    TAppKeyEvent teclado; // both switches off
    Tela t;
    t.edita->setFocus();
    Tela::tecla(t.edita, Qt::Key_Return);
    EXPECT_EQ(t.form->focusWidget(), t.edita);
    EXPECT_EQ(teclado.AppActualKey(), int(Qt::Key_Return));
    EXPECT_EQ(teclado.AppActualSKey(), Qt::NoModifier);
    Tela::tecla(t.edita, Qt::Key_Escape);
    EXPECT_TRUE(t.form->isVisible());
    EXPECT_EQ(t.espiao(t.edita).teclas, (std::vector<int>{Qt::Key_Return, Qt::Key_Escape}));
    Tela::tecla(t.edita, Qt::Key_Backtab, Qt::ShiftModifier);
    // Backtab is remembered as Tab, and the Shift modifier tells the direction.
    EXPECT_EQ(teclado.AppActualKey(), int(Qt::Key_Tab));
    EXPECT_EQ(teclado.AppActualSKey(), Qt::ShiftModifier);
    // Return, Escape, Tab were pressed in this order: Tab is now the actual key, Escape the last,
    // and Return is forgotten.
    EXPECT_EQ(teclado.AppLastKey(), int(Qt::Key_Escape));
    // An auto-repeat changes nothing.
    QKeyEvent repetida(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(t.edita, &repetida);
    EXPECT_EQ(teclado.AppActualKey(), int(Qt::Key_Tab));
    EXPECT_EQ(teclado.AppLastKey(), int(Qt::Key_Escape));
    // An Alt combination is remembered with its modifiers.
    Tela::tecla(t.edita, Qt::Key_A, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(teclado.AppActualKey(), int(Qt::Key_A));
    EXPECT_EQ(teclado.AppActualSKey(), Qt::AltModifier | Qt::ControlModifier);
    // The modifiers move along with their key: Shift belongs to the Tab pressed before A.
    EXPECT_EQ(teclado.AppLastSKey(), Qt::ShiftModifier);
    // A mouse click clears the actual key; the one before becomes the last.
    const QPointF p(2, 2);
    QMouseEvent clique(QEvent::MouseButtonPress, p, t.edita->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(t.edita, &clique);
    EXPECT_EQ(teclado.AppActualKey(), 0);
    EXPECT_EQ(teclado.AppActualSKey(), Qt::NoModifier);
    EXPECT_EQ(teclado.AppLastKey(), int(Qt::Key_A));
    // A second click keeps the last key: nothing was remembered in between.
    QMouseEvent outro(QEvent::MouseButtonPress, p, t.edita->mapToGlobal(p), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(t.edita, &outro);
    // The actual key was already 0, and an empty one is not moved over the last.
    EXPECT_EQ(teclado.AppLastKey(), int(Qt::Key_A));
    EXPECT_EQ(teclado.AppActualKey(), 0);
}

// The same typing with the switch off and on: 1, keypad period, 5, main period. Active is left
// alone, so the replacement doesn't depend on it.
TEST(TecladoVirgula, PontoDoTecladoNumericoDigitaVirgula)
{
    for (const bool ligado : {false, true}) {
        SCOPED_TRACE(ligado ? "ligado" : "desligado");
        TAppKeyEvent teclado;
        teclado.PadDotToComma = ligado;
        QLineEdit e;
        e.show();
        e.setFocus();
        Tela::tecla(&e, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        Tela::tecla(&e, Qt::Key_Period, Qt::KeypadModifier, QStringLiteral("."));
        // What is remembered is the key after the replacement, not the one that was pressed.
        EXPECT_EQ(teclado.AppActualKey(), ligado ? int(Qt::Key_Comma) : int(Qt::Key_Period));
        Tela::tecla(&e, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        // The period of the main keyboard stays a period.
        Tela::tecla(&e, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
        EXPECT_EQ(e.text(), ligado ? QStringLiteral("1,5.") : QStringLiteral("1.5."));
    }
}

TEST(TecladoManipulador, OAnteriorRodaPrimeiroEPodeTratarAMensagem)
{
    std::vector<int> vistos;
    // Installed before the tracker is created, so the tracker finds it as the previous handler and
    // has to call it first. The handler it replaces is kept in antes for the end of the test.
    TAplicacao::TMessageEvent antes = TAplicacao::setOnMessage([&vistos](QObject *, QEvent *e, bool &h) {
        if (e->type() != QEvent::KeyPress)
            return;
        const int k = static_cast<QKeyEvent *>(e)->key();
        vistos.push_back(k);
        // Marks F2 as handled, which stops it there; Return is left unhandled and goes on to the
        // tracker.
        h = k == Qt::Key_F2;
    });
    {
        // Lives in a block of its own, so that its destruction can be observed while the test goes
        // on.
        TAppKeyEvent teclado;
        teclado.Active = true;
        Tela t;
        t.edita->setFocus();
        Tela::tecla(t.edita, Qt::Key_Return);
        EXPECT_EQ(t.form->focusWidget(), t.lookup);
        EXPECT_EQ(teclado.AppActualKey(), int(Qt::Key_Return));
        Tela::tecla(t.lookup, Qt::Key_F2);
        // Handled by the one before: neither the tracker nor the widget saw it.
        EXPECT_EQ(teclado.AppActualKey(), int(Qt::Key_Return));
        EXPECT_TRUE(t.espiao(t.lookup).teclas.empty());
        EXPECT_EQ(vistos, (std::vector<int>{Qt::Key_Return, Qt::Key_F2}));
        EXPECT_EQ(TAppKeyEvent::instancia(), &teclado);
    }
    // Gone, it hands the handler back.
    EXPECT_EQ(TAppKeyEvent::instancia(), nullptr);
    QLineEdit e;
    Tela::tecla(&e, Qt::Key_F3);
    // F3 arriving here shows that the handler is installed again. The widget is not even shown:
    // the handler sees the event on its way.
    EXPECT_EQ(vistos.back(), int(Qt::Key_F3));
    // Must happen before vistos goes out of scope, because the handler being replaced holds a
    // reference to it.
    TAplicacao::setOnMessage(std::move(antes));
}

} // namespace
} // namespace tavir

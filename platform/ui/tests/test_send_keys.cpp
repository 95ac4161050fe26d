// Keys typed into the focused widget, checked by the events a widget records, and the memo
// scrolled in one repaint.

#include "platform/ui/app_key_event.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"
#include "platform/ui/send_keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// Records every key press ("+") and release ("-") with its modifiers and text.
class Gravador : public QObject
{
public:
    // One entry for each key event, in order of arrival: sign, key name, other modifiers in
    // brackets, text in quotes. A shifted a is +A[S]"A" when pressed and -A[S]"A" when released.
    QStringList eventos;
    QString texto() const
    {
        QString t;
        for (const QString &e : eventos)
            if (e.startsWith(QLatin1Char('+')) && e.contains(QLatin1Char('"')))
                t += e.section(QLatin1Char('"'), 1, 1);
        return t;
    }

protected:
    // Only records: the result of the base class, false, lets the event go on to the watched
    // widget, so the editor still receives what is typed.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(e);
            QString s = QLatin1String(e->type() == QEvent::KeyPress ? "+" : "-") + nome(k->key());
            QStringList m;
            // Qt sets a modifier key's own modifier by its own convention: only the others count.
            const Qt::KeyboardModifiers proprio = k->key() == Qt::Key_Shift     ? Qt::ShiftModifier
                                                  : k->key() == Qt::Key_Control ? Qt::ControlModifier
                                                  : k->key() == Qt::Key_Alt     ? Qt::AltModifier
                                                                                : Qt::NoModifier;
            // With a modifier key's own flag taken out, Shift pressed alone is +Shift, while Shift
            // pressed with Ctrl already down is +Shift[C].
            const Qt::KeyboardModifiers mods = k->modifiers() & ~proprio;
            // The letters go in the fixed order S, C, A, whatever the order of pressing: ^+{F12}
            // presses Ctrl first and is still recorded as [SC].
            if (mods & Qt::ShiftModifier)
                m << QStringLiteral("S");
            if (mods & Qt::ControlModifier)
                m << QStringLiteral("C");
            if (mods & Qt::AltModifier)
                m << QStringLiteral("A");
            if (!m.isEmpty())
                s += QLatin1Char('[') + m.join(QString()) + QLatin1Char(']');
            if (!k->text().isEmpty())
                s += QLatin1Char('"') + k->text() + QLatin1Char('"');
            eventos << s;
        }
        return QObject::eventFilter(o, e);
    }

private:
    static QString nome(int k)
    {
        switch (k) {
        case Qt::Key_Shift:
            return QStringLiteral("Shift");
        case Qt::Key_Control:
            return QStringLiteral("Ctrl");
        case Qt::Key_Alt:
            return QStringLiteral("Alt");
        case Qt::Key_Down:
            return QStringLiteral("Down");
        case Qt::Key_Right:
            return QStringLiteral("Right");
        case Qt::Key_Left:
            return QStringLiteral("Left");
        case Qt::Key_Return:
            return QStringLiteral("Enter");
        case Qt::Key_Backspace:
            return QStringLiteral("Bksp");
        case Qt::Key_Escape:
            return QStringLiteral("Esc");
        // A character without a Qt key code arrives under this one. The euro sign is such a case:
        // it is recorded as ? and is known by its text.
        case Qt::Key_unknown:
            return QStringLiteral("?");
        default:
            break;
        }
        // The function key codes are consecutive, so Key_F12 - Key_F1 + 1 gives 12.
        if (k >= Qt::Key_F1 && k <= Qt::Key_F35)
            return QStringLiteral("F%1").arg(k - Qt::Key_F1 + 1);
        // In this range Qt key codes equal the Latin-1 characters, with letters in upper case: a
        // is named A, and ç is named Ç. The space, 0x20, is left out and falls through to its
        // hexadecimal code.
        if (k > 0x20 && k <= 0xff)
            return QString(QChar(k));
        return QString::number(k, 16);
    }
};

// Holds a window with an editor, the recorder and the list of message boxes. A test puts its
// widgets in the layout and then types through digita, which leaves the key events in g and the
// boxes in caixas.
class EnviaTeclas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Answers message boxes in place of a user, so that a SendKeys error is noted as "title:
        // text" and the test goes on instead of waiting for a click.
        setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.titulo + QStringLiteral(": ") + p.texto;
            EXPECT_EQ(p.botoes, TBotoesMensagem::Ok);
            return TRespostaMensagem::Ok;
        });
        janela.show();
        // Qt reports a focus widget only inside an active window; without activation and a turn of
        // the event loop the keys would have no target.
        janela.activateWindow();
        QApplication::processEvents();
    }
    // The responder captures this, so it has to be removed before the fixture is destroyed.
    void TearDown() override { setRespondedorMensagens(nullptr); }

    // Types into the widget, focused, and lets the event loop deliver the keys.
    bool digita(QWidget *w, const QString &teclas)
    {
        w->setFocus();
        // Focus events are handled before recording starts, and the list is cleared so that
        // repeated calls within a test do not add up.
        QApplication::processEvents();
        g.eventos.clear();
        w->installEventFilter(&g);
        const bool r = SendKeys(teclas);
        // The keys are still to be delivered when SendKeys returns; removing the filter before
        // this call would lose their events. The filter sits on w alone, so keys that reach
        // another widget are not recorded.
        QApplication::processEvents();
        w->removeEventFilter(&g);
        return r;
    }

    // Owns the layout and the editors through Qt parenting, so the pointers below need no delete.
    QWidget janela;
    QVBoxLayout *lay = new QVBoxLayout(&janela);
    QLineEdit *edit = new QLineEdit(&janela);
    Gravador g;
    QStringList caixas;
};

TEST_F(EnviaTeclas, CasosDaSequencia)
{
    lay->addWidget(edit);
    // Stops here if the test window does not have the focus, since every case below would then
    // fail for that reason.
    ASSERT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr, &janela);
    struct Caso
    {
        const char *teclas;
        QStringList eventos;
        const char *caixa; // the box shown, or none
    };
    const auto L = [](std::initializer_list<const char *> l) {
        QStringList r;
        for (const char *s : l)
            r << QString::fromUtf8(s);
        return r;
    };
    // The signs +, ^ and % hold Shift, Ctrl and Alt for the next key or parenthesised group: +ab
    // gives A and then b, +(ab)c gives AB and then c. Ctrl goes up before Shift, hence -Ctrl[S]. A
    // capital, or a character such as {, brings its own Shift. A number in braces repeats the key,
    // and ~ is Enter.
    const Caso casos[] = {
        {"%{down}", L({"+Alt", "+Down[A]", "-Down[A]", "-Alt"}), nullptr},
        {"+(ab)c",
         L({"+Shift", "+A[S]\"A\"", "-A[S]\"A\"", "+B[S]\"B\"", "-B[S]\"B\"", "-Shift", "+C\"c\"", "-C\"c\""}),
         nullptr},
        {"aB", L({"+A\"a\"", "-A\"a\"", "+Shift", "+B[S]\"B\"", "-B[S]\"B\"", "-Shift"}), nullptr},
        {"+ab", L({"+Shift", "+A[S]\"A\"", "-A[S]\"A\"", "-Shift", "+B\"b\"", "-B\"b\""}), nullptr},
        {"^c", L({"+Ctrl", "+C[C]", "-C[C]", "-Ctrl"}), nullptr},
        {"^+{F12}", L({"+Ctrl", "+Shift[C]", "+F12[SC]", "-F12[SC]", "-Ctrl[S]", "-Shift"}), nullptr},
        {"{F12}", L({"+F12", "-F12"}), nullptr},
        {"{f1}{F16}", L({"+F1", "-F1", "+F16", "-F16"}), nullptr},
        {"{bksp}{BS}{BackSpace}", L({"+Bksp", "-Bksp", "+Bksp", "-Bksp", "+Bksp", "-Bksp"}), nullptr},
        {"{right 5}",
         L({"+Right", "-Right", "+Right", "-Right", "+Right", "-Right", "+Right", "-Right", "+Right", "-Right"}),
         nullptr},
        {"{right 2}{left 1}", L({"+Right", "-Right", "+Right", "-Right", "+Left", "-Left"}), nullptr},
        {"~{enter}", L({"+Enter", "-Enter", "+Enter", "-Enter"}), nullptr},
        {"{{}{}}", L({"+Shift", "+{[S]\"{\"", "-{[S]\"{\"", "-Shift", "+Shift", "+}[S]\"}\"", "-}[S]\"}\"", "-Shift"}),
         nullptr},
        {"{x 3}", L({"+X\"x\"", "-X\"x\"", "+X\"x\"", "-X\"x\"", "+X\"x\"", "-X\"x\""}), nullptr},
        {"ç€", L({"+Ç\"ç\"", "-Ç\"ç\"", "+?\"€\"", "-?\"€\""}), nullptr},
        {"{NADA}x", L({"+X\"x\"", "-X\"x\""}), "SendKeys: Tecla inválida"},
        {"{ABCDEFGHIJKLMNOPQRSTU}x", L({"+X\"x\"", "-X\"x\""}), "SendKeys: Tecla inválida"},
        {"\x01y", L({"+Y\"y\"", "-Y\"y\""}), "SendKeys: Nome de tecla inválido"},
        {"Ωy", L({"+Y\"y\"", "-Y\"y\""}), "SendKeys: Nome de tecla inválido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.teclas);
        caixas.clear();
        // True for the unknown keys too: they show one box, send no event, and the typing goes on
        // with the next key.
        EXPECT_TRUE(digita(edit, QString::fromUtf8(c.teclas)));
        EXPECT_EQ(g.eventos, c.eventos);
        EXPECT_EQ(caixas, c.caixa ? QStringList{QString::fromUtf8(c.caixa)} : QStringList());
    }
}

TEST_F(EnviaTeclas, DigitaNoEditor)
{
    lay->addWidget(edit);
    EXPECT_TRUE(digita(edit, QStringLiteral("+(ab)c")));
    EXPECT_EQ(edit->text(), QStringLiteral("ABc"));
    // From ABc with the cursor at the end, two steps left put it after A; x gives AxBc, the
    // backspace restores ABc, and the two escaped braces make A{}Bc.
    EXPECT_TRUE(digita(edit, QStringLiteral("{left 2}x{bksp}{{}{}}")));
    EXPECT_EQ(edit->text(), QStringLiteral("A{}Bc"));
    EXPECT_TRUE(caixas.isEmpty());
}

TEST_F(EnviaTeclas, ChaveSemFechamentoParaADigitacao)
{
    lay->addWidget(edit);
    // Returns false, unlike an unknown name, because without the closing brace the rest cannot be
    // split into keys. The Enter is not sent.
    EXPECT_FALSE(digita(edit, QStringLiteral("+a{ENTER")));
    EXPECT_EQ(caixas, QStringList{QStringLiteral("SendKeys: No Close")});
    // What came before is typed and every modifier is released.
    EXPECT_EQ(g.eventos, (QStringList{QStringLiteral("+Shift"), QStringLiteral("+A[S]\"A\""),
                                      QStringLiteral("-A[S]\"A\""), QStringLiteral("-Shift")}));
    EXPECT_EQ(edit->text(), QStringLiteral("A"));
}

TEST_F(EnviaTeclas, AltDownAbreAListaDoLookup)
{
    auto *lookup = new TDBLookupComboBox(&janela);
    lookup->addItems({QStringLiteral("um"), QStringLiteral("dois")});
    lay->addWidget(lookup);
    TAppKeyEvent teclado;
    teclado.Active = true;
    EXPECT_TRUE(digita(lookup, QStringLiteral("%{down}")));
    EXPECT_TRUE(lookup->view()->isVisible());
    // Entry 0 is the press of Alt, so the Down press is entry 1. value() gives an empty string if
    // the list is shorter, which fails the comparison without going out of bounds.
    EXPECT_EQ(g.eventos.value(1), QStringLiteral("+Down[A]"));
    // The tracker keeps Down although the release of Alt comes after it.
    EXPECT_EQ(teclado.AppActualKey(), int(Qt::Key_Down));
    lookup->hidePopup();
}

TEST_F(EnviaTeclas, ATeclaVaiAoWidgetComOFocoQuandoChega)
{
    // Enter moves the focus on (the tracker); the next keys go to the next editor.
    auto *outro = new QLineEdit(&janela);
    lay->addWidget(edit);
    lay->addWidget(outro);
    TAppKeyEvent teclado;
    teclado.Active = true;
    // The target has to be looked up as each key is delivered. Had it been fixed when SendKeys was
    // called, the first editor would end up with abcd and the second with nothing.
    EXPECT_TRUE(digita(edit, QStringLiteral("ab~cd")));
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(outro->text(), QStringLiteral("cd"));
}

// Counts the scroll steps and checks that none of them repaints.
TEST(RolaMemo, UmPassoPorLinhaMaisUmEUmaPintura)
{
    // One line fits in the 80-pixel memo and leaves nothing to scroll, while 40 lines overflow it;
    // the number of steps depends on the lines, not on whether the memo can move.
    for (const int linhas : {1, 5, 40}) {
        SCOPED_TRACE(linhas);
        QPlainTextEdit memo;
        memo.resize(200, 80);
        QStringList l;
        for (int i = 0; i < linhas; ++i)
            l << QStringLiteral("linha %1").arg(i + 1);
        memo.setPlainText(l.join(QLatin1Char('\n')));
        memo.show();
        // Lets the shown memo lay out its text, which sets the scroll bar's range before the steps
        // are counted.
        QApplication::processEvents();
        int passos = 0, comPintura = 0;
        // The lambda below captures this by reference, so it must be set to the action expected
        // before each call to rolaMemo.
        int esperada = QAbstractSlider::SliderSingleStepAdd;
        // Emitted for a triggered action even when the value cannot change, which makes the steps
        // countable at the end of the range as well.
        QObject::connect(memo.verticalScrollBar(), &QAbstractSlider::actionTriggered, &memo, [&](int a) {
            ++passos;
            EXPECT_EQ(a, esperada);
            // With updates disabled a widget does not paint, so a step taken while they are
            // enabled is one that could repaint.
            if (memo.updatesEnabled())
                ++comPintura;
        });
        rolaMemo(&memo, SB_LINEDOWN);
        // 40 lines take 41 steps, enough to reach the end from the top.
        EXPECT_EQ(passos, linhas + 1);
        EXPECT_EQ(comPintura, 0);
        EXPECT_TRUE(memo.updatesEnabled());
        EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());
        // The step count restarts for the new direction, while comPintura runs on, so its last
        // check covers all three calls.
        passos = 0;
        esperada = QAbstractSlider::SliderPageStepSub;
        rolaMemo(&memo, SB_PAGEUP);
        EXPECT_EQ(passos, linhas + 1);
        EXPECT_EQ(memo.verticalScrollBar()->value(), 0);
        // For the jump to the end the kind of action and the final position are checked, not the
        // number of steps.
        esperada = QAbstractSlider::SliderToMaximum;
        rolaMemo(&memo, SB_BOTTOM);
        EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());
        EXPECT_EQ(comPintura, 0);
    }
}

} // namespace
} // namespace tavir

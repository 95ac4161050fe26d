/*
 * Turns a string of key codes into key events and feeds them to whichever widget has the focus.
 * SendKeys parses the whole string first, collecting presses and releases in a Digitacao, which
 * tracks the modifiers held down; only then are the events posted, in order, to one receiver
 * object. That receiver passes each on when the event loop reaches it, so SendKeys returns before
 * the keys it posted arrive. The scrolling of a memo at the end is independent of this.
 */
#include "platform/ui/send_keys.h"

#include "platform/text/win1252.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QWidget>

#include <memory>
#include <vector>

namespace tavir {

namespace {

// A key event waiting for its turn in the event loop; delivered to the widget focused by then,
// as the system's input queue would.
class EventoTecla : public QEvent
{
public:
    static QEvent::Type tipo()
    {
        // Registered once and kept, since every call to registerEventType reserves a new number
        // and the receiver compares against this one.
        static const int t = QEvent::registerEventType();
        return QEvent::Type(t);
    }
    explicit EventoTecla(std::unique_ptr<QKeyEvent> pTecla) : QEvent(tipo()), tecla(std::move(pTecla)) {}
    // Owned by the posted event: Qt deletes that after delivery, and the key event goes with it.
    std::unique_ptr<QKeyEvent> tecla;
};

class EntregaTeclas : public QObject
{
public:
    static EntregaTeclas &instancia()
    {
        // Its parent is the application object, so the QApplication must exist before the first
        // call.
        static auto *e = new EntregaTeclas(qApp);
        return *e;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != EventoTecla::tipo())
            return QObject::event(e);
        // Looked up for each event, not once per string: after a Tab that moves the focus, the
        // keys that follow go to the next widget.
        QWidget *alvo = QApplication::focusWidget();
        if (!alvo && QApplication::activeWindow())
            alvo = QApplication::activeWindow()->focusWidget();
        // With no focused widget in the active window either, the key is dropped, yet the event
        // still counts as handled.
        if (alvo)
            QApplication::sendEvent(alvo, static_cast<EventoTecla *>(e)->tecla.get());
        return true;
    }

private:
    using QObject::QObject;
};

const QHash<QString, int> &nomesDeTeclas()
{
    static const QHash<QString, int> t = [] {
        QHash<QString, int> h{
            {QStringLiteral("BKSP"), Qt::Key_Backspace},
            {QStringLiteral("BS"), Qt::Key_Backspace},
            {QStringLiteral("BACKSPACE"), Qt::Key_Backspace},
            {QStringLiteral("BREAK"), Qt::Key_Cancel},
            {QStringLiteral("CAPSLOCK"), Qt::Key_CapsLock},
            {QStringLiteral("CLEAR"), Qt::Key_Clear},
            {QStringLiteral("DEL"), Qt::Key_Delete},
            {QStringLiteral("DELETE"), Qt::Key_Delete},
            {QStringLiteral("DOWN"), Qt::Key_Down},
            {QStringLiteral("END"), Qt::Key_End},
            {QStringLiteral("ENTER"), Qt::Key_Return},
            {QStringLiteral("ESC"), Qt::Key_Escape},
            {QStringLiteral("ESCAPE"), Qt::Key_Escape},
            {QStringLiteral("HELP"), Qt::Key_Help},
            {QStringLiteral("HOME"), Qt::Key_Home},
            {QStringLiteral("INS"), Qt::Key_Insert},
            {QStringLiteral("LEFT"), Qt::Key_Left},
            {QStringLiteral("NUMLOCK"), Qt::Key_NumLock},
            {QStringLiteral("PGDN"), Qt::Key_PageDown},
            {QStringLiteral("PGUP"), Qt::Key_PageUp},
            {QStringLiteral("PRTSC"), Qt::Key_Print},
            {QStringLiteral("RIGHT"), Qt::Key_Right},
            {QStringLiteral("SCROLLLOCK"), Qt::Key_ScrollLock},
            {QStringLiteral("TAB"), Qt::Key_Tab},
            {QStringLiteral("UP"), Qt::Key_Up},
        };
        // Relies on Qt numbering the function keys in sequence: F5 is Key_F1 + 4.
        for (int i = 1; i <= 16; ++i)
            h.insert(QStringLiteral("F%1").arg(i), Qt::Key_F1 + i - 1);
        return h;
    }();
    return t;
}

// The characters the US keyboard types with Shift (besides the capital letters).
bool pedeShift(QChar c)
{
    static const QString comShift = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    return c.isUpper() || comShift.contains(c);
}

struct TeclaDoCaractere
{
    int tecla = 0;
    bool shift = false;
};

// The key that types a character, or none (tecla 0): a control character other than Tab, Enter,
// Backspace and Esc, or a character outside Windows-1252, has no key.
TeclaDoCaractere teclaDe(QChar c)
{
    switch (c.unicode()) {
    case '\t':
        return {Qt::Key_Tab, false};
    case '\r':
    case '\n':
        return {Qt::Key_Return, false};
    case '\b':
        return {Qt::Key_Backspace, false};
    case 0x1b:
        return {Qt::Key_Escape, false};
    default:
        break;
    }
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || text::unicodeToWin1252(c.unicode()) < 0)
        return {};
    // Qt's key of a Latin-1 character is its upper-case code; the others have no key code of
    // their own and travel as text.
    const QChar maiuscula = c.toUpper();
    // "é" (U+00E9) gets the key of "É", 0xC9. "€" (U+20AC) lies above 0xFF and gets Key_unknown,
    // which is not 0 and so does not count as a missing key.
    const int tecla = maiuscula.unicode() <= 0xff ? maiuscula.unicode() : int(Qt::Key_unknown);
    return {tecla, pedeShift(c)};
}

class Digitacao
{
public:
    void modificador(int pTecla, Qt::KeyboardModifier pMod)
    {
        // A modifier already held is not pressed again, so each press is matched by one release.
        if (m_mods & pMod)
            return;
        // Updated before the event is built, so the press already reports the modifier itself;
        // solta clears the bit first, so the release no longer does.
        m_mods |= pMod;
        m_eventos.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, pTecla, m_mods));
    }
    void solta(Qt::KeyboardModifiers pMods)
    {
        static const std::pair<Qt::KeyboardModifier, int> ordem[] = {
            {Qt::AltModifier, Qt::Key_Alt}, {Qt::ControlModifier, Qt::Key_Control}, {Qt::ShiftModifier, Qt::Key_Shift}};
        // Releases only what is both asked for and held, in the fixed order Alt, Ctrl, Shift,
        // whatever the order of the presses.
        for (const auto &[m, t] : ordem)
            if ((pMods & m) && (m_mods & m)) {
                m_mods &= ~m;
                m_eventos.push_back(std::make_unique<QKeyEvent>(QEvent::KeyRelease, t, m_mods));
            }
    }
    //! A key pressed and released pVezes times, with Shift around it when the character needs it.
    void tecla(int pTecla, const QString &pTexto, bool pPedeShift, int pVezes)
    {
        // Shift is added, and later released, only if nobody holds it yet. "A" alone makes four
        // events: Shift down, A down, A up, Shift up. Inside "+(...)" the group's Shift serves and
        // stays down.
        const bool shiftProprio = pPedeShift && !(m_mods & Qt::ShiftModifier);
        if (shiftProprio)
            modificador(Qt::Key_Shift, Qt::ShiftModifier);
        QString texto = pTexto;
        // With Ctrl or Alt held the key is a command and carries no text, so an editor does not
        // insert the letter.
        if (m_mods & (Qt::ControlModifier | Qt::AltModifier))
            texto.clear();
        else if (m_mods & Qt::ShiftModifier)
            texto = texto.toUpper();
        for (int i = 0; i < pVezes; ++i) {
            m_eventos.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, pTecla, m_mods, texto));
            m_eventos.push_back(std::make_unique<QKeyEvent>(QEvent::KeyRelease, pTecla, m_mods, texto));
        }
        if (shiftProprio)
            solta(Qt::ShiftModifier);
    }
    Qt::KeyboardModifiers mods() const noexcept { return m_mods; }
    void posta()
    {
        // Events of equal priority for one receiver keep their posting order, which keeps each
        // release after its press. postEvent takes ownership of the wrapper.
        for (auto &e : m_eventos)
            QCoreApplication::postEvent(&EntregaTeclas::instancia(), new EventoTecla(std::move(e)));
        m_eventos.clear();
    }

private:
    Qt::KeyboardModifiers m_mods;
    std::vector<std::unique_ptr<QKeyEvent>> m_eventos;
};

void erro(const QString &pTexto)
{
    MessageBox(nullptr, pTexto, QStringLiteral("SendKeys"), TIconeMensagem::Nenhum);
}

} // namespace

bool SendKeys(const QString &Keys)
{
    Digitacao d;
    // Modifiers waiting for their release: doGrupo until the closing parenthesis, pendentes until
    // the next key has been typed.
    Qt::KeyboardModifiers doGrupo, pendentes;
    bool emGrupo = false;
    // After each key the modifiers held for it alone are released.
    const auto depoisDaTecla = [&] {
        d.solta(pendentes);
        pendentes = {};
    };
    const auto digitaCaractere = [&](QChar c, int vezes) {
        const TeclaDoCaractere t = teclaDe(c);
        if (t.tecla == 0) {
            erro(QStringLiteral("Nome de tecla inválido"));
            return;
        }
        // These four act through their key code alone and travel without text.
        const bool imprime = t.tecla != Qt::Key_Tab && t.tecla != Qt::Key_Return && t.tecla != Qt::Key_Backspace &&
                             t.tecla != Qt::Key_Escape;
        d.tecla(t.tecla, imprime ? QString(c) : QString(), t.shift, vezes);
    };
    for (qsizetype i = 0; i < Keys.size(); ++i) {
        const QChar c = Keys.at(i);
        switch (c.unicode()) {
        case '+':
        case '^':
        case '%': {
            const Qt::KeyboardModifier m = c == QLatin1Char('+')   ? Qt::ShiftModifier
                                           : c == QLatin1Char('^') ? Qt::ControlModifier
                                                                   : Qt::AltModifier;
            const int t = m == Qt::ShiftModifier     ? Qt::Key_Shift
                          : m == Qt::ControlModifier ? Qt::Key_Control
                                                     : Qt::Key_Alt;
            // A modifier the group already holds is not noted as pending; in "+(+ab)" the release
            // after "a" would otherwise take Shift away from "b".
            if (!(d.mods() & m))
                pendentes |= m;
            d.modificador(t, m);
            break;
        }
        case '(':
            // The modifiers just pressed pass from the next key to the whole group: "+(ab)c" types
            // "ABc".
            doGrupo |= pendentes;
            pendentes = {};
            emGrupo = true;
            break;
        case ')':
            if (emGrupo) {
                d.solta(doGrupo | pendentes);
                doGrupo = pendentes = {};
                emGrupo = false;
            }
            break;
        case '~':
            d.tecla(Qt::Key_Return, QString(), false, 1);
            depoisDaTecla();
            break;
        case '{': {
            // "{}}" names the closing brace itself.
            const qsizetype fim = Keys.indexOf(
                QLatin1Char('}'), i + 2 < Keys.size() && Keys.at(i + 1) == QLatin1Char('}') ? i + 2 : i + 1);
            if (fim < 0) {
                erro(QStringLiteral("No Close"));
                // What came before the open brace is still typed: "ab{TAB" sends a and b, then
                // returns false. Held modifiers are released first, so none stays down.
                d.solta(d.mods());
                d.posta();
                return false;
            }
            QString nome = Keys.mid(i + 1, fim - i - 1);
            i = fim;
            int vezes = 1;
            // The last space separates the repeat count: "{LEFT 3}" gives LEFT three times. A
            // space in first place is the key itself, so "{ }" types one space and "{  3}" types
            // three.
            if (const qsizetype b = nome.lastIndexOf(QLatin1Char(' ')); b > 0) {
                bool ok = false;
                const int n = nome.mid(b + 1).toInt(&ok);
                // Without a valid count the name stays whole, so "{LEFT -2}" is looked up as it
                // stands and reported as invalid. A count of 0 is accepted and presses nothing.
                if (ok && n >= 0) {
                    vezes = n;
                    nome.truncate(b);
                }
            }
            if (nome.size() > 20) {
                erro(QStringLiteral("Tecla inválida"));
                break;
            }
            // A single character in braces is typed as itself, which is how "{+}", "{~}" or "{(}"
            // lose their special meaning.
            if (nome.size() == 1) {
                digitaCaractere(nome.at(0), vezes);
                depoisDaTecla();
                break;
            }
            QString chave;
            // Only a to z are raised, to match the table's keys: "{Tab}" and "{TAB}" are the same.
            for (QChar n : nome)
                chave += (n >= QLatin1Char('a') && n <= QLatin1Char('z')) ? n.toUpper() : n;
            const auto t = nomesDeTeclas().constFind(chave);
            if (t == nomesDeTeclas().cend()) {
                // An unknown name is reported and skipped; parsing goes on and the result can
                // still be true.
                erro(QStringLiteral("Tecla inválida"));
                break;
            }
            d.tecla(*t, QString(), false, vezes);
            depoisDaTecla();
            break;
        }
        default:
            digitaCaractere(c, 1);
            depoisDaTecla();
            break;
        }
    }
    // Releases whatever is still held, such as the Shift of a group that was not closed.
    d.solta(d.mods());
    d.posta();
    return true;
}

void rolaMemo(QPlainTextEdit *Memo, TCodigoRolagem Codigo)
{
    if (!Memo)
        return;
    // A code not listed below leaves this value, and the loop then moves nothing.
    QAbstractSlider::SliderAction acao = QAbstractSlider::SliderNoAction;
    switch (Codigo) {
    case SB_LINEUP:
        acao = QAbstractSlider::SliderSingleStepSub;
        break;
    case SB_LINEDOWN:
        acao = QAbstractSlider::SliderSingleStepAdd;
        break;
    case SB_PAGEUP:
        acao = QAbstractSlider::SliderPageStepSub;
        break;
    case SB_PAGEDOWN:
        acao = QAbstractSlider::SliderPageStepAdd;
        break;
    case SB_TOP:
        acao = QAbstractSlider::SliderToMinimum;
        break;
    case SB_BOTTOM:
        acao = QAbstractSlider::SliderToMaximum;
        break;
    }
    QScrollBar *barra = Memo->verticalScrollBar();
    // One step more than the document has paragraphs: a line-down on ten unwrapped lines runs
    // eleven times and ends at the bottom. The scroll bar stops at its limits, so surplus steps
    // have no effect.
    const int passos = Memo->document()->blockCount() + 1;
    // No repaint between the steps: the memo repaints once, at the end.
    Memo->setUpdatesEnabled(false);
    for (int i = 0; i < passos; ++i)
        barra->triggerAction(acao);
    Memo->setUpdatesEnabled(true);
    Memo->viewport()->update();
}

} // namespace tavir
